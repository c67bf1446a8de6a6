// Runs every loopback peer of the service on its fixed default port, so the application works out of the
// box: `make run` starts this before kivo. Stops on SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/im/ImFrontend.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"

namespace {

constexpr uint16_t kHttpPort = 18080;
// The session front end listens on seven ports, as the real one does.
constexpr uint16_t kFrontendFirstPort = 18000;
constexpr int kFrontendPortCount = 7;
// The media proxy: three TCP and three UDP ports.
constexpr uint16_t kMediaProxyTcpFirstPort = 18100;
constexpr uint16_t kMediaProxyUdpFirstPort = 18110;
constexpr int kMediaProxyPortCount = 3;

}  // namespace

int main() {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigprocmask(SIG_BLOCK, &mask, nullptr);

  kivotest::HttpPeer http;
  if (!http.start(kHttpPort)) {
    fprintf(stderr, "kivo-peers: cannot listen on 127.0.0.1:%u\n", kHttpPort);
    return 1;
  }
  // The statistics collectors take every report.
  for (const char* path : {"/p.php", "/c.gif", "/i.gif"}) http.respond(path, kivotest::HttpResponse::text(200, ""));
  fprintf(stdout, "kivo-peers: http on %s\n", http.baseUrl().c_str());

  std::vector<uint16_t> frontendPorts;
  for (int i = 0; i < kFrontendPortCount; ++i)
    frontendPorts.push_back(static_cast<uint16_t>(kFrontendFirstPort + i));
  kivotest::FrontendPeer frontend;
  if (!frontend.start(frontendPorts)) {
    fprintf(stderr, "kivo-peers: cannot listen on 127.0.0.1:%u-%u\n", kFrontendFirstPort,
            kFrontendFirstPort + kFrontendPortCount - 1);
    return 1;
  }
  fprintf(stdout, "kivo-peers: frontend on 127.0.0.1:%u-%u\n", kFrontendFirstPort,
          kFrontendFirstPort + kFrontendPortCount - 1);

  // The account service, with one account to sign in with ("demo", password "demo"); guests need none.
  kivotest::AccountFrontend accounts(frontend);
  kivotest::PeerAccount demo;
  demo.username = "demo";
  demo.digest = "89e495e7941cf9e40e6980d14a16bf023ccd4c91";  // SHA-1 of "demo"
  demo.uid = 10001;
  demo.passport = "demo";
  accounts.addAccount(demo);
  // The IM service: "demo" has two buddies, "alice" and "bob" (passwords as their names), one of them in
  // the address-book group.
  kivotest::ImFrontend im(frontend, accounts);
  for (const auto& [name, digest, uid] : {std::tuple{"alice", "522b276a356bdf39013dfabea2cd43e141ecc9e8", 10002u},
                                          std::tuple{"bob", "48181acd22b3edaebc8a447868a7df7ce629920a", 10003u}}) {
    kivotest::PeerAccount buddy;
    buddy.username = name;
    buddy.digest = digest;
    buddy.uid = uid;
    buddy.passport = name;
    accounts.addAccount(buddy);
    im.addUser({uid, 0, name, {{1, "我的好友", {10001}}}, {}});
  }
  im.addUser({10001, 0, "demo", {{1, "我的好友", {10002}}, {2, "通讯录好友", {10003}}}, {}});
  std::vector<uint16_t> mediaTcpPorts;
  std::vector<uint16_t> mediaUdpPorts;
  for (int i = 0; i < kMediaProxyPortCount; ++i) {
    mediaTcpPorts.push_back(static_cast<uint16_t>(kMediaProxyTcpFirstPort + i));
    mediaUdpPorts.push_back(static_cast<uint16_t>(kMediaProxyUdpFirstPort + i));
  }
  kivotest::MediaProxyPeer mediaProxy;
  // The channel side: voice, texts and video among the clients of a sub-channel (stopped with the proxy).
  kivotest::ChannelRelay channelRelay(mediaProxy);
  if (!mediaProxy.start(mediaTcpPorts, mediaUdpPorts)) {
    fprintf(stderr, "kivo-peers: cannot listen on 127.0.0.1:%u-%u (tcp) and %u-%u (udp)\n", kMediaProxyTcpFirstPort,
            kMediaProxyTcpFirstPort + kMediaProxyPortCount - 1, kMediaProxyUdpFirstPort,
            kMediaProxyUdpFirstPort + kMediaProxyPortCount - 1);
    return 1;
  }
  fprintf(stdout, "kivo-peers: media proxy on 127.0.0.1:%u-%u (tcp) and %u-%u (udp)\n", kMediaProxyTcpFirstPort,
          kMediaProxyTcpFirstPort + kMediaProxyPortCount - 1, kMediaProxyUdpFirstPort,
          kMediaProxyUdpFirstPort + kMediaProxyPortCount - 1);

  // The channel service: one channel with a small tree, whose joins name the media proxy above.
  kivotest::ChannelFrontend channels(frontend);
  kivotest::PeerChannel hall;
  hall.sid = 1001;
  hall.asid = 88;
  hall.name = "Kivo hall";
  hall.entrySid = 1002;
  hall.subs = {{1002, 1001, "Lobby", "", 5, 0, false}, {1003, 1001, "Stage", "", 7, 2, false}};
  kivotest::PeerMediaProxy hallProxy;
  hallProxy.ipv4 = mediaProxy.address();
  hallProxy.tcpPorts.assign(mediaTcpPorts.begin(), mediaTcpPorts.end());
  hallProxy.udpPorts.assign(mediaUdpPorts.begin(), mediaUdpPorts.end());
  hall.proxies = {hallProxy};
  hall.textChatType = 2;
  channels.addChannel(hall);
  // The room names a connection's user as the account service signed him in.
  channels.room().setUidLookup([&accounts](uint64_t session) { return accounts.sessionUid(session); });
  fflush(stdout);

  int sig = 0;
  sigwait(&mask, &sig);
  mediaProxy.stop();
  frontend.stop();
  http.stop();
  return 0;
}
