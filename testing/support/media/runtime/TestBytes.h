#pragma once
// Hex helpers for the byte-exact tests of the media library.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace kivotest {

// "0A 00 FF" -> bytes.
inline std::vector<uint8_t> bytes(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) out.push_back(uint8_t(std::stoul(word, nullptr, 16)));
  return out;
}

// Bytes -> "0A 00 FF".
inline std::string hex(const void* data, size_t n) {
  std::string out;
  const auto* p = static_cast<const uint8_t*>(data);
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    out += b;
  }
  return out;
}

}  // namespace kivotest
