#pragma once

// Notifications of the channel UI model and their keys.

// Object nil; "ReasonKey" 1: a join request could not be started (the channel model's own name).
inline constexpr int kChannelUiJoinFailReason = 1;
// Object nil, no user info: recommended shows were appended to the switch list.
inline constexpr const char* kChannelSwitchLiveListChangedNotification =
    "ChannelSwitchLiveListChangedNotification";
// Object the model, no user info: the phone moved to Wi-Fi or to mobile data.
inline constexpr const char* kNetworkStateChangeBetweenWifiAnd3G = "NetworkStateChangeBetweenWifiAnd3G";
// Object nil; "sleepModeTime": the time left, "%02d:%02d" of minutes and seconds. Once a second.
inline constexpr const char* kUserSignatureSleepModeNotification = "UserSignatureSleepModeNotification";
inline constexpr const char* kSleepModeTimeKey = "sleepModeTime";
// Object nil, no user info: sleep mode ran out and left the channel.
inline constexpr const char* kUserSignatureSleepModeTimeoutNotification =
    "UserSignatureSleepModeTimeoutNotification";

// Object the model; "uid" (number) and "path" (the local file): a user's picture is on disk.
inline constexpr const char* kUserPhotoFetchedNotification = "UserPhotoFetchedNotification";
inline constexpr const char* kUserPhotoFetchedUidKey = "uid";
inline constexpr const char* kUserPhotoFetchedPathKey = "path";
// Object nil, no user info: user information arrived; screens ask for signatures again.
inline constexpr const char* kUserSignatureFetchedNotification = "UserSignatureFetchedNotification";

// Object nil, no user info: the orientation the turning views show changed, or the phone turned.
inline constexpr const char* kUIDeviceOrientationChangedNotification =
    "UIDeviceOrientationChangedNotification";

// Device orientations.
inline constexpr int kDeviceOrientationPortrait = 1;
inline constexpr int kDeviceOrientationPortraitUpsideDown = 2;
inline constexpr int kDeviceOrientationLandscapeLeft = 3;
inline constexpr int kDeviceOrientationLandscapeRight = 4;
