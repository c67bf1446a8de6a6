// The configuration and settings marks, the landscape geometry, the censorship holder and the shell's
// configured addresses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/CoreStorage.h"
#include "service/http/HTTPCore.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/fixture/RefusedServices.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/ShellConfig.h"
#include "ui/shell/TextCensorshipModel.h"
#include "ui/shell/UIUtils.h"
#include "utils/database/SystemLog.h"

namespace {

// Gives each test a way to switch the current user and a set of refused services, which only tests
// that start the composition root need to apply.
class ConfigModelTest : public kivotest::KivoTest {
 protected:
  void signIn(uint32_t uid) {
    // Writes the uid into the shared storage that the account model's myUid answers from, so no
    // login is needed; calling it again changes the user within a test.
    platform::SharedObject<CoreStorage>::shared("CoreStorage")->authStorage()->setUid(uid);
  }
  kivotest::RefusedServices refused;
};

bool isDirectory(const std::string& path) {
  // stat follows links, so a link to nothing gives false here, as does a missing path.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST_F(ConfigModelTest, TheStartTabIsOneValueUnderTheLiteralKey) {
  ConfigModel model;
  EXPECT_EQ(model.loadMainTab(), 0);
  model.saveMainTab(2);
  // Read through a fresh instance to show that the value lives in the defaults and not in the
  // object.
  EXPECT_EQ(ConfigModel().loadMainTab(), 2);
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey("MainViewTabIndex%d"), 2);
  signIn(10001);
  EXPECT_EQ(model.loadMainTab(), 2);  // the same for every user
  // Written to disk at once.
  platform::UserDefaults reread(platform::UserDefaults::standard().path());
  EXPECT_EQ(reread.integerForKey("MainViewTabIndex%d"), 2);
}

TEST_F(ConfigModelTest, TheHiddenLoginFlagBelongsToOneUserName) {
  ConfigModel model;
  EXPECT_EQ(model.getHideStatusByUsername("alice"), std::nullopt);
  model.saveHideLoginStatus("alice", true);
  // A stored false must stay distinct from nothing stored: bob answers false, while carol, never
  // saved, answers nullopt.
  model.saveHideLoginStatus("bob", false);
  EXPECT_EQ(model.getHideStatusByUsername("alice"), true);
  EXPECT_EQ(model.getHideStatusByUsername("bob"), false);
  EXPECT_EQ(model.getHideStatusByUsername("carol"), std::nullopt);
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("hidelogin_alice"));
  platform::UserDefaults reread(platform::UserDefaults::standard().path());
  EXPECT_TRUE(reread.boolForKey("hidelogin_alice"));
}

TEST_F(ConfigModelTest, TheNoticeSoundFollowsTheCurrentUid) {
  ConfigModel model;
  signIn(10001);
  EXPECT_TRUE(model.isNoticeSoundEnable());
  model.saveEnableNoticeSound(false);
  EXPECT_FALSE(model.isNoticeSoundEnable());
  EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("NoticeSoundTag_10001").has_value());
  // The same model object is used throughout; it has to look up the uid at each call for the
  // switch to follow the user.
  signIn(10002);
  EXPECT_TRUE(model.isNoticeSoundEnable());  // another user's switch is not seen
  signIn(10001);
  EXPECT_FALSE(model.isNoticeSoundEnable());
}

TEST_F(ConfigModelTest, OnlyTheMessageBubbleItemIsNewUntilTheBubbleSettingWasShown) {
  // The composition root finds nobody at its services, also while a kivo-peers runs.
  ASSERT_TRUE(refused.applyToConfiguration());
  AppModel::sharedObject();  // started before the system log is watched
  std::vector<std::string> systemLines;
  setSystemLogSink([&systemLines](const std::string& line) { systemLines.push_back(line); });
  // None of these questions may write to the system log; the count of two lines further down
  // depends on it.
  for (int64_t item : {1, 2, 4, 8, 9, 13, 0, -1}) EXPECT_FALSE(SettingsModel::sharedObject().isNewSettingItem(item));
  // The mark lives in the composition root's message-bubble model.
  EXPECT_TRUE(SettingsModel::sharedObject().isNewSettingItem(kSettingItemMessageBubbles));
  SettingsModel::sharedObject().didDisplayedMessageBubblesSetting();
  EXPECT_TRUE(AppModel::sharedObject().messageBubblesModel()->hasDisplayedMessageBubbleSetting());
  EXPECT_FALSE(SettingsModel::sharedObject().isNewSettingItem(kSettingItemMessageBubbles));
  // The sink captures a local vector by reference, so it is taken off before that vector goes out
  // of scope.
  setSystemLogSink(nullptr);
  // Only the message-bubble item's answers are logged.
  ASSERT_EQ(systemLines.size(), 2u);
  EXPECT_NE(systemLines[0].find("isNew: 1"), std::string::npos);
  EXPECT_NE(systemLines[1].find("isNew: 0"), std::string::npos);
  EXPECT_EQ(&SettingsModel::sharedObject(), &SettingsModel::sharedObject());
}

TEST_F(ConfigModelTest, TheLandscapeOriginKeepsTheViewsCentreOnTheTurnedScreen) {
  auto& screen = platform::Screen::mainScreen();
  // The expected points below are worked out for a 320 by 460 application frame and hold for no
  // other size.
  ASSERT_EQ(screen.applicationFrame().size.width, 320);
  ASSERT_EQ(screen.applicationFrame().size.height, 460);
  // The view's centre is found in landscape and then turned onto the upright screen. Size 100x40
  // at (10, 20) has its centre at (60, 40). Without turnLeft the centre goes to (40, 460 - 60),
  // and taking off half the size gives (-10, 380). With turnLeft it goes to (320 - 40, 60), which
  // gives (230, 40).
  struct Case {
    platform::Size size;
    platform::Point origin;
    bool turnLeft;
    platform::Point expected;
  } cases[] = {
      {{100, 40}, {10, 20}, false, {-10, 380}},
      {{100, 40}, {10, 20}, true, {230, 40}},
      {{0, 0}, {0, 0}, false, {0, 460}},
      {{0, 0}, {0, 0}, true, {320, 0}},
      {{41, 20}, {0, 0}, false, {-10.5f, 429.5f}},  // single-precision halves
  };
  for (const auto& c : cases) {
    const platform::Point p = UIUtils::knGetLandscapePos(c.size, c.origin, c.turnLeft);
    EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.size.width << "x" << c.size.height << " left " << c.turnLeft;
    EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.size.width << "x" << c.size.height << " left " << c.turnLeft;
  }
}

TEST_F(ConfigModelTest, TheCensorshipModelOwnsItsCacheFolderAndRefreshesNothing) {
  const std::string folder = platform::Paths::join(platform::Paths::cachesDirectory(), "com.kivo.mobile.censorship");
  // Makes the parent first, so that the model has only its own folder left to create and nothing
  // to log.
  ASSERT_TRUE(platform::Paths::ensureDirectory(platform::Paths::cachesDirectory()));
  kivotest::LogCapture log;
  HTTPCore& core = HTTPCore::sharedObject();
  {
    TextCensorshipModel model(core);
    EXPECT_EQ(model.cachFolderPath(), folder);
    EXPECT_EQ(&model.httpCore(), &core);
    EXPECT_TRUE(isDirectory(folder));
    // Both calls are expected to leave the HTTP core without a task; the notification is empty, so
    // the handler must also cope with one that carries no data.
    model.refreshBannedWordSet();
    model.handleBannedWordListDownloaded(platform::Notification{});
    EXPECT_EQ(core.taskCount(), 0u);
  }
  // A second construction finds the folder, creates nothing and logs nothing.
  TextCensorshipModel again(core);
  EXPECT_TRUE(isDirectory(folder));
  EXPECT_TRUE(log.lines().empty());
  // Lets a second of the manual clock pass, so a refresh started by a timer would show up as a
  // task.
  runFor(1);
  EXPECT_EQ(core.taskCount(), 0u);
  again.setCachFolderPath("/elsewhere");
  EXPECT_EQ(again.cachFolderPath(), "/elsewhere");
}

TEST_F(ConfigModelTest, ACensorshipFolderThatCannotBeMadeIsLoggedAndTheModelIsStillBuilt) {
  // A link to nothing stands where the folder goes: nothing is there, and no folder can be made there.
  const std::string folder = platform::Paths::join(platform::Paths::cachesDirectory(), "com.kivo.mobile.censorship");
  // The link must be in place before the model is built, because the folder is made in the
  // constructor.
  ASSERT_EQ(::symlink("/nonexistent/kivo", folder.c_str()), 0);
  kivotest::LogCapture log;
  TextCensorshipModel model(HTTPCore::sharedObject());
  EXPECT_EQ(model.cachFolderPath(), folder);
  EXPECT_FALSE(isDirectory(model.cachFolderPath()));
  EXPECT_TRUE(log.contains("Failed create httpcore/cache.db with error: "));
}

TEST_F(ConfigModelTest, TheShellAddressesComeFromTheConfigurationWithLoopbackDefaults) {
  // Read while the configuration has no shell section, and kept so that the fallback checks at the
  // end can compare against it.
  ShellConfig defaults = ShellConfig::current();
  EXPECT_EQ(defaults.webSiteDomain, "127.0.0.1:18080");
  EXPECT_EQ(defaults.feedbackUrl(), "http://127.0.0.1:18080/post.action");
  EXPECT_EQ(defaults.versionFileUrl(), "http://127.0.0.1:18080/m/iphone_update");
  EXPECT_DOUBLE_EQ(defaults.urlExistsTimeoutSeconds, 5);

  platform::Value shell;
  shell.set("webSiteDomain", "kivo.example");
  // One host ends in a slash and the other carries a path: the joined addresses must have a single
  // slash before post.action and must keep /app before /m/iphone_update.
  shell.set("feedbackHost", "https://feedback.kivo.example/");
  shell.set("downloadHost", "https://down.kivo.example/app");
  shell.set("urlExistsTimeoutSeconds", 1.5);
  platform::Value root;
  root.set("shell", shell);
  platform::Configuration::sharedObject().setRoot(root);
  // The earlier object keeps the values it was read with, so current() has to be called again
  // after each change of root.
  ShellConfig c = ShellConfig::current();
  EXPECT_EQ(c.webSiteDomain, "kivo.example");
  EXPECT_EQ(c.feedbackUrl(), "https://feedback.kivo.example/post.action");
  EXPECT_EQ(c.versionFileUrl(), "https://down.kivo.example/app/m/iphone_update");
  EXPECT_DOUBLE_EQ(c.urlExistsTimeoutSeconds, 1.5);

  // Unusable values keep the defaults: no web scheme, a time-out that is no positive number of seconds.
  shell.set("feedbackHost", "file:///etc");
  // A number where a string is expected falls back to the default just as the unsupported scheme
  // does, and each key falls back by itself.
  shell.set("downloadHost", 7);
  shell.set("urlExistsTimeoutSeconds", -1);
  root.set("shell", shell);
  platform::Configuration::sharedObject().setRoot(root);
  c = ShellConfig::current();
  EXPECT_EQ(c.feedbackHost, defaults.feedbackHost);
  EXPECT_EQ(c.downloadHost, defaults.downloadHost);
  EXPECT_DOUBLE_EQ(c.urlExistsTimeoutSeconds, 5);
}
