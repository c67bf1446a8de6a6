/*
 * Owns the request thread and the shared object around it. Work arrives through perform, which
 * posts it to the thread's run loop. gMutex guards the shared pointer and mutex_ the thread
 * pointer; both are held only to read, swap or post, never while a thread is being stopped or
 * waited for.
 */
#include "mobilelink/client/KivoReqEnv.h"

#include <pthread.h>

#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Singletons.h"

namespace {
platform::Mutex gMutex;
std::unique_ptr<KivoReqEnv> gEnv GUARDED_BY(gMutex);
}  // namespace

KivoReqEnv& KivoReqEnv::instance() {
  platform::MutexLock lock(gMutex);
  if (!gEnv) {
    gEnv = std::make_unique<KivoReqEnv>();
    gEnv->start();
    platform::Singletons::add("KivoReqEnv", [] { resetSharedObject(); });
  }
  return *gEnv;
}

void KivoReqEnv::resetSharedObject() {
  std::unique_ptr<KivoReqEnv> old;
  {
    platform::MutexLock lock(gMutex);
    // Taken out under the lock but destroyed after it: the destructor waits on the thread, and
    // work there may call instance(), which needs gMutex.
    old.swap(gEnv);
  }
  old.reset();
}

KivoReqEnv::~KivoReqEnv() {
  // Uninstalled before the stop, so the link queue no longer points at a host whose thread is
  // ending.
  LinkQueue::uninstall(this);
  stop();
}

void KivoReqEnv::start() {
  platform::MutexLock lock(mutex_);
  if (thread_) {
    Log::v("net", "request thread already running!");
    return;
  }
  thread_ = std::make_shared<platform::Thread>(kThreadName);
  thread_->start();
  thread_->perform([] { pthread_setname_np(pthread_self(), kThreadName); }, false);
}

void KivoReqEnv::stop() {
  std::shared_ptr<platform::Thread> thread;
  {
    platform::MutexLock lock(mutex_);
    // Swapping first makes a second stop a no-op and lets running work still call isCurrent or
    // perform.
    thread.swap(thread_);
  }
  if (!thread) return;
  thread->stop();
  Log::v("net", "request thread exit!");
}

bool KivoReqEnv::isRunning() const {
  platform::MutexLock lock(mutex_);
  return thread_ != nullptr;
}

bool KivoReqEnv::perform(platform::Block block, bool waitUntilDone) {
  std::shared_ptr<platform::Thread> thread;
  {
    platform::MutexLock lock(mutex_);
    // The copy keeps the thread object alive through the wait below, even if stop swaps thread_
    // out meanwhile.
    thread = thread_;
    if (!thread) return false;
    if (!waitUntilDone) {
      thread->perform(std::move(block), false);
      return true;
    }
  }
  // Waiting happens outside the lock, so the work may itself ask whether the thread runs.
  thread->perform(std::move(block), true);
  return true;
}

bool KivoReqEnv::isCurrent() const {
  platform::MutexLock lock(mutex_);
  return thread_ && thread_->isCurrent();
}

platform::RunLoop* KivoReqEnv::runLoop() {
  platform::MutexLock lock(mutex_);
  return thread_ ? &thread_->runLoop() : nullptr;
}
