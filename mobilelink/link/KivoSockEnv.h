#pragma once
// The socket thread "kivocall-net": every ciphered socket of the link connects, sends, reads, frames,
// deciphers and tells its listener there. Its repeating timer keeps the shared watchdog from counting up.
// When the watchdog finds the thread stuck, the thread is replaced: its sockets are frozen and reported
// lost to their owners from the new thread, and the old thread ends once it returns from what held it.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"

class KivoAsyncSocket;

class KivoSockEnv : public std::enable_shared_from_this<KivoSockEnv> {
 public:
  static constexpr const char* kThreadName = "kivocall-net";
  static constexpr double kWatchDogResetSeconds = 8;

  // The shared instance, created and started on the first call; every call also starts the watchdog. The
  // reference holds only until the watchdog replaces a stuck thread: work is posted with postToCurrent.
  static KivoSockEnv& instance();
  static std::shared_ptr<KivoSockEnv> instanceShared();
  // The instance whose socket thread is the calling thread, if any.
  static std::shared_ptr<KivoSockEnv> current();
  // Queues a block on the shared instance's thread. With a socket, the socket is also put in the
  // instance's care, so that a restart of the thread reports it lost. Never lands on a replaced thread.
  static void postToCurrent(platform::Block block, const std::shared_ptr<KivoAsyncSocket>& socket = nullptr);
  // How long the watchdog's answer waits for a thread it found stuck to run a block before replacing it.
  static constexpr int kProbeMillis = 500;
  // The watchdog's answer to a stuck thread, on the main thread. A thread that runs a block within
  // kProbeMillis was only slow (or could not keep up with a jump of the clock) and is kept. Otherwise a new
  // thread takes over as the shared instance and every socket of the stuck one is reported lost from
  // there; the old thread is never waited for.
  static void answerStuckThread();
  // Stops the thread (tests start each case from a clean state), and waits for replaced threads to end.
  static void resetSharedObject();

  KivoSockEnv();
  ~KivoSockEnv();
  KivoSockEnv(const KivoSockEnv&) = delete;
  KivoSockEnv& operator=(const KivoSockEnv&) = delete;

  void start() EXCLUDES(mutex_);
  void stop() EXCLUDES(mutex_);

  // Queues a block on the socket thread; false once the thread has stopped or been replaced.
  bool post(platform::Block block) EXCLUDES(mutex_);
  pthread_t pthread() const { return pthread_.load(); }
  bool isCurrent() const {
    const pthread_t running = pthread_.load();
    return running != pthread_t{} && pthread_equal(running, pthread_self());
  }
  // Tells instances apart across a reset (a socket never touches the loop of a stopped thread).
  uint64_t generation() const { return generation_; }
  // Whether the loop of this instance may still be touched by a socket of the given generation.
  bool serves(uint64_t generation) const { return generation == generation_ && !stopped_.load(); }
  // From any thread: drops a socket's descriptor watch and timer from this instance's loop, when the loop is
  // still running for that generation. Checked and done under the instance's lock, so the loop cannot stop
  // and go away in between.
  void dropWatch(uint64_t generation, platform::RunLoop::Id watch, platform::RunLoop::Id timer)
      EXCLUDES(mutex_);

 private:
  void threadMain();
  // Whether the thread runs a block within the time (real time).
  bool answers(std::chrono::milliseconds within);
  static void replace(const std::shared_ptr<KivoSockEnv>& stuck);
  // Marks the instance replaced and asks its loop to end after the work in hand; answers its sockets.
  std::vector<std::shared_ptr<KivoAsyncSocket>> retire() EXCLUDES(mutex_);

  platform::Mutex mutex_;
  std::unique_ptr<platform::Thread> thread_ GUARDED_BY(mutex_);
  std::shared_ptr<platform::Timer> watchDogTimer_;  // made and dropped on the thread's side of its life
  std::vector<std::weak_ptr<KivoAsyncSocket>> sockets_ GUARDED_BY(mutex_);
  std::atomic<pthread_t> pthread_{};
  std::atomic<bool> stopped_{false};
  const uint64_t generation_;
};
