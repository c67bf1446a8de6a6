#pragma once
// The statistics packs that reached the loopback front end over the link, for tests of the screens that
// report their actions.
#include <string>
#include <vector>

#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// The packs of one act, in the order they arrived.
inline std::vector<KvProtos::StatisticsPack> statisticsPacks(const FrontendPeer& peer, const std::string& act) {
  std::vector<KvProtos::StatisticsPack> out;
  for (const auto& r : peer.receivedOfType(KvProtos::KvProto::UPLOAD_STATISTICS))
    for (const auto& p : r.proto.upload_statistics().packs())
      if (p.act() == act) out.push_back(p);
  return out;
}

}  // namespace kivotest
