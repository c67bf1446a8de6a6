#include "testing/channelclient/ChannelClientP2P.h"

#include <memory>
#include <set>

#include "media/p2p/PeerStaticsInfo.h"
#include "media/session/MediaJobSessionImp.h"
#include "platform/core/RunLoop.h"
#include "testing/support/media/session/SessionJobTestAccess.h"

namespace kivotest {

namespace {

constexpr int32_t kWifi = 1;
constexpr double kWatchPeriodSeconds = 0.1;

std::string Joined(const std::vector<std::string>& items) {
  if (items.empty()) return "-";
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

// Whether the watches still run (main thread only): they end before the job they read goes.
bool g_watching = true;

// Watches one app id: a line whenever its report changes.
void Watch(MediaJobSessionImp* job, uint32_t appId, platform::RunLoop& loop,
           const std::function<void(const std::string&)>& emit, std::shared_ptr<std::string> last) {
  if (!g_watching) return;
  const std::string line = P2PStateLine(job, appId);
  if (line != *last) {
    *last = line;
    emit(line);
  }
  loop.postAfter(kWatchPeriodSeconds,
                 [job, appId, &loop, emit, last] { Watch(job, appId, loop, emit, last); });
}

}  // namespace

void StopP2PReports() { g_watching = false; }

std::string P2PStateLine(MediaJobSessionImp* job, uint32_t appId) {
  const MediaJobSessionTestAccess::P2PView view = MediaJobSessionTestAccess::InspectP2P(job, appId);
  std::vector<std::string> peers, from;
  for (uint32_t uid : view.peers) peers.push_back(std::to_string(uid));
  for (int64_t uid : view.publishers)
    from.push_back(uid < 0 ? "-" : isProxyUid(uint32_t(uid)) ? "P" : std::to_string(uid));
  std::ostringstream out;
  out << "p2p " << appId << " mode " << int(view.mode) << " peers " << Joined(peers) << " subscribed "
      << view.subscribed << " from " << Joined(from) << " served " << view.served;
  return out.str();
}

bool HandleP2PCommand(const std::string& command, std::istringstream& in, MediaJobSessionImp* job,
                      platform::RunLoop& loop, const std::function<void(const std::string&)>& emit) {
  if (command != "p2p" && command != "p2pquery") return false;
  uint32_t appId = 0;
  in >> appId;
  if (command == "p2pquery") {
    const std::string line = P2PStateLine(job, appId);
    emit("p2pquery" + line.substr(3) + " fed " + std::to_string(MediaJobSessionTestAccess::InspectP2P(job, appId).videoFed));
    return true;
  }
  // The app id's link is the owner's to keep (the session takes the proxy's configuration for such app ids
  // only), and peer-to-peer distribution is taken up on Wi-Fi only.
  job->ForceMediaLinkAlive(appId, true);
  job->NotifyNetworkStateChange(kWifi);
  static std::set<uint32_t> watched;
  if (watched.insert(appId).second) Watch(job, appId, loop, emit, std::make_shared<std::string>());
  return true;
}

}  // namespace kivotest
