#include "media/videoengine/PP2pPing3.h"

#include <iterator>

namespace videosdk {

void PP2pPing3::marshal(kivomobile::sox::Pack& p) const {
  p.push_uint32(sid).push_uint32(uid).push_uint32(seq).push_uint8(flag);
  kivomobile::sox::marshal_container(p, measures);
}

void PP2pPing3::unmarshal(const kivomobile::sox::Unpack& p) {
  sid = p.pop_uint32();
  uid = p.pop_uint32();
  seq = p.pop_uint32();
  flag = p.pop_uint8();
  measures.clear();
  // The count comes from the network: a count the bytes cannot hold fails at the first missing measure
  // instead of reserving room for it.
  kivomobile::sox::unmarshal_container(p, std::back_inserter(measures));
}

}  // namespace videosdk
