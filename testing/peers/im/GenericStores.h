#pragma once
// The users' generic stores of the loopback front end: what a client stores with the IM service (345) is
// what the user directory answers (347) and pushes (348). One table per front end peer, found by the IM
// service and the directory over the same peer, whichever of the two is made first.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

class GenericStores {
 public:
  // The table of the peer; it lasts while one of its holders does.
  static std::shared_ptr<GenericStores> of(const FrontendPeer& peer);

  void set(uint32_t uid, uint32_t type, std::string data) EXCLUDES(mutex_);
  std::optional<std::string> get(uint32_t uid, uint32_t type) const EXCLUDES(mutex_);
  // Every entry of one user, by type.
  std::map<uint32_t, std::string> all(uint32_t uid) const EXCLUDES(mutex_);

 private:
  mutable platform::Mutex mutex_;
  std::map<std::pair<uint32_t, uint32_t>, std::string> values_ GUARDED_BY(mutex_);
};

}  // namespace kivotest
