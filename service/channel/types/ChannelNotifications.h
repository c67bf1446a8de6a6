#pragma once

// Posted by the channel model when a join request was sent.
inline constexpr const char* kChannelStartJoinNotification = "kChannelStartJoinNotification";
inline constexpr const char* kChannelStartJoinTopSidKey = "kChannelStartJoinTopSidKey";  // number
inline constexpr const char* kChannelStartJoinSubSidKey = "kChannelStartJoinSubSidKey";  // number

// Posted when the channel's media opened and the join is confirmed.
inline constexpr const char* kChannelJoinSuccessedNotification = "ChannelJoinSuccessedNotification";
inline constexpr const char* kTopSidKey = "TopSidKey";  // number
inline constexpr const char* kASidKey = "ASidKey";      // number

// Posted when a join fails or times out.
inline constexpr const char* kChannelJoinFailedNotification = "ChannelJoinFailedNotification";
inline constexpr const char* kChannelSidKey = "ChannelSidKey";  // number
inline constexpr const char* kReasonKey = "ReasonKey";          // number

// Posted after a sub-channel change; the object is the result (a number, 0 for success), also given under
// the key.
inline constexpr const char* kSubChannelChangedNotification = "SubChannelChangedNotification";
inline constexpr const char* kSubChannelChangedResultKey = "SubChannelChangedResultKey";
