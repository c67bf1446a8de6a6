// Runs every loopback peer of the service on its fixed default port, so the application works out of the
// box: `make run` starts this before kivo. Stops on SIGINT or SIGTERM.
//
// usage: kivo-peers [--write-authority FILE]
// The HTTPS peers' certificates come from a test authority made at start; with --write-authority its
// certificate (never its key) is written to FILE, for the client's "tls.trustedRoots" setting.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testing/kivo-peers/Community.h"
#include "testing/kivo-peers/MobileLinkServices.h"
#include "testing/peers/carrier/CarrierPeer.h"
#include "testing/peers/http/EducationHttp.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/VipSiteHttp.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/peers/payment/PaymentGateway.h"
#include "testing/tls/TestAuthority.h"

namespace {

constexpr uint16_t kHttpPort = 18080;
// The session front end listens on seven ports, as the real one does.
constexpr uint16_t kFrontendFirstPort = 18000;
constexpr int kFrontendPortCount = 7;
// The media proxy: three TCP and three UDP ports.
constexpr uint16_t kMediaProxyTcpFirstPort = 18100;
constexpr uint16_t kMediaProxyUdpFirstPort = 18110;
constexpr int kMediaProxyPortCount = 3;
// The live-show web service, all four host roles on one port.
constexpr uint16_t kLivePort = 18090;
// The payment gateway (HTTPS).
constexpr uint16_t kPaymentGatewayPort = 18443;
// The carrier's message centre, where the phone's texts go.
constexpr uint16_t kCarrierPort = 18070;

}  // namespace

int main(int argc, char** argv) {
  const char* authorityFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write-authority") == 0 && i + 1 < argc) {
      authorityFile = argv[++i];
    } else {
      fprintf(stderr, "usage: kivo-peers [--write-authority FILE]\n");
      return 2;
    }
  }
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigprocmask(SIG_BLOCK, &mask, nullptr);

  // The community: users, channels and the services that tell about them, on the HTTP peer, the front end
  // and the media proxy.
  kivotest::CommunityPorts ports;
  ports.http = kHttpPort;
  ports.frontend.clear();
  for (int i = 0; i < kFrontendPortCount; ++i)
    ports.frontend.push_back(static_cast<uint16_t>(kFrontendFirstPort + i));
  ports.mediaTcp.clear();
  ports.mediaUdp.clear();
  for (int i = 0; i < kMediaProxyPortCount; ++i) {
    ports.mediaTcp.push_back(static_cast<uint16_t>(kMediaProxyTcpFirstPort + i));
    ports.mediaUdp.push_back(static_cast<uint16_t>(kMediaProxyUdpFirstPort + i));
  }
  kivotest::LoopbackCommunity community;
  std::string error;
  if (!community.start(ports, &error)) {
    fprintf(stderr, "kivo-peers: %s\n", error.c_str());
    return 1;
  }
  kivotest::HttpPeer& http = community.http();
  kivotest::AccountFrontend& accounts = community.accountService();
  fprintf(stdout, "kivo-peers: http on %s\n", http.baseUrl().c_str());
  fprintf(stdout, "kivo-peers: frontend on 127.0.0.1:%u-%u\n", kFrontendFirstPort,
          kFrontendFirstPort + kFrontendPortCount - 1);
  fprintf(stdout, "kivo-peers: media proxy on 127.0.0.1:%u-%u (tcp) and %u-%u (udp)\n", kMediaProxyTcpFirstPort,
          kMediaProxyTcpFirstPort + kMediaProxyPortCount - 1, kMediaProxyUdpFirstPort,
          kMediaProxyUdpFirstPort + kMediaProxyPortCount - 1);
  std::map<int64_t, std::string> principals;
  std::vector<std::string> accountNames;
  for (const auto& user : kivotest::LoopbackCommunity::accounts()) {
    principals[user.uid] = user.account;
    accountNames.push_back(user.account);
  }

  // One-key registration: the carrier's message centre hands the texts sent to the service numbers that the
  // account service gives out to the account service.
  kivotest::CarrierPeer carrier;
  for (const auto& number : kivotest::LoopbackCommunity::registrationNumbers()) {
    carrier.addServiceNumber(number, [&accounts](const kivotest::CarrierMessage& m) {
      return accounts.receiveRegistrationText(m.to, m.text, m.from);
    });
  }
  if (!carrier.start(kCarrierPort)) {
    fprintf(stderr, "kivo-peers: cannot listen on 127.0.0.1:%u\n", kCarrierPort);
    return 1;
  }
  fprintf(stdout, "kivo-peers: text messages on %s\n", carrier.submitUrl().c_str());

  // The live-show web service with its default data set; tickets are the web tokens of the accounts above.
  kivotest::LivePeer live;
  if (!live.loadDataFile(kivotest::LivePeer::defaultDataFile()) || !live.start(kLivePort)) {
    fprintf(stderr, "kivo-peers: cannot serve the live-show data set on 127.0.0.1:%u\n", kLivePort);
    return 1;
  }
  live.setTicketChecker([&accounts, principals](int64_t uid, const std::string& ticket) {
    auto found = principals.find(uid);
    return found != principals.end() && accounts.checkToken(found->second, ticket).has_value();
  });
  fprintf(stdout, "kivo-peers: live shows on %s\n", live.baseUrl().c_str());
  // The payment gateway over HTTPS with a certificate for 127.0.0.1 and localhost from the authority made
  // here; its pay pages are on the HTTP peer.
  kivotest::TestAuthority authority("Kivo loopback authority");
  const kivotest::TlsIdentity gatewayIdentity = authority.issueLoopbackIdentity();
  kivotest::HttpPeer gatewayPeer;
  if (!gatewayPeer.setTlsIdentity(gatewayIdentity.certificatePem, gatewayIdentity.privateKeyPem) ||
      !gatewayPeer.start(kPaymentGatewayPort)) {
    fprintf(stderr, "kivo-peers: cannot serve the payment gateway on 127.0.0.1:%u\n", kPaymentGatewayPort);
    return 1;
  }
  kivotest::PaymentGateway payment(gatewayPeer, http);
  payment.setSignChecker(kivotest::PaymentGateway::accountSigns(
      accounts, std::map<uint32_t, std::string>(principals.begin(), principals.end())));
  payment.setBalance(10001, "100");
  // Paid gifts cost their price in the gift list, taken from the sender's coins; without enough coins the
  // service refuses the gift (1). Free props cost nothing.
  community.entertainment().setGiftCharger([&payment, prices = kivotest::GiftConfigHttp::v4Prices()](
                                               uint32_t uid, const kivotest::EntGiftRequest& gift) {
    auto price = prices.find(gift.giftType);
    if (price == prices.end()) return uint16_t(0);
    const uint64_t coins = uint64_t(price->second) * std::max<uint32_t>(gift.count, 1);
    return uint16_t(payment.spend(uid, std::to_string(coins)) ? 0 : 1);
  });
  if (authorityFile && !authority.writeCertificate(authorityFile)) {
    fprintf(stderr, "kivo-peers: cannot write the test authority to %s\n", authorityFile);
    return 1;
  }
  fprintf(stdout, "kivo-peers: payment gateway on %s\n", gatewayPeer.baseUrl().c_str());
  // The VIP offer file, the VIP mobile site and the account service's authentication page, which takes
  // the web tokens of the signed-in accounts for the application they name.
  kivotest::VipSiteHttp vipSite(http);
  vipSite.setTicketChecker([&accounts, accountNames](const std::string& ticket, const std::string& appId) {
    for (const auto& principal : accountNames) {
      auto checked = accounts.checkToken(principal, ticket);
      if (checked && checked->service == appId) return true;
    }
    return false;
  });
  // The education service's course pages, which greet the accounts whose education token they get; the
  // bought course's link opens the hall.
  kivotest::EducationHttp education(http);
  education.setCourseChannel(1001);
  education.setTicketChecker([&accounts, accountNames](const std::string& ticket) {
    for (const auto& principal : accountNames) {
      auto checked = accounts.checkToken(principal, ticket);
      if (checked && checked->service == "5060") return true;
    }
    return false;
  });
  // The mobile link for calls: demo, alice and bob log in by uid; the servers sit on the ports the client's
  // defaults name.
  kivotest::MobileLinkServices mobileLink;
  for (const auto& [uid, name] : principals) mobileLink.addUser(static_cast<uint32_t>(uid));
  std::string mobileLinkError;
  if (!mobileLink.start(&mobileLinkError)) {
    fprintf(stderr, "kivo-peers: cannot start the mobile link: %s\n", mobileLinkError.c_str());
    return 1;
  }
  fprintf(stdout,
          "kivo-peers: mobile link on 127.0.0.1:6001,5001,4001 (location), %u (link), statistics on %u\n",
          kivotest::MobileLinkServices::kLinkdPort, kivotest::MobileLinkServices::kStatPort);
  fflush(stdout);

  int sig = 0;
  sigwait(&mask, &sig);
  mobileLink.stop();
  carrier.stop();
  live.stop();
  gatewayPeer.stop();
  community.stop();
  return 0;
}
