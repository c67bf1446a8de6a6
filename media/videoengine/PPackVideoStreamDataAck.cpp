#include "media/videoengine/PPackVideoStreamDataAck.h"

namespace videosdk {

void PPackVideoStreamDataAck::marshal(kivomobile::sox::Pack& p) const {
  p.push_uint16(kHeader).push_uint8(history).push_uint8(ackFlag).push_uint16(seq).push_uint32(timestampWord);
}

void PPackVideoStreamDataAck::unmarshal(const kivomobile::sox::Unpack& p) {
  p.pop_uint16();
  history = p.pop_uint8();
  ackFlag = p.pop_uint8();
  seq = p.pop_uint16();
  timestampWord = p.pop_uint32();
}

}  // namespace videosdk
