// The media link's receive parsing: a TCP connection's reassembly buffer fed in pieces, or each piece taken as
// one UDP datagram. The first input byte picks the transport (bit 0) and how the rest is cut into pieces (bits
// 1 and 2: whole, fixed pieces of 1 to 32 bytes, or sizes from a small generator), so that packets are split
// across reads and several arrive in one read. The buffer never outgrows its bound and never claims more than
// it holds; a broken stream ends the connection as the link ends it.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/base/MediaLibrary.h"
#include "media/base/MediaPlatform.h"
#include "media/link/MLSocketBuffer.h"

namespace {

void silentHost(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "1.0");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!IsLibraryInitialized()) LibraryInitialize(silentHost, 0, MediaPlatformStartup());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t mode = in.byte();
  const std::vector<uint8_t> stream = in.rest();
  const bool datagrams = mode & 1;
  uint32_t state = mode | 1u;
  auto nextPiece = [&]() -> size_t {
    switch ((mode >> 1) & 3) {
      case 0:
        return stream.size();
      case 1:
        return 1 + (mode >> 3);
      default:
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % 97;
    }
  };
  MLSocketBuffer buffer;
  for (size_t at = 0; at < stream.size();) {
    const size_t piece = std::min(nextPiece(), stream.size() - at);
    // Each read in an allocation of exactly its size, so that a read past it is caught.
    std::vector<uint8_t> read(stream.begin() + long(at), stream.begin() + long(at + piece));
    at += piece;
    ProtocolList messages;
    if (datagrams) {
      const ParseOutcome outcome = ParseProtocolsOnFly(read.data(), uint32_t(read.size()), messages);
      if (outcome.parsed > read.size()) __builtin_trap();
      continue;
    }
    const ParseOutcome outcome = ParseProtocols(buffer, read.data(), uint32_t(read.size()), messages);
    if (buffer.filled > buffer.capacity || buffer.capacity > kMLSocketBufferMaxSize) __builtin_trap();
    if (outcome.broken) break;
  }
  return 0;
}
