/*
 * Checks the library's start, stop, event passing and host queries, together with the platform's
 * clock, sleep and version parsing. The tests that depend on a first start run in a fresh process,
 * because the platform starts once per process and the hooks, host callback and version text are
 * process-wide. There countingStartup fills the start-up record and the hooks with steps that
 * append their names to one list, and the tests compare that list to prove which steps ran and in
 * what order. The remaining tests share the process and start the library through the test host.
 */
#include "media/base/MediaLibrary.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaLog.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

class MediaLibraryTest : public kivotest::KivoTest {};

// The order in which the start and stop steps of the modules above ran, in a fresh process.
std::vector<std::string>& steps() {
  // One list for the whole process, because the hooks that write to it are process-wide too. Tests
  // clear it between phases to see only the steps of the next one.
  static std::vector<std::string> s;
  return s;
}

// A start-up record whose every step says that it ran, and the job manager's entries likewise.
MediaPlatformStartup countingStartup() {
  MediaPlatformStartup plat;
  plat.initializeAudioDevice = [] { steps().push_back("audio"); return 0; };
  plat.playerModuleInitialize = [] { steps().push_back("player"); };
  plat.registerAudioCodecs = [] { steps().push_back("acodecs"); return 0; };
  plat.registerVideoCodecs = [] { steps().push_back("vcodecs"); return 0; };
  plat.installCameraEncoder = [] { steps().push_back("encoder"); };
  plat.installCaptureProcessor = [] { steps().push_back("processor"); };
  // Event and argument go into the text, so a swapped or lost value shows in the comparison: event
  // 1 with argument 0 reads "audioevent 1 0".
  plat.handleAudioAppEvent = [](int32_t e, int32_t a) {
    steps().push_back("audioevent " + std::to_string(e) + " " + std::to_string(a));
    return 0;
  };
  // Unlike the record returned below, these entries take effect at once: they are written into the
  // process-wide hooks, even if the caller never starts the library.
  auto& lib = LibHooks();
  lib.jobManagerInitialize = [] { steps().push_back("jobs"); };
  lib.jobManagerUninitialize = [] { steps().push_back("nojobs"); return 0; };
  lib.jobManagerHandleAppEvent = [](int32_t e, int32_t a) {
    steps().push_back("jobevent " + std::to_string(e) + " " + std::to_string(a));
  };
  lib.jobManagerDeviceAvailableChanged = [](void* target, int32_t* type) {
    // The result depends on the type, which proves that the argument arrived and the answer came
    // back: a null target with type 3 gives 103.
    return target ? 0 : *type + 100;
  };
  return plat;
}

// Starts at 0, so the -1 expected later can only come from a final call.
int32_t g_finalId = 0;
int32_t recordFinal(int32_t id, void*, void*, int32_t value, void*, bool final) {
  // Only a final call that carries kAnchorFinalValue is recorded; ordinary posts leave the id
  // alone.
  if (final && value == kAnchorFinalValue) g_finalId = id;
  return 0;
}

}  // namespace

TEST_F(MediaLibraryTest, StartsThePlatformOnceAndTheLibraryOnEveryStart) {
  // Walks one process through calls before the start, the first start, a repeated start, a stop
  // and a restart. Each phase relies on the state the one before it left, so their order cannot
  // change. The restart passes an empty record: the platform must not look at it, and only "jobs"
  // is added to the list.
  EXPECT_IN_FRESH_PROCESS("", {
        const MediaPlatformStartup startup = countingStartup();
        mediatest::SetVersionText("kivo 3.2.1");
        EXPECT_FALSE(LibHostQuery());   // no host yet, nothing called
        HandleAppEvent(1, 0);            // ignored before the start
        LibraryUninitialize();           // likewise
        EXPECT_EQ(mediatest::VersionRequests(), 0);
        EXPECT_TRUE(steps().empty());

        LibraryInitialize(mediatest::HostCallback, 0, startup);
        EXPECT_TRUE(IsLibraryInitialized());
        EXPECT_TRUE(IsInLibraryThread());
        EXPECT_TRUE(IsInMainThread());
        EXPECT_STREQ(LibGetGlobalConfig(), "kivo 3.2.1");
        EXPECT_EQ(mediatest::VersionRequests(), 1);
        EXPECT_EQ(steps(), (std::vector<std::string>{"audio", "player", "acodecs", "vcodecs", "encoder",
                                                     "processor", "jobs"}));
        EXPECT_EQ(mediatest::CountLines("medialib initialized cltversion kivo 3.2.1\n"), 1);
        EXPECT_EQ(PlatTickCountMs(), 0u);

        // A second start while started changes nothing.
        LibraryInitialize(mediatest::HostCallback, 0, startup);
        EXPECT_EQ(mediatest::VersionRequests(), 1);
        EXPECT_EQ(mediatest::CountLines("medialib initialized cltversion kivo 3.2.1\n"), 1);

        // Stop: the job manager, then the registry (final call with id -1).
        const int32_t id = AnchorRegistryAdd(recordFinal, nullptr);
        steps().clear();
        LibraryUninitialize();
        EXPECT_FALSE(IsLibraryInitialized());
        EXPECT_EQ(steps(), (std::vector<std::string>{"nojobs"}));
        EXPECT_EQ(g_finalId, -1);
        EXPECT_EQ(AnchorRegistryPost(id, nullptr, 0, nullptr), kAnchorRemoved);

        // Start again: a new version request and log line; the platform steps do not run again.
        steps().clear();
        mediatest::SetVersionText("kivo 3.2.2");
        LibraryInitialize(mediatest::HostCallback, 0, MediaPlatformStartup());
        EXPECT_EQ(mediatest::VersionRequests(), 2);
        EXPECT_STREQ(LibGetGlobalConfig(), "kivo 3.2.2");
        EXPECT_EQ(steps(), (std::vector<std::string>{"jobs"}));
        EXPECT_EQ(mediatest::CountLines("medialib initialized cltversion kivo 3.2.2\n"), 1);
      });
}

TEST_F(MediaLibraryTest, EveryPartMissingFromTheStartUpRecordIsReportedAsAnError) {
  // Three parts are taken out of a full record. Each must give one error line while the remaining
  // steps still run, so a missing part does not stop the start. The audio event handler is
  // reported first, though it is cleared last here.
  EXPECT_IN_FRESH_PROCESS("", {
        MediaPlatformStartup startup = countingStartup();
        startup.registerVideoCodecs = nullptr;
        startup.installCaptureProcessor = nullptr;
        startup.handleAudioAppEvent = nullptr;
        LibraryInitialize(mediatest::HostCallback, 0, startup);
        // The other steps run in their order.
        EXPECT_EQ(steps(), (std::vector<std::string>{"audio", "player", "acodecs", "encoder", "jobs"}));
        std::vector<std::string> missing;
        for (const auto& line : mediatest::Lines())
          if (line.text.rfind("MediaPlatInitialize startup has no ", 0) == 0) {
            EXPECT_EQ(line.level, kMediaLogError);
            // Kept in order of arrival, so the comparison below checks the order and the number of
            // the reports as well as their texts.
            missing.push_back(line.text);
          }
        EXPECT_EQ(missing, (std::vector<std::string>{"MediaPlatInitialize startup has no audio application events\n",
                                                     "MediaPlatInitialize startup has no video codecs\n",
                                                     "MediaPlatInitialize startup has no capture processor\n"}));
        HandleAppEvent(kAppEventEnteredBackground, 0);  // without the audio session's handler: the jobs only
        EXPECT_EQ(steps().back(), "jobevent 1 0");
      });
}

TEST_F(MediaLibraryTest, TickCountFollowsTheProcessClockFromThePlatformStart) {
  // The platform start sets the zero point of the tick count, so it has to happen inside the test,
  // after the clock has moved. The count drops fractions: 1500 ms and 999 microseconds still read
  // 1500.
  EXPECT_IN_FRESH_PROCESS("", {
        clock().advanceSeconds(5);  // time before the start does not count
        mediatest::StartLibrary();
        EXPECT_EQ(PlatTickCountMs(), 0u);
        clock().advance(std::chrono::milliseconds(1500));
        EXPECT_EQ(PlatTickCountMs(), 1500u);
        clock().advance(std::chrono::microseconds(999));
        EXPECT_EQ(PlatTickCountMs(), 1500u);
      });
}

TEST_F(MediaLibraryTest, AppEventsPassToTheAudioSessionThenTheJobs) {
  // Both receivers write to the same list, so for each event the audio entry must stand directly
  // before the job entry. The device event is sent once through the platform and once directly,
  // and both ways must reach the same hook.
  EXPECT_IN_FRESH_PROCESS("", {
        LibraryInitialize(mediatest::HostCallback, 0, countingStartup());
        steps().clear();
        HandleAppEvent(kAppEventEnteredBackground, 0);
        HandleAppEvent(kAppEventWillEnterForeground, 0);
        EXPECT_EQ(steps(), (std::vector<std::string>{"audioevent 1 0", "jobevent 1 0", "audioevent 2 0",
                                                     "jobevent 2 0"}));
        EXPECT_TRUE(mediatest::HasLine("medialib handle app event 1\n"));
        int32_t type = 3;
        EXPECT_EQ(PlatNotifyDeviceEvent(nullptr, &type), 103);  // through LibDeviceEventCallback
        EXPECT_EQ(LibDeviceEventCallback(nullptr, &type), 103);
      });
}

TEST_F(MediaLibraryTest, AnAppEventBeforeTheStartIsNotEvenLogged) {
  // Before the start the log goes to the console, so an event that logged would show there.
  EXPECT_IN_FRESH_PROCESS(::testing::Not(::testing::HasSubstr("app event")), { HandleAppEvent(1, 0); });
}

TEST_F(MediaLibraryTest, NullCallbackIsReportedAndStartsNothing) {
  // With no host registered, the assertion goes to the console as two lines, a prefix and the info
  // text; the matcher looks for the second. No callback is stored, so the later "state" assertion
  // lands there too.
  EXPECT_IN_FRESH_PROCESS(::testing::AllOf(::testing::HasSubstr("ASRT [Audio Module:0] callback null"),
                       ::testing::HasSubstr("ASRT [Audio Module:0] state")), {
        LibraryInitialize(nullptr, 0, MediaPlatformStartup());
        EXPECT_FALSE(IsLibraryInitialized());
        EXPECT_FALSE(IsMediaPlatInitialized());
        EXPECT_FALSE(IsInMainThread());  // asserts "state" before the start
      });
}

TEST_F(MediaLibraryTest, HostQueriesAskTheHost) {
  mediatest::StartLibrary();
  // The library and the platform each have their own query function. Testing both answers shows
  // that each call asks the host again and keeps no earlier reply.
  mediatest::SetBackground(true);
  EXPECT_TRUE(LibHostQuery());
  EXPECT_TRUE(PlatHostQuery());
  mediatest::SetBackground(false);
  EXPECT_FALSE(LibHostQuery());
  EXPECT_FALSE(PlatHostQuery());
}

TEST_F(MediaLibraryTest, VersionTextStaysInsideItsBuffer) {
  mediatest::StartLibrary();
  // Needed because a start while started returns before it asks for the version. The empty record
  // below is enough, since the platform is already up.
  LibraryUninitialize();
  mediatest::SetCarelessVersionHost(true);
  LibraryInitialize(mediatest::HostCallback, 0, MediaPlatformStartup());
  // The host's setting is shared with other tests, so it is put back before anything is checked.
  mediatest::SetCarelessVersionHost(false);
  // LibraryInitialize writes a zero into the last byte of the buffer, so a text that fills the
  // buffer ends one character short of its size.
  EXPECT_EQ(strlen(LibGetGlobalConfig()), size_t(kClientVersionSize - 1));

  char buffer[kClientVersionSize];
  LibCopyClientVersion(buffer, std::string(300, 'x').c_str());
  EXPECT_EQ(strlen(buffer), size_t(kClientVersionSize - 1));
  // The buffer still holds the long text, so the empty result shows that a null text overwrites
  // it.
  LibCopyClientVersion(buffer, nullptr);
  EXPECT_STREQ(buffer, "");
}

TEST_F(MediaLibraryTest, MainThreadIsTheStartingThread) {
  mediatest::StartLibrary();
  EXPECT_TRUE(IsInMainThread());
  // Both start as true, so the checks below pass only if the thread really stored false.
  bool elsewhere = true;
  bool libraryThread = true;
  std::thread([&] {
    elsewhere = IsInMainThread();
    // The thread is joined before the two results are read, so they need no lock.
    libraryThread = IsInLibraryThread();
  }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(libraryThread);
}

TEST_F(MediaLibraryTest, SystemVersionTextGivesMajorAndMinor) {
  struct Case {
    const char* text;
    float major;
    float minor;
  };
  // The text before the first dot gives the major number, and what follows is read as one decimal
  // number: "7.1.2" gives 7 and 1.2. Reading stops at the first character that does not fit, so
  // "1.0-18-amd64" gives 1. Without a dot both stay 0, even for "10".
  const Case cases[] = {
      {"7.1.2", 7.0f, 1.2f}, {"8.0", 8.0f, 0.0f}, {"10", 0.0f, 0.0f}, {"", 0.0f, 0.0f}, {nullptr, 0.0f, 0.0f},
      {"6.1.0-18-amd64", 6.0f, 1.0f},
      // Bounded to 32 bytes: the dot beyond them is never seen.
      {"1234567890123456789012345678901.5", 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // Zeroed first, so the last two checks show that the parser leaves the fields it does not own
    // alone.
    PlatformInfo info{};
    PlatParseSystemVersion(c.text, &info);
    EXPECT_FLOAT_EQ(info.iVersion, c.major) << (c.text ? c.text : "null");
    EXPECT_FLOAT_EQ(info.iSubVersion, c.minor) << (c.text ? c.text : "null");
    EXPECT_EQ(info.iPlatformOS, 0);
    EXPECT_EQ(info.iBuilder, 0.0f);
  }
}

TEST_F(MediaLibraryTest, SleepYieldsForZeroAndSleepsOtherwise) {
  // Measured with the real steady clock and not the fixture's, because the thread has to wait in
  // real time.
  auto t0 = std::chrono::steady_clock::now();
  PlatSleepMs(0);
  auto t1 = std::chrono::steady_clock::now();
  PlatSleepMs(2);
  auto t2 = std::chrono::steady_clock::now();
  EXPECT_LT(t1 - t0, std::chrono::milliseconds(200));  // a yield, not a sleep (generous: loaded machines)
  // A sleep may last longer than asked but not shorter, so only the lower bound is exact.
  EXPECT_GE(t2 - t1, std::chrono::milliseconds(2));
}

TEST_F(MediaLibraryTest, WallClockIsNotProvidedHere) {
  // The clock is moved first, so the zeros cannot come from a clock that still stands at its
  // start.
  clock().advanceSeconds(100);
  EXPECT_EQ(PlatGetTimeUs(), 0u);
  EXPECT_EQ(PlatGetTimeMs(), 0u);
  EXPECT_EQ(PlatGetTimeSec(), 0u);
}
