#pragma once

// Posted by the IM model when the IM login of the signed-in user succeeded.
inline constexpr const char* kImLoggedinNotification = "ImLoggedinNotification";
