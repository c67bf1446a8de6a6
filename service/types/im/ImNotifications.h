#pragma once

// State changes announced by the IM records. The object is the record; the user info holds the previous
// state under "OldState", or the null marker when the record had none.
inline constexpr const char* kImMessageStateChangeNotification = "ImMessageStateChangeNotification";
inline constexpr const char* kImMsgAttachmentStateChangeNotification =
    "ImMsgAttachmentStateChangeNotification";
inline constexpr const char* kBuddyRequestStateChangeNotification = "BuddyRequestStateChangeNotification";
inline constexpr const char* kOldStateKey = "OldState";
