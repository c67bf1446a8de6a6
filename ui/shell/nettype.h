#pragma once
// The phone's mobile carrier, which the one-key registration checks before it asks for the number to text.
#include <string>

// Carrier types of the phone's mobile subscription.
inline constexpr int kMobileTypeChinaMobile = 2;
inline constexpr int kMobileTypeChinaUnicom = 3;
inline constexpr int kMobileTypeChinaTelecom = 4;
inline constexpr int kMobileTypeOther = 5;

// The phone's mobile carrier, from the platform's device facts. Before system version 4.0 the facts are
// not available and every text is empty.
class nettype {
 public:
  static std::string SPName();
  static std::string SPCode();       // mobile network code
  static std::string CountryCode();  // mobile country code
  // kMobileTypeChinaMobile .. kMobileTypeOther: by the carrier's name, else by the codes.
  static int GetCurrentMobileType();
};
