// Runs every loopback peer of the service on its fixed default port, so the application works out of the
// box: `make run` starts this before kivo. Stops on SIGINT or SIGTERM.
//
// usage: kivo-peers [--write-authority FILE]
// The HTTPS peers' certificates come from a test authority made at start; with --write-authority its
// certificate (never its key) is written to FILE, for the client's "tls.trustedRoots" setting.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "testing/kivo-peers/MobileLinkServices.h"
#include "testing/kivo-peers/ScriptedStage.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/call/CallFrontend.h"
#include "testing/peers/carrier/CarrierPeer.h"
#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/frontend/EntertainmentService.h"
#include "testing/peers/frontend/SocialShareService.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/http/ChannelDirectoryHttp.h"
#include "testing/peers/http/ConfirmEndpointHttp.h"
#include "testing/peers/http/EducationHttp.h"
#include "testing/peers/http/GalleryHttp.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/PluginHttp.h"
#include "testing/peers/openplatform/QZonePlatform.h"
#include "testing/peers/openplatform/RenrenPlatform.h"
#include "testing/peers/openplatform/SinaWeiboPlatform.h"
#include "testing/peers/openplatform/TencentWeiboPlatform.h"
#include "testing/peers/http/ProductListHttp.h"
#include "testing/peers/http/VipSiteHttp.h"
#include "testing/peers/http/ProfileHttp.h"
#include "testing/peers/http/QunHttp.h"
#include "testing/peers/http/ShellHttp.h"
#include "testing/peers/im/DirectoryFrontend.h"
#include "testing/peers/im/ImFrontend.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/peers/payment/PaymentGateway.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"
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

  kivotest::HttpPeer http;
  if (!http.start(kHttpPort)) {
    fprintf(stderr, "kivo-peers: cannot listen on 127.0.0.1:%u\n", kHttpPort);
    return 1;
  }
  // The statistics collectors take every report.
  for (const char* path : {"/p.php", "/c.gif", "/i.gif"}) http.respond(path, kivotest::HttpResponse::text(200, ""));
  fprintf(stdout, "kivo-peers: http on %s\n", http.baseUrl().c_str());
  kivotest::GiftConfigHttp giftConfig(http);
  kivotest::ConfirmEndpointHttp confirmEndpoint(http);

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
  // Demo's own profile, which follows each IM login: the homepage's header shows its gender and level.
  KvProtos::ImUserDetail demoProfile;
  demoProfile.mutable_im_user_info()->mutable_user_info()->set_uid(10001);
  demoProfile.mutable_im_user_info()->mutable_user_info()->set_nick_name("demo");
  demoProfile.mutable_im_user_info()->mutable_user_info()->set_gender(KvProtos::GENDER_MALE);
  demoProfile.mutable_im_user_info()->set_experience(2400);
  im.setProfile(10001, demoProfile);
  // A standing community notice with a picture: every signed-in client shows it beside its welcome notice.
  kivotest::HttpResource newsPicture;
  newsPicture.body = "\x89PNG\r\n\x1a\n";
  newsPicture.contentType = "image/png";
  http.serveResource("/community/kivo-news.png", newsPicture);
  im.addSignInNotice(9001,
                     "<platform>all</platform><from_version>0.0.1</from_version><title>Kivo news</title>"
                     "<content><message>Welcome to the loopback service "
                     "[zqimg]http://127.0.0.1:18080/community/kivo-news.png[/zqimg]</message></content>");
  // Groups and the user directory: the three users share one group; "bob" owns one that needs approval.
  kivotest::QunFrontend quns(frontend, accounts);
  quns.addQun({5001, 880001, "Kivo fans", 10001, "demo", "http://127.0.0.1:18080/qunlogo/5001.png", 0,
               {10001, 10002, 10003}});
  quns.addQun({5002, 880002, "Bob's corner", 10003, "bob", "", 1, {10003}});
  kivotest::DirectoryFrontend directory(frontend, accounts);
  for (const auto& [uid, nick] :
       {std::pair{10001u, "demo"}, std::pair{10002u, "alice"}, std::pair{10003u, "bob"}}) {
    kivotest::PeerDirectoryUser user;
    user.uid = uid;
    user.nick = nick;
    if (uid == 10001) user.flowers = 8;
    directory.addUser(user);
  }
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
  kivotest::EntertainmentService entertainment(frontend);
  // Free props per user: demo holds three claps and one flower.
  entertainment.setUidResolver([&accounts](uint64_t session) { return accounts.sessionUid(session); });
  entertainment.setFreeProps(10001, {{"7", "3"}, {"12", "1"}});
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
  // Video on the stage (app 9) through the same proxy; an own live is answered as running there.
  channels.video().setVideoApp(
      1003, {9, std::nullopt, true, 0, {{hallProxy.ipv4, hallProxy.tcpPorts, hallProxy.udpPorts}}, 0});
  channels.video().setLiveStart({0, 1001, 1003, std::string("9_kivo-live"), 500, 9, 1});
  // Broadcasts are bound to demo's own channel 2001 (owned in the directory below); a binding moves it.
  channels.video().setVideoRoom(0, 2001);
  // The stage: a second channel whose speaker-queue sub-channel has a scripted speaker on the microphone,
  // speaking and sending video through the media proxy (make run CHANNEL=1101 opens it).
  kivotest::ScriptedStage stage(frontend, channels, channelRelay, hallProxy);
  stage.install();
  if (!stage.start()) {
    fprintf(stderr, "kivo-peers: cannot open the stage speaker's voice and video encoders\n");
    return 1;
  }

  // Calls between signed-in clients, whose lines name the media proxy above; the phone book, where
  // "alice" and "bob" have bound numbers that demo's contacts can match.
  kivotest::CallFrontend calls(frontend, accounts);
  calls.setProxies({{hallProxy.ipv4, hallProxy.tcpPorts, hallProxy.udpPorts, 0}});
  kivotest::PhoneBookFrontend phoneBook(frontend, accounts);
  phoneBook.bindNumber(10002, "13800010002");
  phoneBook.bindNumber(10003, "13800010003");
  // The channel directory: channels to search, demo's favourites and guilds with their online counts, the
  // hall's logo and a small VIP face catalogue whose face files are enciphered under demo's VIP key.
  auto& channelDirectory = channels.directory();
  channelDirectory.setUidResolver([&accounts](uint64_t session) { return accounts.sessionUid(session); });
  channelDirectory.setChannels({{1001, 88, "Kivo hall", "http://127.0.0.1:18080/logo/1001.png"},
                         {2001, 201, "Kivo music", ""},
                         {2002, 202, "Kivo talk", ""},
                         {2003, 0, "Night radio", ""}});
  channelDirectory.setFavorites(10001, {{1001, 88, "Kivo hall", "http://127.0.0.1:18080/logo/1001.png"}});
  channelDirectory.setGuilds(10001, {{2001, 201, "Kivo music", 255, 10, ""}, {2002, 202, "Kivo talk", 100, 3, ""}});
  kivotest::ChannelDirectoryHttp directoryHttp(http);
  directoryHttp.setOnlineCounts({{1001, 12}, {2001, 5}, {2002, 0}, {2003, 1}});
  directoryHttp.addLogo("/logo/1001.png", "\x89PNG\r\n\x1a\n");
  // Rooms enough for two pages of the channel search ("room" finds 14), with logos that are pictures.
  {
    std::vector<kivotest::PeerDirectoryChannel> rooms;
    for (uint32_t i = 1; i <= 14; ++i) {
      const std::string logo = "/logo/room" + std::to_string(i) + ".png";
      rooms.push_back({2100 + i, 210 + i, "Kivo room " + std::to_string(i), "http://127.0.0.1:18080" + logo});
      directoryHttp.addLogo(logo, kivotest::LivePeer::png(static_cast<uint8_t>(40 + 12 * i), 120, 200));
    }
    channelDirectory.addChannels(std::move(rooms));
  }
  const std::string vipKey = "kivo-vip-key";
  directoryHttp.setVipCatalogue("1",
                                {{"Kivo",
                                  {{"101", "[vf101]", "Hello", "\x89PNG\r\n\x1a\n", "face-101"},
                                   {"102", "[vf102]", "Bye", "\x89PNG\r\n\x1a\n", "face-102"}}}},
                                vipKey);
  kivotest::PeerClientConfig clientConfig;
  clientConfig.vipEmotionKey = vipKey;
  clientConfig.vipEmotionProxies = {http.baseUrl() + "/vipface/proxy"};
  // The photo gallery: its list and upload addresses go out with the client configuration.
  kivotest::GalleryHttp gallery(http);
  gallery.acceptTicket("kivo-gallery-ticket");
  directory.setTicket(1, "kivo-gallery-ticket", 3600, std::nullopt);
  clientConfig.galleryUpload = {gallery.uploadUrl()};
  clientConfig.galleryDownload = {gallery.listUrl()};
  // Own album pictures and portraits; the own profile follows each IM login.
  kivotest::ProfileHttp profileHttp(http);
  im.setProfileAfterLogin(true);
  kivotest::PeerProxyLists proxyLists;
  proxyLists.pictureDownload = {gallery.albumProxyUrl()};
  proxyLists.pictureUpload = {profileHttp.albumUploadUrl()};
  proxyLists.imageUpload = {profileHttp.imageUploadProxyUrl()};
  accounts.setProxyLists(proxyLists);
  // One-key registration: the service numbers of the three carriers, whose texts the carrier's message
  // centre hands to the account service.
  clientConfig.cmcc = "10690001";
  clientConfig.unicom = "10690002";
  clientConfig.ctl = "10690003";
  kivotest::CarrierPeer carrier;
  for (const auto& number : {*clientConfig.cmcc, *clientConfig.unicom, *clientConfig.ctl}) {
    carrier.addServiceNumber(number, [&accounts](const kivotest::CarrierMessage& m) {
      return accounts.receiveRegistrationText(m.to, m.text, m.from);
    });
  }
  if (!carrier.start(kCarrierPort)) {
    fprintf(stderr, "kivo-peers: cannot listen on 127.0.0.1:%u\n", kCarrierPort);
    return 1;
  }
  fprintf(stdout, "kivo-peers: text messages on %s\n", carrier.submitUrl().c_str());
  accounts.setClientConfig(clientConfig);
  // Group logos and group pictures, with the picture upload.
  kivotest::QunHttp qunHttp(http);
  qunHttp.addLogo("/qunlogo/5001.png", "\x89PNG\r\n\x1a\n");
  // The shell's services: the version file, feedback posts, the notice page and the About screen's
  // statement page.
  kivotest::ShellHttp shellHttp(http);
  shellHttp.addPage("/notice/declare.html");
  // The plug-in web service: two plug-ins, one enabled with a published outline and its content page.
  kivotest::PluginHttp plugins(http);
  // The outside social networks' open platforms.
  kivotest::TencentWeiboPlatform tencentWeibo(http);
  kivotest::SinaWeiboPlatform sinaWeibo(http);
  kivotest::QZonePlatform qzone(http);
  kivotest::RenrenPlatform renren(http);
  // Pictures of known sizes: the logos 80 by 80, the preview 600 by 300, a content picture 1200 by 800, one
  // that takes 3 s and one that is missing.
  plugins.addPicture("news-logo.png", kivotest::PluginHttp::picture(80, 80));
  plugins.addPicture("news-1.png", kivotest::PluginHttp::picture(600, 300, 230, 120, 40));
  plugins.addPicture("jokes-logo.png", kivotest::PluginHttp::picture(80, 80, 240, 190, 40));
  plugins.addPicture("news-hall.png", kivotest::PluginHttp::picture(1200, 800, 90, 170, 90));
  plugins.addPicture("news-slow.png", kivotest::PluginHttp::picture(600, 600, 150, 90, 200), 3000);
  plugins.addPicture("news-missing.png", "", 0, 404);
  plugins.setPlugin({7, "Kivo news", plugins.pictureUrl("news-logo.png"), "News of the Kivo community", 1, 300});
  plugins.setPlugin({9, "Daily jokes", plugins.pictureUrl("jokes-logo.png"), "One joke a day", 0, 600});
  kivotest::PeerPluginItem newsPreview{1, "Welcome", plugins.pictureUrl("news-1.png"), "to Kivo news", 3};
  plugins.publish(7, {101, "Welcome to Kivo news", 1, 1, "2026-01-01", newsPreview});
  plugins.setContent(101, {newsPreview,
                           {2, "Channels", plugins.pictureUrl("news-hall.png"), "Join the Kivo hall, channel 88", 0},
                           {3, "Stage", plugins.pictureUrl("news-slow.png"), "Live on the stage", 0},
                           {4, "Archive", plugins.pictureUrl("news-missing.png"), "From the archive", 0}});
  // The live-show web service with its default data set; tickets are the web tokens of the accounts above.
  kivotest::LivePeer live;
  if (!live.loadDataFile(kivotest::LivePeer::defaultDataFile()) || !live.start(kLivePort)) {
    fprintf(stderr, "kivo-peers: cannot serve the live-show data set on 127.0.0.1:%u\n", kLivePort);
    return 1;
  }
  const std::map<int64_t, std::string> principals = {{10001, "demo"}, {10002, "alice"}, {10003, "bob"}};
  live.setTicketChecker([&accounts, principals](int64_t uid, const std::string& ticket) {
    auto found = principals.find(uid);
    return found != principals.end() && accounts.checkToken(found->second, ticket).has_value();
  });
  fprintf(stdout, "kivo-peers: live shows on %s\n", live.baseUrl().c_str());
  // The coin shop's product list on the HTTP peer, and the payment gateway over HTTPS with a certificate
  // for 127.0.0.1 and localhost from the authority made here; its pay pages are on the HTTP peer.
  kivotest::ProductListHttp productList(http);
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
      accounts, {{10001, "demo"}, {10002, "alice"}, {10003, "bob"}}));
  payment.setBalance(10001, "100");
  if (authorityFile && !authority.writeCertificate(authorityFile)) {
    fprintf(stderr, "kivo-peers: cannot write the test authority to %s\n", authorityFile);
    return 1;
  }
  fprintf(stdout, "kivo-peers: payment gateway on %s\n", gatewayPeer.baseUrl().c_str());
  // The VIP offer file, the VIP mobile site and the account service's authentication page, which takes
  // the web tokens of the signed-in accounts for the application they name.
  kivotest::VipSiteHttp vipSite(http);
  vipSite.setTicketChecker([&accounts](const std::string& ticket, const std::string& appId) {
    for (const char* principal : {"demo", "alice", "bob"}) {
      auto checked = accounts.checkToken(principal, ticket);
      if (checked && checked->service == appId) return true;
    }
    return false;
  });
  // The education service's course pages, which greet the accounts whose education token they get; the
  // bought course's link opens the hall.
  kivotest::EducationHttp education(http);
  education.setCourseChannel(1001);
  education.setTicketChecker([&accounts](const std::string& ticket) {
    for (const char* principal : {"demo", "alice", "bob"}) {
      auto checked = accounts.checkToken(principal, ticket);
      if (checked && checked->service == "5060") return true;
    }
    return false;
  });
  // The mobile link for calls: demo, alice and bob log in by uid; the servers sit on the ports the client's
  // defaults name.
  kivotest::MobileLinkServices mobileLink;
  for (uint32_t uid : {10001u, 10002u, 10003u}) mobileLink.addUser(uid);
  std::string mobileLinkError;
  if (!mobileLink.start(&mobileLinkError)) {
    fprintf(stderr, "kivo-peers: cannot start the mobile link: %s\n", mobileLinkError.c_str());
    return 1;
  }
  fprintf(stdout, "kivo-peers: mobile link on 127.0.0.1:6001,5001,4001 (location), %u (link), statistics on %u\n",
          kivotest::MobileLinkServices::kLinkdPort, kivotest::MobileLinkServices::kStatPort);
  // The room names a connection's user as the account service signed him in.
  channels.room().setUidLookup([&accounts](uint64_t session) { return accounts.sessionUid(session); });
  // The social service keeps each signed-in user's bound outside accounts.
  kivotest::SocialShareService socialShare(frontend);
  socialShare.setUidLookup([&accounts](uint64_t session) { return accounts.sessionUid(session); });
  fflush(stdout);

  int sig = 0;
  sigwait(&mask, &sig);
  mobileLink.stop();
  carrier.stop();
  live.stop();
  gatewayPeer.stop();
  stage.stop();
  mediaProxy.stop();
  frontend.stop();
  http.stop();
  return 0;
}
