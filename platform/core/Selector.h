#pragma once
// A named action for the run loop's delayed performs, so that pending ones can be cancelled by target and name.
#include <functional>
#include <string>

namespace platform {

// A named action: what the phone's run loop called a selector. Delayed performs are cancelled by target,
// or by target and selector name.
struct Selector {
  std::string name;
  std::function<void()> action;

  Selector() = default;
  Selector(std::string n, std::function<void()> a) : name(std::move(n)), action(std::move(a)) {}
  bool operator==(const Selector& other) const { return name == other.name; }
};

}  // namespace platform
