#pragma once

// Notifications of the user-information model (object: the model unless said otherwise) and their keys.

// "UserList": the changed users (array of UserInfo objects).
inline constexpr const char* kUserInfoChangeNotification = "UserInfoChangeNotification";
inline constexpr const char* kUserStatusChangedNotification = "UserStatusChangedNotification";
inline constexpr const char* kUserPortraitQueriedNotification = "UserPortraitQueriedNotification";
inline constexpr const char* kUserLastLogoutTimeChangedNotification = "UserLastLogoutTimeChangedNotification";
// "Uid" and "Result" (signed integers).
inline constexpr const char* kUserInfoUpdateRemarkNotification = "UserInfoUpdateRemarkNotification";
// Object none; "Result" (bool) and "User" (the answered users).
inline constexpr const char* kImGetGenericStoreResultNotification = "ImGetGenericStoreResultNotification";
// Object none; "Uid", "User" (the cached user) and "StoreType" (1).
inline constexpr const char* kImGenericStoreUpdateNotification = "ImGenericStoreUpdateNotification";
// "User": the user whose portrait file is ready.
inline constexpr const char* kUserPortraitDownloadedNotification = "UserPortraitDownloadedNotification";
// "User", "PictureId" and "Size" (as the transfer reported it).
inline constexpr const char* kUserAlbumDownloadedNotification = "UserAlbumDownloadedNotification";
// "uid" and "isThumbnail" (bool): a user's gallery list changed.
inline constexpr const char* kUserAlbumUrlDownloadedNotification = "UserAlbumUrlDownloadedNotification";

inline constexpr const char* kUserInfoKeyUserList = "UserList";
inline constexpr const char* kUserInfoKeyUid = "Uid";
inline constexpr const char* kUserInfoKeyResult = "Result";
inline constexpr const char* kUserInfoKeyUser = "User";
inline constexpr const char* kUserInfoKeyStoreType = "StoreType";
inline constexpr const char* kUserInfoKeyPictureId = "PictureId";
inline constexpr const char* kUserInfoKeySize = "Size";
inline constexpr const char* kUserAlbumKeyUid = "uid";
inline constexpr const char* kUserAlbumKeyIsThumbnail = "isThumbnail";

// The generic-store type that holds a user's chat-bubble choice.
inline constexpr unsigned kImGenericStoreTypeBubble = 1;
