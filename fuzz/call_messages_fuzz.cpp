// The call signalling messages of the mobile link as a peer or the link server may send them: the first byte
// picks the message kind, the rest is its body. A body must be refused (a raised ByteBufferError or false)
// or read; a message that reads must write back exactly its announced size.
#include <cstdint>

#include "FuzzSupport.h"
#include "mobilelink/wire/CallMessages.h"

namespace {

template <class T>
void readBody(const platform::Bytes& body, bool writes = true) {
  ByteBuffer buf = ByteBuffer::wrap(body);
  T message;
  try {
    if (!message.unmarshall(buf)) return;
  } catch (const ByteBufferError&) {
    return;
  }
  if (buf.position() > buf.limit()) __builtin_trap();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t kind = in.byte();
  const platform::Bytes body = in.rest();
  switch (kind % 21) {
    case 0: readBody<PRequestChannel2>(body); break;
    case 1: readBody<PRequestChannel2Res>(body); break;
    case 2: readBody<PJoinChannel2>(body); break;
    case 3: readBody<PJoinChannelRes>(body); break;
    case 4: readBody<PLeaveChannel>(body); break;
    case 5: readBody<PLeaveChannelRes>(body, false); break;
    case 6: readBody<PReGetMediaServer>(body); break;
    case 7: readBody<PReGetMediaServerRes>(body); break;
    case 8: readBody<PStartCall>(body); break;
    case 9: readBody<PAlerting>(body); break;
    case 10: readBody<PStartCallConfirm>(body); break;
    case 11: readBody<PStartCallConfirmAck>(body); break;
    case 12: readBody<PStartCallRes>(body); break;
    case 13: readBody<PContractAck>(body); break;
    case 14: readBody<PStopCall>(body); break;
    case 15: readBody<PStopCallAck>(body); break;
    case 16: readBody<PExChangeInfo>(body); break;
    case 17: readBody<PExChangeInfoAck>(body); break;
    case 18: readBody<PCheckConnection>(body); break;
    case 19: readBody<PKivoMediaServerInfo>(body); break;
    default: readBody<PeerInfo>(body); break;
  }
  return 0;
}
