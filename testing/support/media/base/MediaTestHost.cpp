// The host shared by the media library's tests.
#include "testing/support/media/base/MediaTestHost.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"

namespace mediatest {
namespace {

// Keeps one process-wide record of what the media library tells and asks its host, and lets tests
// script the answers. Library calls arrive in HostCallback, which stores log lines and answers
// from the state the setters change; tests read it back under the same mutex. StartLibrary hands
// that callback to the library and remembers which kind of start came first. The rest counts one
// thread's sleeps through a platform observer and ends a child process with its test result.
struct HostState {
  std::mutex mutex;
  std::vector<HostLine> lines;
  int versionRequests = 0;
  std::string version = "kivo 1.0";
  bool careless = false;
  bool background = false;
  bool recording = true;
};

HostState& host() {
  static auto* h = new HostState;  // the socket thread logs until the process ends
  return *h;
}

}  // namespace

void HostCallback(int32_t code, void* payload) {
  HostState& h = host();
  // Held for the whole callback and not recursive, so nothing called below may log back into this
  // host.
  std::lock_guard<std::mutex> lock(h.mutex);
  switch (code) {
    case kHostEventLog: {
      auto* record = static_cast<MediaLogRecord*>(payload);
      if (h.recording) h.lines.push_back({record->level, record->module, record->text});
      break;
    }
    case kHostEventClientVersion:
      ++h.versionRequests;
      if (h.careless) {
        // What the library must survive: a host that leaves no terminator.
        memset(payload, 'v', kClientVersionSize);
      } else {
        LibCopyClientVersion(payload, h.version.c_str());
      }
      break;
    case kHostEventIsBackground:
      *static_cast<uint8_t*>(payload) = h.background ? 1 : 0;
      break;
  }
}

namespace {
// Whether the platform of this process started with a record of parts.
std::atomic<int> g_startedWithParts{-1};
}  // namespace

void StartLibrary() {
  if (IsLibraryInitialized()) return;
  // -1 means no start yet, 0 a first start without parts, 1 one with them; later starts leave the
  // value alone.
  if (g_startedWithParts.load() < 0) g_startedWithParts = 0;
  LibraryInitialize(HostCallback, 0, MediaPlatformStartup());
}

void StartLibrary(const MediaPlatformStartup& startup) {
  // Checked before the early return, so the mismatch is reported even while the library is
  // running.
  if (g_startedWithParts.load() == 0)
    ADD_FAILURE() << "the library of this test program first started without its parts";
  if (IsLibraryInitialized()) return;
  if (g_startedWithParts.load() < 0) g_startedWithParts = 1;
  LibraryInitialize(HostCallback, 0, startup);
}

std::vector<HostLine> Lines() {
  std::lock_guard<std::mutex> lock(host().mutex);
  return host().lines;
}

// Takes no lock itself: CountLines locks the same mutex.
bool HasLine(const std::string& text) { return CountLines(text) > 0; }

int CountLines(const std::string& text) {
  std::lock_guard<std::mutex> lock(host().mutex);
  int n = 0;
  // Whole texts are compared, so a fragment of a line counts as 0.
  for (auto& line : host().lines)
    if (line.text == text) ++n;
  return n;
}

void ClearLines() {
  std::lock_guard<std::mutex> lock(host().mutex);
  host().lines.clear();
}

int VersionRequests() {
  std::lock_guard<std::mutex> lock(host().mutex);
  return host().versionRequests;
}

void SetVersionText(const std::string& text) {
  std::lock_guard<std::mutex> lock(host().mutex);
  host().version = text;
}

void SetCarelessVersionHost(bool careless) {
  std::lock_guard<std::mutex> lock(host().mutex);
  host().careless = careless;
}

void SetBackground(bool background) {
  std::lock_guard<std::mutex> lock(host().mutex);
  host().background = background;
}

void SetRecording(bool on) {
  std::lock_guard<std::mutex> lock(host().mutex);
  host().recording = on;
}

[[noreturn]] void ExitFreshProcess() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const ::testing::TestResult* result = info ? info->result() : nullptr;
  for (int i = 0; result && i < result->total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result->GetTestPartResult(i);
    if (part.failed())
      fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(), part.message());
  }
  fflush(stdout);
  fflush(stderr);
  // _Exit runs no static destructors or exit handlers and need not flush stdio, hence the flushes
  // above.
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

namespace {
// A default id matches no running thread, so nothing counts until watchThisThread is called.
std::atomic<std::thread::id> g_watchedThread{std::thread::id()};
std::atomic<int> g_watchedSleeps{0};

void countSleep(uint32_t) {
  if (std::this_thread::get_id() == g_watchedThread.load()) ++g_watchedSleeps;
}
}  // namespace

SleepWatch::SleepWatch() {
  g_watchedThread = std::thread::id();
  g_watchedSleeps = 0;
  PlatSetSleepObserver(countSleep);
}

SleepWatch::~SleepWatch() { PlatSetSleepObserver(nullptr); }

void SleepWatch::watchThisThread() { g_watchedThread = std::this_thread::get_id(); }

bool SleepWatch::waitForSleeps(int n) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The count runs from the watch's construction: after 2 sleeps, waiting for 3 needs just one
  // more.
  while (g_watchedSleeps.load() < n) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace mediatest
