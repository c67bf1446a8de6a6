/*
 * Chooses the ports kivo-peers asks for and turns the ports it got into the client's
 * configuration. A PortPlan goes in before the servers bind, with 0 meaning that the system picks;
 * a BoundPorts comes back out of them and clientConfiguration writes its numbers as they are, so
 * it has to be filled after binding. Most web services of the client are sent to the one HTTP peer
 * and told apart by path, while the live shows, payment gateway, mobile link and front end have
 * ports of their own.
 */
#include "testing/kivo-peers/PortPlan.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Value.h"

namespace kivotest {

namespace {

// The session front end listens on seven ports, as the real one does.
constexpr uint16_t kFrontendFirstPort = 18000;
constexpr int kFrontendPortCount = 7;
// The media proxy: three TCP and three UDP ports.
constexpr uint16_t kMediaProxyTcpFirstPort = 18100;
constexpr uint16_t kMediaProxyUdpFirstPort = 18110;
constexpr int kMediaProxyPortCount = 3;

using platform::Value;

Value dict(Value::Dictionary entries) { return Value(std::move(entries)); }

// Keeps the order of the ports, and widens each one to int so that it is stored as a number and
// not as text.
Value portList(const std::vector<uint16_t>& ports) {
  Value::Array list;
  for (uint16_t p : ports) list.emplace_back(static_cast<int>(p));
  return Value(std::move(list));
}

}  // namespace

// Lists are counted up from their first port: the front end gets 18000 to 18006, the media proxy
// 18100 to 18102 for TCP and 18110 to 18112 for UDP. The ranges must stay apart from each other
// and from the mobile link's fixed ports, which start at 18200.
PortPlan PortPlan::fixed() {
  PortPlan plan;
  plan.http = 18080;
  for (int i = 0; i < kFrontendPortCount; ++i) plan.frontend.push_back(static_cast<uint16_t>(kFrontendFirstPort + i));
  for (int i = 0; i < kMediaProxyPortCount; ++i) {
    plan.mediaTcp.push_back(static_cast<uint16_t>(kMediaProxyTcpFirstPort + i));
    plan.mediaUdp.push_back(static_cast<uint16_t>(kMediaProxyUdpFirstPort + i));
  }
  plan.live = 18090;  // the live-show web service, all four host roles on one port
  plan.paymentGateway = 18443;
  plan.carrier = 18070;
  plan.mobileLinkFixed = true;
  return plan;
}

// Starts from the fixed plan so that the list lengths carry over, then zeroes the values. A port
// added to PortPlan has to be zeroed here as well, or free runs would compete for the fixed
// number.
PortPlan PortPlan::free() {
  PortPlan plan = fixed();
  plan.http = 0;
  for (auto* list : {&plan.frontend, &plan.mediaTcp, &plan.mediaUdp})
    for (auto& p : *list) p = 0;
  plan.live = 0;
  plan.paymentGateway = 0;
  plan.carrier = 0;
  plan.mobileLinkFixed = false;
  return plan;
}

std::string clientConfiguration(const BoundPorts& ports) {
  const std::string host = "127.0.0.1";
  const std::string hostPort = host + ":" + std::to_string(ports.http);
  const std::string http = "http://" + hostPort;
  const std::string& live = ports.liveBase;
  const std::string open = http + "/openplatform";

  // One address for each front end port, so that fallbackAddresses and fallbackPorts have the same
  // length: seven ports give seven copies of 127.0.0.1.
  Value::Array fallbacks;
  for (size_t i = 0; i < ports.frontend.size(); ++i) fallbacks.emplace_back(host);
  Value::Array environments;
  // The three environments of the mobile link's location service (the client picks one by index).
  for (int i = 0; i < 3; ++i)
    environments.push_back(dict({{"host", host}, {"hostWT", host}, {"ports", portList(ports.mobileLinkLocation)}}));
  // All six entries name the HTTP peer, so whichever fallback the client turns to, it stays on the
  // loopback peers.
  Value::Array collectorFallbacks;
  for (int i = 0; i < 6; ++i) collectorFallbacks.emplace_back(hostPort);

  Value root = dict({
      {"frontend", dict({{"host", host},
                         {"ports", portList(ports.frontend)},
                         {"fallbackAddresses", Value(std::move(fallbacks))},
                         {"fallbackPorts", portList(ports.frontend)}})},
      {"http", dict({{"portraitUploadHost", host},
                     {"portraitUploadPort", static_cast<int>(ports.http)},
                     {"attachmentHost", host},
                     {"attachmentPort", static_cast<int>(ports.http)},
                     {"channelDirectoryURL", http}})},
      {"channel", dict({{"onlineCountURL", http + "/channel/online_count"},
                        {"vipFaceCatalogueURL", http + "/vipface/catalogue.json"},
                        {"vipFacePictureURL", http + "/vipface/png/"},
                        {"vipFaceFileURL", http + "/vipface/face/"}})},
      {"statistics", dict({{"reportHost", hostPort},
                           {"collectorHost", hostPort},
                           {"collectorFallbackAddresses", Value(std::move(collectorFallbacks))},
                           {"clickCollectorHost", hostPort},
                           {"uploaderCollectorHost", hostPort}})},
      {"shell", dict({{"webSiteDomain", hostPort}, {"feedbackHost", http}, {"downloadHost", http}})},
      {"mobilelink", dict({{"environments", Value(std::move(environments))},
                           {"callStatistics", dict({{"host", host},
                                                    {"secondHost", ""},
                                                    {"port", static_cast<int>(ports.callStatistics)}})}})},
      {"live", dict({{"liveHost", live + "/lv"},
                     {"programHost", live + "/pg"},
                     {"categoryHost", live + "/ct"},
                     {"liveWorldHost", live + "/lw"}})},
      {"shop", dict({{"productListHost", http},
                     {"gatewayHost", "https://" + host + ":" + std::to_string(ports.paymentGateway)}})},
      {"vip", dict({{"downloadHost", http}, {"siteHost", http}, {"authHost", http}})},
      {"education", dict({{"host", http}})},
      {"plugin", dict({{"baseUrl", http + "/plugin"}})},
      {"web", dict({{"registerUrl", http + "/register"}})},
      {"share", dict({{"tencentWeibo", dict({{"authorizeUrl", open + "/tqq/cgi-bin/oauth2/authorize"},
                                             {"apiBase", open + "/tqq/api"},
                                             {"redirectUrl", http + "/m/"}})},
                      {"sinaWeibo", dict({{"authorizeUrl", open + "/sina/oauth2/authorize"},
                                          {"tokenUrl", open + "/sina/oauth2/access_token"},
                                          {"apiBase", open + "/sina/2"},
                                          {"redirectUrl", http + "/m/sina"}})},
                      {"qzone", dict({{"authorizeUrl", open + "/qzone/oauth2.0/authorize"},
                                      {"apiBase", open + "/qzone"},
                                      {"redirectUrl", http + "/m/qzone"},
                                      {"siteUrl", http + "/m/"}})},
                      {"renren", dict({{"dialogUrl", open + "/renren/oauth/authorize"},
                                       {"apiUrl", open + "/renren/restserver.do"},
                                       {"redirectUrl", http + "/m/renren"}})}})},
  });
  // The activity pages' height, which the page's own script would measure.
  const Value measured = dict({{"document.body.scrollHeight;", Value(kActivityPageHeight)}});
  root.set("webview", dict({{"scripts", dict({{http + kActivityPagePath, measured},
                                             {http + kActivityFullPagePath, measured}})}}));
  // The client reads a relative entry against the configuration's own folder: the authority is named by its
  // whole path, so that the configuration works wherever it is and from any folder.
  if (!ports.authorityFile.empty()) {
    // absolute() goes by this process's current folder at the time of the call, and
    // lexically_normal() tidies the text without looking at the disk: from /run/peers,
    // "w/../a.pem" becomes "/run/peers/a.pem".
    const std::string authority = std::filesystem::absolute(ports.authorityFile).lexically_normal().string();
    root.set("tls", dict({{"trustedRoots", Value(Value::Array{Value(authority)})}}));
  }
  // Empty values are left out, and with both empty there is no device section at all, so the
  // client never reads a blank token or message centre from here.
  platform::Value::Dictionary device;
  if (!ports.pushToken.empty()) device["pushToken"] = platform::Value(ports.pushToken);
  if (!ports.smsCenter.empty()) device["smsCenter"] = platform::Value(ports.smsCenter);
  if (!device.empty()) root.set("device", platform::Value(std::move(device)));
  return root.toJson(true) + "\n";
}

// The temporary file lies beside the target, which keeps both on one file system, where rename
// replaces the old file in a single step.
bool writeClientConfiguration(const std::string& path, const BoundPorts& ports) {
  const std::string temporary = path + ".tmp";
  {
    // The inner block closes the stream before the rename, and the explicit flush brings out a
    // write error, such as a full disk, while the old configuration is still in place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << clientConfiguration(ports);
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace kivotest
