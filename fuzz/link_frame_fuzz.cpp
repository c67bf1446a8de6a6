// The front-end link's frame reader over a deciphered received stream, through the functions the socket
// itself calls: a 4-byte little-endian length word whose top bit marks a zlib body, the length checks, the
// body's inflation and the envelope's parse, then the message the link hands on and the answer it counts
// (for a social transmit, read from the data it carries). A parsed envelope must encode again and that frame
// must read back.
#include <cstdint>
#include <cstring>
#include <memory>

#include "kivo_cs.pb.h"
#include "service/link/LinkAnswers.h"
#include "service/link/LinkFrames.h"
#include "service/link/ProxyProtocol.h"

namespace {

uint32_t lengthWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void readEnvelope(const uint8_t* body, uint32_t length, bool compressed) {
  // An allocation of exactly the body's size, so that a read past it is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[length]);
  std::memcpy(exact.get(), body, length);
  KvProtos::KvProto proto;
  if (!protoframe::decodeBody(exact.get(), length, compressed, &proto)) return;
  const auto message = ProxyProtocol::protocolWithKvProto(proto);
  if (!message) __builtin_trap();
  // The answer a received envelope counts as keeps the envelope's type in its high word; the one it would be
  // owed if sent is read as well.
  if (linkanswers::kindOf(proto) >> 32 != uint64_t(uint32_t(proto.type()))) __builtin_trap();
  (void)linkanswers::owedFor(proto);
  const platform::Bytes frame = protoframe::encodeFrame(proto);
  if (frame.size() < 4) __builtin_trap();
  const uint32_t word = lengthWord(frame.data());
  const uint32_t bodyLength = word & ~protoframe::kProtocolCompressionMask;
  if (bodyLength != frame.size() - 4) __builtin_trap();
  KvProtos::KvProto again;
  if (!protoframe::decodeBody(frame.data() + 4, bodyLength, (word & protoframe::kProtocolCompressionMask) != 0,
                              &again))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (size - at >= 4) {
    const uint32_t word = lengthWord(data + at);
    at += 4;
    const uint32_t length = word & ~protoframe::kProtocolCompressionMask;
    if (length == 0) continue;                       // an empty frame is skipped
    if (length > protoframe::kMaxBodyLength) break;  // the connection is closed
    if (length > size - at) break;                   // waits for the rest
    readEnvelope(data + at, length, (word & protoframe::kProtocolCompressionMask) != 0);
    at += length;
  }
  return 0;
}
