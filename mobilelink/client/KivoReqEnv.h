#pragma once
// The request thread "kivocall-req" of the mobile link: one thread with its own run loop on which requests
// run one at a time in the order they were handed over. Installed as the link loop (LinkQueue), it hosts
// the link managers and the call manager.
#include <memory>
#include <mutex>

#include "mobilelink/sdk/LinkQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"

class KivoReqEnv : public LinkQueue::Host {
 public:
  static constexpr const char* kThreadName = "kivocall-req";

  // The started shared object, created on the first call from any thread.
  static KivoReqEnv& instance();
  static void resetSharedObject();

  KivoReqEnv() = default;
  ~KivoReqEnv() override;
  KivoReqEnv(const KivoReqEnv&) = delete;
  KivoReqEnv& operator=(const KivoReqEnv&) = delete;

  // Starts the thread unless it runs ("request thread already running!").
  void start();
  // Ends the loop and the thread; a later start makes a new thread.
  void stop();
  bool isRunning() const;
  // Hands work to the thread; with wait, returns once it ran (inline on the thread itself). false when the
  // thread is not running, and the block is then dropped.
  bool perform(platform::Block block, bool waitUntilDone);
  bool isCurrent() const;
  // The thread's loop, or nullptr while it is not running.
  platform::RunLoop* runLoop();

  platform::RunLoop* hostLoop() override { return runLoop(); }
  bool isHostThread() const override { return isCurrent(); }
  bool performOnHost(platform::Block block, bool wait) override { return perform(std::move(block), wait); }

 private:
  mutable platform::Mutex mutex_;
  std::shared_ptr<platform::Thread> thread_ GUARDED_BY(mutex_);
};
