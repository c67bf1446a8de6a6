#pragma once
// The peer-to-peer commands of kivo-channel-client: the session is told it is on Wi-Fi, so the video proxy's
// configuration can switch it to peer-to-peer distribution, and the state of an app id's distribution is
// reported whenever it changes.
//
//   p2p <app>        report the app id's distribution from now on (every change, checked every 100 ms)
//   p2pquery <app>   one report now, with the count of peer video packets handed to the session
//
//   events:  p2p <app> mode <0|1> peers <uid,...|-> subscribed <n> from <p,...> served <n>
//            p2pquery <app> ... fed <n>    (the same fields, then the count)
// `from` names the publisher of each sub-stream: a peer's uid, P for the proxy, - for none yet; `served` is
// the count of (peer, sub-stream) pairs the session publishes to its peers.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

class MediaJobSessionImp;
namespace platform {
class RunLoop;
}

namespace kivotest {

// Runs a peer-to-peer command; false when the command is not one of them.
bool HandleP2PCommand(const std::string& command, std::istringstream& in, MediaJobSessionImp* job,
                      platform::RunLoop& loop, const std::function<void(const std::string&)>& emit);

// Ends the reports begun by p2p commands; called before the job goes.
void StopP2PReports();

// The report line of an app id's distribution (without the fed count).
std::string P2PStateLine(MediaJobSessionImp* job, uint32_t appId);

}  // namespace kivotest
