#pragma once
// The socket thread "kivocall-net": every ciphered socket of the link connects, sends, reads, frames,
// deciphers and tells its listener there. Its repeating timer keeps the shared watchdog from counting up.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/core/RunLoop.h"

class KivoSockEnv {
 public:
  static constexpr const char* kThreadName = "kivocall-net";
  static constexpr double kWatchDogResetSeconds = 8;

  // The shared instance, created and started on the first call; every call also starts the watchdog.
  static KivoSockEnv& instance();
  static std::shared_ptr<KivoSockEnv> instanceShared();
  // Stops the thread (tests start each case from a clean state).
  static void resetSharedObject();

  KivoSockEnv();
  ~KivoSockEnv();
  KivoSockEnv(const KivoSockEnv&) = delete;
  KivoSockEnv& operator=(const KivoSockEnv&) = delete;

  void start();
  void stop();

  // Queues a block on the socket thread; false once the thread has stopped.
  bool post(platform::Block block);
  platform::RunLoop& runLoop() { return thread_->runLoop(); }
  platform::Thread& thread() { return *thread_; }
  pthread_t pthread() const { return pthread_.load(); }
  bool isCurrent() const { return thread_ && thread_->isCurrent(); }
  // Tells instances apart across a reset (a socket never touches the loop of a stopped thread).
  uint64_t generation() const { return generation_; }
  // Whether the loop of this instance may still be touched by a socket of the given generation.
  bool serves(uint64_t generation) const { return generation == generation_ && !stopped_.load(); }

 private:
  void threadMain();

  std::mutex mutex_;
  std::unique_ptr<platform::Thread> thread_;
  std::shared_ptr<platform::Timer> watchDogTimer_;
  std::atomic<pthread_t> pthread_{};
  std::atomic<bool> stopped_{false};
  const uint64_t generation_;
};
