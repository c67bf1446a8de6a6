// The version check: when it is due, what a version file stores and announces, how versions compare, and
// the blocking existence check; against the loopback HTTP peer where a request goes out.
#include "ui/shell/AppModel.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/ShellHttp.h"
#include "ui/shell/ShellConfig.h"

using kivotest::HttpResponse;
using platform::Value;

namespace {

// Runs the shared AppModel against a real HTTP peer on the loopback, with the shell section of the
// configuration pointing at that peer. An observer counts the announcements, so a test can tell
// that a version file was handled from announced alone, without looking at the model.
class AppModelTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    shell = std::make_unique<kivotest::ShellHttp>(peer);
    platform::Value shellSection;
    shellSection.set("downloadHost", peer.baseUrl());
    shellSection.set("urlExistsTimeoutSeconds", 0.3);
    platform::Value http;
    http.set("timeoutSeconds", 5);
    platform::Value root;
    root.set("shell", shellSection);
    root.set("http", http);
    // Put in place before the refused services are applied, since those add to the configuration
    // already there; setting this root afterwards would put the peer's answering addresses in but
    // lose theirs.
    platform::Configuration::sharedObject().setRoot(root);
    // The composition root's other services (its front-end link, live shows, statistics...) find nobody,
    // also while a kivo-peers runs.
    ASSERT_TRUE(refused.applyToConfiguration());
    // The callback captures this, so TearDown has to remove the observer before the fixture goes
    // away.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kAppVersionFileDownloadedNotification, [this](const platform::Notification& n) {
          ++announced;
          announcedBy = n.sender;
        });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // This is a strong reference to the announcing model; it is dropped before the base teardown
    // so that the fixture does not keep the model alive beyond it.
    announcedBy.reset();
    KivoTest::TearDown();
    // The shell's routes were built on the peer, so they go before the peer stops.
    shell.reset();
    peer.stop();
  }

  AppModel& model() { return AppModel::sharedObject(); }
  platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
  // Read from the configuration at each call, so a test that sets another root gets the new host
  // from here.
  std::string versionUrl() const { return ShellConfig::current().versionFileUrl(); }

  // The completion of the version-file task as the HTTP service posts it.
  platform::Notification completion(const Value& context, const std::string& url, const Value& data,
                                    std::optional<platform::Error> error = std::nullopt) {
    // Context, data and error are left out of the dictionary when not given, rather than stored as
    // empty values. That lets a test present a completion that lacks the key altogether.
    Value::Dictionary info;
    if (!context.isNone()) info[kHTTPCoreKeyContext] = context;
    info[kHTTPCoreKeyDownloadURL] = url;
    info[kHTTPCoreKeyTaskName] = kCheckUpdateTaskName;
    if (!data.isNone()) info[kHTTPCoreKeyReceivedData] = data;
    if (error) info[kHTTPCoreKeyError] = HTTPCoreError::value(*error);
    return platform::Notification{HTTPCore::completedNotificationNameWithTaskName(kCheckUpdateTaskName), nullptr,
                                  Value(info)};
  }
  // The context by which the model recognises a completion as its own; a completion carrying
  // another object, or none, is ignored.
  Value self() { return Value(AppModel::sharedObject().shared_from_this()); }
  static Value bytes(const std::string& text) { return Value(platform::Bytes(text.begin(), text.end())); }

  // Starts a check whose completion is handed over by hand.
  void startCheck() {
    // An empty object is a file without a version, so this round trip leaves no version stored,
    // yet the model now knows the address it asked for. Clearing the count and the time stamp
    // afterwards lets the test see only what its own hand-made completion causes.
    shell->setVersionFile("{}");
    model().checkAppUpdate(versionUrl());
    ASSERT_TRUE(waitForTransfers([this] { return announced > 0; }));
    announced = 0;
    defaults().removeObject(kUDKeyAppUpdateCheckTimestamp);
  }

  // Real waits for the peer, with the manual clock moved a second at a time so that retry delays pass.
  bool waitForTransfers(const std::function<bool()>& pred) {
    // At most 500 rounds, each waiting up to 10 ms of real time and then moving the manual clock
    // by one second. A wait can thus shift the clock by up to 500 seconds, which is why tests work
    // from the stored time stamp or from bounds instead of an exact time.
    for (int waited = 0; waited < 5000; waited += 10) {
      if (runUntil(pred, std::chrono::milliseconds(10))) return true;
      runFor(1.0);
    }
    return pred();
  }

  size_t versionRequests() const {
    size_t n = 0;
    // The comparison adds 1 or 0, so only requests for exactly this path are counted.
    for (const auto& r : peer.requests()) n += r.path == "/m/iphone_update";
    return n;
  }

  kivotest::RefusedServices refused;
  kivotest::HttpPeer peer;
  std::unique_ptr<kivotest::ShellHttp> shell;
  int announced = 0;
  std::shared_ptr<platform::Object> announcedBy;
};

}  // namespace

TEST_F(AppModelTest, ACheckIsDueOnceADayAfterTheLastFileArrived) {
  EXPECT_TRUE(model().needCheckUpdate());
  const int64_t now = clock().nowSeconds();
  // A day is 86400 seconds and the boundary counts as due: a stamp 86399 seconds old is not due,
  // one 86400 seconds old is. Zero and negative stamps read as due, while a stamp 100 seconds in
  // the future holds the check back.
  struct Case {
    int64_t stamp;
    bool due;
  } cases[] = {{0, true}, {-5, true}, {now - 86399, false}, {now - 86400, true}, {now, false}, {now + 100, false}};
  for (const auto& c : cases) {
    defaults().setInteger(kUDKeyAppUpdateCheckTimestamp, c.stamp);
    EXPECT_EQ(model().needCheckUpdate(), c.due) << c.stamp;
  }
}

TEST_F(AppModelTest, AtMostOneRequestADayOnTheClock) {
  model().checkAppUpdate(versionUrl());
  ASSERT_TRUE(waitForTransfers([this] { return announced == 1; }));
  EXPECT_EQ(versionRequests(), 1u);
  EXPECT_EQ(announcedBy.get(), &model());
  EXPECT_EQ(model().updateUrl(), versionUrl());

  // Later the same day: nothing goes out.
  const int64_t stamp = defaults().integerForKey(kUDKeyAppUpdateCheckTimestamp);
  clock().setNow(static_cast<double>(stamp + 86399));
  model().checkAppUpdate(versionUrl());
  runUntilIdle();
  // No task in the HTTP core shows that the request was never started, not merely that it has yet
  // to reach the peer.
  EXPECT_EQ(HTTPCore::sharedObject().taskCount(), 0u);
  EXPECT_EQ(versionRequests(), 1u);

  clock().setNow(static_cast<double>(stamp + 86400));
  model().checkAppUpdate(versionUrl());
  ASSERT_TRUE(waitForTransfers([this] { return announced == 2; }));
  EXPECT_EQ(versionRequests(), 2u);
}

TEST_F(AppModelTest, TheFilesValuesAreStoredAndAnnouncedOnALaterTurnOfTheMainLoop) {
  shell->setVersionFile(
      R"({"ikivo_version": "2.1.0", "ikivo_down_url": "https://down.example/kivo", "ikivo_update_txt": "New!",
          "other": {"deep": [1, 2]}})");
  const int64_t start = clock().nowSeconds();
  model().checkAppUpdate(versionUrl());
  // Waits for the time stamp and not for the announcement, because the values must be readable
  // once the stamp is there; the announcement may come later and is awaited at the end.
  ASSERT_TRUE(waitForTransfers([this] { return defaults().hasKey(kUDKeyAppUpdateCheckTimestamp); }));
  EXPECT_EQ(model().getAppITunesVersion(), "2.1.0");
  EXPECT_EQ(model().getAppInstallUrl(), "https://down.example/kivo");
  EXPECT_EQ(model().getAppUpdateText(), "New!");
  EXPECT_GE(defaults().integerForKey(kUDKeyAppUpdateCheckTimestamp), start);
  EXPECT_LE(defaults().integerForKey(kUDKeyAppUpdateCheckTimestamp), clock().nowSeconds());
  // A second object on the same path sees only what has reached the disk, so this proves the
  // values were written out and not just held in memory.
  platform::UserDefaults reread(defaults().path());
  EXPECT_EQ(reread.stringForKey(kUDKeyAppITunesVersion), "2.1.0");
  ASSERT_TRUE(waitForTransfers([this] { return announced == 1; }));
}

TEST_F(AppModelTest, TheAnnouncementIsQueuedNotPostedAtOnce) {
  startCheck();
  // Handed over directly, so the main loop does not turn between this call and the checks below:
  // the version is stored already, while the count stays 0 until runUntilIdle delivers the queued
  // notification.
  model().handleVersionFileDownloadResult(completion(self(), versionUrl(), bytes(R"({"ikivo_version": "3"})")));
  EXPECT_EQ(model().getAppITunesVersion(), "3");
  EXPECT_EQ(announced, 0);
  runUntilIdle();
  EXPECT_EQ(announced, 1);
}

TEST_F(AppModelTest, AFileWithoutAUsableVersionKeepsThePreviousOne) {
  startCheck();
  defaults().setString(kUDKeyAppITunesVersion, "1.5");
  defaults().setString(kUDKeyAppUpdateText, "old text");
  // An empty version string is logged as it is, while a missing version, one that is not a string,
  // a top-level array and text that does not parse are all logged as (null).
  struct Case {
    const char* body;
    const char* logged;
  } cases[] = {
      {R"({"ikivo_version": ""})", "Parse the wrong version from update file, version is "},
      {R"({"ikivo_down_url": "u"})", "Parse the wrong version from update file, version is (null)"},
      {R"({"ikivo_version": 2.5})", "Parse the wrong version from update file, version is (null)"},
      {R"(["ikivo_version", "9"])", "Parse the wrong version from update file, version is (null)"},
      {"not json", "Parse the wrong version from update file, version is (null)"},
      {R"({"ikivo_version": "9")", "Parse the wrong version from update file, version is (null)"},
  };
  for (const auto& c : cases) {
    kivotest::LogCapture log;
    // Removed in each round so that finding the key afterwards proves this very body set it. Even
    // an unusable file stamps the time and is announced, so the next request waits a day.
    defaults().removeObject(kUDKeyAppUpdateCheckTimestamp);
    announced = 0;
    model().handleVersionFileDownloadResult(completion(self(), versionUrl(), bytes(c.body)));
    runUntilIdle();
    EXPECT_TRUE(log.contains(c.logged)) << c.body;
    EXPECT_EQ(model().getAppITunesVersion(), "1.5") << c.body;
    EXPECT_EQ(model().getAppUpdateText(), "old text") << c.body;
    EXPECT_TRUE(defaults().hasKey(kUDKeyAppUpdateCheckTimestamp)) << c.body;
    EXPECT_EQ(announced, 1) << c.body;
  }
  // Values of other kinds are not stored.
  EXPECT_EQ(model().getAppInstallUrl(), "u");
  // The address "u" came from the second case, whose file had no version: each value is stored on
  // its own merits. Here the version is good but the address is a number, so the stored address
  // stays.
  model().handleVersionFileDownloadResult(
      completion(self(), versionUrl(), bytes(R"({"ikivo_version": "2", "ikivo_down_url": 5})")));
  EXPECT_EQ(model().getAppInstallUrl(), "u");
}

TEST_F(AppModelTest, CompletionsOfOtherRequestersFailuresAndEmptyAnswersStoreNothing) {
  startCheck();
  auto stranger = std::make_shared<platform::Object>();
  const Value file = bytes(R"({"ikivo_version": "4.0"})");
  // Either the context or the address is enough to disown a completion: the third case has the
  // right context but an address other than the one requested. A failure and an answer without
  // data are the model's own, so they are logged, but they leave no stamp either.
  struct Case {
    platform::Notification note;
    const char* logged;  // nullptr: ignored silently
  } cases[] = {
      {completion(Value(stranger), versionUrl(), file), nullptr},
      {completion(Value(), versionUrl(), file), nullptr},
      {completion(self(), versionUrl() + "?old", file), nullptr},
      {completion(self(), versionUrl(), Value(), platform::Error("NSURLErrorDomain", -1004, "refused")),
       "Fetch version update file failed, error: Error Domain=NSURLErrorDomain Code=-1004"},
      {completion(self(), versionUrl(), Value()), "No version update data found in download result!"},
  };
  for (const auto& c : cases) {
    kivotest::LogCapture log;
    model().handleVersionFileDownloadResult(c.note);
    runUntilIdle();
    if (c.logged)
      EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    else
      EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(model().getAppITunesVersion().has_value());
    EXPECT_FALSE(defaults().hasKey(kUDKeyAppUpdateCheckTimestamp));
    EXPECT_EQ(announced, 0);
  }
}

TEST_F(AppModelTest, AFailedFetchLeavesTheCheckDue) {
  // Changes only the download host in the current root, so the time-out and the refused services
  // set up earlier stay in force.
  platform::Value root = platform::Configuration::sharedObject().root();
  platform::Value shellSection = root["shell"];
  shellSection.set("downloadHost", "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()));
  root.set("shell", shellSection);
  platform::Configuration::sharedObject().setRoot(root);
  kivotest::LogCapture log;
  model().checkAppUpdate(versionUrl());
  // A failure is not announced, so the log line is the only sign to wait for.
  ASSERT_TRUE(waitForTransfers([&log] { return log.contains("Fetch version update file failed"); }));
  runUntilIdle();
  EXPECT_EQ(announced, 0);
  EXPECT_TRUE(model().needCheckUpdate());
}

TEST_F(AppModelTest, VersionsCompareComponentByComponentAsIntegers) {
  EXPECT_TRUE(model().isLatestVersion("0.0.1"));  // nothing published
  // The first differing component decides, as a number: 2.9 is below 2.10. When one version runs
  // out first, the longer one ranks higher, so 2.1 is older than 2.1.0. An empty or non-numeric
  // component counts as 0, which makes 1..2 the same as 1.0.2 and thus older than 1.0.3; a leading
  // space or sign is accepted. The oversized component still ranks above 5.
  struct Case {
    const char* running;
    const char* published;
    bool latest;
  } cases[] = {
      {"2.1.0", "2.1", true},      {"2.1", "2.1.0", false},   {"2.9", "2.10", false},
      {"3.0", "2.99.99", true},    {"1.0.0", "1.0.0", true},  {"1.0.1", "1.0.2", false},
      {"10", "9", true},           {" 2.+3", "2.3", true},    {"2.x", "2.0", true},
      {"2.-1", "2.0", false},      {"", "0", true},           {"1..2", "1.0.3", false},
      {"99999999999.0", "5", true},
  };
  for (const auto& c : cases) {
    defaults().setString(kUDKeyAppITunesVersion, c.published);
    EXPECT_EQ(model().isLatestVersion(c.running), c.latest) << c.running << " vs " << c.published;
  }
}

TEST_F(AppModelTest, TheDefaultVersionFileOfThePeerPublishesTheRunningVersion) {
  model().checkAppUpdate(versionUrl());
  ASSERT_TRUE(waitForTransfers([this] { return announced == 1; }));
  EXPECT_EQ(model().getAppITunesVersion(), AppModel::getAppVersion());
  EXPECT_TRUE(model().isLatestVersion(AppModel::getAppVersion()));
}

TEST_F(AppModelTest, UrlExistsAnswersForStatusAndUnreachableHostsWithinItsTimeOut) {
  peer.respond("/moved", HttpResponse::text(304, ""));
  HttpResponse held = HttpResponse::text(200, "late");
  // The peer holds this answer back, so only the 0.3 second time-out set in SetUp can end the
  // call. The 30 second bound below leaves ample room for a slow machine and still tells the two
  // time-outs apart.
  held.stall = true;
  peer.respond("/stalled", held);
  EXPECT_TRUE(model().urlExists(peer.baseUrl() + "/m/notice"));
  EXPECT_FALSE(model().urlExists(peer.baseUrl() + "/m/absent"));
  EXPECT_FALSE(model().urlExists(peer.baseUrl() + "/moved"));
  EXPECT_FALSE(model().urlExists("http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/"));
  // A host that never answers holds the caller for the configured time-out, far from the default minute.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(model().urlExists(peer.baseUrl() + "/stalled"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}
