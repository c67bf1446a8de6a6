#include "mobilelink/link/KivoSockEnv.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "mobilelink/link/KivoAsyncSocket.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace {
platform::Mutex gEnvMutex;
std::shared_ptr<KivoSockEnv> gEnv GUARDED_BY(gEnvMutex);
std::atomic<uint64_t> gGeneration{0};
thread_local std::weak_ptr<KivoSockEnv> tCurrent;

// Replaced threads not yet ended: a helper thread joins each once it returns from what held it. On the
// heap for the whole process, since a helper may still run while statics are destroyed.
struct Replaced {
  platform::Mutex mutex;
  std::condition_variable ended;
  size_t running GUARDED_BY(mutex) = 0;
};
Replaced& replaced() {
  static auto* r = new Replaced;
  return *r;
}
}  // namespace

KivoSockEnv::KivoSockEnv() : generation_(++gGeneration) {}

KivoSockEnv::~KivoSockEnv() { stop(); }

std::shared_ptr<KivoSockEnv> KivoSockEnv::instanceShared() {
  // Once made, the environment is answered without touching the watchdog: the socket thread asks for it
  // too, and must not reach a watchdog that a reset of the process's shared objects is freeing meanwhile.
  {
    platform::MutexLock lock(gEnvMutex);
    if (gEnv) return gEnv;
  }
  // The watchdog exists before the thread that resets it, so a reset of every shared object stops the
  // thread first.
  WatchDog& watchDog = KivoEnv::netWatchDog();
  std::shared_ptr<KivoSockEnv> env;
  bool made = false;
  {
    platform::MutexLock lock(gEnvMutex);
    if (!gEnv) {
      gEnv = std::make_shared<KivoSockEnv>();
      gEnv->start();
      platform::Singletons::add("KivoSockEnv", [] { resetSharedObject(); });
      made = true;
    }
    env = gEnv;
  }
  if (made) watchDog.setStuckHandler([] { answerStuckThread(); });
  watchDog.start();
  return env;
}

KivoSockEnv& KivoSockEnv::instance() { return *instanceShared(); }

std::shared_ptr<KivoSockEnv> KivoSockEnv::current() { return tCurrent.lock(); }

void KivoSockEnv::postToCurrent(platform::Block block, const std::shared_ptr<KivoAsyncSocket>& socket) {
  for (;;) {
    auto env = instanceShared();
    platform::MutexLock lock(env->mutex_);
    // Replaced or reset meanwhile: its successor takes the work.
    if (!env->thread_ || env->stopped_) continue;
    if (socket) {
      std::erase_if(env->sockets_, [](const std::weak_ptr<KivoAsyncSocket>& s) { return s.expired(); });
      env->sockets_.push_back(socket);
    }
    env->thread_->perform(std::move(block), false);
    return;
  }
}

bool KivoSockEnv::answers(std::chrono::milliseconds within) {
  struct Probe {
    platform::Mutex mutex;
    std::condition_variable cv;
    bool ran GUARDED_BY(mutex) = false;
  };
  auto probe = std::make_shared<Probe>();
  if (!post([probe] {
        platform::MutexLock lock(probe->mutex);
        probe->ran = true;
        probe->cv.notify_all();
      }))
    return false;
  platform::CondMutexLock lock(probe->mutex);
  return probe->cv.wait_for(lock.native(), within, [&probe]() REQUIRES(probe->mutex) { return probe->ran; });
}

void KivoSockEnv::answerStuckThread() {
  std::shared_ptr<KivoSockEnv> env;
  {
    platform::MutexLock lock(gEnvMutex);
    env = gEnv;
  }
  if (!env) return;
  if (env->answers(std::chrono::milliseconds(kProbeMillis))) {
    Log::i("net", "socket thread answered: only slow, kept");
    return;
  }
  replace(env);
}

void KivoSockEnv::replace(const std::shared_ptr<KivoSockEnv>& stuck) {
  std::shared_ptr<KivoSockEnv> old;
  std::vector<std::shared_ptr<KivoAsyncSocket>> sockets;
  {
    platform::MutexLock lock(gEnvMutex);
    if (gEnv != stuck) return;
    // The sockets are frozen before the new thread can be handed any work for them.
    old = gEnv;
    sockets = old->retire();
    gEnv = std::make_shared<KivoSockEnv>();
    gEnv->start();
  }
  Log::e("net", "socket thread replaced; %d sockets reported lost", static_cast<int>(sockets.size()));
  {
    platform::MutexLock lock(replaced().mutex);
    ++replaced().running;
  }
  std::thread([old = std::move(old)]() mutable {
    old->stop();  // returns once the old thread has finished what held it
    old.reset();
    Replaced& r = replaced();
    {
      platform::MutexLock lock(r.mutex);
      --r.running;
    }
    r.ended.notify_all();
  }).detach();
  // The owners hear of the loss from the new socket thread, where socket events always come from.
  postToCurrent([sockets = std::move(sockets)] {
    for (const auto& s : sockets) s->reportReplacedThread();
  });
}

std::vector<std::shared_ptr<KivoAsyncSocket>> KivoSockEnv::retire() {
  std::vector<std::shared_ptr<KivoAsyncSocket>> live;
  {
    platform::MutexLock lock(mutex_);
    stopped_ = true;
    for (const auto& s : sockets_)
      if (auto sock = s.lock()) live.push_back(std::move(sock));
    sockets_.clear();
    // Not joined: the loop ends by itself after the work it is stuck in.
    if (thread_) thread_->runLoop().stop();
  }
  for (const auto& s : live) s->freeze();
  return live;
}

void KivoSockEnv::resetSharedObject() {
  std::shared_ptr<KivoSockEnv> old;
  {
    platform::MutexLock lock(gEnvMutex);
    old.swap(gEnv);
  }
  if (old) old->stop();
  // Replaced threads end once what held them lets go (a test frees what it blocked before it ends).
  Replaced& r = replaced();
  platform::CondMutexLock lock(r.mutex);
  r.ended.wait(lock.native(), [&r]() REQUIRES(r.mutex) { return r.running == 0; });
}

void KivoSockEnv::start() {
  platform::MutexLock lock(mutex_);
  if (thread_) {
    Log::w("net", "socket thread already running!");
    return;
  }
  thread_ = std::make_unique<platform::Thread>(kThreadName);
  thread_->start();
  thread_->perform([this] { threadMain(); }, false);
}

bool KivoSockEnv::post(platform::Block block) {
  platform::MutexLock lock(mutex_);
  if (!thread_ || stopped_) return false;
  thread_->perform(std::move(block), false);
  return true;
}

void KivoSockEnv::dropWatch(uint64_t generation, platform::RunLoop::Id watch, platform::RunLoop::Id timer) {
  platform::MutexLock lock(mutex_);
  if (!thread_ || stopped_ || generation != generation_) return;
  platform::RunLoop& loop = thread_->runLoop();
  if (watch) loop.unwatchFd(watch);
  if (timer) loop.cancel(timer);
}

void KivoSockEnv::threadMain() {
  tCurrent = weak_from_this();
  pthread_.store(pthread_self());
  pthread_setname_np(pthread_self(), kThreadName);
  // Fires at once and then every 8 seconds; it also keeps the loop busy while no socket is open. The
  // timer is scheduled before the first reset, so whoever sees that reset knows the next one is due. A
  // replaced thread that wakes up resets nothing: the watchdog now watches its successor.
  watchDogTimer_ = platform::Timer::scheduled(kWatchDogResetSeconds, true, [this] {
    if (!stopped_) KivoEnv::netWatchDog().reset();
  });
  if (!stopped_) KivoEnv::netWatchDog().reset();
}

void KivoSockEnv::stop() {
  std::unique_ptr<platform::Thread> thread;
  {
    // Sockets dropped with the blocks still queued, or on another thread from here on, close their
    // descriptors without touching the loop.
    platform::MutexLock lock(mutex_);
    thread.swap(thread_);
    if (thread) stopped_ = true;
  }
  if (!thread) return;
  thread->stop();
  // The thread has ended: its timer is dropped while its loop still exists.
  if (watchDogTimer_) watchDogTimer_->invalidate();
  watchDogTimer_.reset();
  pthread_.store(pthread_t{});
  Log::i("net", "socket thread exit!");
}
