#include "media/protocol/StreamReports.h"

#include <algorithm>
#include <iterator>

namespace protocol::session {

void PNotifyStreamPkgNum4::marshal(sox::Pack& p) const { p << uid << userGroupId << sendCount; }
void PNotifyStreamPkgNum4::unmarshal(const sox::Unpack& p) { p >> uid >> userGroupId >> sendCount; }

void PNotifyStreamPkgLoss4::marshal(sox::Pack& p) const {
  p << uid << userGroupId << uplinkStat1 << uplinkStat2 << uplinkStat3 << uplinkStat4 << uplinkStat5
    << uplinkStat6 << uplinkStat7;
}
void PNotifyStreamPkgLoss4::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId >> uplinkStat1 >> uplinkStat2 >> uplinkStat3 >> uplinkStat4 >> uplinkStat5 >>
      uplinkStat6 >> uplinkStat7;
}

void StreamReceiverStatistics2::marshal(sox::Pack& p) const {
  p << id;
  for (uint32_t s : stats) p << s;
}
void StreamReceiverStatistics2::unmarshal(const sox::Unpack& p) {
  p >> id;
  for (uint32_t& s : stats) p >> s;
}

void PNotifyStreamPkgLoss6::marshal(sox::Pack& p) const {
  p << uid << userGroupId << sendCount << recvCount << tickMs;
  sox::marshal_container(p, receivers);
}
void PNotifyStreamPkgLoss6::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId >> sendCount >> recvCount >> tickMs;
  // Elements are read while the body has bytes for them; a larger count does not add zero elements.
  sox::unmarshal_container(p, std::back_inserter(receivers));
}

}  // namespace protocol::session
