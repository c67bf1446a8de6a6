#include "media/videoengine/PPackVideoStreamData.h"

namespace videosdk {

void PPackVideoStreamData::marshal(kivomobile::sox::Pack& out) const {
  // Built apart so that the length can be patched whatever the caller's packer already holds.
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack p(buffer);
  p.push_uint16(kCompactType);
  p.push_uint8(byte2).push_uint8(frameFlag).push_uint16(seq).push_uint32(frameSeq);
  p.push_uint8(codecType).push_uint8(flag);
  if (flag & kHasFromUid) p.push_uint32(fromUid);
  if (flag & kHasFecData) p.push_uint8(fecData);
  if (flag & kHasTimestamp) p.push_uint32(timestamp);
  if (flag & kHasStatus) p.push_uint8(status);
  if (flag & kHasSegmentIndex) p.push_uint8(segmentIndex);
  if (flag & kHasExtraWord) p.push_uint32(extraWord);
  p.push(payload.data(), uint32_t(payload.size()));
  p.replace_uint16(0, uint16_t((p.size() << 4) | kCompactType));
  out.push(p.data(), p.size());
}

void PPackVideoStreamData::unmarshal(const kivomobile::sox::Unpack& p) {
  p.pop_uint16();  // length and type: the datagram's own size is what counts
  byte2 = p.pop_uint8();
  frameFlag = p.pop_uint8();
  seq = p.pop_uint16();
  frameSeq = p.pop_uint32();
  codecType = p.pop_uint8();
  flag = p.pop_uint8();
  if (flag & kHasFromUid) fromUid = p.pop_uint32();
  if (flag & kHasFecData) fecData = p.pop_uint8();
  if (flag & kHasTimestamp) timestamp = p.pop_uint32();
  if (flag & kHasStatus) status = p.pop_uint8();
  if (flag & kHasSegmentIndex) segmentIndex = p.pop_uint8();
  if (flag & kHasExtraWord) extraWord = p.pop_uint32();
  if (p.empty()) throw kivomobile::sox::UnpackError("PPackVideoStreamData pop payload, not enough data");
  const uint32_t n = p.size();
  payload.assign(p.pop_fetch_ptr(n), n);
}

}  // namespace videosdk
