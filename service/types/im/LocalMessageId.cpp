/*
 * Hands out increasing ids from one atomic that next() and noteUsed() both raise by
 * compare-and-swap, so neither needs a lock.
 */
#include "service/types/im/LocalMessageId.h"

#include <atomic>

#include "platform/core/Clock.h"
#include "platform/core/Singletons.h"

namespace {

struct State {
  std::atomic<uint32_t> last{0};
  std::atomic<bool> registered{false};
};

State& rawState() {
  static State state;
  return state;
}

// The process-wide last id, registered for reset between tests on first use.
std::atomic<uint32_t>& lastId() {
  State& state = rawState();
  // exchange returns the earlier flag, so only one of several racing callers registers the reset.
  if (!state.registered.exchange(true))
    platform::Singletons::add("LocalMessageId", [] { LocalMessageId::reset(); });
  return state.last;
}

}  // namespace

uint32_t LocalMessageId::next() {
  auto& last = lastId();
  const auto now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  uint32_t previous = last.load();
  uint32_t id;
  do {
    // With last id 100 and clock 100 this gives 101; if the clock falls back to 90, the next is
    // 102.
    id = previous < now ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, id));
  return id;
}

void LocalMessageId::noteUsed(uint64_t id) {
  const int64_t now = platform::Clock::current().nowSeconds();
  if (id > UINT32_MAX || static_cast<int64_t>(id) > now + kMaxLeadSeconds) return;
  auto& last = lastId();
  uint32_t previous = last.load();
  // A failed exchange reloads previous, and the loop ends once another thread has stored an id at
  // least as large.
  while (previous < id && !last.compare_exchange_weak(previous, static_cast<uint32_t>(id))) {
  }
}

void LocalMessageId::reset() {
  rawState().last.store(0);
  rawState().registered.store(false);
}
