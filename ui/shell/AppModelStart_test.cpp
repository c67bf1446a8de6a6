// The start of the application model: the directory tree, one instance however it is asked for, the media
// library started with its parts, and the message tail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "media/codec/CodecRegistry.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioSession.h"
#include "media/device/VideoInputDevice.h"
#include "platform/core/Log.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "service/types/account/AuthNotifications.h"
#include "service/http/HTTPCore.h"
#include "service/im/model/QunModel.h"
#include "service/live/LiveCore.h"
#include "service/live/LiveModel.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/shell/AppModel.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "utils/files/FileUtils.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

// Each test here starts the application model inside a temporary test environment and then
// inspects what the start left behind: directories, log lines, stored defaults, bubble styles, the
// live model and the media parts. SetUp has to write the configuration before a test first calls
// AppModel::sharedObject(), because that first call builds the model and runs the whole start. The
// in-memory log writer is the common witness: tests search its lines to learn what the start
// reported. The model is shared by the process, so a test that needs another start calls
// releaseSharedObjects() or runs in a fresh process.
class AppModelStartTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    log = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log);
    // No front end answers here: the login at start simply waits.
    Value frontend;
    frontend.set("host", "127.0.0.1");
    frontend.set("ports", Value(Value::Array{Value(1)}));
    Value root;
    root.set("frontend", frontend);
    platform::Configuration::sharedObject().setRoot(root);
    // Every other service of the composition root finds nobody, also while a kivo-peers runs; in the home's
    // configuration file too, which a test that releases every shared object and starts again reads anew.
    ASSERT_TRUE(refused.applyToConfiguration());
    ASSERT_TRUE(refused.writeConfiguration(platform::Configuration::path()));
  }
  void TearDown() override {
    // Observers registered by a test capture its local variables by reference, and those are gone
    // by now, so they are removed before anything else in the teardown can post.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    KivoTest::TearDown();
    // The writers go last, so lines logged during the base teardown still have somewhere to go.
    platform::Logger::removeAllWriters();
  }
  // A kind's directory, named without asking FileUtils for it (which makes it).
  static std::string dir(int kind) {
    // Kinds count from 1 and the table from 0, so the order of the names matters: dir(10) reads
    // names[9], which is "temporary/". Valid kinds are 1 to 18, and each result keeps its trailing
    // slash.
    static const char* const names[] = {"logs/",          "dbs/",           "qunlogo/",      "qun_attachments/",
                                        "user_portraits/", "albums/",        "attachments/",  "music/",
                                        "lyric/",         "temporary/",     "singer_photoes/", "channel/",
                                        "live_thumb/",    "recommendchannelpics/", "StatisticReport/",
                                        "community_msg/", "vip_face/",      "session_card/"};
    return FileUtils::getCacheDirectory() + names[kind - 1];
  }
  size_t createFailures() const {
    size_t n = 0;
    // The comparison adds 1 for a line that holds the text and 0 otherwise. The searched text
    // stops at the opening quote, so a failure counts whatever path it names.
    for (const auto& line : log->lines()) n += line.find("create file path '") != std::string::npos;
    return n;
  }

  kivotest::RefusedServices refused;
  std::shared_ptr<platform::MemoryLogWriter> log;
};

TEST_F(AppModelStartTest, TheTreeIsMadeWithAnEmptyTemporaryDirectoryAndWithoutTheThreeKindsMadeElsewhere) {
  const std::string temporary = dir(10);
  // A nested directory with a file in it shows that the start empties the temporary directory
  // recursively, not just its top level.
  fs::create_directories(temporary + "sub");
  std::ofstream(temporary + "a.tmp") << "x";
  std::ofstream(temporary + "sub/b.tmp") << "y";

  AppModel::sharedObject();
  EXPECT_TRUE(fs::is_directory(temporary));
  EXPECT_TRUE(fs::is_empty(temporary));
  // Kind 10 was checked above and kinds 8, 9 and 14 follow below, so together the checks cover all
  // 18 kinds.
  for (int kind : {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 15, 16, 17, 18}) EXPECT_TRUE(fs::is_directory(dir(kind))) << kind;
  EXPECT_TRUE(fs::is_directory(FileUtils::getLocalDirectoryWithName("plugin/")));
  for (int kind : {8, 9, 14}) EXPECT_FALSE(fs::exists(dir(kind))) << kind;
  EXPECT_EQ(createFailures(), 0u);
}

TEST_F(AppModelStartTest, WithEveryDirectoryPresentNothingIsLoggedAndAPathThatCannotBeMadeIsLoggedAndSkipped) {
  AppModel& app = AppModel::sharedObject();
  // The first start made the tree; clearing the log lets the count below cover only the explicit
  // second call.
  log->clear();
  app.createAllNeededFilePath();
  EXPECT_EQ(createFailures(), 0u);

  // A file where a directory belongs: logged, and the directories after it are still made.
  fs::remove_all(dir(6));
  std::string albums = dir(6);
  albums.pop_back();  // "albums/" without its "/"
  std::ofstream(albums) << "not a directory";
  fs::remove_all(dir(18));
  app.createAllNeededFilePath();
  EXPECT_EQ(createFailures(), 1u);
  // The logged path carries the trailing slash although the blocking file was created without it.
  EXPECT_TRUE(log->contains("create file path '" + dir(6) + "' failed, error: "));
  EXPECT_TRUE(fs::is_directory(dir(18)));
}

TEST_F(AppModelStartTest, AskingAgainOrFromInsideTheStartBuildsNoSecondInstance) {
  // The counter belongs to the class and may already include starts from earlier tests, so only
  // its growth by one is checked.
  const int before = AppModel::constructedCount();
  // Something the start calls asks for the application model: caught, answered with the one being built.
  AppModel* inner = nullptr;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kPreLoginNotification, [&](const platform::Notification&) { inner = &AppModel::sharedObject(); });
  AppModel& app = AppModel::sharedObject();
  // No event loop runs between the start and this check, so the notification must have been
  // delivered while sharedObject() was still building.
  EXPECT_EQ(inner, &app);
  EXPECT_TRUE(log->contains("AppModel asked for while it is being built"));
  EXPECT_EQ(&AppModel::sharedObject(), &app);
  EXPECT_EQ(AppModel::constructedCount(), before + 1);
}

TEST_F(AppModelStartTest, AStartWithNothingAskingForItLogsNoAssertion) {
  AppModel::sharedObject();
  for (const auto& line : log->lines()) EXPECT_EQ(line.find("AppModel asked for"), std::string::npos) << line;
}

TEST_F(AppModelStartTest, AStartAfterACallCutByACrashClearsTheCrashMark) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool("callCrashKey", true);
  AppModel::sharedObject();
  // The key must still exist, which tells a stored false from a removed entry.
  ASSERT_TRUE(defaults.hasKey("callCrashKey"));
  EXPECT_FALSE(defaults.boolForKey("callCrashKey"));
}

TEST_F(AppModelStartTest, TheStartMakesTheBubbleStylesAndGivesTheRichTextWidgetsTheirStyles) {
  AppModel& app = AppModel::sharedObject();
  ASSERT_TRUE(app.messageBubblesModel());
  EXPECT_EQ(app.messageBubblesModel()->defaultBubbleId(), std::optional<std::string>("0"));
  // The styles are read through the widgets' own provider, not through the app model, which proves
  // that the start handed them over.
  auto& providers = RichTextProviders::sharedObject();
  auto style = providers.bubbles().getMessageBubbleWithBubbleId("1");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->bubbleName, "bubble_sky");
  EXPECT_EQ(providers.bubbles().getMessageBubbleWithBubbleId("3"), nullptr) << "VIP-only styles are not offered";
}

TEST_F(AppModelStartTest, TheMessageTailIsTheStoredOneUntilAGroupTailArrivesAndEmptyTailsChangeNothing) {
  AppModel& app = AppModel::sharedObject();
  EXPECT_EQ(app.getMessageTail(), std::nullopt);
  EXPECT_EQ(app.myNick(), std::nullopt);  // nobody logged in
  auto post = [](const Value& info) {
    platform::NotificationCenter::defaultCenter().post(kQunTailReceivedNotification, nullptr, info);
  };
  Value tail;
  tail.set("text", "sent from Kivo");
  post(tail);
  EXPECT_EQ(app.getMessageTail(), "sent from Kivo");
  Value empty;
  empty.set("text", "");
  post(empty);
  // A notification with no text entry at all must leave the stored tail alone, just like the empty
  // text before it.
  post(Value());
  EXPECT_EQ(app.getMessageTail(), "sent from Kivo");
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("UD_KEY_APP_IM_TAIL_TEXT"), "sent from Kivo");
}

TEST_F(AppModelStartTest, AStartedApplicationHasALiveModelAskingForThumbnailsOfTheScreensSize) {
  struct Case {
    double height;
    int32_t imageType;
  };
  // The heights sit on both sides of the switch: 567 still asks for image type 120, while 568
  // already asks for 240.
  for (const Case& c : {Case{480, 120}, Case{567, 120}, Case{568, 240}, Case{1136, 240}}) {
    platform::Screen::mainScreen().setSize({320, static_cast<float>(c.height)});
    AppModel& app = AppModel::sharedObject();
    ASSERT_NE(app.liveModel(), nullptr) << c.height;
    EXPECT_EQ(app.liveModel()->liveCore().liveImageType(), c.imageType) << c.height;
    EXPECT_EQ(&app.liveModel()->httpCore(), &HTTPCore::sharedObject()) << c.height;
    // Without the release, the next pass would get the same model again, built for the previous
    // height.
    AppModel::releaseSharedObjects();
  }
  // The screen object is shared, so the height of 1136 left by the last case is replaced before
  // another test runs.
  platform::Screen::mainScreen().setTallScreen(false);
}

TEST_F(AppModelStartTest, AStartedApplicationHasCodecsAnAudioDeviceAndACameraEncoder) {
  // The audio session, registries and factories are process-wide, so an earlier start could
  // already have set them. Only a new process makes the inactive session beforehand a meaningful
  // starting point.
  EXPECT_IN_FRESH_PROCESS("", {
    EXPECT_FALSE(IsAudioSessionActive());
    AppModel::sharedObject();
    EXPECT_TRUE(IsAudioSessionActive());
    EXPECT_FALSE(audioCodecRegistry().records().empty());
    EXPECT_FALSE(videoCodecRegistry().records().empty());
    EXPECT_NE(VideoInputEncoders().create, nullptr);
    EXPECT_NE(AudioDeviceProcessors().create, nullptr);
  });
}

}  // namespace
