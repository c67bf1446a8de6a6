#pragma once
// The media library's entry and exit for its host, the passing on of application events, and the host
// queries of the library layer.
#include <cstdint>
#include <functional>

#include "media/base/MediaPlatform.h"

// The job manager's part of the start, stop and event handling; it lives in a module built on this one and
// installs these entries before the host first starts the library. Empty entries are skipped.
struct MediaLibraryHooks {
  std::function<void()> jobManagerInitialize;
  std::function<int32_t()> jobManagerUninitialize;
  std::function<void(int32_t event, int32_t argument)> jobManagerHandleAppEvent;
  std::function<int32_t(void* target, int32_t* type)> jobManagerDeviceAvailableChanged;
};
MediaLibraryHooks& LibHooks();

// Starts the library: asks the host for its version text (event 7), starts the platform once per process
// with the start-up record (the first record given is the one kept), then the job manager. A second call
// while started does nothing. The second argument is unused.
void LibraryInitialize(MediaHostCallback callback, int32_t reserved, const MediaPlatformStartup& startup);
// Stops the library layer (job manager, anchor registry); the platform services stay up.
void LibraryUninitialize();
// Application events (kAppEventEnteredBackground, kAppEventWillEnterForeground); ignored while stopped.
void HandleAppEvent(int32_t event, int32_t argument);
bool IsLibraryInitialized();
// Whether the calling thread is the one that first started the library.
bool IsInLibraryThread();
// Asks the host whether the application is in the background; false before the host registered.
bool LibHostQuery();
// The client version text the host gave at the last start (at most kClientVersionSize - 1 characters).
const char* LibGetGlobalConfig();
int32_t LibDeviceEventCallback(void* target, int32_t* type);

// For the host's answer to event 7: copies the text into the version buffer the event carries, cut to what
// the buffer holds, zero-terminated.
void LibCopyClientVersion(void* payload, const char* text);
