// The reminder, about and feedback screens in the launched application, driven through the screen driver:
// the push switch against the platform's push registration (and the system's own notification switch),
// the notice sound per user, the version and statement page against the loopback shell web services, and
// feedback posts with and without the log reaching the loopback feedback receiver.
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "service/account/core/AuthModel.h"
#include "testing/peers/http/ShellHttp.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/profile/AboutViewController.h"
#include "ui/profile/FeedbackViewController.h"
#include "ui/profile/ReminderSettingViewController.h"
#include "ui/shell/LogExt.h"
#include "ui/widgets/WebViewController.h"
#include "utils/date/AudioUtils.h"

namespace {

// Expected texts are looked up by key at run time, so the checks hold for whichever language the
// bundle serves.
std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Fixture that aims the shell configuration at the loopback server and counts the version file's
// announcements. SetUp does not launch the application: each test calls launch() first, then sets
// the stored defaults or the system state, and only then opens a screen, because the screens are
// expected to start from those values.
class SettingsScreensTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    // The day's log, as the process entry sets it up.
    LogExt::prepareForLogging();
    shell = std::make_unique<kivotest::ShellHttp>(http);
    const std::string host = "127.0.0.1:" + std::to_string(http.port());
    // The root is read, given a new "shell" entry and set back whole, so its other entries stay as
    // they were. webSiteDomain is a bare host and port, while the other two carry the scheme; the
    // statement page test relies on that difference.
    platform::Value root = platform::Configuration::sharedObject().root();
    root.set("shell", platform::Value(platform::Value::Dictionary{{"webSiteDomain", platform::Value(host)},
                                                                  {"feedbackHost", platform::Value("http://" + host)},
                                                                  {"downloadHost", platform::Value("http://" + host)}}));
    platform::Configuration::sharedObject().setRoot(root);
    // Registered before launch() so that an announcement during start-up is counted. The counter's
    // address is the observer key, and TearDown must pass the same address, since the block
    // captures this.
    platform::NotificationCenter::defaultCenter().addObserver(
        &versionAnnouncements, kAppVersionFileDownloadedNotification,
        [this](const platform::Notification&) { ++versionAnnouncements; });
  }

  // Pushes a new T and waits for the transition to settle. The returned reference owns nothing:
  // the local shared pointer ends here, so the screen lives only as long as the navigation stack
  // or another owner holds it.
  template <class T>
  T& open() {
    auto screen = std::make_shared<T>();
    delegate->pushViewController(screen, true);
    driver.settle();
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(top(), screen.get());
    return *screen;
  }

  // The observer is removed first, while the fixture it points into still exists. The logger is
  // process-wide, so its writers, formatter and level are put back for the next test; the flush
  // has to come before the writers go, or buffered lines would have nowhere to land.
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&versionAnnouncements);
    ProfileScreenTest::TearDown();
    platform::Logger::flush();
    platform::Logger::removeAllWriters();
    platform::Logger::setFormatter(nullptr);
    platform::Logger::setMinimumLevel(platform::LogLevel::Info);
  }

  platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
  std::unique_ptr<kivotest::ShellHttp> shell;
  // How often the version file's arrival was announced (the application compares versions then).
  size_t versionAnnouncements = 0;
};

// --- Reminders ---------------------------------------------------------------------------------------

TEST_F(SettingsScreensTest, PushOffIsStoredAtOnceAndPushOnWaitsForTheRegistrationAnswer) {
  launch();
  // Stored before the screen opens, so that the switch starts on and the first tap turns it off.
  defaults().setBool(kUDKeyPushEnabled, true);
  auto& screen = open<ReminderSettingViewController>();
  ASSERT_TRUE(screen.pushReminderSwitch->isOn());
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_open_success"));
  shot("reminder");

  ASSERT_TRUE(driver.tap(screen.pushReminderSwitch.get()));
  EXPECT_FALSE(defaults().boolForKey(kUDKeyPushEnabled));
  // boolForKey is false for an absent key too, so this check tells a stored "off" from a removed
  // entry.
  EXPECT_TRUE(defaults().hasKey(kUDKeyPushEnabled));
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_closed"));
  EXPECT_EQ(platform::Application::sharedApplication().enabledRemoteNotificationTypes(), 0);

  // On: nothing is stored or said until the system answers on a later turn.
  screen.pushReminderSwitch->setOn(true);
  // The event is sent by hand and both checks below run before settle(), so the registration
  // answer has had no turn in which to arrive.
  screen.pushReminderSwitch->sendActionsForControlEvents(platform::ControlEventValueChanged);
  EXPECT_FALSE(defaults().boolForKey(kUDKeyPushEnabled));
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_closed"));
  driver.settle();
  EXPECT_TRUE(defaults().boolForKey(kUDKeyPushEnabled));
  EXPECT_TRUE(screen.pushReminderSwitch->isOn());
  EXPECT_TRUE(screen.pushReminderSwitch->isEnabled());
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_open_success"));
}

// The tap moves the switch to on by itself; the failed answer has to move it back and leave the
// closed note, so that the screen never shows a registration that does not exist.
TEST_F(SettingsScreensTest, AFailedRegistrationTurnsTheSwitchBackOff) {
  launch();
  defaults().setBool(kUDKeyPushEnabled, false);
  // Set before the tap, because the tap is what starts the registration that this error answers.
  platform::Application::sharedApplication().setRemoteNotificationError(platform::Error{"push", 3010, "no push here"});
  auto& screen = open<ReminderSettingViewController>();
  EXPECT_FALSE(screen.pushReminderSwitch->isOn());
  ASSERT_TRUE(driver.tap(screen.pushReminderSwitch.get()));
  driver.settle();
  EXPECT_FALSE(screen.pushReminderSwitch->isOn());
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_closed"));
}

// Two conditions meet here: the push setting in the application and the permission in the system.
// Push on with no permission gives an on but disabled switch and the remote_push_close_success
// note; push on with permission gives an enabled switch and remote_push_open_success.
TEST_F(SettingsScreensTest, NotificationsOffInTheSystemDisableTheSwitchWithItsNote) {
  launch();
  auto& app = platform::Application::sharedApplication();
  app.setNotificationsAllowedInSettings(false);
  defaults().setBool(kUDKeyPushEnabled, false);
  auto& screen = open<ReminderSettingViewController>();
  // Registration succeeds, but the system shows nothing: the switch cannot help.
  ASSERT_TRUE(driver.tap(screen.pushReminderSwitch.get()));
  driver.settle();
  EXPECT_TRUE(screen.pushReminderSwitch->isOn());
  EXPECT_FALSE(screen.pushReminderSwitch->isEnabled());
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_close_success"));

  // The user allows them in the system and comes back.
  app.setNotificationsAllowedInSettings(true);
  // No settle() follows, so the screen has to update within the post itself.
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification, nullptr);
  EXPECT_TRUE(screen.pushReminderSwitch->isEnabled());
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_open_success"));
  // And turns them off again there.
  app.setNotificationsAllowedInSettings(false);
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification, nullptr);
  EXPECT_FALSE(screen.pushReminderSwitch->isEnabled());
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_close_success"));
  shot("reminder-disabled");
}

// Counterpart of the test above: the permission is missing again, but push is off in the
// application. The return to the foreground must then leave the switch enabled, with the note for
// a switch that is simply off.
TEST_F(SettingsScreensTest, TheForegroundReturnLeavesAnOffSwitchAlone) {
  launch();
  platform::Application::sharedApplication().setNotificationsAllowedInSettings(false);
  defaults().setBool(kUDKeyPushEnabled, false);
  auto& screen = open<ReminderSettingViewController>();
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification, nullptr);
  EXPECT_TRUE(screen.pushReminderSwitch->isEnabled());
  EXPECT_EQ(screen.reminderSwitchNotes->text(), L("remote_push_closed"));
}

TEST_F(SettingsScreensTest, TheNoticeSoundIsOnUntilTheUserTurnsItOffAndIsKeptPerUser) {
  launch();
  const uint32_t uid = AuthModel::sharedObject().myUid();
  auto& screen = open<ReminderSettingViewController>();
  EXPECT_TRUE(screen.toneReminderSwitch->isOn());
  ASSERT_TRUE(driver.tap(screen.toneReminderSwitch.get()));
  EXPECT_FALSE(AudioUtils::isNoticeSoundEnabledForUid(uid));
  // uid + 1 stands for any other user. It has nothing stored, so it must still report the default,
  // which is on.
  EXPECT_TRUE(AudioUtils::isNoticeSoundEnabledForUid(uid + 1));
  delegate->popViewController(&screen, false);
  driver.settle();
  // A new screen object, so its "off" can only come from the stored setting. The reference to the
  // first screen must not be used after the pop.
  auto& again = open<ReminderSettingViewController>();
  EXPECT_FALSE(again.toneReminderSwitch->isOn());
}

// --- About -------------------------------------------------------------------------------------------

TEST_F(SettingsScreensTest, TheInstallButtonShowsOnlyWhenTheStoredStoreVersionIsNewer) {
  launch();
  // The start-up's version check has stored and announced its file before the cases store theirs.
  ASSERT_TRUE(runUntil([&] { return versionAnnouncements > 0; }));
  const std::string version = AppModel::getAppVersion();
  struct Case {
    std::optional<std::string> stored;
    bool latest;
  };
  // Nothing stored, the running version itself and the older 0.1 all count as latest; only 999.0
  // is newer. The label and the button are opposites: for 999.0 latest is false, so the label is
  // hidden and the button is shown.
  const Case cases[] = {{std::nullopt, true}, {version, true}, {"0.1", true}, {"999.0", false}};
  for (const auto& c : cases) {
    // Each case sets or removes the key itself, so neither the start-up check nor the case before
    // it can decide the result.
    if (c.stored)
      defaults().setString(kUDKeyAppITunesVersion, *c.stored);
    else
      defaults().removeObject(kUDKeyAppITunesVersion);
    auto& screen = open<AboutViewController>();
    EXPECT_EQ(screen.versionLabel->text(), "v" + version);
    EXPECT_EQ(screen.isLatestVersionLabel->isHidden(), !c.latest) << c.stored.value_or("none");
    EXPECT_EQ(screen.installFromAppStoreButton->isHidden(), c.latest) << c.stored.value_or("none");
    if (!c.latest) shot("about-newer");
    // Popped in each round so that the next case opens on the same stack; screen is not touched
    // afterwards.
    delegate->popViewController(&screen, false);
    driver.settle();
  }
}

TEST_F(SettingsScreensTest, TheAboutScreenDrawsTheApplicationsLogo) {
  launch();
  auto& screen = open<AboutViewController>();
  platform::ImageView* logo = nullptr;
  // Takes the first direct subview that is an image view with an image set; the !logo test keeps
  // later ones from replacing it.
  for (const auto& v : screen.view()->subviews())
    if (auto* image = dynamic_cast<platform::ImageView*>(v.get()); image && image->image() && !logo) logo = image;
  ASSERT_NE(logo, nullptr);
  // The white letter on the blue square, not a plain block.
  const auto drawn = driver.drawnArea(logo, 8);
  ASSERT_GT(drawn.pixels, 0);
  // The bounds work together. A plain white area would pass the first and a plain dark one the
  // second, so only a drawing with both light and dark parts passes both, and the last line then
  // asks for a clear lead of blue over red.
  EXPECT_GT(drawn.lightest, 0.9f);
  EXPECT_LT(drawn.darkest, 0.5f);
  EXPECT_GT(drawn.blue, drawn.red + 0.2f);
}

TEST_F(SettingsScreensTest, TheInstallButtonOpensTheStoredInstallAddressElseTheStorePage) {
  launch();
  // The start-up's version check stores its file's install address and then, on a later turn, announces the
  // file, on which the application compares versions (a newer one raises the update alert over the screen):
  // both have happened before the test stores its own.
  ASSERT_TRUE(runUntil([&] { return versionAnnouncements > 0; }));
  // An absent number reads as 0, so a non-zero timestamp shows that the version check has recorded
  // itself.
  ASSERT_NE(defaults().integerForKey(kUDKeyAppUpdateCheckTimestamp), 0);
  // A newer version is needed for the button to be visible at all. Removing the install address
  // makes the first tap take the fallback, the store page.
  defaults().setString(kUDKeyAppITunesVersion, "999.0");
  defaults().removeObject(kUDKeyAppInstallUrl);
  auto& screen = open<AboutViewController>();
  ASSERT_TRUE(driver.tap(screen.installFromAppStoreButton.get()));
  // Stored while the screen is already open, so the second tap passes only if the address is read
  // at the moment of the tap.
  defaults().setString(kUDKeyAppInstallUrl, "https://downloads.kivo.example/kivo-999.ipa");
  ASSERT_TRUE(driver.tap(screen.installFromAppStoreButton.get()));
  const auto opened = platform::Application::sharedApplication().openedURLs();
  // ASSERT, because the lines below index both entries.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], Kivo2AppDelegate::kAppStoreUrl);
  EXPECT_EQ(opened[1], "https://downloads.kivo.example/kivo-999.ipa");
}

TEST_F(SettingsScreensTest, TheStatementButtonShowsOnlyWhenThePageAnswersAndOpensItInTheBrowser) {
  launch();
  {
    // The block ends the first reference together with its screen and frees the name for the
    // second one.
    auto& screen = open<AboutViewController>();
    EXPECT_TRUE(screen.privilegeAnonceButton->isHidden());  // 404
    delegate->popViewController(&screen, false);
    driver.settle();
  }
  // From here the path answers. The second screen is a new one, so its button depends on a fresh
  // request.
  shell->addPage(AboutViewController::kStatementPath);
  auto& screen = open<AboutViewController>();
  ASSERT_FALSE(screen.privilegeAnonceButton->isHidden());
  shot("about");
  ASSERT_TRUE(driver.tap(screen.privilegeAnonceButton.get()));
  driver.settle();
  auto* page = topAs<WebViewController>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->url(), "http://127.0.0.1:" + std::to_string(http.port()) + "/notice/declare.html");
  EXPECT_TRUE(page->hideBottomToolBar());
}

// --- Feedback ----------------------------------------------------------------------------------------

TEST_F(SettingsScreensTest, AnEmptyFeedbackShowsTheErrorAndStays) {
  launch();
  auto& screen = open<FeedbackViewController>();
  EXPECT_TRUE(screen.textView->isShowingPlaceholder());
  EXPECT_EQ(screen.textView->placeholder(), L("feedback_content_placeholder"));
  EXPECT_TRUE(screen.textView->isFirstResponder());
  shot("feedback");
  ASSERT_TRUE(driver.tap(screen.submitButton.get()));
  driver.settle();
  EXPECT_TRUE(toastShown(L("input_not_empty")));
  // The screen is still on top and nothing was posted, so the empty text is refused before sending
  // and before closing.
  EXPECT_EQ(top(), &screen);
  EXPECT_TRUE(shell->feedbackPosts().empty());
}

TEST_F(SettingsScreensTest, FeedbackReachesTheReceiverWithAndWithoutTheLogAndTheScreenCloses) {
  launch();
  for (bool withLog : {true, false}) {
    // Posts from the earlier round stay in the list, so each round waits for one more than it
    // found, not for a total of one.
    const size_t before = shell->feedbackPosts().size();
    auto& screen = open<FeedbackViewController>();
    // Counted with the feedback screen already on the stack, so closing it must give depth - 1.
    const size_t depth = stackSize();
    // Sending the log is the default, so only the round without it has to tap the button.
    EXPECT_TRUE(screen.sendLog());
    if (!withLog) {
      ASSERT_TRUE(driver.tap(screen.selectLogButton.get()));
      EXPECT_FALSE(screen.sendLog());
    }
    screen.textView->setText(withLog ? "the hall list is empty" : "no log please");
    ASSERT_TRUE(driver.tap(screen.submitButton.get()));
    driver.settle();
    // The screen has left the stack here, so the rest of the round works on the receiver's data
    // only.
    EXPECT_EQ(stackSize(), depth - 1);
    ASSERT_TRUE(runUntil([&] { return shell->feedbackPosts().size() == before + 1; }));
    const auto post = shell->feedbackPosts().back();
    std::string text;
    // The text is searched for in the values of all fields, so the test does not depend on the
    // name of the field that carries it.
    for (const auto& [name, value] : post.fields)
      if (value.find(withLog ? "the hall list is empty" : "no log please") != std::string::npos) text = value;
    EXPECT_FALSE(text.empty()) << withLog;
    // The log travels as an attached file: there is at least one file with the log and none
    // without it.
    EXPECT_EQ(!post.files.empty(), withLog);
  }
}

TEST_F(SettingsScreensTest, TheEditorShrinksAboveTheKeyboard) {
  launch();
  auto& screen = open<FeedbackViewController>();
  // Nothing is tapped to raise the keyboard; it must be up because the editor takes the focus on
  // opening.
  ASSERT_TRUE(platform::Keyboard::shared().isVisible());
  // Time for the keyboard and the layout to reach their final places before they are measured.
  runFor(1);
  // The editor gets what is left of the screen height after the bars, the log row and the portrait
  // keyboard.
  const float expected = platform::Screen::mainScreen().bounds().height() - FeedbackViewController::kBarsHeight -
                         screen.logSelectView->frame().height() - platform::Keyboard::kPortraitHeight;
  EXPECT_FLOAT_EQ(screen.editView->frame().height(), expected);
  // The log row starts exactly where the editor ends, with no gap and no overlap.
  EXPECT_FLOAT_EQ(screen.logSelectView->frame().y(), screen.editView->frame().maxY());
  shot("feedback-keyboard");
}

}  // namespace
