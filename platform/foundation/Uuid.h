#pragma once
// Random 128-bit identifiers and their 8-4-4-4-12 text, for the device's vendor identifier and the boundaries of
// multipart uploads.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A 128-bit universally unique identifier.
class Uuid {
 public:
  // A new random identifier (version 4, from the system's random source).
  Uuid();
  explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}
  // Reads "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either case; nullopt for any other form.
  static std::optional<Uuid> fromString(const std::string& text);

  // Upper-case text in the 8-4-4-4-12 form.
  std::string UUIDString() const;
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }

  bool operator==(const Uuid& other) const { return bytes_ == other.bytes_; }
  bool operator<(const Uuid& other) const { return bytes_ < other.bytes_; }

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace platform
