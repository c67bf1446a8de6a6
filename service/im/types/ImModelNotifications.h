#pragma once

// Posted by the IM model when the IM login of the signed-in user succeeded.
inline constexpr const char* kImLoggedinNotification = "ImLoggedinNotification";

// Voice recording: posted by the IM model while a voice message is being recorded, with the seconds recorded
// so far and the input volume (0 to 1).
inline constexpr const char* kVoiceMessageRecordingProgressNotification = "VoiceMessageRecordingProgressNotification";
inline constexpr const char* kVoiceMessageRecordingSecondsKey = "Seconds";
inline constexpr const char* kVoiceMessageRecordingVolumeKey = "Volume";
