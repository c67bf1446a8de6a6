/*
 * Keeps a process-wide table of layout builders by name and runs the one that suits the current
 * screen. Loading resolves the name first, and a name with no builder gives an empty list.
 */
#include "platform/ui/Layouts.h"

#include <map>

#include "platform/core/Singletons.h"

namespace platform {

namespace {
struct Registry {
  std::map<std::string, Layouts::Builder> builders;
};
Registry& registry() { return SharedObject<Registry>::get("platform.Layouts"); }
}  // namespace

void Layouts::registerLayout(const std::string& name, Builder builder) { registry().builders[name] = std::move(builder); }

bool Layouts::has(const std::string& name) { return registry().builders.count(name) > 0; }

std::string Layouts::resolvedName(const std::string& name) {
  // On a tall screen "Main" becomes "Main_320_568" if that name is registered; otherwise the name
  // comes back unchanged, registered or not.
  if (Screen::mainScreen().isTallScreen() && has(name + kTallScreenLayoutSuffix)) return name + kTallScreenLayoutSuffix;
  return name;
}

Layouts::Objects Layouts::loadNibNamed(const std::string& name, Object* owner) {
  auto& builders = registry().builders;
  auto it = builders.find(resolvedName(name));
  if (it == builders.end()) return {};
  Builder builder = it->second;  // a builder may register more
  return builder(owner);
}

void Layouts::resetSharedObject() { SharedObject<Registry>::reset(); }

}  // namespace platform
