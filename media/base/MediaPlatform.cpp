/*
 * Starts the media library's services once per process and afterwards answers questions from state
 * saved by that start: the host's callbacks, the start-up record, the system version and the
 * clock's zero point. The first MediaPlatInitialize call stores all of it and runs the record's
 * steps; later calls only renew the main-thread identity and write a log line. Callbacks and flags
 * are atomics, so other threads can read them without a lock.
 */
#include "media/base/MediaPlatform.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "media/base/AsyncSocket.h"
#include "media/base/MediaLog.h"
#include "media/base/TaskQueue.h"
#include "platform/core/Clock.h"

namespace {

std::atomic<bool> g_platInitialized{false};
std::atomic<std::thread::id> g_mainThread{std::thread::id()};
std::atomic<MediaHostCallback> g_hostCallback{nullptr};
std::atomic<MediaDeviceEventCallback> g_deviceCallback{nullptr};
std::atomic<int64_t> g_clockStartMicros{0};
PlatformInfo g_platformInfo{};

// The record of the first start; its application-event entry is used for the life of the process.
MediaPlatformStartup& Startup() {
  static auto* startup = new MediaPlatformStartup;  // read by threads that may outlive static destruction
  return *startup;
}

void ReportMissing(const char* entry) {
  MediaLog(kMediaLogError, 100, "MediaPlatInitialize startup has no %s\n", entry);
}

// Runs one step of the record, or reports that the record lacks it.
template <class Step>
void RunStep(const Step& step, const char* entry) {
  // A step's result is dropped, so one that returns an error code does not stop those after it.
  if (step)
    step();
  else
    ReportMissing(entry);
}

void readSystemVersion() {
  utsname name{};
  if (uname(&name) == 0) PlatParseSystemVersion(name.release, &g_platformInfo);
}

}  // namespace

void PlatParseSystemVersion(const char* text, PlatformInfo* info) {
  if (!info) return;
  // The text is bounded to 32 bytes, terminator included.
  char buffer[32] = {};
  // At most 31 bytes are copied into the zeroed buffer, so a terminator remains even for longer
  // text. A null text leaves it empty, and the missing dot then ends the call.
  if (text) memcpy(buffer, text, strnlen(text, sizeof buffer - 1));
  char* dot = strchr(buffer, '.');
  if (!dot) return;
  *dot = 0;
  // "5.15" is cut at the dot into "5" and "15", giving 5 and 15.
  info->iVersion = static_cast<float>(strtod(buffer, nullptr));
  info->iSubVersion = static_cast<float>(strtod(dot + 1, nullptr));
}

void MediaPlatInitialize(MediaHostCallback host, MediaDeviceEventCallback device,
                         const MediaPlatformStartup& startup) {
  g_mainThread = std::this_thread::get_id();
  // Exchange returns the old value, so of several callers just one sees false and runs the block.
  // The flag is already true while the steps run, which lets them call IsInMainThread.
  if (!g_platInitialized.exchange(true)) {
    g_hostCallback = host;
    g_deviceCallback = device;
    Startup() = startup;
    readSystemVersion();
    // Ticks count from here, so the zero point is set before the queue, the sockets and the steps
    // start.
    g_clockStartMicros = platform::Clock::current().monotonicMicros();
    TaskQueueInitialize();
    InitializeAsyncSocket();
    const MediaPlatformStartup& s = Startup();
    RunStep(s.initializeAudioDevice, "audio device");
    // This entry is only checked now; PlatHandleAppEvent calls it later.
    if (!s.handleAudioAppEvent) ReportMissing("audio application events");
    RunStep(s.playerModuleInitialize, "player module");
    RunStep(s.registerAudioCodecs, "audio codecs");
    RunStep(s.registerVideoCodecs, "video codecs");
    RunStep(s.installCameraEncoder, "camera encoder");
    RunStep(s.installCaptureProcessor, "capture processor");
  }
  MediaLog(kMediaLogInfo, 100, "MediaPlatInitialize os version [%f, %f]\n", g_platformInfo.iVersion,
           g_platformInfo.iSubVersion);
}

bool IsMediaPlatInitialized() { return g_platInitialized; }

bool IsInMainThread() {
  LibAssert(g_platInitialized, "media/base/MediaPlatform", "IsInMainThread", "state");
  return std::this_thread::get_id() == g_mainThread.load();
}

const PlatformInfo& PlatGetContext() { return g_platformInfo; }

MediaHostCallback PlatGetHostCallback() { return g_hostCallback; }

bool PlatHostQuery() {
  // One load into a local makes the null test and the call use the same pointer.
  MediaHostCallback host = g_hostCallback;
  if (!host) return false;
  int32_t answer = 0;
  host(kHostEventIsBackground, &answer);
  return answer != 0;
}

int32_t PlatNotifyDeviceEvent(void* target, int32_t* type) {
  MediaDeviceEventCallback device = g_deviceCallback;
  return device ? device(target, type) : 0;
}

int32_t PlatHandleAppEvent(int32_t event, int32_t argument) {
  if (!g_platInitialized) return 0;
  const auto& handle = Startup().handleAudioAppEvent;
  return handle ? handle(event, argument) : 0;
}

uint32_t PlatTickCountMs() {
  const int64_t elapsed = platform::Clock::current().monotonicMicros() - g_clockStartMicros.load();
  // Microseconds are cut to whole milliseconds, so 12999 gives 12. The conversion to 32 bits wraps
  // to 0 after 4294967295 ms, about 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(elapsed / 1000));
}

namespace {
std::atomic<PlatSleepObserver> g_sleepObserver{nullptr};
}  // namespace

void PlatSetSleepObserver(PlatSleepObserver observer) { g_sleepObserver = observer; }

void PlatSleepMs(uint32_t ms) {
  if (PlatSleepObserver observer = g_sleepObserver.load()) observer(ms);
  if (ms == 0)
    sched_yield();
  else
    usleep(static_cast<useconds_t>(ms) * 1000);
}

uint64_t PlatGetTimeUs() { return 0; }
uint64_t PlatGetTimeMs() { return PlatGetTimeUs() / 1000; }
uint64_t PlatGetTimeSec() { return PlatGetTimeMs() / 1000; }
