// Runs every loopback peer of the service on its fixed default port, so the application works out of the
// box: `make run` starts this before kivo. Stops on SIGINT or SIGTERM. On SIGUSR1 the speaker of every stage
// falls silent and speaks again.
//
// usage: kivo-peers [--write-authority FILE] [--free-ports --write-config FILE] [--log FILE]
// The HTTPS peers' certificates come from a test authority made at start; with --write-authority its
// certificate (never its key) is written to FILE, for the client's "tls.trustedRoots" setting.
// With --free-ports every peer listens on a port the system picks, and --write-config writes the client
// configuration naming them (trusting the authority, which then goes to FILE.authority.pem unless
// --write-authority names a file) once everything listens.
// Standard output says where the peers listen as they start. What the peers and the media library log as
// they run goes to the log, FILE of --log or kivo-peers.log in the current folder, new at each start; why
// kivo-peers cannot start goes to standard error as well.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testing/kivo-peers/Community.h"
#include "testing/kivo-peers/MobileLinkServices.h"
#include "testing/kivo-peers/PortPlan.h"
#include "testing/peers/carrier/CarrierPeer.h"
#include "testing/peers/http/EducationHttp.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/VipSiteHttp.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/peers/payment/PaymentGateway.h"
#include "testing/tls/TestAuthority.h"

namespace {

// The terminal's standard error, kept when standard error becomes the log.
FILE* g_terminal = stderr;

// Why kivo-peers cannot start: on the terminal and in the log.
int cannotStart(const std::string& why) {
  fprintf(stderr, "kivo-peers: %s\n", why.c_str());
  if (g_terminal != stderr) {
    fprintf(g_terminal, "kivo-peers: %s\n", why.c_str());
    fflush(g_terminal);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string authorityFile;
  std::string configFile;
  std::string logFile;
  bool freePorts = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write-authority") == 0 && i + 1 < argc) {
      authorityFile = argv[++i];
    } else if (std::strcmp(argv[i], "--write-config") == 0 && i + 1 < argc) {
      configFile = argv[++i];
    } else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc && argv[i + 1][0]) {
      logFile = argv[++i];
    } else if (std::strcmp(argv[i], "--free-ports") == 0) {
      freePorts = true;
    } else {
      fprintf(stderr, "usage: kivo-peers [--write-authority FILE] [--free-ports --write-config FILE] [--log FILE]\n");
      return 2;
    }
  }
  // Standard error becomes the log, where the peers' notes and the media library's lines (its encoders' among
  // them) go, so that the terminal holds the start lines only.
  const bool logNamed = !logFile.empty();
  if (!logNamed) logFile = "kivo-peers.log";
  const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) return cannotStart("cannot write its log to " + logFile);
  const int terminal = ::dup(STDERR_FILENO);
  if (terminal >= 0) {
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    if (FILE* kept = ::fdopen(terminal, "w")) g_terminal = kept;
  }
  ::dup2(log, STDERR_FILENO);
  ::close(log);
  if (!configFile.empty() && authorityFile.empty()) authorityFile = configFile + ".authority.pem";
  const kivotest::PortPlan plan = freePorts ? kivotest::PortPlan::free() : kivotest::PortPlan::fixed();
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGUSR1);
  sigprocmask(SIG_BLOCK, &mask, nullptr);

  // The community: users, channels and the services that tell about them, on the HTTP peer, the front end
  // and the media proxy.
  kivotest::CommunityPorts ports;
  ports.http = plan.http;
  ports.frontend = plan.frontend;
  ports.mediaTcp = plan.mediaTcp;
  ports.mediaUdp = plan.mediaUdp;
  kivotest::LoopbackCommunity community;
  std::string error;
  if (!community.start(ports, &error)) {
    return cannotStart(error);
  }
  kivotest::HttpPeer& http = community.http();
  kivotest::AccountFrontend& accounts = community.accountService();
  fprintf(stdout, "kivo-peers: http on %s\n", http.baseUrl().c_str());
  const std::vector<uint16_t> frontendPorts = community.frontend().ports();
  const std::vector<uint16_t> mediaTcp = community.mediaProxy().tcpPorts(), mediaUdp = community.mediaProxy().udpPorts();
  auto listed = [](const std::vector<uint16_t>& ports) {
    std::string text;
    for (uint16_t port : ports) text += (text.empty() ? "" : ",") + std::to_string(port);
    return text;
  };
  fprintf(stdout, "kivo-peers: frontend on 127.0.0.1:%s\n", listed(frontendPorts).c_str());
  fprintf(stdout, "kivo-peers: media proxy on 127.0.0.1:%s (tcp) and %s (udp)\n", listed(mediaTcp).c_str(),
          listed(mediaUdp).c_str());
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
  if (!carrier.start(plan.carrier)) {
    return cannotStart("cannot listen on 127.0.0.1:" + std::to_string(plan.carrier));
  }
  fprintf(stdout, "kivo-peers: text messages on %s\n", carrier.submitUrl().c_str());

  // The live-show web service with its default data set and drawn pictures; tickets are the web tokens of
  // the accounts above.
  kivotest::LivePeer live;
  live.setPicturesDirectory(kivotest::LoopbackCommunity::livePicturesDirectory());
  if (!live.loadDataFile(kivotest::LivePeer::defaultDataFile()) || !live.start(plan.live)) {
    return cannotStart("cannot serve the live-show data set on 127.0.0.1:" + std::to_string(plan.live));
  }
  live.setTicketChecker([&accounts, principals](int64_t uid, const std::string& ticket) {
    auto found = principals.find(uid);
    return found != principals.end() && accounts.checkToken(found->second, ticket).has_value();
  });
  fprintf(stdout, "kivo-peers: live shows on %s\n", live.baseUrl().c_str());
  // The live show's pictures may be fetched through the image download proxy as well.
  community.imageProxy().serveFor(live.http());
  // The payment gateway over HTTPS with a certificate for 127.0.0.1 and localhost from the authority made
  // here; its pay pages are on the HTTP peer.
  kivotest::TestAuthority authority("Kivo loopback authority");
  const kivotest::TlsIdentity gatewayIdentity = authority.issueLoopbackIdentity();
  kivotest::HttpPeer gatewayPeer;
  if (!gatewayPeer.setTlsIdentity(gatewayIdentity.certificatePem, gatewayIdentity.privateKeyPem) ||
      !gatewayPeer.start(plan.paymentGateway)) {
    return cannotStart("cannot serve the payment gateway on 127.0.0.1:" + std::to_string(plan.paymentGateway));
  }
  kivotest::PaymentGateway payment(gatewayPeer, http);
  payment.setSignChecker(kivotest::PaymentGateway::accountSigns(
      accounts, std::map<uint32_t, std::string>(principals.begin(), principals.end())));
  payment.setBalance(10001, "100");
  // A paid VIP order makes its user a member: the directory keeps the grade and tells the user's sessions,
  // so the homepage and the information screen show the membership.
  kivotest::DirectoryFrontend& directory = community.userDirectory();
  payment.setVipPaidHandler([&directory](uint32_t uid, const std::string&) {
    const auto user = directory.user(uid);
    const uint32_t grade = user && user->vipGrade > 0 ? user->vipGrade : 1;
    directory.pushVip(uid, uid, grade, 1);
  });
  // Paid gifts cost their price in the gift list (hundredths of a coin, as the picker shows it), taken from
  // the sender's coins; without enough coins the service refuses the gift (1). Free props cost nothing.
  community.entertainment().setGiftCharger([&payment, prices = kivotest::GiftConfigHttp::v4Prices()](
                                               uint32_t uid, const kivotest::EntGiftRequest& gift) {
    auto price = prices.find(gift.giftType);
    if (price == prices.end()) return uint16_t(0);
    const std::string coins = kivotest::GiftConfigHttp::coinsFor(price->second, std::max<uint32_t>(gift.count, 1));
    return uint16_t(payment.spend(uid, coins) ? 0 : 1);
  });
  if (!authorityFile.empty() && !authority.writeCertificate(authorityFile)) {
    return cannotStart("cannot write the test authority to " + authorityFile);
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
  kivotest::MobileLinkServices mobileLink(plan.mobileLinkFixed ? kivotest::MobileLinkServices::Ports::Fixed
                                                                     : kivotest::MobileLinkServices::Ports::Free);
  for (const auto& [uid, name] : principals) mobileLink.addUser(static_cast<uint32_t>(uid));
  std::string mobileLinkError;
  if (!mobileLink.start(&mobileLinkError)) {
    return cannotStart("cannot start the mobile link: " + mobileLinkError);
  }
  const std::vector<uint16_t>& location = mobileLink.boundLbsPorts();
  fprintf(stdout, "kivo-peers: mobile link on 127.0.0.1:%u,%u,%u (location), %u (link), statistics on %u\n",
          location[0], location[1], location[2], mobileLink.linkPort(), mobileLink.statPort());
  fprintf(stdout, "kivo-peers: mobile link media server on 127.0.0.1:%s (udp) and %u (tcp)\n",
          listed(mobileLink.media().udpPorts()).c_str(), mobileLink.media().tcpPort());
  fprintf(stdout, "kivo-peers: mobile link video proxy on 127.0.0.1:%s (udp)\n",
          listed(mobileLink.video().udpPorts()).c_str());
  if (!configFile.empty()) {
    kivotest::BoundPorts bound;
    bound.http = http.port();
    bound.frontend = frontendPorts;
    bound.liveBase = live.baseUrl();
    bound.paymentGateway = gatewayPeer.port();
    bound.mobileLinkLocation = location;
    bound.callStatistics = mobileLink.statPort();
    bound.authorityFile = authorityFile;
    bound.smsCenter = carrier.submitUrl();
    if (!kivotest::writeClientConfiguration(configFile, bound)) {
      return cannotStart("cannot write the client configuration to " + configFile);
    }
    fprintf(stdout, "kivo-peers: client configuration in %s\n", configFile.c_str());
  }
  if (!logNamed) fprintf(stdout, "kivo-peers: its log is %s\n", logFile.c_str());
  fflush(stdout);

  int sig = 0;
  while (sigwait(&mask, &sig) == 0 && sig == SIGUSR1)
    for (const auto& stage : community.stages()) stage->pauseVoice();
  mobileLink.stop();
  carrier.stop();
  live.stop();
  gatewayPeer.stop();
  community.stop();
  return 0;
}
