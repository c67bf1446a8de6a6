#pragma once

// Posted by the IM model when the IM login of the signed-in user succeeded.
inline constexpr const char* kImLoggedinNotification = "ImLoggedinNotification";

// IM model notifications: sender the model unless said otherwise, and their user-info keys.
inline constexpr const char* kMyInfoChangeNotification = "MyInfoChangeNotification";
inline constexpr const char* kIconBadgeShouldChangeNotification = "IconBadgeShouldChangeNotification";
// "UserList": the ImUserInfo objects that changed.
inline constexpr const char* kImUserInfoChangeNotification = "ImUserInfoChangeNotification";
inline constexpr const char* kRecentContactsChangeNotification = "RecentContactsChangeNotification";
// "conversation", "msgs" and, for a page of older messages, "LoadMore".
inline constexpr const char* kImConversationNewMsgNotification = "ImConversationNewMsgNotification";
// "conversation".
inline constexpr const char* kImConversationAttDownloadedNotification =
    "ImConversationAttDownloadedNotification";
// No sender; "dispText".
inline constexpr const char* kImAddLocalPushNotification = "ImAddLocalPushNotification";
// No sender.
inline constexpr const char* kImMsgSyncReadNotification = "ImMsgSyncReadNotification";
// "Progress".
inline constexpr const char* kVoiceMessagePlayingProgressNotification =
    "VoiceMessagePlayingProgressNotification";
// "reason".
inline constexpr const char* kVoiceMessagePlayingStoppedNotification =
    "VoiceMessagePlayingStoppedNotification";
// "Seconds" and "Volume" (the seconds recorded so far and the input volume, 0 to 1).
inline constexpr const char* kVoiceMessageRecordingProgressNotification =
    "VoiceMessageRecordingProgressNotification";
// "TotalSeconds".
inline constexpr const char* kVoiceMessageRecordedNotification = "VoiceMessageRecordedNotification";
inline constexpr const char* kBuddyRequestChangeNotification = "BuddyRequestChangeNotification";
// "ImUserInfoKey": the new buddy.
inline constexpr const char* kImBuddyAddedNotification = "ImBuddyAddedNotification";
inline constexpr const char* kImBuddyRemovedNotification = "ImBuddyRemovedNotification";

inline constexpr const char* kImModelKeyUserList = "UserList";
inline constexpr const char* kImModelKeyConversation = "conversation";
inline constexpr const char* kImModelKeyMsgs = "msgs";
inline constexpr const char* kImModelKeyLoadMore = "LoadMore";
inline constexpr const char* kImModelKeyDispText = "dispText";
inline constexpr const char* kImModelKeyProgress = "Progress";
inline constexpr const char* kImModelKeyReason = "reason";
inline constexpr const char* kImModelKeySeconds = "Seconds";
inline constexpr const char* kImModelKeyVolume = "Volume";
inline constexpr const char* kImModelKeyTotalSeconds = "TotalSeconds";
inline constexpr const char* kImModelKeyImUserInfo = "ImUserInfoKey";
// The recording view's names for the two keys of the recording progress.
inline constexpr const char* kVoiceMessageRecordingSecondsKey = kImModelKeySeconds;
inline constexpr const char* kVoiceMessageRecordingVolumeKey = kImModelKeyVolume;

// Buddy requests and the look-ups before one (sender the IM model).
// "Result", "ResponseMessage" (empty when the peer sent none) and "BuddyRequest".
inline constexpr const char* kOutgoingBuddyRequestResultNotification =
    "OutgoingBuddyRequestResultNotification";
// "Result" and "UserInfo" (the found ImUserInfo, or null).
inline constexpr const char* kImUserInfoQueriedNotification = "ImUserInfoQueriedNotification";
// "Result", "UserInfo", "Policy" (or null) and "QualifiedForExpirenceCheck".
inline constexpr const char* kImBuddyConfirmationPolicyQueriedNotification =
    "ImBuddyConfirmationPolicyQueriedNotification";
inline constexpr const char* kImRequestKeyResult = "Result";
inline constexpr const char* kImRequestKeyResponseMessage = "ResponseMessage";
inline constexpr const char* kImRequestKeyBuddyRequest = "BuddyRequest";
inline constexpr const char* kImRequestKeyUserInfo = "UserInfo";
inline constexpr const char* kImRequestKeyPolicy = "Policy";
inline constexpr const char* kImRequestKeyQualifiedForExpirenceCheck = "QualifiedForExpirenceCheck";
