#pragma once
// The identifier of this device that logins, registrations, statistics and the shop send.
#include <string>

// The identifier of this device sent with logins, registrations and statistics.
class DeviceUtils {
 public:
  // The hardware address of "en0" (CoreUtils::getMacAddress); empty, with one error line, when there is none
  // (only when the interfaces cannot be listed: the phone stand-in always gives en0 an address).
  static std::string getUniqueDeviceId();
};
