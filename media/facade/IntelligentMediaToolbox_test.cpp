// The media toolbox: one channel session, players, recorders and call sessions that keep the channel quiet
// while they exist, the application's transitions passed to the library, and the library's host callback.
#include "media/facade/IntelligentMediaToolbox.h"

#include <cstring>
#include <filesystem>
#include <thread>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/facade/ChannelSession.h"
#include "media/facade/TonePlayer.h"
#include "media/session/AudioPlayer.h"
#include "media/session/AudioRecorder.h"
#include "media/session/CallSession.h"
#include "media/startup/MediaStartup.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/facade/FacadeTestSupport.h"
#include "utils/device/CoreUtils.h"

namespace {

// The toolbox holds the other facades without looking inside: distinct stand-in objects do here.
template <class T>
std::shared_ptr<T> Opaque() {
  // The pointer is really a one-byte allocation, so it may be compared and stored but never
  // dereferenced. The deleter casts it back to char, which means no T destructor runs and T may
  // stay incomplete.
  return std::shared_ptr<T>(reinterpret_cast<T*>(new char), [](T* p) { delete reinterpret_cast<char*>(p); });
}

using facadetest::FakeRecorder;
using facadetest::FakeSessionJob;

// Runs the toolbox with opaque players, recorders and call sessions and with fake channel jobs, so
// the tests see only its bookkeeping and its effect on the channel.
class ToolboxTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    MediaToolboxMakers makers;
    makers.audioPlayer = [](const std::string& path) {
      // The path "missing" plays the part of a file that cannot be opened.
      return path == "missing" ? std::shared_ptr<AudioPlayer>() : Opaque<AudioPlayer>();
    };
    makers.audioRecorder = [](const std::string&, uint32_t) { return Opaque<AudioRecorder>(); };
    makers.callSession = [] { return Opaque<CallSession>(); };
    IntelligentMediaToolbox::setMakers(makers);
    IntelligentMediaToolbox::sharedObject();  // it installs the real jobs' makers: the fakes go over them
    facadetest::InstallFakeJobs();
  }
  void TearDown() override {
    // The toolbox goes first, while the makers and fake jobs it was using are still installed.
    IntelligentMediaToolbox::resetSharedObject();
    // The installed makers are static and outlive the fixture, so the library's own are put back
    // for later tests. The fake job makers are removed below for the same reason.
    IntelligentMediaToolbox::setMakers(IntelligentMediaToolbox::libraryMakers());
    SetMediaJobMaker(kMediaJobTypeSession, nullptr);
    SetMediaJobMaker(kMediaJobTypeAVRecorder, nullptr);
    mediatest::StartLibrary(DefaultMediaStartup());  // the toolbox's teardown stopped it
    KivoTest::TearDown();
  }
  IntelligentMediaToolbox& toolbox() { return IntelligentMediaToolbox::sharedObject(); }
  // A connected channel with voice on and the microphone open.
  std::shared_ptr<ChannelSession> liveChannel() {
    auto channel = toolbox().createChannelSession();
    channel->connect({}, 1, 2, 3, platform::Bytes{'k'}, 1, nullptr);
    EXPECT_TRUE(channel->openMic());
    return channel;
  }
};

TEST_F(ToolboxTest, OneChannelSessionUntilItIsReleased) {
  auto first = toolbox().createChannelSession();
  // A second create returns the held session and does not replace it.
  EXPECT_EQ(toolbox().createChannelSession(), first);
  EXPECT_EQ(first->recorderJob(), FakeRecorder::last);
  toolbox().releaseChannelSession();
  // The local reference keeps the old session alive, so the new one cannot reuse its address and
  // the comparison is reliable.
  EXPECT_NE(toolbox().createChannelSession(), first);
  ASSERT_NE(toolbox().getTonePlayer(), nullptr);
  EXPECT_EQ(TonePlayer::current(), toolbox().getTonePlayer().get());
}

TEST_F(ToolboxTest, APlayerThatCannotOpenStillQuietsTheChannelUntilALaterReleaseFindsNothingLeft) {
  auto channel = liveChannel();
  EXPECT_EQ(toolbox().createAudioPlayerWithFullFileName("missing"), nullptr);
  EXPECT_EQ(toolbox().audioPlayerCount(), 0u);
  // The pause came before the maker returned null, so the channel is silent although no player is
  // held.
  EXPECT_FALSE(channel->isMediaVoiceEnabled());
  EXPECT_FALSE(channel->isMicOpened());
  // A null release returns before the resume check, so the channel stays quiet even though nothing
  // is held.
  toolbox().releaseAudioPlayer(nullptr);
  EXPECT_FALSE(channel->isMediaVoiceEnabled());

  toolbox().releaseCallSession();  // nothing is left: the state recorded at the failed player's pause comes back
  EXPECT_TRUE(channel->isMediaVoiceEnabled());
  EXPECT_TRUE(channel->isMicOpened());
}

TEST_F(ToolboxTest, TheChannelResumesOnlyWhenTheLastPlayerRecorderOrCallGoesWithItsStateBeforeTheFirst) {
  auto channel = liveChannel();
  // This first pause records voice on and microphone open, the state expected back at the end.
  auto player = toolbox().createAudioPlayerWithFullFileName("voice.aud");
  // The second pause finds the channel already quiet; what it had before the first one is kept.
  auto recorder = toolbox().createAudioRecorderWithFullFileName("out.aud", 60000);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(recorder, nullptr);
  // A different object of the right type is not found in the list, so the count stays at 1.
  toolbox().releaseAudioPlayer(Opaque<AudioPlayer>());  // not handed out here: nothing
  EXPECT_EQ(toolbox().audioPlayerCount(), 1u);
  toolbox().releaseAudioPlayer(player);
  // The recorder is still held, so the channel may not resume yet.
  EXPECT_FALSE(channel->isMediaVoiceEnabled());
  toolbox().releaseAudioRecorder(recorder);
  EXPECT_TRUE(channel->isMediaVoiceEnabled());
  EXPECT_TRUE(channel->isMicOpened());

  // A channel whose voice was off stays off.
  channel->switchMediaVoice(false);
  channel->closeMic();
  toolbox().createCallSession();
  toolbox().releaseCallSession();
  EXPECT_FALSE(channel->isMediaVoiceEnabled());
  EXPECT_FALSE(channel->isMicOpened());
}

TEST_F(ToolboxTest, TheBackgroundFlagChangesBeforeTheLibraryHearsTheEvent) {
  toolbox();
  std::vector<std::pair<int32_t, uint8_t>> heard;
  auto saved = LibHooks().jobManagerHandleAppEvent;
  // Stands in for the library's event handling and asks for the background state from inside the
  // event, as the library may do.
  LibHooks().jobManagerHandleAppEvent = [&](int32_t event, int32_t) {
    // The callback writes a single byte, so the word starts at zero and its low byte is read back.
    uint32_t word = 0;
    MediaLibraryCallback(kHostEventIsBackground, &word);
    heard.push_back({event, uint8_t(word)});
  };
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::kApplicationDidEnterBackgroundNotification);
  center.post(platform::kApplicationWillEnterForegroundNotification);
  // The hook captures the local vector by reference, so it must be replaced before the test
  // returns.
  LibHooks().jobManagerHandleAppEvent = saved;
  // Background is event 1 with the flag already 1, foreground is event 2 with the flag already 0.
  // Had the flag changed after the event, the pairs would be {1, 0} and {2, 1}.
  EXPECT_EQ(heard, (std::vector<std::pair<int32_t, uint8_t>>{{1, 1}, {2, 0}}));
}

TEST(MediaLibraryCallbackTest, LogRecordsBecomeApplicationLogLines) {
  kivotest::LogCapture log;
  // C3 announces one continuation byte but 28 is not one, and E4 B8 lacks its third byte, so both
  // texts are replaced whole. E4 B8 AD is complete and passes unchanged. The "100%d" case shows
  // that the text is never used as a format string.
  const struct {
    int32_t level;
    const char* text;
    const char* line;  // nullptr: nothing written
  } cases[] = {
      {2, "medialib initialized cltversion 1.2\n", "INFO [Audio Module:1000] medialib initialized cltversion 1.2"},
      {3, "a\nb\r\n", "ERRO [Audio Module:1000] ab\r"},
      {4, "a\nb\r\n", "ERRO [Audio Module:1000] ab\r"},
      {5, "100%d done", "ASRT [Audio Module:1000] 100%d done"},
      {2, "bad \xC3\x28 byte\n", "INFO [Audio Module:1000] (undecodable text)"},
      {2, "cut \xE4\xB8", "INFO [Audio Module:1000] (undecodable text)"},
      {2, "ok \xE4\xB8\xAD\n", "INFO [Audio Module:1000] ok \xE4\xB8\xAD"},
      {1, "debug", nullptr},
      {0, "trace", nullptr},
      {6, "above", nullptr},
      {-1, "negative", nullptr},
  };
  for (const auto& c : cases) {
    log.clear();
    MediaLogRecord record{c.level, 1000, c.text};
    MediaLibraryCallback(kHostEventLog, &record);
    if (!c.line) {
      EXPECT_TRUE(log.lines().empty()) << c.level;
      // Levels 0, 1, 6 and -1 must leave the log empty, so there is no line to look at.
      continue;
    }
    // Exactly one line per record, even for texts with a newline in the middle.
    ASSERT_EQ(log.lines().size(), 1u) << c.level;
    EXPECT_NE(log.lines()[0].find(std::string("MediaLibraryCallback ") + c.line), std::string::npos)
        << log.lines()[0];
  }
  log.clear();
  // A log event without a record is ignored.
  MediaLibraryCallback(kHostEventLog, nullptr);
  EXPECT_TRUE(log.lines().empty());
}

TEST(MediaLibraryCallbackTest, LinesFromSeveralThreadsAtOnceStayWhole) {
  kivotest::LogCapture log;
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // The record holds only a pointer to this text, so the string has to outlive the calls in
      // the loop.
      const std::string text = "thread " + std::to_string(t) + " line\n";
      for (int i = 0; i < kLines; ++i) {
        // The thread's number is both the module and part of the text, so the two halves of a line
        // can be matched later.
        MediaLogRecord record{2, t, text.c_str()};
        MediaLibraryCallback(kHostEventLog, &record);
      }
    });
  // Lines are read only after every thread has finished.
  for (auto& thread : threads) thread.join();
  const auto lines = log.lines();
  // 4 threads with 200 lines each give 800; a lost or split line changes the total.
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
  std::vector<int> perThread(kThreads);
  // A line counts only if its module and its text carry the same number. Pieces of two threads
  // mixed into one line would leave some count below 200.
  for (const auto& line : lines)
    for (int t = 0; t < kThreads; ++t)
      if (line.find("INFO [Audio Module:" + std::to_string(t) + "] thread " + std::to_string(t) + " line") !=
          std::string::npos)
        ++perThread[t];
  EXPECT_EQ(perThread, std::vector<int>(kThreads, kLines));
}

TEST(MediaLibraryCallbackTest, VersionAndBackgroundAnswersWriteOnlyWhatTheyOwn) {
  // An earlier test may have left a toolbox behind; without one the background answer must be 0.
  IntelligentMediaToolbox::resetSharedObject();
  // A pattern in all four bytes shows how much is written: only the low byte turns to 00, the
  // other three keep AB.
  uint32_t word = 0xABABABAB;
  MediaLibraryCallback(kHostEventIsBackground, &word);  // no toolbox yet
  EXPECT_EQ(word, 0xABABAB00u);

  char buffer[kClientVersionSize];
  memset(buffer, 'x', sizeof buffer);
  const std::string version = CoreUtils::getAppVersion();
  MediaLibraryCallback(kHostEventClientVersion, buffer);
  EXPECT_EQ(std::string(buffer), version);
  // The terminator sits at version.size(), so the byte after it must still be the filler. This
  // relies on the version being short enough to fit without being cut.
  EXPECT_EQ(buffer[version.size() + 1], 'x');

  uint32_t untouched = 7;
  // Types 3, 6 and 7 are the ones answered, so they are left out; the rest must not touch the
  // data.
  for (int32_t type : {0, 1, 2, 4, 5, 8}) MediaLibraryCallback(type, &untouched);
  EXPECT_EQ(untouched, 7u);
}

// Installs no makers and no fake jobs. The makers under test are called directly, without a
// toolbox to start the library, so the fixture starts it.
class ToolboxLibraryMakersTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
  }
};

TEST_F(ToolboxLibraryMakersTest, MakeTheLibrarysRecorderPlayerAndCallSession) {
  const MediaToolboxMakers makers = IntelligentMediaToolbox::libraryMakers();
  // An empty std::function would throw when called, so all three are checked first.
  ASSERT_TRUE(makers.audioPlayer && makers.audioRecorder && makers.callSession);
  const std::string dir = kivotest::makeTempDir();
  EXPECT_EQ(makers.audioPlayer(dir + "/missing.aud"), nullptr);
  EXPECT_NE(makers.callSession(), nullptr);
  {
    std::shared_ptr<AudioRecorder> recorder = makers.audioRecorder(dir + "/note.aud", 1000);
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir + "/note.aud"));  // the header is written at once
  }
  kivotest::removeTree(dir);
}

}  // namespace
