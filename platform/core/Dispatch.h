#pragma once
// The phone's dispatch queues: the main queue on the main run loop, named serial queues of one thread each and
// global queues by priority on a shared pool; services and screens hand work to them at once, waiting or later.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"

namespace platform {

// Dispatch queues: the main queue (the main run loop), named serial queues (one thread each) and global
// concurrent queues by priority (a shared pool of workers).
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  enum class Priority { High, Default, Low, Background };

  static std::shared_ptr<DispatchQueue> main();
  static std::shared_ptr<DispatchQueue> serial(const std::string& label);
  static std::shared_ptr<DispatchQueue> global(Priority priority = Priority::Default);
  // The queue running the calling code, or nullptr (the main thread counts as the main queue).
  static std::shared_ptr<DispatchQueue> current();

  virtual ~DispatchQueue();

  const std::string& label() const { return label_; }
  bool isMain() const { return kind_ == Kind::Main; }

  void async(Block block);
  // Runs the block and returns when it has run. On the queue one is already on, it runs inline.
  void sync(const Block& block);
  // Runs the block on this queue after `seconds` of clock time. The main queue's delay is kept by the main
  // run loop; the background queues' by a timer thread of their own, so they never wait for the main thread.
  // A manual clock drives both.
  void after(double seconds, Block block);
  bool isCurrent() const;

  // Waits (real time) until every background queue is idle, running the main loop meanwhile. Tests.
  static void drainAll();

  enum class Kind { Main, Serial, Global };
  // What the worker threads share; it outlives the queue object when a task drops the last reference.
  struct State {
    platform::Mutex mutex;
    std::condition_variable cv;
    std::deque<Block> tasks GUARDED_BY(mutex);
    int busy GUARDED_BY(mutex) = 0;
    bool quit GUARDED_BY(mutex) = false;
    std::weak_ptr<DispatchQueue> owner;
    bool serial = false;
    // Running tasks that wait for a peer, and (on a serial queue) the queued tasks that wait behind them,
    // which are not counted as work in flight meanwhile.
    int waiting GUARDED_BY(mutex) = 0;
    int64_t held GUARDED_BY(mutex) = 0;
  };

 private:
  DispatchQueue(Kind kind, std::string label);
  void startThreads();
  static void workerLoop(std::shared_ptr<State> state);

  Kind kind_;
  std::string label_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<std::thread> threads_;

  friend struct QueueRegistry;
};

// Shorthands.
void dispatchAsyncMain(Block block);
void dispatchAfterMain(double seconds, Block block);

}  // namespace platform
