#pragma once
// The library's side of the phone's audio policy: category, activation, route, buffer duration and
// interruptions. Every loss and recovery of the session is raised as a device event (0 interrupted,
// 2 active again in the background, 3 active in the foreground). Runs on the main thread.
#include <cstdint>

inline constexpr int32_t kAudioRouteSpeakerRequest = 1;
inline constexpr int32_t kAudioRouteSpeaker = 2;
inline constexpr int32_t kAudioRouteReceiver = 3;
inline constexpr int32_t kAudioRouteHeadset = 4;

inline constexpr int32_t kDeviceEventInterrupted = 0;
inline constexpr int32_t kDeviceEventActiveInBackground = 2;
inline constexpr int32_t kDeviceEventActiveInForeground = 3;

// 0 when the session was set up now, 1 when it was already active or the application is in the background.
int32_t InitializeAudioDevice();
void HandleAudioAppEvent(int32_t event, int32_t value);
// 0 when the route request was applied; -999 for a route other than 1 or 3, -987 when the receiver cannot
// be taken now, -984 when a session property failed.
int32_t SetAudioRoute(int32_t route);
int32_t GetAudioRoute();
// Input (1) or output (2) latency plus the I/O buffer duration, in whole milliseconds.
uint32_t GetSessionDelay(int32_t kind);

// Used by the audio device.
int32_t SetAudioCategory(uint32_t category, bool force);
void ApplyBufferDurationRule(int32_t hint, bool capture);
bool IsAudioSessionActive();
uint32_t CurrentAudioCategory();
void AudioSessionInterruptionHandler(void* context, uint32_t state);

// Tests: forget the process-wide session state (the platform session is reset separately).
void ResetAudioSessionForTesting();
// Tests: forget it and set the session up again as the library's start does; false when that failed.
bool RestartAudioSessionForTesting();
