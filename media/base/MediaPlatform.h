#pragma once
// The platform layer of the media library: the once-per-process start of its services, the host's
// callbacks as the platform keeps them, the main-thread identity, the library's millisecond clock and sleep.
#include <cstdint>
#include <functional>

// The host's event callback: (event code, payload). Codes below.
using MediaHostCallback = void (*)(int32_t code, void* payload);
// Raised by the audio device for device availability changes: (target, pointer to the event type).
using MediaDeviceEventCallback = int32_t (*)(void* target, int32_t* type);

// Host event codes. 3: payload is an int32_t the library set to 0; the host sets its first byte to 1 when
// the application is in the background. 6: payload is a MediaLogRecord. 7: payload is the client version
// buffer of kClientVersionSize bytes, to be filled with a zero-terminated text.
inline constexpr int32_t kHostEventIsBackground = 3;
inline constexpr int32_t kHostEventLog = 6;
inline constexpr int32_t kHostEventClientVersion = 7;
inline constexpr int kClientVersionSize = 128;

// Application events passed to HandleAppEvent.
inline constexpr int32_t kAppEventEnteredBackground = 1;
inline constexpr int32_t kAppEventWillEnterForeground = 2;

struct PlatformInfo {
  int32_t iPlatformOS;  // platform kind; 0 here
  float iVersion;       // operating-system major version
  float iSubVersion;    // operating-system minor version
  float iBuilder;       // build number; not known here, 0
};

// What the platform's start installs, handed in by whoever starts the library (the media toolbox, a client
// process): the audio session with its application-event handling, the audio player module, the audio and
// video codec registries, the camera's encoder and the capture devices' processor. The modules that make
// these sit above this one, so the record with the library's own parts is built there (MediaStartup.h).
// Every entry is expected: one left empty is reported as an error when the platform starts, never skipped
// silently.
struct MediaPlatformStartup {
  std::function<int32_t()> initializeAudioDevice;
  std::function<int32_t(int32_t event, int32_t argument)> handleAudioAppEvent;
  std::function<void()> playerModuleInitialize;
  std::function<int32_t()> registerAudioCodecs;
  std::function<int32_t()> registerVideoCodecs;
  std::function<void()> installCameraEncoder;
  std::function<void()> installCaptureProcessor;
};

// Starts the platform services once per process (clock, task queue, socket thread, then the steps of the
// start-up record in order) and records the calling thread as the main thread on every call. The record of
// the first start is the one kept; later ones are not read.
void MediaPlatInitialize(MediaHostCallback host, MediaDeviceEventCallback device,
                         const MediaPlatformStartup& startup);
bool IsMediaPlatInitialized();
bool IsInMainThread();
const PlatformInfo& PlatGetContext();
// The host callback the platform stored at its start (null before).
MediaHostCallback PlatGetHostCallback();
// Asks the host whether the application is in the background; false without a host callback.
bool PlatHostQuery();
int32_t PlatNotifyDeviceEvent(void* target, int32_t* type);
int32_t PlatHandleAppEvent(int32_t event, int32_t argument);

// Milliseconds since the platform start, read from the process clock; unsigned 32-bit, so compare ticks by
// their unsigned difference.
uint32_t PlatTickCountMs();
// Sleeps (real time); 0 yields the processor instead.
void PlatSleepMs(uint32_t ms);
// Called on the sleeping thread before every PlatSleepMs: lets tests see that a thread has begun to wait.
// Null removes it.
using PlatSleepObserver = void (*)(uint32_t ms);
void PlatSetSleepObserver(PlatSleepObserver observer);
// The platform's wall-clock source: not provided on this platform, so 0 (and the two below too).
uint64_t PlatGetTimeUs();
uint64_t PlatGetTimeMs();
uint64_t PlatGetTimeSec();

// Reads "major.minor..." into iVersion and iSubVersion (both 0 without a dot). The text is bounded to 32
// bytes.
void PlatParseSystemVersion(const char* text, PlatformInfo* info);
