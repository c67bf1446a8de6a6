#pragma once

// IM model notifications about my own profile and my account's other clients: sender the model unless
// said otherwise, and their user-info keys.

inline constexpr const char* kMyAlbumRemovedNotification = "MyAlbumRemovedNotification";
// kMyAlbumUploadResultKey (BOOL success) and kMyAlbumUploadPictureIdKey (the picture id).
inline constexpr const char* kMyAlbumUploadResultNotification = "MyAlbumUploadResultNotification";
inline constexpr const char* kMyAlbumUploadResultKey = "MyAlbumUploadResultNotificationResult";
inline constexpr const char* kMyAlbumUploadPictureIdKey = "MyAlbumUploadResultNotificationPictureIdKey";
// kMyPortraitUploadResultKey (BOOL success).
inline constexpr const char* kMyPortraitUploadResultNotification = "MyPortraitUploadResultNotification";
inline constexpr const char* kMyPortraitUploadResultKey = "MyPortraitUploadResultNotificationResult";
// kImUpdateMyBuddyConfirmationPolicyResultKey (the server's result code).
inline constexpr const char* kImUpdateMyBuddyConfirmationPolicyResultNotification =
    "ImUpdateMyBuddyConfirmationPolicyResultNotification";
inline constexpr const char* kImUpdateMyBuddyConfirmationPolicyResultKey =
    "ImUpdateMyBuddyConfirmationPolicyResultNotificationResult";

// kImOtherClientsOnlineStatusKey (the list of ImClientInfo) and kImOtherClientQueryWayKey (0 after a query,
// 1 after a terminal notice).
inline constexpr const char* kImOtherClientsOnlineStatusNotification =
    "ImOtherClientsOnlineStatusNotification";
inline constexpr const char* kImOtherClientsOnlineStatusKey = "ImOtherClientsOnlineStatusKey";
inline constexpr const char* kImOtherClientQueryWayKey = "otherClientQueryWay";
inline constexpr unsigned kImOtherClientQueryWayQuery = 0;
inline constexpr unsigned kImOtherClientQueryWayTerminalNotice = 1;
// kImKickOtherClientResultKey (the result code).
inline constexpr const char* kImKickOtherClientNotification = "ImKickOtherClientNotification";
inline constexpr const char* kImKickOtherClientResultKey = "ImKickOtherClientResultKey";
// "Result" (BOOL, the request succeeded) and kImHideStatusKey (BOOL, the hidden state now held).
inline constexpr const char* kImSetHideStatusNotification = "ImSetHideStatusNotification";
inline constexpr const char* kImHideStatusKey = "ImHideStatus";
// No sender; "Result" (BOOL: NO when the server took the value, YES when it refused it) and
// kImStoreDataTypeKey (the store type).
inline constexpr const char* kImSetGenericStoreResultNotification = "ImSetGenericStoreResultNotification";
inline constexpr const char* kImStoreDataTypeKey = "StoreDataType";
// The "Result" key of the hide and generic-store answers.
inline constexpr const char* kImSetAnswerResultKey = "Result";
