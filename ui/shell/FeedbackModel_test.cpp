// Feedback and crash reports posted to the loopback feedback service, with the day's log attached.
#include "ui/shell/FeedbackModel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "platform/core/Log.h"
#include "platform/device/DeviceInfo.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/account/CoreStorage.h"
#include "service/types/account/UserInfo.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/ShellHttp.h"
#include "ui/shell/DailyLogWriter.h"
#include "ui/shell/LogExt.h"
#include "utils/device/CoreUtils.h"
#include "utils/device/DeviceUtils.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The zlib stream of an archive, inflated; nullopt when it does not inflate.
std::optional<std::string> inflate(const std::string& packed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char buffer[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = ::inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

class FeedbackModelTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    shell = std::make_unique<kivotest::ShellHttp>(peer);
    useFeedbackHost(peer.baseUrl());
    platform::Carrier unicom;
    unicom.carrierName = "\xE4\xB8\xAD\xE5\x9B\xBD\xE8\x81\x94\xE9\x80\x9A";  // 中国联通
    unicom.mobileCountryCode = "460";
    unicom.mobileNetworkCode = "01";
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(unicom);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kFeedbackNotificationName, [this](const platform::Notification& n) {
          auto result = std::dynamic_pointer_cast<FeedbackResult>(n.sender);
          results.push_back(result ? std::optional<bool>(result->boolValue()) : std::nullopt);
          userInfos.push_back(n.userInfo);
        });
    // The application's logging, as it is set up at start.
    LogExt::prepareForLogging();
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::Logger::flush();
    platform::Logger::removeAllWriters();
    platform::Logger::setFormatter(nullptr);
    platform::Logger::setMinimumLevel(platform::LogLevel::Info);
    KivoTest::TearDown();
    shell.reset();
    peer.stop();
  }
  void useFeedbackHost(const std::string& host) {
    platform::Value section;
    section.set("feedbackHost", host);
    platform::Value root;
    root.set("shell", section);
    platform::Configuration::sharedObject().setRoot(root);
  }
  // Waits for the post to end: its completion runs on the main queue after the peer answered.
  void waitForPosts(size_t n) {
    ASSERT_TRUE(runUntil([&] { return shell->feedbackPosts().size() >= n; }));
  }

  kivotest::HttpPeer peer;
  std::unique_ptr<kivotest::ShellHttp> shell;
  std::vector<std::optional<bool>> results;
  std::vector<platform::Value> userInfos;
};

}  // namespace

TEST_F(FeedbackModelTest, APostCarriesEveryFieldAndTheDayslogZipped) {
  logInfo("FeedbackModelTest", "a line before the feedback");
  platform::Logger::flush();
  FeedbackModel().sendFeedback("the sound stops", true);
  waitForPosts(1);
  ASSERT_TRUE(runUntil([this] { return results.size() == 1; }));
  EXPECT_EQ(results[0], true);
  EXPECT_TRUE(userInfos[0].isNone());

  const auto post = shell->feedbackPosts().at(0);
  const std::string deviceId = DeviceUtils::getUniqueDeviceId();
  std::map<std::string, std::string> expected = {
      {"nettype", "uninet"},
      {"platform", "iPhone"},
      {"feedback", "[" + CoreUtils::getAppVersion() + "](" + CoreUtils::getOSVersion() + ")the sound stops"},
      {"operator", "unknown"},
      {"model", CoreUtils::getDeviceModel()},
      {"manufacturer", "Apple"},
  };
  if (!deviceId.empty()) expected["imei"] = deviceId;
  EXPECT_EQ(post.fields, expected);  // no "kivonumber" without an IM user
  ASSERT_EQ(post.files.count("log1"), 1u);
  EXPECT_EQ(post.files.at("log1").filename, "upload.zip");
  const auto log = inflate(post.files.at("log1").body);
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("a line before the feedback"), std::string::npos);
  platform::Logger::flush();
  EXPECT_EQ(readAll(LogExt::loggingFilePath()).rfind(*log, 0), 0u);  // the day's log as it was then
  EXPECT_EQ(FeedbackModel::uploadFilePath(), DailyLogWriter::logDirectory() + "upload.zip");
}

TEST_F(FeedbackModelTest, AStaleArchiveIsReplacedNotAppendedTo) {
  {
    std::ofstream stale(FeedbackModel::uploadFilePath(), std::ios::binary);
    stale << std::string(5000, 'z');
  }
  platform::Logger::flush();
  FeedbackModel().sendFeedback("again", true, true);
  waitForPosts(1);
  const auto log = inflate(shell->feedbackPosts().at(0).files.at("log1").body);
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->find("zzzz"), std::string::npos);
  EXPECT_EQ(readAll(FeedbackModel::uploadFilePath()), shell->feedbackPosts().at(0).files.at("log1").body);
}

TEST_F(FeedbackModelTest, WithoutTheLogNoArchiveIsSent) {
  FeedbackModel().sendFeedback("no log", false);
  waitForPosts(1);
  EXPECT_TRUE(shell->feedbackPosts().at(0).files.empty());
  ASSERT_TRUE(runUntil([this] { return results.size() == 1; }));
  EXPECT_EQ(results[0], true);
}

TEST_F(FeedbackModelTest, TheCrashReportSendsTheLogAndAnnouncesNothing) {
  FeedbackModel().sendCrashReport();
  waitForPosts(1);
  const auto post = shell->feedbackPosts().at(0);
  EXPECT_EQ(post.fields.at("feedback"),
            "[" + CoreUtils::getAppVersion() + "](" + CoreUtils::getOSVersion() + ")crash_report");
  EXPECT_EQ(post.files.count("log1"), 1u);
  // The completion ran and posted nothing.
  runUntilIdle();
  EXPECT_TRUE(results.empty());
}

TEST_F(FeedbackModelTest, AFailedPostIsLoggedAndAnnouncedAsNo) {
  struct Case {
    bool refuse;           // the service answers 500
    bool unreachable;      // nothing listens
    const char* logged;
  } cases[] = {
      {true, false, "post feedback error: HTTP status 500"},
      {false, true, "post feedback error: Error Domain=NSURLErrorDomain Code=-1004"},
  };
  for (const auto& c : cases) {
    results.clear();
    kivotest::LogCapture log;
    shell->setRefuseFeedback(c.refuse);
    if (c.unreachable) useFeedbackHost("http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()));
    FeedbackModel().sendFeedback("failing", false);
    ASSERT_TRUE(runUntil([this] { return results.size() == 1; })) << c.logged;
    EXPECT_EQ(results[0], false) << c.logged;
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    // A crash report's failure is only logged.
    log.clear();
    FeedbackModel().sendCrashReport();
    ASSERT_TRUE(runUntil([&log] { return log.contains("post feedback error"); }));
    runUntilIdle();
    EXPECT_EQ(results.size(), 1u);
  }
}

TEST_F(FeedbackModelTest, TheSignedInImUsersIdIsSent) {
  platform::SharedObject<CoreStorage>::shared("CoreStorage")->authStorage()->setUid(10001);
  auto me = std::make_shared<UserInfo>();
  me->setUid(10001);
  me->setImid(880001);
  UserInfoModel::sharedObject()->cacheUserInfo(me);
  ASSERT_TRUE(ImModel::sharedObject());
  FeedbackModel().sendFeedback("hello", false);
  waitForPosts(1);
  EXPECT_EQ(shell->feedbackPosts().at(0).fields.at("kivonumber"), "880001");
}
