// The mobile link's receive road: a deciphered stream is cut into packets by the framer the ciphered socket
// uses (in chunks of sizes the input chooses), and each packet is read as the message its uri names, as the
// location-service and link-server managers read them. A message that reads back and also writes itself
// must write exactly its announced size.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "mobilelink/link/KivoAsyncSocket.h"
#include "mobilelink/wire/LinkMessages.h"

namespace {

template <class T>
void readBody(const platform::Bytes& packet, bool writes) {
  ByteBuffer buf = ByteBuffer::wrap(packet);
  T message;
  try {
    ProtoUtil::skipHead(buf);
    if (!message.unmarshall(buf)) return;
  } catch (const ByteBufferError&) {
    return;
  }
  if (!writes) return;
  const int32_t size = message.size();
  if (size < 0) __builtin_trap();
  ByteBuffer out(size);
  try {
    if (!message.marshall(out)) return;
  } catch (const ByteBufferError&) {
    return;  // a short-form field longer than the form carries is refused, not written
  }
  if (out.position() != size) __builtin_trap();
}

void readPacket(const platform::Bytes& packet) {
  if (packet.size() < 10) __builtin_trap();
  ByteBuffer head = ByteBuffer::wrap(packet);
  switch (ProtoUtil::peekUri(head)) {
    case linkuri::kExchangeKeyRes: readBody<PExchangeKeyRes>(packet, false); break;
    case linkuri::kLoginLbsRes: readBody<PCS_LoginLbsRes>(packet, false); break;
    case linkuri::kWrapRequest: readBody<PCS_WrapRequest>(packet, true); break;
    case linkuri::kForwardToUser: readBody<PCS_ForwardToUser>(packet, true); break;
    case linkuri::kForwardToPeer: readBody<PCS_ForwardToPeer>(packet, true); break;
    case linkuri::kForwardToUserAck: readBody<PCS_ForwardToUserAck>(packet, false); break;
    case linkuri::kOfflineMsgRequestRes: readBody<PSC_OfflineMsgRequestNormalRes>(packet, true); break;
    case linkuri::kPingImLinkd: readBody<PCS_PingImLinkd>(packet, true); break;
    case linkuri::kTransparentMsg: readBody<PTransparentMsg>(packet, true); break;
    default: readBody<IpInfo>(packet, true); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const size_t chunk = 1 + in.byte() % 64;
  const auto stream = in.rest();
  PacketFramer framer;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    const size_t n = std::min(chunk, stream.size() - at);
    if (!framer.feed(stream.data() + at, n, 1u << 20, readPacket)) break;  // the link is dropped
  }
  return 0;
}
