// The statistics uploader against a loopback collector: install and daily start-up events with their
// on-disk lists, committed events and behaviour batches, under the manual clock and a set time zone.
#include "service/statistics/PembaStatUploader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/core/Dispatch.h"
#include "platform/device/Application.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "service/statistics/DeviceInfoHelper.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"

namespace {

using platform::Value;

// Counts the three calls and adds one property in each, so a test can see both that the delegate
// was asked and that its change reached the collector. The counters are atomic because the calls
// come on the uploader queue while the test thread reads them.
class AddingDelegate : public PembaStatUploaderDelegate {
 public:
  void statUploaderWillUploadInstallStatEvent(PembaStatUploaderInternal&, PembaStatEvent& e) override {
    ++install;
    e.setObject(Value(10001), "uid");
  }
  void statUploaderWillUploadDailyStartupStatEvent(PembaStatUploaderInternal&, PembaStatEvent& e) override {
    ++daily;
    e.setObject(Value(10001), "uid");
  }
  void statUploaderWillUploadUserBehaviorEvent(PembaStatUploaderInternal&, PembaStatEvent& e) override {
    ++behaviour;
    e.setObject(Value(3), "net");
  }
  std::atomic<int> install{0}, daily{0}, behaviour{0};
};

// Each test gets a loopback collector, a fixed device and a fixed local time before any uploader
// exists. The uploader is given the address of `delegate`, so `delegate` is declared before it and
// destroyed after it.
class PembaStatUploaderTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    stattest::useTestBundle(home());
    // The daily event goes by the local day, so the zone is pinned; otherwise the midnight tests
    // would depend on the machine's own zone.
    platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    setLocal(10, 12, 0, 0);
    auto& device = platform::DeviceInfo::currentDevice();
    device.setIdentifierForVendor("VENDOR-1");
    device.setSystemName("iPhone OS");
    device.setSystemVersion("6.1.4");
    platform::Carrier carrier;
    carrier.carrierName = "China Mobile";
    carrier.mobileCountryCode = "460";
    carrier.mobileNetworkCode = "00";
    device.setSubscriberCellularProvider(carrier);
    ASSERT_TRUE(collector.start());
    // `status` is read per request, so a test can switch between taking and refusing events
    // without restarting the collector.
    collector.setDefault(
        [this](const kivotest::HttpRequest&) { return kivotest::HttpResponse::text(status.load(), ""); });
    stattest::pointStatisticsAt("127.0.0.1:" + std::to_string(collector.port()));
  }
  void TearDown() override {
    uploader.reset();
    collector.stop();
    KivoTest::TearDown();
  }
  // Local time in UTC+8 on a day of March 2026.
  void setLocal(int day, int hour, int minute, int second) {
    // 1773100800 is 10 March 2026, 08:00 in UTC+8 (midnight UTC), hence the minus 8. Day 10 at
    // 12:00 gives 1773100800 + 4 * 3600 = 1773115200; hours below 8 subtract and fall on the
    // previous UTC day, but on the right local one.
    clock().setNow(1773100800 + (day - 10) * 86400.0 + (hour - 8) * 3600.0 + minute * 60.0 + second);
  }
  // A launch: a new uploader, started one second later; waits until its queue is idle.
  void launch(int64_t version = 7) {
    // The old uploader goes before the new one is built, so the two do not work on the same disk
    // lists at once. The files stay, which is how a launch finds what earlier ones left.
    uploader.reset();
    uploader = std::make_unique<PembaStatUploader>(version, &delegate);
    runFor(1.0);
    settle();
  }
  // Work handed to a queue may still be running when the call that caused it returns, so checks of
  // requests or of the cache come after this.
  void settle() { platform::DispatchQueue::drainAll(); }
  std::vector<kivotest::HttpRequest> sent(const std::string& act) const {
    std::vector<kivotest::HttpRequest> out;
    for (const auto& r : collector.requests()) {
      // at() throws on a missing key, so count() comes first for requests without an act.
      if (r.path == "/c.gif" && r.queryParams.count("act") && r.queryParams.at("act") == act)
        out.push_back(r);
    }
    return out;
  }
  // Only for tests that have an engine: uploader() is null without a version or a bundle
  // identifier.
  PembaStatUploaderInternal& engine() { return *uploader->uploader(); }

  kivotest::HttpPeer collector;
  std::atomic<int> status{200};
  AddingDelegate delegate;
  std::unique_ptr<PembaStatUploader> uploader;
};

TEST_F(PembaStatUploaderTest, FirstLaunchSendsOneInstallAndOneDailyEvent) {
  uploader = std::make_unique<PembaStatUploader>(7, &delegate);
  runFor(0.9);
  settle();
  EXPECT_EQ(collector.requestCount(), 0u);  // the start waits one second
  runFor(0.1);
  settle();
  const auto install = sent("mbsdkinstall");
  const auto daily = sent("mbsdkrun");
  ASSERT_EQ(install.size(), 1u);
  ASSERT_EQ(daily.size(), 1u);
  const auto& q = install[0].queryParams;
  EXPECT_EQ(q.at("new"), "1");
  EXPECT_EQ(q.at("app"), stattest::kTestBundleId);
  EXPECT_EQ(q.at("ver"), "7");
  EXPECT_EQ(q.at("sys"), "0");
  EXPECT_EQ(q.at("mbos"), "iPhone OS 6.1.4");
  EXPECT_EQ(q.at("ntm"), "460:00");
  EXPECT_EQ(q.at("mac"), "VENDOR-1");
  EXPECT_EQ(q.at("uid"), "10001");  // added by the delegate
  // The event is stamped when the engine is built, one second before it is sent.
  EXPECT_EQ(q.at("time"), std::to_string(clock().nowSeconds() - 1));
  EXPECT_EQ(q.at("key").size(), 32u);
  EXPECT_EQ(daily[0].queryParams.count("new"), 0u);
  EXPECT_EQ(delegate.install, 1);
  EXPECT_EQ(delegate.daily, 1);
  EXPECT_TRUE(engine().cache().lastReportedInstallEvent());
  EXPECT_TRUE(engine().cache().installEventQueue().empty());

  // Becoming active starts again: the rebuilt events are of the version and day just reported.
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
  settle();
  EXPECT_EQ(collector.requestCount(), 2u);
}

// Each step builds on the disk state of the one before. A new day with version 7 brings only a
// daily event; version 8 then brings an install event whose "new" is 0, because version 7 was
// reported earlier; version 6 brings nothing.
TEST_F(PembaStatUploaderTest, LaterLaunchesSendByDayAndVersion) {
  launch(7);
  collector.clearRequests();
  setLocal(10, 20, 0, 0);
  launch(7);
  EXPECT_EQ(collector.requestCount(), 0u);  // same version, same day

  setLocal(11, 8, 0, 0);
  launch(7);
  EXPECT_EQ(sent("mbsdkrun").size(), 1u);
  EXPECT_EQ(sent("mbsdkinstall").size(), 0u);

  launch(8);
  ASSERT_EQ(sent("mbsdkinstall").size(), 1u);
  EXPECT_EQ(sent("mbsdkinstall")[0].queryParams.at("new"), "0");

  collector.clearRequests();
  launch(6);  // a downgrade
  EXPECT_EQ(collector.requestCount(), 0u);
}

// The first launch leaves the clock at 23:59:59, so one more second puts the second build exactly
// on midnight. The builds are two seconds apart, yet both send a daily event, since the local date
// decides and not the time elapsed.
TEST_F(PembaStatUploaderTest, LaunchesOnEitherSideOfLocalMidnight) {
  setLocal(10, 23, 59, 58);
  launch();  // events built at 23:59:58, started at 23:59:59
  EXPECT_EQ(sent("mbsdkrun").size(), 1u);
  collector.clearRequests();
  clock().advanceSeconds(1);
  launch();  // built at 00:00:00 of the next day
  EXPECT_EQ(sent("mbsdkrun").size(), 1u);
}

// The same uploader runs on into the 11th. Starting it again there brings no daily event for the
// new day; that takes a new launch.
TEST_F(PembaStatUploaderTest, RunningAcrossMidnightSendsNoNewDailyEvent) {
  launch();
  collector.clearRequests();
  setLocal(11, 9, 0, 0);
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
  settle();
  EXPECT_EQ(collector.requestCount(), 0u);
}

TEST_F(PembaStatUploaderTest, UntakenDailyEventsWaitOnDiskAndGoOutInOrder) {
  status = 500;  // the collector answers but does not take them
  for (int day = 10; day <= 12; ++day) {
    setLocal(day, 9, 0, 0);
    launch();
  }
  EXPECT_EQ(engine().cache().dailyStartupEventQueue().size(), 3u);
  // All three launches are of version 7, so its install event waits once, while each day added a
  // daily event.
  EXPECT_EQ(engine().cache().installEventQueue().size(), 1u);

  status = 200;
  collector.clearRequests();
  // The clock still stands on 12 March, so no fourth daily event joins the three waiting ones.
  launch();
  const auto daily = sent("mbsdkrun");
  ASSERT_EQ(daily.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Events keep the time they were built at, 09:00 on their own day: 1773104400, 1773190800 and
    // 1773277200.
    EXPECT_EQ(daily[i].queryParams.at("time"), std::to_string(1773100800 + i * 86400 + 3600)) << i;
  }
  EXPECT_EQ(sent("mbsdkinstall").size(), 1u);
  EXPECT_TRUE(engine().cache().dailyStartupEventQueue().empty());
}

TEST_F(PembaStatUploaderTest, UnreachableCollectorKeepsTheEventsForTheNextStart) {
  stattest::pointStatisticsAt(stattest::refusingHostPort());
  launch();
  EXPECT_EQ(engine().cache().installEventQueue().size(), 1u);
  // A failed send must not count as reported, or the retry below would not go out as a first
  // install.
  EXPECT_FALSE(engine().cache().lastReportedInstallEvent());
  stattest::pointStatisticsAt("127.0.0.1:" + std::to_string(collector.port()));
  // No new launch here: starting the same uploader again is enough to retry what waits on disk.
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
  settle();
  EXPECT_EQ(sent("mbsdkinstall").size(), 1u);
  EXPECT_EQ(sent("mbsdkinstall")[0].queryParams.at("new"), "1");
}

TEST_F(PembaStatUploaderTest, LostLastReportedFileMakesTheInstallEventNewAgain) {
  launch();
  const std::string path = engine().cache().pathOf("lastReportedInstallEvent");
  // The file exists but cannot be decoded, which counts as nothing reported: version 7 goes out
  // again, as a first install.
  platform::writeFileAtomically(path, "not an archive");
  collector.clearRequests();
  launch();
  ASSERT_EQ(sent("mbsdkinstall").size(), 1u);
  EXPECT_EQ(sent("mbsdkinstall")[0].queryParams.at("new"), "1");
}

TEST_F(PembaStatUploaderTest, ForeignListEntriesAreDropped) {
  status = 500;
  launch();
  uploader.reset();
  // A list file with a foreign entry behind the waiting install event.
  auto cache =
      std::make_unique<PembaStatUploaderCache>(home() + "/Library/Caches/com.kivo.PembaStatUploader");
  auto items = std::make_shared<platform::MutableArray>(cache->installEventQueue());
  items->items.push_back(Value("foreign"));
  ASSERT_TRUE(platform::KeyedArchiver::archiveRootObject(Value(items), cache->pathOf("installEventQueue")));
  // A second cache object reads the altered file afresh. rootPath() is read before the assignment
  // destroys the old cache.
  cache = std::make_unique<PembaStatUploaderCache>(cache->rootPath());
  // Loading keeps the foreign string, so the count is 2; asking for the last install event drops
  // it and leaves 1.
  EXPECT_EQ(cache->installEventQueue().size(), 2u);
  ASSERT_TRUE(cache->lastInstallEvent());
  EXPECT_EQ(cache->installEventQueue().size(), 1u);
}

TEST_F(PembaStatUploaderTest, DeviceWithoutSimSendsNoCarrierCodes) {
  platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(std::nullopt);
  // The helper is a shared object, so it is reset to keep anything it held from before out of this
  // event.
  DeviceInfoHelper::resetSharedObject();
  launch();
  ASSERT_EQ(sent("mbsdkinstall").size(), 1u);
  EXPECT_EQ(sent("mbsdkinstall")[0].queryParams.count("ntm"), 0u);
}

TEST_F(PembaStatUploaderTest, CommittedEventsGoOnceAndReservedActsAreDropped) {
  launch();
  collector.clearRequests();
  for (const char* act : {"mbsdkrun", "mbsdkinstall", "mbsdkaction"}) {
    auto e = std::make_shared<PembaStatEvent>();
    e->setAct(act);
    uploader->commitEvent(e);
  }
  uploader->commitEvent(std::make_shared<PembaStatEvent>());  // no act
  auto event = std::make_shared<PembaStatEvent>();
  event->setAct("sjkivochannelin");
  event->setObject(Value(1), "ver");
  std::promise<void> gate;
  // Holds the serial queue, so the commit below cannot be processed until the gate opens. share()
  // makes the captured future, and with it the lambda, copyable. settle() has to follow
  // set_value(), since the queue waits here until then.
  uploader->dispatchQueue()->async([future = gate.get_future().share()] { future.wait(); });
  uploader->commitEvent(event);
  event->setObject(Value(5), "sid");  // changed before the queue reaches the commit: goes out with it
  gate.set_value();
  settle();
  ASSERT_EQ(collector.requestCount(), 1u);
  const auto q = collector.requests()[0].queryParams;
  EXPECT_EQ(q.at("act"), "sjkivochannelin");
  EXPECT_EQ(q.at("ver"), "7");  // replaced by the engine
  EXPECT_EQ(q.at("app"), stattest::kTestBundleId);
  EXPECT_EQ(q.at("sid"), "5");

  status = 500;
  // This attempt is answered with 500. Becoming active afterwards must not bring it back, unlike
  // the install and daily events, which wait on disk.
  uploader->commitEvent(event);
  settle();
  status = 200;
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
  settle();
  EXPECT_EQ(sent("sjkivochannelin").size(), 2u);  // one attempt each, no retry
}

TEST_F(PembaStatUploaderTest, TimedCommits) {
  launch();
  collector.clearRequests();
  auto never = std::make_shared<PembaStatEvent>();
  never->setAct("timed");
  bool called = false;
  // This event was never begun, so there is no time to report: the block is not called and nothing
  // is sent.
  uploader->endCommitEvent(never, [&](double, double) { called = true; });
  settle();
  EXPECT_FALSE(called);
  EXPECT_EQ(collector.requestCount(), 0u);

  auto event = std::make_shared<PembaStatEvent>();
  event->setAct("timed");
  uploader->beginCommitEvent(event);
  clock().advanceSeconds(3);
  double sinceBegin = 0, sinceMark = 0;
  // The block runs before the call returns, so locals can be captured by reference and checked
  // without settle().
  uploader->markEvent(event, [&](double b, double m) { sinceBegin = b, sinceMark = m; });
  EXPECT_DOUBLE_EQ(sinceBegin, 3);
  clock().advanceSeconds(2);
  uploader->endCommitEvent(event, [&](double b, double m) { sinceBegin = b, sinceMark = m; });
  // 3 + 2 seconds since the begin but 2 since the mark: marking restarts only the second figure.
  EXPECT_DOUBLE_EQ(sinceBegin, 5);
  EXPECT_DOUBLE_EQ(sinceMark, 2);
  uploader->endCommitEvent(never, nullptr);  // without a block it commits
  settle();
  // One is `event`, whose end commits it as well as calling the block; the other is `never`.
  EXPECT_EQ(sent("timed").size(), 2u);
}

TEST_F(PembaStatUploaderTest, BehaviourBatchGoesWhenFullOrAtTheHeartbeat) {
  launch();
  collector.clearRequests();
  // The batch limit is 10, so nine records stay put and the tenth sends them all.
  for (int i = 0; i < 9; ++i) uploader->commitUserBehaviorWithId("sjkivo1v1accept", 1, Value(1));
  settle();
  EXPECT_EQ(collector.requestCount(), 0u);
  uploader->commitUserBehaviorWithId("sjkivoentsendgift", 1, Value(30), Value::Array{Value(true)});
  settle();
  auto batches = sent("mbsdkaction");
  ASSERT_EQ(batches.size(), 1u);
  const std::string even = batches[0].queryParams.at("even");
  EXPECT_EQ(even.rfind("sjkivo1v1accept:1:1|", 0), 0u);
  // 25 is the length of the expected tail. The parameter `true` is written as 1.
  EXPECT_EQ(even.substr(even.size() - 25), "|sjkivoentsendgift:1:30:1");
  EXPECT_EQ(batches[0].queryParams.at("net"), "3");
  EXPECT_EQ(delegate.behaviour, 1);

  // The heartbeat (900000 s) sends a batch that holds something, and not an empty one.
  uploader->willSwitchToView("Home");
  settle();
  // Visit times are taken when the queue runs the call, so settle() comes before the clock moves
  // on.
  runFor(0.5);
  uploader->didSwitchViewTo("Home");
  settle();
  runFor(0.5);
  // Leaving "Home" completes its visit: shown for 0.5 s, cut to 0 whole seconds, after 500 ms of
  // appearing.
  uploader->willSwitchToView("Chat");
  settle();
  collector.clearRequests();
  // Brings the engine's age to 899999 s, one short of the heartbeat; the next two seconds cross
  // it.
  runFor(PembaStatUploaderInternal::kHeartbeatInterval - 3);  // 2 s went by since the engine was made
  settle();
  EXPECT_EQ(collector.requestCount(), 0u);
  runFor(2);
  settle();
  batches = sent("mbsdkaction");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].queryParams.at("page"), "Home:Chat:0:500");
  // Reaches the second heartbeat. "Chat" was never left, so the batch holds no record.
  runFor(PembaStatUploaderInternal::kHeartbeatInterval);
  settle();
  EXPECT_EQ(sent("mbsdkaction").size(), 1u);
}

TEST_F(PembaStatUploaderTest, NoEngineWithoutVersionOrBundleIdentifier) {
  PembaStatUploader noVersion(std::nullopt);
  EXPECT_FALSE(noVersion.uploader());
  noVersion.commitEvent(std::make_shared<PembaStatEvent>());  // does nothing
  stattest::useTestBundle(home(), "1.0", "");
  PembaStatUploader noIdentifier(3);
  EXPECT_FALSE(noIdentifier.uploader());
  // Passes the start delay, so an unwanted start would show up as a request.
  runFor(1);
  settle();
  EXPECT_EQ(collector.requestCount(), 0u);
}

TEST_F(PembaStatUploaderTest, MachineNames) {
  EXPECT_EQ(DeviceInfoHelper::machineNameFor("iPhone4,1"), "iPhone 4S");
  EXPECT_EQ(DeviceInfoHelper::machineNameFor("x86_64"), "Simulator");
  // An identifier without a known name comes back unchanged.
  EXPECT_EQ(DeviceInfoHelper::machineNameFor("iPhone9,9"), "iPhone9,9");
}

}  // namespace
