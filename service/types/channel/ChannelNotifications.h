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

// Posted after "ChannelJoinSuccessedNotification" when the channel's media is open.
inline constexpr const char* kChannelMediaOpenedNotification = "ChannelMediaOpenedNotification";
// The channel was left.
inline constexpr const char* kChannelQuitNotification = "ChannelQuitNotification";
// The front end removed the user from the channel or moves him; "ChannelEventTypeKey" holds the event.
inline constexpr const char* kChannelEventNotification = "ChannelEventNotification";
inline constexpr const char* kChannelEventTypeKey = "ChannelEventTypeKey";  // number 1..5
inline constexpr const char* kJoinChannelRejectNotification = "JoinChannelRejectNotification";
// The same account entered a channel on another client, which took this one's place.
inline constexpr const char* kChannelKickedByOtherClientNotification =
    "ChannelKickedByOtherClientNotification";
// A sub-channel change made to follow a user failed; the result under "SubChannelChangedResultKey".
inline constexpr const char* kChannelFollowChangeSubErrorNotification =
    "ChannelFollowChangeSubErrorNotification";
// A channel's settings arrived or changed; "sidKey" holds the channel.
inline constexpr const char* kSubChannelDetailChangedNotification = "SubChannelDetailChangedNotification";
inline constexpr const char* kSidKey = "sidKey";  // number
inline constexpr const char* kChannelStructureChangedNotification = "ChannelStructureChangedNotification";
inline constexpr const char* kChannelOnlineUserCountChangedNotification =
    "ChannelOnlineUserCountChangedNotification";
inline constexpr const char* kChannelUserListChangedNotification = "ChannelUserListChangedNotification";
// Channel user records arrived: "ChannelUserInfoValues" holds an array of ChannelUserInfo objects.
inline constexpr const char* kChannelUserInfoNotfication = "ChannelUserInfoNotfication";
inline constexpr const char* kChannelUserInfoValues = "ChannelUserInfoValues";
inline constexpr const char* kChannelMyRoleChangedNotification = "ChannelMyRoleChangedNotification";

// The channel room: speaker queue, speaking, chorus, text and the listening pause.
inline constexpr const char* kChannelCanTakeMicChangedNotification = "ChannelCanTakeMicChangedNotification";
// "uid": number; "result": bool number, YES when he now speaks.
inline constexpr const char* kChannelUserSpeakingChangedNotification =
    "ChannelUserSpeakingChangedNotification";
inline constexpr const char* kChannelUserSpeakingUidKey = "uid";
inline constexpr const char* kChannelUserSpeakingResultKey = "result";
inline constexpr const char* kChannelMicqueueChangedNotification = "ChannelMicqueueChangedNotification";
inline constexpr const char* kChannelMicqueueSelfJoinNotification = "ChannelMicqueueSelfJoinNotification";
inline constexpr const char* kChannelMicqueueMuteNotification = "ChannelMicqueueMuteNotification";
inline constexpr const char* kChannelMicqueueForbiddenNotification = "ChannelMicqueueForbiddenNotification";
inline constexpr const char* kChannelMicqueueTimeChangedNotification =
    "ChannelMicqueueTimeChangedNotification";
inline constexpr const char* kChannelMicqueueSingerFlowerChangedNotification =
    "ChannelMicqueueSingerFlowerChangedNotification";
inline constexpr const char* kChannelFreeTalkUserListChangedNotification =
    "ChannelFreeTalkUserListChangedNotification";
inline constexpr const char* kChannelFreeTalkUserListInfoChangedNotification =
    "ChannelFreeTalkUserListInfoChangedNotification";
inline constexpr const char* kSessionChorusListChanged = "SessionChorusListChanged";
inline constexpr const char* kSessionChorusInviteNotification = "SessionChorusInviteNotification";
// "sendByMe": number, YES only for a chat line the user has just sent.
inline constexpr const char* kChannelTextChangedNotification = "ChannelTextChangedNotification";
inline constexpr const char* kChannelTextSendByMeKey = "sendByMe";
inline constexpr const char* kChannelSuspendModeChangedNotification = "ChannelSuspendModeChangedNotification";
// Posted by the call model around a call, without sender.
inline constexpr const char* kPauseChannelNotification = "PauseChannelNotification";
inline constexpr const char* kResumeChannelNotification = "ResumeChannelNotification";
