#pragma once
// The audio engine's network thread: a readiness loop on which every socket and task of a call's links is
// registered, run on a thread of its own, and the deferred deletion of links that were given up while one
// of their own callbacks was still on the stack (deleted at the start of the next timer pass).
#include <set>
#include <thread>

#include "media/runtime/SelectorEPoll.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class MediaLink;

class NetworkLooper : public kivomobile_network::IPrepareTimerCheck {
 public:
  NetworkLooper();
  ~NetworkLooper() override;
  NetworkLooper(const NetworkLooper&) = delete;
  NetworkLooper& operator=(const NetworkLooper&) = delete;

  kivomobile_network::SelectorEPoll* epollInst() { return selector_; }
  // Starts the loop thread (stopping a running one first).
  void start();
  // Stops the loop and joins its thread; never call it on the loop thread.
  void stop();
  bool isRunning() const { return running_; }
  // Passes of the loop finished so far, and the sockets it found readable (see SelectorEPoll).
  uint64_t passes() const { return selector_->passes(); }
  uint64_t reads() const { return selector_->reads(); }

  void addTimer(kivomobile_network::TimerHandler* t);
  void removeTimer(kivomobile_network::TimerHandler* t);
  // Takes ownership of a closed link and deletes it at the next timer pass.
  void deleteLater(MediaLink* link) EXCLUDES(deleteLock_);
  void onPrepareTimerCheck() EXCLUDES(deleteLock_);
  void prepareTimerCheck() override { onPrepareTimerCheck(); }

  // One pass of the loop on the calling thread, for tests that drive the loop without its thread.
  void runOnce();

 private:
  void loop();

  kivomobile_network::SelectorEPoll* selector_;
  bool running_ = false;
  std::thread thread_;
  platform::Mutex deleteLock_;  // links are deleted outside it
  std::set<MediaLink*> pendingDelete_ GUARDED_BY(deleteLock_);
  bool manualInit_ = false;
};

}  // namespace audiosdk
