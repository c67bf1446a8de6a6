// The statistics model end to end: the act catalogue through the front-end link (a loopback front end),
// the report and collector GETs (a loopback HTTP server), the spool with its fallback addresses, the
// login and channel measurements, the channel-entry event, the heartbeat under the manual clock and click
// reports read back by a test collector.
#include "service/statistics/StatisticModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/InterfaceAddresses.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/link/ProtoLink.h"
#include "service/statistics/StatisticActs.h"
#include "service/statistics/StatisticClickReport.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/fixture/LogCapture.h"

namespace {

using KvProtos::KvProto;
using KvProtos::StatisticsPack;
using platform::Value;
using Params = std::map<std::string, std::string>;

constexpr const char* kMac = "0a1b2c3d4e5f";
constexpr uint32_t kUid = 10001;

class StatisticModelTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    stattest::useTestBundle(home());
    clock().setNow(1773100800);  // 2026-03-10 00:00:00 UTC
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    platform::InterfaceAddress en0;
    en0.name = "en0";
    en0.family = platform::InterfaceAddress::Family::Link;
    en0.linkType = platform::InterfaceAddress::kLinkTypeEthernet;
    en0.address = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    en0.flags = 1;
    platform::InterfaceAddresses::setOverride(std::vector<platform::InterfaceAddress>{en0});
    auto& device = platform::DeviceInfo::currentDevice();
    device.setMachine("iPhone5,2");
    device.setSystemVersion("6.1.4");
    device.setIdentifierForVendor("VENDOR-1");

    ASSERT_TRUE(frontend.start({0, 0, 0}));
    ASSERT_TRUE(http.start());
    http.setDefault(
        [this](const kivotest::HttpRequest&) { return kivotest::HttpResponse::text(status.load(), ""); });
    platform::Value root;
    platform::Value section;
    Value ports;
    for (auto p : frontend.ports()) ports.push(Value(static_cast<int>(p)));
    section.set("host", "127.0.0.1");
    section.set("ports", ports);
    section.set("fallbackAddresses", Value(Value::Array{Value("127.0.0.1")}));
    section.set("fallbackPorts", ports);
    root.set("frontend", section);
    platform::Configuration::sharedObject().setRoot(root);
    stattest::pointStatisticsAt(httpHost(), {}, key.publicPem());

    facts.uid = kUid;
    facts.loginType = 1;
    facts.passport = "secret-passport";
    facts.networkState = 1;
  }

  void TearDown() override {
    platform::DispatchQueue::drainAll();
    StatisticModel::resetSharedObject();
    frontend.stop();
    http.stop();
    platform::InterfaceAddresses::reset();
    KivoTest::TearDown();
    // Neither the passport nor the device id ever reaches a log line.
    for (const auto& line : log->lines()) {
      EXPECT_EQ(line.find("secret-passport"), std::string::npos) << line;
      EXPECT_EQ(line.find(kMac), std::string::npos) << line;
    }
  }

  std::string httpHost() const { return "127.0.0.1:" + std::to_string(http.port()); }

  StatisticModel& model() {
    auto& m = StatisticModel::sharedObject();
    m.setSources(facts.sources());
    return m;
  }
  void connectLink() {
    ASSERT_TRUE(ProtoLink::sharedObject().connect());
    ASSERT_TRUE(runUntil([] { return ProtoLink::sharedObject().isConnected(); }));
  }
  void settle() { platform::DispatchQueue::drainAll(); }

  std::vector<StatisticsPack> packs() const {
    std::vector<StatisticsPack> out;
    for (const auto& r : frontend.receivedOfType(KvProto::UPLOAD_STATISTICS)) {
      for (const auto& p : r.proto.upload_statistics().packs()) out.push_back(p);
    }
    return out;
  }
  bool waitPacks(size_t n) {
    return runUntil([&] { return packs().size() >= n; });
  }
  std::vector<kivotest::HttpRequest> requests(const std::string& path, const std::string& act = "") const {
    std::vector<kivotest::HttpRequest> out;
    for (const auto& r : http.requests()) {
      if (r.path != path) continue;
      if (!act.empty() && (!r.queryParams.count("act") || r.queryParams.at("act") != act)) continue;
      out.push_back(r);
    }
    return out;
  }
  // The records of the uploader's current behaviour batch.
  std::vector<std::string> behaviours() {
    std::vector<std::string> out;
    auto& uploader = model().pembaStatUploader();
    uploader.dispatchQueue()->sync([&] {
      for (const auto& v : uploader.uploader()->userBehaviorEvent()->eventBehaviors()->items) {
        out.push_back(asArrayValue(v)->textValue().value_or("?"));
      }
    });
    return out;
  }
  void keepBehaviours() {
    auto& uploader = model().pembaStatUploader();
    uploader.dispatchQueue()->sync(
        [&] { uploader.uploader()->userBehaviorEvent()->setMaxCountLimitOfBehavior(1000); });
  }
  static void expectParams(const kivotest::HttpRequest& r, const Params& expected, const char* what) {
    for (const auto& [k, v] : expected) {
      const auto it = r.queryParams.find(k);
      if (v == "<absent>") {
        EXPECT_EQ(it, r.queryParams.end()) << what << ": " << k;
      } else {
        ASSERT_NE(it, r.queryParams.end()) << what << ": " << k;
        EXPECT_EQ(it->second, v) << what << ": " << k;
      }
    }
  }

  kivotest::LogCapture log;
  kivotest::FrontendPeer frontend;
  kivotest::HttpPeer http;
  std::atomic<int> status{200};
  stattest::FakeFacts facts;
  stattest::TestRsaKey key;
};

using PackFill = std::function<void(StatisticsPack&)>;

struct ActCase {
  const char* name;
  std::function<void(StatisticModel&)> call;
  std::vector<PackFill> link = {};           // packs expected over the link, in order
  std::vector<std::string> behaviours = {};  // records added to the behaviour batch
  Params report = {};                        // a "p.php" GET with these parameters (empty: none)
  Params event = {};                         // an uploader event with these parameters (empty: none)
};

PackFill act(const char* name, std::function<void(StatisticsPack&)> more = nullptr) {
  return [name, more](StatisticsPack& p) {
    p.set_act(name);
    if (more) more(p);
  };
}

TEST_F(StatisticModelTest, ActCatalogue) {
  connectLink();
  facts.setMyInfo(kUid, 2);
  keepBehaviours();
  KivoCallStat call;
  call.mFromUid = kUid;
  call.mToUid = 42;
  call.mRTT = 120;
  call.mLocalNetType = 1;
  call.mRemoteNetType = 3;
  call.mOutgoing = true;
  call.mHasEstablished = true;
  call.mRecvFirstVoicePacket = true;
  call.mVideoChatDuration = 0;

  const std::vector<ActCase> cases = {
      {"openSearchView",
       [](StatisticModel& m) { m.openSearchView(); },
       {act("sjkivoonsearch", [](auto& p) { p.set_p1(1); })}},
      {"openLiveCategory",
       [](StatisticModel& m) { m.openLiveCategory(); },
       {act("sjkivoonclass", [](auto& p) { p.set_p1(1); })}},
      {"openLiveCategoryContents",
       [](StatisticModel& m) { m.openLiveCategoryContents(12); },
       {act("sjkivovieclass", [](auto& p) { p.set_p1(12), p.set_p2(1); })}},
      {"joinLiveCategoryChannelForCategory",
       [](StatisticModel& m) { m.joinLiveCategoryChannelForCategory(12); },
       {act("sjkivoclasschan", [](auto& p) { p.set_p1(12), p.set_p2(1); })}},
      {"followForType",
       [](StatisticModel& m) { m.followForType(2, 99); },
       {act("sjkivofollow", [](auto& p) { p.set_typ(2), p.set_p1(99); })}},
      {"enterLiveForecast",
       [](StatisticModel& m) { m.enterLiveForecast(); },
       {act("sjkivolivenoti", [](auto& p) { p.set_p1(1); })}},
      {"receiveSubscribeNofitication",
       [](StatisticModel& m) { m.receiveSubscribeNofitication(); },
       {act("sjkivorecfollow")}},
      {"enterMySubscribe",
       [](StatisticModel& m) { m.enterMySubscribe(4); },
       {act("sjkivofollowvie", [](auto& p) { p.set_p1(4); })}},
      {"enterLiveShow",
       [](StatisticModel& m) { m.enterLiveShow(); },
       {act("sjkivoonliview", [](auto& p) { p.set_p1(1); })}},
      {"stopLiveShow",
       [](StatisticModel& m) { m.stopLiveShow(7, 60, 2); },
       {act("sjkivoendlive", [](auto& p) { p.set_sid(7), p.set_tts(60), p.set_p1(2); })}},
      {"inviteForLiveShow",
       [](StatisticModel& m) { m.inviteForLiveShow(1, 2); },
       {act("sjkivomuster", [](auto& p) { p.set_p1(1), p.set_p2(2); })}},
      {"playLiveShow",
       [](StatisticModel& m) { m.playLiveShow("rec 1"); },
       {act("sjkivoplrecliv", [](auto& p) { p.set_s1("rec 1"); })}},
      {"channelVideoStartForSid",
       [](StatisticModel& m) { m.channelVideoStartForSid(7, 3); },
       {act("sjkivochvideoplay", [](auto& p) { p.set_sid(7), p.set_p1(3); })}},
      {"channelVideoStopForSid",
       [](StatisticModel& m) { m.channelVideoStopForSid(7, 3); },
       {act("sjkivochvideostop", [](auto& p) { p.set_sid(7), p.set_p1(3); })}},
      {"setMessageBubblesItemWithType",
       [](StatisticModel& m) { m.setMessageBubblesItemWithType(1, 5, 0); },
       {act("sjkivobubble", [](auto& p) { p.set_p1(1), p.set_p2(5); })}},
      {"knOpenKNTab",
       [](StatisticModel& m) { m.knOpenKNTab(); },
       {act("sjkivokntab", [](auto& p) { p.set_p1(1); })}},
      {"knEnterKNShow",
       [](StatisticModel& m) { m.knEnterKNShow(8); },
       {act("sjkivoknplay", [](auto& p) { p.set_p1(8); })}},
      {"knSendGift",
       [](StatisticModel& m) { m.knSendGift(3, 4); },
       {act("sjkivokndonate", [](auto& p) { p.set_p1(3), p.set_p2(4); })}},
      {"knChargeMoney",
       [](StatisticModel& m) { m.knChargeMoney(50); },
       {act("sjkivoknpay", [](auto& p) { p.set_p1(1), p.set_p2(50); })}},
      {"switchChannel",
       [](StatisticModel& m) { m.switchChannel(); },
       {act("sjkivoonchc", [](auto& p) { p.set_p1(1); })}},
      {"showView", [](StatisticModel& m) { m.showView(kUid); }, {act("sjkivomsf")}},
      {"exitChannel",
       [](StatisticModel& m) {
         m.setChannelStatForVideo(true);
         m.setChannelStatForJoinSource(5);
         m.setChannelStatForCategory(9);
         m.exitChannel(7, 100, 20, 30, 40, 50);
       },
       {act("sjkivoChanExit",
            [](auto& p) {
              p.set_sid(7), p.set_tts(100), p.set_p4(2), p.set_p5(5), p.set_p6(9), p.set_tts1(20),
                  p.set_tts2(30), p.set_tts3(40), p.set_tts4(50);
            })}},
      {"exitChannel again",
       [](StatisticModel& m) { m.exitChannel(7, 1, 0, 0, 0, 0); },
       {act("sjkivoChanExit", [](auto& p) { p.set_sid(7), p.set_tts(1); })}},
      {"statAccept1v1Call",
       [](StatisticModel& m) { m.statAccept1v1Call(); },
       {act("sjkivo1v1accept")},
       {"sjkivo1v1accept:1:1"}},
      {"statReject1v1Call",
       [](StatisticModel& m) { m.statReject1v1Call(); },
       {act("sjkivo1v1reject")},
       {"sjkivo1v1reject:1:1"}},
      {"statOnTouchDNDMode",
       [](StatisticModel& m) { m.statOnTouchDNDMode(42); },
       {act("sjkivo1v1enterdnd")},
       {"sjkivo1v1enterdnd:1:1"}},
      {"statTrigger1v1Call",
       [](StatisticModel& m) { m.statTrigger1v1Call(42); },
       {act("sjkivo1v1passdnd"), act("sjkivo1v1callout")},
       {"sjkivo1v1passdnd:1:1", "sjkivo1v1callout:1:1"}},
      {"statTrigger1v1Call other peer",
       [](StatisticModel& m) { m.statTrigger1v1Call(43); },
       {act("sjkivo1v1callout")},
       {"sjkivo1v1callout:1:1"}},
      {"checkCallCrash",
       [](StatisticModel& m) {
         platform::UserDefaults::standard().setBool(kCallCrashKey, true);
         m.checkCallCrash();
         m.checkCallCrash();  // the flag was cleared
       },
       {act("sjkivo1v1crash")},
       {"sjkivo1v1crash:1:1"}},
      {"statJoinEntChannel",
       [](StatisticModel& m) { m.statJoinEntChannel(); },
       {act("sjkivoentjoinchannel")}},
      {"statSendGiftAmount",
       [](StatisticModel& m) { m.statSendGiftAmount(30, true); },
       {act("sjkivoentsendgift", [](auto& p) { p.set_p1(30); })},
       {"sjkivoentsendgift:1:30:1"}},
      {"statJoinVIPPage", [](StatisticModel& m) { m.statJoinVIPPage(3); }, {[](StatisticsPack& p) {
         p.set_p1(3);
       }}},
      {"statVIPRechargeAmount",
       [](StatisticModel& m) { m.statVIPRechargeAmount("6"); },
       {[](StatisticsPack& p) { p.set_p1(0); }}},
      {"statEnterPluginOutline history",
       [](StatisticModel& m) { m.statEnterPluginOutline("app7", 1); },
       {},
       {"sjkivoenterplugin_app7_history:1:1"}},
      {"statEnterPluginOutline msg",
       [](StatisticModel& m) { m.statEnterPluginOutline("app7", 0); },
       {},
       {"sjkivoenterplugin_app7_msg:1:1"}},
      {"statEnterPluginOutline other",
       [](StatisticModel& m) { m.statEnterPluginOutline("app7", 7); },
       {},
       {"sjkivoenterplugin_app7_nil:1:1"}},
      {"statOnCallFinished",
       [call](StatisticModel& m) { m.statOnCallFinished(call); },
       {act("sjkivo1v1callstat",
            [](auto& p) {
              p.set_from(kUid), p.set_to(42), p.set_rtt(120), p.set_p1(3), p.set_p2(1), p.set_p6(1);
            })},
       {},
       {},
       {{"act", "sjkivo1v1callend"},
        {"uid", "10001"},
        {"tuid", "42"},
        {"rtt", "120"},
        {"net", "3"},
        {"tnet", "2"},
        {"iscallout", "1"},
        {"iskivocall", "0"},
        {"isncall", "0"},
        {"isalert", "0"},
        {"isvoice", "1"},
        {"isvideoout", "0"},
        {"isvideoin", "0"},
        {"videotime", "0"},
        {"app", stattest::kTestBundleId}}},
      {"registerSucceed",
       [](StatisticModel& m) { m.registerSucceed(); },
       {},
       {},
       {{"act", "sjkivoreg"}, {"imei", kMac}, {"sys", "0"}, {"ver", stattest::kTestVersion}}},
      {"registerFailed",
       [](StatisticModel& m) { m.registerFailed(-8); },
       {},
       {},
       {{"act", "sjkivoRegFai"}, {"err", "4"}, {"imei", kMac}, {"net", "3"}}},
  };

  size_t linkSeen = 0;
  size_t behavioursSeen = 0;
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http.clearRequests();
    c.call(model());
    settle();
    ASSERT_TRUE(waitPacks(linkSeen + c.link.size()));
    const auto got = packs();
    ASSERT_EQ(got.size(), linkSeen + c.link.size());
    for (size_t i = 0; i < c.link.size(); ++i) {
      StatisticsPack expected;
      c.link[i](expected);
      EXPECT_EQ(got[linkSeen + i].SerializeAsString(), expected.SerializeAsString())
          << "got act " << got[linkSeen + i].act();
    }
    for (size_t i = linkSeen; i < got.size(); ++i) seen.insert(got[i].act());
    linkSeen = got.size();
    const auto records = behaviours();
    ASSERT_EQ(records.size(), behavioursSeen + c.behaviours.size());
    for (size_t i = 0; i < c.behaviours.size(); ++i) EXPECT_EQ(records[behavioursSeen + i], c.behaviours[i]);
    for (size_t i = behavioursSeen; i < records.size(); ++i)
      seen.insert(records[i].substr(0, records[i].find(':')));
    behavioursSeen = records.size();
    const auto reports = requests("/p.php");
    ASSERT_EQ(reports.size(), c.report.empty() ? 0u : 1u);
    if (!c.report.empty()) {
      expectParams(reports[0], c.report, c.name);
      seen.insert(reports[0].queryParams.at("act"));
    }
    const auto events = requests("/c.gif");
    ASSERT_EQ(events.size(), c.event.empty() ? 0u : 1u);
    if (!c.event.empty()) {
      expectParams(events[0], c.event, c.name);
      seen.insert(events[0].queryParams.at("act"));
    }
  }
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kCallCrashKey));

  // Every act of the catalogue is reported above, or by the tests of its notices and timers below.
  const std::set<std::string> elsewhere = {
      "sjkivoinfo",      "install",         "update",   "sjkivologin", "sjkivochanin",
      "sjkivochanerror", "sjkivochannelin", "sjkivodo", "sjkivovip" /* travels without its act */};
  size_t count = 0;
  const StatisticAct* acts = statisticActs(&count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = acts[i].act;
    if (name.find('%') != std::string::npos) name = "sjkivoenterplugin_app7_nil";
    EXPECT_TRUE(seen.count(name) || elsewhere.count(name)) << name;
  }
}

TEST_F(StatisticModelTest, ValueConventions) {
  struct Case {
    int32_t in, out;
  };
  for (auto c : {Case{1, 3}, Case{2, 1}, Case{3, 2}, Case{0, 0}, Case{4, 0}, Case{-1, 0}, Case{9, 0}}) {
    EXPECT_EQ(StatisticModel::getPembaNetType(c.in), c.out) << c.in;
  }
  for (auto c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 8}, Case{6, 10},
                 Case{7, 9}, Case{8, 11}, Case{-1, 12}, Case{99, 1}}) {
    EXPECT_EQ(StatisticModel::channelJoinErrorCode(c.in), c.out) << c.in;
  }
  for (auto c : {Case{1, 5}, Case{-8, 4}, Case{-4, 7}, Case{-1, 3}, Case{-2, -2}}) {
    EXPECT_EQ(StatisticModel::errorCodeForOneKeyRegister(c.in), c.out) << c.in;
  }
  auto& m = model();
  facts.networkState = 2;
  EXPECT_EQ(m.netType(), "2");
  facts.networkState = 1;
  EXPECT_EQ(m.netType(), "3");
  facts.networkState = 0;
  EXPECT_EQ(m.netType(), "5");
  facts.loginType = 2;
  EXPECT_EQ(m.getLoginType(), 5);
  facts.loginType = 1;
  EXPECT_EQ(m.getLoginType(), 3);
  facts.phoneRegister = true;
  EXPECT_EQ(m.getLoginType(), 1);
  facts.loginType = 0;
  EXPECT_EQ(m.getLoginType(), 0);
}

TEST_F(StatisticModelTest, ChannelVideoFlagStaysOnceSet) {
  auto& m = model();
  m.setChannelStatForVideo(true);
  m.setChannelStatForVideo(false);
  EXPECT_EQ(m.channelStatSupportVideo(), 2);
  m.clearChannelStat();
  m.setChannelStatForVideo(false);
  EXPECT_EQ(m.channelStatSupportVideo(), 1);
}

// ---- daily report and its spool ----------------------------------------------------------------------

TEST_F(StatisticModelTest, DailyReportGoesOverTheLinkAndThroughTheFirstCollectorAddressThatTakesIt) {
  connectLink();
  const std::string refused = stattest::refusingHostPort();
  stattest::pointStatisticsAt(refused, {refused, httpHost(), httpHost()}, key.publicPem());
  auto& m = model();
  m.reportActive(0);  // nothing at all for uid 0
  settle();
  m.reportActive(kUid);
  settle();
  ASSERT_TRUE(waitPacks(1));
  const auto pack = packs()[0];
  EXPECT_EQ(pack.act(), "sjkivoinfo");
  EXPECT_EQ(pack.sjp(), "Apple");
  EXPECT_TRUE(pack.has_from());
  EXPECT_EQ(pack.sjm(), "iPhone5.2");
  EXPECT_EQ(pack.s1(), "6.1.4");
  EXPECT_TRUE(pack.has_ntm());
  const auto collected = requests("/c.gif", "sjkivoinfo");
  ASSERT_EQ(collected.size(), 1u);  // the second working address is not tried
  expectParams(collected[0],
               {{"uid", "10001"},
                {"imei", kMac},
                {"net", "3"},
                {"tpp", "3"},
                {"sjp", "Apple"},
                {"from", ""},
                {"time", std::to_string(clock().nowSeconds())}},
               "daily");
  EXPECT_FALSE(std::filesystem::exists(StatisticModel::spoolFolder() + "10001.dat"));
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey("ReportActiveTime_10001"), clock().nowSeconds());

  m.reportActive(kUid);  // delivered an instant ago: not due
  settle();
  EXPECT_EQ(requests("/c.gif", "sjkivoinfo").size(), 1u);
  EXPECT_EQ(packs().size(), 1u);
}

TEST_F(StatisticModelTest, SpoolKeepsUndeliveredReportsAndSendsThemWithTheNextOne) {
  auto& m = model();
  status = 503;  // an answer that is no success is no delivery
  m.reportActive(kUid);
  settle();
  EXPECT_EQ(requests("/c.gif", "sjkivoinfo").size(), 1u);
  std::string spooled;
  ASSERT_TRUE(platform::readFile(StatisticModel::spoolFolder() + "10001.dat", &spooled));
  EXPECT_EQ(spooled.rfind("act=sjkivoinfo&uid=10001&", 0), 0u);
  EXPECT_FALSE(platform::UserDefaults::standard().hasKey("ReportActive_10001"));

  stattest::pointStatisticsAt(stattest::refusingHostPort(), {}, key.publicPem());
  status = 200;
  m.reportActive(3000000000u);  // nobody takes it either: both files wait
  settle();
  EXPECT_TRUE(std::filesystem::exists(StatisticModel::spoolFolder() + "-1294967296.dat"));

  stattest::pointStatisticsAt(httpHost(), {}, key.publicPem());
  http.clearRequests();
  clock().advanceSeconds(60);
  m.reportActive(kUid);
  settle();
  const auto sent = requests("/c.gif", "sjkivoinfo");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].queryParams.at("uid"), "-1294967296");  // files go in name order
  EXPECT_EQ(sent[1].queryParams.at("uid"), "10001");
  EXPECT_TRUE(std::filesystem::is_empty(StatisticModel::spoolFolder()));
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey("ReportActive_10001"), defaults.stringForKey("ReportActive_-1294967296"));
  EXPECT_TRUE(defaults.hasKey("ReportActiveTime_-1294967296"));
}

// ---- install, update, login and channel-join reports --------------------------------------------------

TEST_F(StatisticModelTest, InstallIsReportedUntilTheReportHostTakesIt) {
  auto& m = model();
  status = 500;
  m.installKivo();
  settle();
  ASSERT_EQ(requests("/p.php", "install").size(), 1u);
  EXPECT_TRUE(platform::UserDefaults::standard().stringForKey("firstRun_statistic").empty());
  status = 200;
  m.installKivo();
  settle();
  const auto sent = requests("/p.php", "install");
  ASSERT_EQ(sent.size(), 2u);
  expectParams(sent[1], {{"sjp", "Apple"}, {"from", ""}, {"sjm", "iPhone5.2"}, {"imei", kMac}}, "install");
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("firstRun_statistic"), "not first install");
  m.installKivo();
  settle();
  EXPECT_EQ(requests("/p.php", "install").size(), 2u);
}

TEST_F(StatisticModelTest, UpdateIsReportedWhenTheVersionGrew) {
  auto& m = model();
  m.updateClient();  // first check: stores the version
  settle();
  EXPECT_TRUE(requests("/p.php").empty());
  platform::UserDefaults::standard().setString("versionKey", "2.3");
  m.updateClient();
  settle();
  EXPECT_EQ(requests("/p.php", "update").size(), 1u);
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("versionKey"), stattest::kTestVersion);
}

TEST_F(StatisticModelTest, LoginReportMeasuresFromThePreLoginNotice) {
  auto& m = model();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(kImLoggedinNotification);  // no measurement open
  settle();
  EXPECT_TRUE(requests("/p.php").empty());

  center.post(kPreLoginNotification, nullptr, Value(Value::Dictionary{{kPreLoginMethodKey, Value(3)}}));
  clock().advanceSeconds(0.2);
  connectLink();  // the link announces its connection (the manual clock stands still meanwhile)
  clock().advanceSeconds(0.3);
  center.post(kLoginSucceededNotification);
  clock().advanceSeconds(0.5);
  center.post(kImLoggedinNotification);
  settle();
  auto sent = requests("/p.php", "sjkivologin");
  ASSERT_EQ(sent.size(), 1u);
  expectParams(sent[0],
               {{"pass", "secret-passport"},
                {"uid", "10001"},
                {"typ", "3"},
                {"fip", "127.0.0.1"},
                {"lft", "200"},
                {"lt", "500"},
                {"lit", "1000"},
                {"tpp", "3"},
                {"sjp", "<absent>"},
                {"imei", kMac},
                {"net", "3"}},
               "login");
  (void)m;

  center.post(kImLoggedinNotification);  // the measurement was closed
  settle();
  EXPECT_EQ(requests("/p.php", "sjkivologin").size(), 1u);
}

TEST_F(StatisticModelTest, LoginFailureReport) {
  model();
  facts.passport.reset();
  auto& center = platform::NotificationCenter::defaultCenter();
  for (int result : {0, 7}) {
    center.post(kPreLoginNotification, nullptr, Value(Value::Dictionary{{kPreLoginMethodKey, Value(1)}}));
    center.post(kLoginFailedNotification, nullptr,
                Value(Value::Dictionary{{kLoginResultKey, Value(result)}}));
  }
  settle();
  const auto sent = requests("/p.php", "sjkivologin");
  ASSERT_EQ(sent.size(), 2u);
  expectParams(
      sent[0],
      {{"pass", ""}, {"uid", "<absent>"}, {"typ", "<absent>"}, {"lit", "<absent>"}, {"sjp", "<absent>"}},
      "result 0");
  expectParams(sent[1], {{"sjp", "7"}, {"tpp", "3"}, {"imei", kMac}, {"net", "3"}}, "result 7");
}

TEST_F(StatisticModelTest, ChannelJoinReports) {
  connectLink();
  model();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(kChannelJoinSuccessedNotification, nullptr, Value(Value::Dictionary{{kTopSidKey, Value(77)}}));
  center.post(kChannelStartJoinNotification, nullptr,
              Value(Value::Dictionary{{kChannelStartJoinTopSidKey, Value(77)}}));
  center.post(kChannelJoinSuccessedNotification, nullptr,
              Value(Value::Dictionary{{kASidKey, Value(1)}}));  // no TopSidKey
  clock().advanceSeconds(1.5);
  center.post(kChannelJoinSuccessedNotification, nullptr, Value(Value::Dictionary{{kTopSidKey, Value(77)}}));
  settle();
  ASSERT_TRUE(waitPacks(1));
  StatisticsPack expected;
  expected.set_act("sjkivochanin");
  expected.set_ctp(0);
  expected.set_sid(77);
  expected.set_fip("");
  expected.set_tts(1500);
  EXPECT_EQ(packs()[0].SerializeAsString(), expected.SerializeAsString());

  struct Case {
    int reason;
    uint32_t err;
  };
  const Case reasons[] = {{2, 1}, {-1, 12}, {99, 1}};
  for (const auto& c : reasons) {
    center.post(kChannelStartJoinNotification, nullptr,
                Value(Value::Dictionary{{kChannelStartJoinTopSidKey, Value(78)}}));
    center.post(kChannelJoinFailedNotification, nullptr,
                Value(Value::Dictionary{{kChannelSidKey, Value(78)}, {kReasonKey, Value(c.reason)}}));
  }
  center.post(kChannelJoinFailedNotification, nullptr,
              Value(Value::Dictionary{{kChannelSidKey, Value(78)}}));  // closed
  settle();
  ASSERT_TRUE(waitPacks(4));
  const auto got = packs();
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[1 + i].act(), "sjkivochanerror");
    EXPECT_EQ(got[1 + i].sid(), 78u);
    EXPECT_EQ(got[1 + i].sdt(), reasons[i].err) << reasons[i].reason;
  }
}

// ---- channel-entry event -----------------------------------------------------------------------------

TEST_F(StatisticModelTest, ChannelEntryEventGoesFiveSecondsAfterTheLastSuccessfulChange) {
  facts.setMyInfo(kUid, 1);
  auto& m = model();
  auto& center = platform::NotificationCenter::defaultCenter();
  auto changed = [&](int result) {
    center.post(kSubChannelChangedNotification, nullptr,
                Value(Value::Dictionary{{kSubChannelChangedResultKey, Value(result)}}));
  };
  m.setChannelActivity(true);  // no pending event: nothing
  changed(0);
  m.setChannelTemplateType(2, 70, 71);
  runFor(3);
  changed(0);  // drops the first event
  m.setChannelTemplateType(4, 77, 78);
  m.setChannelActivity(true);
  runFor(1);
  changed(5);  // a failed change leaves the pending event alone
  runFor(3.9);
  settle();
  EXPECT_TRUE(requests("/c.gif", "sjkivochannelin").empty());
  runFor(0.1);
  settle();
  const auto sent = requests("/c.gif", "sjkivochannelin");
  ASSERT_EQ(sent.size(), 1u);
  expectParams(sent[0],
               {{"uid", "10001"},
                {"imei", kMac},
                {"net", "3"},
                {"temptype", "4"},
                {"sid", "77"},
                {"subsid", "78"},
                {"hasact", "1"},
                {"app", stattest::kTestBundleId}},
               "channel in");
  EXPECT_EQ(sent[0].queryParams.at("key").size(), 32u);
  EXPECT_TRUE(m.channelInEvent());  // kept after the commit
}

// ---- heartbeat ---------------------------------------------------------------------------------------

TEST_F(StatisticModelTest, IdlePeriodSendsOnlyTheFixedKeys) {
  connectLink();
  auto& m = model();
  platform::NotificationCenter::defaultCenter().post(kLoginSucceededNotification);
  ASSERT_TRUE(waitPacks(1));
  StatisticsPack expected;
  expected.set_act("sjkivodo");
  expected.set_ntm("");
  expected.set_s1(kMac);
  expected.set_s2("0");
  expected.set_s3("0");
  expected.set_s4("0");
  expected.set_s5("");
  expected.set_s6(stattest::kTestVersion);
  EXPECT_EQ(packs()[0].SerializeAsString(), expected.SerializeAsString());
  EXPECT_EQ(m.heartbeatStatisticInfo()->uid(), static_cast<int32_t>(kUid));  // the new record
}

TEST_F(StatisticModelTest, HeartbeatEvery900SecondsKeepsItsFirstPhase) {
  connectLink();
  model();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(kLoginSucceededNotification);
  ASSERT_TRUE(waitPacks(1));
  runFor(100);
  center.post(kLoginSucceededNotification);  // an extra report at once
  ASSERT_TRUE(waitPacks(2));
  runFor(799);
  settle();
  EXPECT_EQ(packs().size(), 2u);
  runFor(1);  // 900 s after the first
  ASSERT_TRUE(waitPacks(3));
  runFor(900);
  ASSERT_TRUE(waitPacks(4));
  EXPECT_EQ(packs().size(), 4u);
}

TEST_F(StatisticModelTest, HeartbeatPeriodSumsUpSpeakingVideoAndLive) {
  connectLink();
  auto& m = model();
  platform::NotificationCenter::defaultCenter().post(kLoginSucceededNotification);
  ASSERT_TRUE(waitPacks(1));

  // Speaking 30 s, then 10 s; video opened and closed; a broadcast still running; texts counted.
  m.channelStartSpeak();
  runFor(30);
  m.channelStopSpeak();
  m.channelStartSpeak();
  runFor(10);
  m.channelStopSpeak();
  m.setChannelDisableType(4);
  m.setChannelEnableType(4);  // clearing the only bit leaves the old value
  m.enterLiveShow();
  runFor(100);
  auto h = m.heartbeatStatisticInfo();
  h->setMsg(h->msg() + 1);
  h->setSid(77);
  runFor(760);  // the timed report, 900 s after the first
  ASSERT_TRUE(waitPacks(3));
  const auto got = packs();
  const auto& period = got[2];
  EXPECT_EQ(got[1].act(), "sjkivoonliview");
  EXPECT_EQ(period.act(), "sjkivodo");
  EXPECT_EQ(period.p10(), 2u);
  EXPECT_EQ(period.s2(), "10");
  EXPECT_EQ(period.p9(), 4u);
  EXPECT_EQ(period.p2(), 860u);  // live since it started
  EXPECT_EQ(period.s3(), "1");
  EXPECT_EQ(period.sid(), 77u);

  // A turn that began before the report counts from the clock's origin and is capped.
  m.channelStopSpeak();
  EXPECT_GT(m.speakSumTime(), 1e8);
  m.reportHeartbeatStat();
  ASSERT_TRUE(waitPacks(4));
  EXPECT_EQ(packs().back().s2(), "900");
  EXPECT_FALSE(packs().back().has_p2());  // no broadcast in this period
}

TEST_F(StatisticModelTest, SpeakingTurnLongerThanTheCapReportsTheCap) {
  connectLink();
  auto& m = model();
  m.channelStartSpeak();  // before the first login: the record collects, nothing is sent
  runFor(1000);
  m.channelStopSpeak();
  EXPECT_EQ(m.speakSumTime(), 1000);
  settle();
  EXPECT_TRUE(packs().empty());
  platform::NotificationCenter::defaultCenter().post(kLoginSucceededNotification);
  ASSERT_TRUE(waitPacks(1));
  EXPECT_EQ(packs()[0].s2(), "900");
  EXPECT_EQ(packs()[0].p10(), 1u);
}

// ---- uploader delegate and click reports -------------------------------------------------------------

TEST_F(StatisticModelTest, UploaderEventsCarryTheUsersIdAndNetwork) {
  auto info = std::make_shared<UserInfo>();
  info->setUid(kUid);
  auto status = std::make_shared<UserStatus>();
  status->setNetwork(2);
  info->setStatus(status);
  model().setMyInfoSource([info] { return info; });
  runFor(1);  // the uploader starts
  settle();
  const auto install = requests("/c.gif", "mbsdkinstall");
  const auto daily = requests("/c.gif", "mbsdkrun");
  ASSERT_EQ(install.size(), 1u);
  ASSERT_EQ(daily.size(), 1u);
  expectParams(install[0], {{"uid", "10001"}, {"net", "1"}, {"ver", "2"}, {"new", "1"}}, "install");
  expectParams(daily[0], {{"uid", "10001"}, {"net", "1"}}, "daily");
}

TEST_F(StatisticModelTest, ClickReportReachesTheCollectorEnciphered) {
  facts.uid = kUid;
  std::mutex mutex;
  std::optional<platform::Bytes> read;
  std::atomic<int> posts{0};
  http.route("POST", "/i.gif", [&](const kivotest::HttpRequest& r) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      read = stattest::readReport(key, r.queryParams.at("smkdata"), r.body);
    }
    ++posts;
    return kivotest::HttpResponse::text(200, "");
  });
  StatisticSources sources = facts.sources();
  sources.postClickReport = StatisticSources::defaults().postClickReport;  // the HTTP transfer service
  auto& m = StatisticModel::sharedObject();
  m.setSources(sources);
  m.clickReport("1f3");
  ASSERT_TRUE(runUntil([&] { return posts.load() == 1; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read,
              StatisticClickReport::marshalClickRecord(kUid, stattest::kTestVersion, kMac, "1f3", 1, 1));
  }

  stattest::pointStatisticsAt(httpHost(), {},
                              "-----BEGIN PUBLIC KEY-----\nbroken\n-----END PUBLIC KEY-----\n");
  m.clickReport("1f3");  // cannot be enciphered: not sent
  settle();
  EXPECT_EQ(posts.load(), 1);
}

}  // namespace
