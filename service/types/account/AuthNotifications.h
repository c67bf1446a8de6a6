#pragma once

// Notifications of the account service and their user-info keys. The sender is the account model, except
// for the logged-in state, which the account core posts.

// The logged-in flag changed; "Loggedin" holds the new flag.
inline constexpr const char* kLoginStateNotification = "LoginStateNotification";
inline constexpr const char* kLoginStateLoggedinKey = "Loggedin";

// Account sign-in succeeded and the account was saved.
inline constexpr const char* kLoginSucceededNotification = "LoginSucceededNotification";
// Account sign-in failed for good; "Result" holds the front end's result.
inline constexpr const char* kLoginFailedNotification = "LoginFailedNotification";
inline constexpr const char* kAnonymousLoginSucceededNotification = "AnonymousLoginSucceededNotification";
inline constexpr const char* kAnonymousLoginFailedNotification = "AnonymousLoginFailedNotification";
inline constexpr const char* kLoginResultKey = "Result";
// The front end ended the session (kicked, frozen or disabled account).
inline constexpr const char* kLoginEventNotification = "LoginEventNotification";
inline constexpr const char* kLoginEventKey = "Event";
inline constexpr const char* kLoginEventKickNoteKey = "KickNote";
inline constexpr const char* kLogoutNotification = "LogoutNotification";

// Posted by the composition root and the login screens, never by the account model.
inline constexpr const char* kLoggedInUserChangeNotification = "LoggedInUserChangeNotification";
inline constexpr const char* kPreLoginNotification = "kPreLoginNotification";
inline constexpr const char* kPreLoginMethodKey = "kPreLoginMethodKey";

// One-key registration by text message.
inline constexpr const char* kRegisterSpNumberQueriedNotification = "RegisterSpNumberQueriedNotification";
inline constexpr const char* kRegisterSpNumberKey = "SpNumber";
inline constexpr const char* kPhoneUserRegisteredSMSSentNotification =
    "PhoneUserRegisteredSMSSentNotification";
inline constexpr const char* kPhoneUserRegisteredNotification = "PhoneUserRegisteredNotification";
inline constexpr const char* kPhoneUserRegisteredResultKey = "Result";
inline constexpr const char* kPhoneUserRegisteredUsernameKey = "Username";

// Results of "PhoneUserRegisteredNotification".
enum PhoneRegisterResult : int {
  PhoneRegisterResultRegistered = 0,
  PhoneRegisterResultCancelled = 1,
  PhoneRegisterResultNotSent = 2,
  PhoneRegisterResultQueryFailed = 3,
  PhoneRegisterResultTimedOut = 4,
};

inline constexpr const char* kChangePasswordAckNotification = "ChangePasswordAckNotification";
inline constexpr const char* kChangePasswordResultKey = "result";

inline constexpr const char* kGetUserPreferNotification = "GetUserPreferNotification";
inline constexpr const char* kGetUserPreferParamResult = "GetUserPreferParamResult";
inline constexpr const char* kGetUserPreferParamKey = "GetUserPreferParamKey";
inline constexpr const char* kSetUserPreferNotification = "SetUserPreferNotification";
inline constexpr const char* kSetUserPreferParamResult = "SetUserPreferParamResult";
inline constexpr const char* kSetUserPreferParamKey = "SetUserPreferParamKey";
