/*
 * Runs the selector's loop on a thread and deletes given-up links from inside it. deleteLater()
 * queues a link under the lock, and the timer pass calls back into onPrepareTimerCheck(), which
 * empties the queue.
 */
#include "media/audioengine/NetworkLooper.h"

#include "media/audioengine/MediaLink.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

NetworkLooper::NetworkLooper() : selector_(new kivomobile_network::SelectorEPoll()) {}

NetworkLooper::~NetworkLooper() {
  stop();
  // The loop thread is joined by now, so links still queued are deleted here, while the selector
  // they were registered with still exists.
  onPrepareTimerCheck();
  delete selector_;
}

void NetworkLooper::start() {
  if (running_) stop();
  running_ = true;
  selector_->init();
  thread_ = std::thread([this] { loop(); });
}

void NetworkLooper::loop() {
  KIVO_RT_LOG('I', "### network looper (%p) is started...", static_cast<void*>(this));
  // The selector was initialised by start(), so a stop() that comes before this line is not undone.
  selector_->setTimerPrepareHandler(this);
  selector_->run();
  KIVO_RT_LOG('I', "### network looper (%p) is stopped...", static_cast<void*>(this));
}

void NetworkLooper::stop() {
  selector_->stop();
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void NetworkLooper::addTimer(kivomobile_network::TimerHandler* t) { selector_->addTimerHandler(t); }

void NetworkLooper::removeTimer(kivomobile_network::TimerHandler* t) { selector_->removeTimerHandler(t); }

void NetworkLooper::deleteLater(MediaLink* link) {
  if (!link) return;
  platform::MutexLock lock(deleteLock_);
  pendingDelete_.insert(link);
}

void NetworkLooper::onPrepareTimerCheck() {
  std::set<MediaLink*> doomed;
  {
    platform::MutexLock lock(deleteLock_);
    // Swapping the set out lets a link's destructor call deleteLater() without deadlock; such a
    // link waits for the next pass.
    doomed.swap(pendingDelete_);
  }
  for (MediaLink* link : doomed) delete link;
}

void NetworkLooper::runOnce() {
  if (!manualInit_) {
    manualInit_ = true;
    selector_->setTimerPrepareHandler(this);
  }
  selector_->runOnce();
}

}  // namespace audiosdk
