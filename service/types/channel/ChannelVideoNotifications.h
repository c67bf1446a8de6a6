#pragma once

// Channel video, the own live broadcast, the channel's applications and templates, and props gifts.

// A user's video status changed; the object is the channel model.
inline constexpr const char* kChannelVideoStatusChangedNotification = "ChannelVideoStatusChangedNotification";
// The channel session reported a video stream not seen before.
inline constexpr const char* kChannelVideoStreamArrived = "ChannelVideoStreamArrived";
// The place in the video queue: number, 0 when it is the user's turn.
inline constexpr const char* kChannelVideoQueuePositionNotification = "ChannelVideoQueuePositionNotification";
inline constexpr const char* kChannelVideoQueuePositionParamPosition =
    "ChannelVideoQueuePositionParamPosition";
inline constexpr const char* kVideoViewReleasedNotification = "VideoViewReleasedNotification";

// The own live: the answer to a start (unsigned, the model's codes), to a title change (posted without
// sender), to the video-room query and binding.
inline constexpr const char* kChannelVideoLiveStartResultNotification =
    "ChannelVideoLiveStartResultNotification";
inline constexpr const char* kChannelVideoLiveStartResultParamResult =
    "ChannelVideoLiveStartResultParamResult";
inline constexpr const char* kUpdateVideoLiveDescriptionResultNotification =
    "UpdateVideoLiveDescriptionResultNotification";
inline constexpr const char* kUpdateVideoLiveDescriptionResultParamResult =
    "UpdateVideoLiveDescriptionResultParamResult";
inline constexpr const char* kQueryVideoRoomResultNotification = "QueryVideoRoomResultNotification";
inline constexpr const char* kQueryVideoRoomResultParamResult = "QueryVideoRoomResultParamResult";
inline constexpr const char* kQueryVideoRoomResultParamTopSid = "QueryVideoRoomResultParamTopSid";
inline constexpr const char* kBindVideoRoomResultNotification = "BindVideoRoomResultNotification";
inline constexpr const char* kBindVideoRoomResultParamResult = "BindVideoRoomResultParamResult";
inline constexpr const char* kBindVideoRoomResultParamTopSid = "BindVideoRoomResultParamTopSid";
// A punishment of the own live: type (number), message (string, when given), must stop (bool).
inline constexpr const char* kChannelVideoPunishNotification = "ChannelVideoPunishNotification";
inline constexpr const char* kChannelVideoPunishParamType = "ChannelVideoPunishParamType";
inline constexpr const char* kChannelVideoPunishParamMessage = "ChannelVideoPunishParamMessage";
inline constexpr const char* kChannelVideoPunishParamMustStop = "ChannelVideoPunishParamMustStop";
// The own live was taken off the microphone (posted without sender): reason 1 time over, 2 removed by an
// administrator, 3 queue cleared by an administrator; the administrator's uid when known.
inline constexpr const char* kVideoLiveTerminateNotification = "VideoLiveTerminateNotification";
inline constexpr const char* kVideoLiveTerminateParamTerminateReason =
    "VideoLiveTerminateParamTerminateReason";
inline constexpr const char* kVideoLiveTerminateParamAdminUid = "VideoLiveTerminateParamAdminUid";
// The own live's link broke (posted without sender).
inline constexpr const char* kVideoLiveLinkBrokenNotification = "VideoLiveLinkBrokenNotification";

// Props gifts: the live room's notice (type and PropsGiftInfo items) and the channel's ("value": items).
inline constexpr const char* kPropsGiftNotifyNotification = "kPropsGiftNotifyNotification";
inline constexpr const char* kPropsGiftTypeKey = "kPropsGiftTypeKey";
inline constexpr const char* kPropsGiftItemsKey = "kPropsGiftItemsKey";
inline constexpr const char* kChannelVadaVorGiftPropsNotification = "ChannelVadaVorGiftPropsNotification";
inline constexpr const char* kChannelVadaVorGiftPropsValueKey = "value";
// The props configuration: a PropsConfigInfo.
inline constexpr const char* kPropsConfigNotifyNotification = "kPropsConfigNotifyNotification";
inline constexpr const char* kPropsConfigInfoKey = "kPropsConfigInfoKey";

// The channel's applications and template. The template answer also uses "ChannelSidKey".
inline constexpr const char* kChannelTemplateNotification = "ChannelTemplateNotification";
inline constexpr const char* kChannelTemplateTypeKey = "ChannelTemplateTypeKey";
inline constexpr const char* kChannelAppInfoNotification = "ChannelAppInfoNotification";
inline constexpr const char* kChannelAppTypeKey = "ChannelAppTypeKey";
inline constexpr const char* kChannelAppInfoVersionKey = "ChannelAppInfoVersionKey";
// An application was announced (posted without sender).
inline constexpr const char* kChannelAppTypeNotification = "ChannelAppTypeNotification";
inline constexpr const char* kAppRemovedNotification = "AppRemovedNotification";
inline constexpr const char* kAppRemovedAppTypeKey = "AppType";
