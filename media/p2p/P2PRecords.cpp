#include "media/p2p/P2PRecords.h"

#include <iterator>

namespace protocol::session {

void SubStreamStatus::marshal(sox::Pack& p) const {
  p << first << second;
  sox::marshal_container(p, values);
  p << third << fourth;
}

void SubStreamStatus::unmarshal(const sox::Unpack& p) {
  p >> first >> second;
  sox::unmarshal_container(p, std::back_inserter(values));
  p >> third >> fourth;
}

}  // namespace protocol::session
