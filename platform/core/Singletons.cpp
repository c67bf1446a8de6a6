#include "platform/core/Singletons.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {
struct Registry {
  platform::Mutex mutex;
  std::vector<std::pair<std::string, std::function<void()>>> entries GUARDED_BY(mutex);
};
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}
}  // namespace

void Singletons::add(const std::string& name, std::function<void()> reset) {
  auto& r = registry();
  platform::MutexLock lock(r.mutex);
  r.entries.emplace_back(name, std::move(reset));
}

void Singletons::resetAll() {
  // A reset may create or reset other singletons, so take the list out first and repeat until empty.
  while (true) {
    std::vector<std::pair<std::string, std::function<void()>>> entries;
    {
      auto& r = registry();
      platform::MutexLock lock(r.mutex);
      entries.swap(r.entries);
    }
    if (entries.empty()) return;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) it->second();
  }
}

size_t Singletons::count() {
  auto& r = registry();
  platform::MutexLock lock(r.mutex);
  return r.entries.size();
}

}  // namespace platform
