#pragma once
// The header of every VoIP signalling message: the call identifier the server chose and the user ids of the
// sending and the receiving side.
#include <cstdint>
#include <optional>
#include <string>

// Who calls whom in which call: the call identifier the server chose and the user ids of the side that
// sends a message and of the side it is for. A new one has no identifier and both ids 0.
struct VoIPHeader {
  std::optional<std::string> uuid;
  uint32_t fromUid = 0;
  uint32_t toUid = 0;
};
