#include "platform/core/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/core/RunLoop.h"

namespace platform {
namespace {
thread_local DispatchQueue::State* t_currentState = nullptr;
// Tasks queued or running on every background queue together, so that drainAll sees a task handed from
// one queue to another whichever queue it looked at first.
std::atomic<int64_t> g_outstandingTasks{0};
}

struct QueueRegistry {
  std::mutex mutex;
  std::vector<std::weak_ptr<DispatchQueue::State>> states;
  std::shared_ptr<DispatchQueue> main;
  std::shared_ptr<DispatchQueue> globals[4];

  static QueueRegistry& get() {
    static auto* r = new QueueRegistry;  // outlives static destruction: workers may still run
    return *r;
  }
  void add(const std::shared_ptr<DispatchQueue::State>& s) {
    std::lock_guard<std::mutex> lock(mutex);
    states.erase(std::remove_if(states.begin(), states.end(), [](auto& w) { return w.expired(); }),
                 states.end());
    states.push_back(s);
  }
};

DispatchQueue::DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->quit = true;
  }
  state_->cv.notify_all();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id())
      t.detach();  // the last reference was dropped by a task of this very queue
    else
      t.join();
  }
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  auto& r = QueueRegistry::get();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.main) {
    r.main.reset(new DispatchQueue(Kind::Main, "main"));
    r.main->state_->owner = r.main;
  }
  return r.main;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(const std::string& label) {
  std::shared_ptr<DispatchQueue> q(new DispatchQueue(Kind::Serial, label));
  q->state_->owner = q;
  q->startThreads();
  QueueRegistry::get().add(q->state_);
  return q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(Priority priority) {
  static const char* labels[] = {"global.high", "global.default", "global.low", "global.background"};
  auto& r = QueueRegistry::get();
  std::shared_ptr<DispatchQueue> q;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& slot = r.globals[static_cast<int>(priority)];
    if (slot) return slot;
    slot.reset(new DispatchQueue(Kind::Global, labels[static_cast<int>(priority)]));
    slot->state_->owner = slot;
    slot->startThreads();
    q = slot;
  }
  r.add(q->state_);
  return q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
  if (t_currentState) return t_currentState->owner.lock();
  if (RunLoop::isMainThread()) return main();
  return nullptr;
}

void DispatchQueue::startThreads() {
  const int n = kind_ == Kind::Global ? 4 : 1;
  for (int i = 0; i < n; ++i) threads_.emplace_back(&DispatchQueue::workerLoop, state_);
}

void DispatchQueue::workerLoop(std::shared_ptr<State> state) {
  t_currentState = state.get();
  std::unique_lock<std::mutex> lock(state->mutex);
  while (true) {
    state->cv.wait(lock, [&] { return state->quit || !state->tasks.empty(); });
    if (state->tasks.empty()) break;  // quit, with nothing left to run
    Block task = std::move(state->tasks.front());
    state->tasks.pop_front();
    ++state->busy;
    lock.unlock();
    if (task) task();
    task = nullptr;  // captured state dies on this queue, before the queue counts as idle
    lock.lock();
    --state->busy;
    --g_outstandingTasks;
    state->cv.notify_all();
  }
  t_currentState = nullptr;
}

void DispatchQueue::async(Block block) {
  if (kind_ == Kind::Main) {
    RunLoop::main().post(std::move(block));
    return;
  }
  // The task may drop the last reference to this queue as soon as it is queued: from then on only the
  // shared state is touched.
  std::shared_ptr<State> state = state_;
  ++g_outstandingTasks;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->tasks.push_back(std::move(block));
  }
  state->cv.notify_one();
}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::Main) return RunLoop::isMainThread();
  return t_currentState == state_.get();
}

void DispatchQueue::sync(const Block& block) {
  if (isCurrent()) {
    block();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  async([&] {
    block();
    std::lock_guard<std::mutex> g(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(m);
  cv.wait(lock, [&] { return done; });
}

void DispatchQueue::after(double seconds, Block block) {
  if (kind_ == Kind::Main) {
    RunLoop::main().postAfter(seconds, std::move(block));
    return;
  }
  std::weak_ptr<DispatchQueue> weak = shared_from_this();
  RunLoop::main().postAfter(seconds, [weak, block = std::move(block)]() mutable {
    if (auto q = weak.lock()) q->async(std::move(block));
  });
}

void DispatchQueue::drainAll() {
  auto& r = QueueRegistry::get();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    RunLoop::main().runUntilIdle();
    std::vector<std::shared_ptr<State>> states;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      for (auto& w : r.states)
        if (auto s = w.lock()) states.push_back(s);
    }
    bool waited = false;
    for (auto& s : states) {
      std::unique_lock<std::mutex> lock(s->mutex);
      if (!s->tasks.empty() || s->busy > 0) {
        waited = true;
        s->cv.wait_for(lock, std::chrono::milliseconds(2));
      }
    }
    if (g_outstandingTasks.load() == 0 && !RunLoop::main().hasPendingWork()) return;
    if (!waited) std::this_thread::yield();
  }
}

void dispatchAsyncMain(Block block) { RunLoop::main().post(std::move(block)); }
void dispatchAfterMain(double seconds, Block block) { RunLoop::main().postAfter(seconds, std::move(block)); }

}  // namespace platform
