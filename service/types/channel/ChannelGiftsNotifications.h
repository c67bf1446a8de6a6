#pragma once

// Flowers, VIP and nobles, session cards and singer photos in the channel room.
// The own ready flowers changed; the object is the channel model.
inline constexpr const char* kChannelAvailiableFlowerChangedNofitification =
    "ChannelAvailiableFlowerChangedNofitification";
inline constexpr const char* kChannelFlowerAppEnableChangedNotification =
    "ChannelFlowerAppEnableChangedNotification";
// Posted without sender.
inline constexpr const char* kChannelNobleListChangedNotification = "ChannelNobleListChangedNotification";
// A user's session-card address changed.
inline constexpr const char* kChannelSessionCardNotification = "ChannelSessionCardNotification";
// A download finished with status 200 and was written: "uid": number; "url": string.
inline constexpr const char* kChannelSessionCardDownloadNotification =
    "ChannelSessionCardDownloadNotification";
inline constexpr const char* kChannelSingerPhotoDownloadedNotification =
    "ChannelSingerPhotoDownloadedNotification";
inline constexpr const char* kChannelDownloadUidKey = "uid";
inline constexpr const char* kChannelDownloadUrlKey = "url";
