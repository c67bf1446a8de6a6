/*
 * Keeps one table of stored values per front end peer, so that services over the same peer share
 * their data. The registry holds weak pointers only, so a table goes with its last holder.
 */
#include "testing/peers/im/GenericStores.h"

namespace kivotest {

std::shared_ptr<GenericStores> GenericStores::of(const FrontendPeer& peer) {
  static platform::Mutex registryMutex;
  static std::map<const FrontendPeer*, std::weak_ptr<GenericStores>> registry;
  platform::MutexLock lock(registryMutex);
  // Drops the entries of tables nobody holds any more, so the registry does not keep growing.
  for (auto it = registry.begin(); it != registry.end();) it = it->second.expired() ? registry.erase(it) : ++it;
  auto& slot = registry[&peer];
  auto table = slot.lock();
  if (!table) {
    table = std::make_shared<GenericStores>();
    slot = table;
  }
  return table;
}

void GenericStores::set(uint32_t uid, uint32_t type, std::string data) {
  platform::MutexLock lock(mutex_);
  values_[{uid, type}] = std::move(data);
}

std::optional<std::string> GenericStores::get(uint32_t uid, uint32_t type) const {
  platform::MutexLock lock(mutex_);
  auto it = values_.find({uid, type});
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::map<uint32_t, std::string> GenericStores::all(uint32_t uid) const {
  platform::MutexLock lock(mutex_);
  std::map<uint32_t, std::string> out;
  // Keys sort by uid, then type: with {5,1}, {5,9} and {6,0}, uid 5 starts at {5,1} and stops at
  // {6,0}.
  for (auto it = values_.lower_bound({uid, 0}); it != values_.end() && it->first.first == uid; ++it)
    out[it->first.second] = it->second;
  return out;
}

}  // namespace kivotest
