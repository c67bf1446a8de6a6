#pragma once
// The notice every alert and action sheet posts just before it shows, so that a running back drag gives way to it.

inline constexpr const char* kAnUnexpectedGuestIsAboutToAppearNotification = "AnUnexpectedGuestIsAboutToAppear";

// Every alert and action sheet of the application announces itself just before it shows, so that a
// running drag can give way to it.
class Kivo2UnexpectedGuests {
 public:
  // Installs the announcement on the platform's alert presentation; later calls change nothing.
  static void initialize();
  // Posts "AnUnexpectedGuestIsAboutToAppear" (no sender, no user info).
  static void unexpectedGuestSayHello();
};
