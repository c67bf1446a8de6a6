#pragma once
// The failure that completions and delegates receive (a domain, a code and a readable description), from the
// HTTP, share and device layers.
#include <cstdint>
#include <string>

namespace platform {

// A failure handed to a delegate or a completion: a domain naming the facility, a code within it and a
// readable description (what the phone's error objects carried).
struct Error {
  std::string domain;
  int64_t code = 0;
  std::string description;

  Error() = default;
  Error(std::string d, int64_t c, std::string text)
      : domain(std::move(d)), code(c), description(std::move(text)) {}

  bool operator==(const Error& other) const { return domain == other.domain && code == other.code; }
};

// The domain of errors that carry an errno value as their code.
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";

}  // namespace platform
