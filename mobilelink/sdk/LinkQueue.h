#pragma once
// The loop the link managers live on: their socket events, time-outs, resends, reconnects, requests and the
// call manager's operations run there, one at a time. It is the main loop until a host thread is installed
// (the SDK installs its request thread); code on another thread hands its work over through here, and the
// managers hand their results to the main thread through toMain.
#include <atomic>

#include "platform/core/RunLoop.h"
#include "platform/core/Types.h"

class LinkQueue {
 public:
  // The thread that hosts the link managers.
  class Host {
   public:
    virtual ~Host() = default;
    virtual platform::RunLoop* hostLoop() = 0;
    virtual bool isHostThread() const = 0;
    // Hands work to the thread; with wait, returns once it ran. false (the block dropped) once stopped.
    virtual bool performOnHost(platform::Block block, bool wait) = 0;
  };

  // Installed before any link manager exists and removed after the last one is gone; nullptr means the
  // main loop.
  static void install(Host* host);
  static void uninstall(Host* host);  // only when `host` is the one installed
  static bool hasHost() { return host_.load() != nullptr; }

  // The loop of the managers' timers.
  static platform::RunLoop& loop();
  static bool isCurrent();
  // Runs the block now when on the link loop, else queues it there.
  static void run(platform::Block block);
  // Queues the block for a later turn of the link loop.
  static void post(platform::Block block);
  // Runs the block now when on the link loop, else waits until it ran there; false when it could not run.
  // Never called from the link loop's own work for the main thread's sake: the main thread may be waiting.
  static bool runAndWait(const platform::Block& block);
  // Runs the block now when on the main thread, else queues it on the main queue.
  static void toMain(platform::Block block);

 private:
  static std::atomic<Host*> host_;
};
