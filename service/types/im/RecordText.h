#pragma once
// The text of an optional record field for the IM store's log lines, "(null)" when absent.
#include <optional>
#include <string>
#include <type_traits>

// Debugging texts of the records: an absent value reads "(null)".
template <class T>
std::string recordText(const std::optional<T>& value) {
  if (!value) return "(null)";
  if constexpr (std::is_same_v<T, std::string>)
    return *value;
  else if constexpr (std::is_same_v<T, bool>)
    return *value ? "1" : "0";
  else
    return std::to_string(*value);
}
