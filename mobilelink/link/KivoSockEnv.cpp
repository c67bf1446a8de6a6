#include "mobilelink/link/KivoSockEnv.h"

#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Singletons.h"

namespace {
std::mutex gEnvMutex;
std::shared_ptr<KivoSockEnv> gEnv;
std::atomic<uint64_t> gGeneration{0};
}  // namespace

KivoSockEnv::KivoSockEnv() : generation_(++gGeneration) {}

KivoSockEnv::~KivoSockEnv() { stop(); }

std::shared_ptr<KivoSockEnv> KivoSockEnv::instanceShared() {
  // The watchdog exists before the thread that resets it, so a reset of every shared object stops the
  // thread first.
  WatchDog& watchDog = KivoEnv::netWatchDog();
  std::shared_ptr<KivoSockEnv> env;
  {
    std::lock_guard<std::mutex> lock(gEnvMutex);
    if (!gEnv) {
      gEnv = std::make_shared<KivoSockEnv>();
      gEnv->start();
      platform::Singletons::add("KivoSockEnv", [] { resetSharedObject(); });
    }
    env = gEnv;
  }
  watchDog.start();
  return env;
}

KivoSockEnv& KivoSockEnv::instance() { return *instanceShared(); }

void KivoSockEnv::resetSharedObject() {
  std::shared_ptr<KivoSockEnv> old;
  {
    std::lock_guard<std::mutex> lock(gEnvMutex);
    old.swap(gEnv);
  }
  if (old) old->stop();
}

void KivoSockEnv::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_) {
    Log::w("net", "socket thread already running!");
    return;
  }
  thread_ = std::make_unique<platform::Thread>(kThreadName);
  thread_->start();
  thread_->perform([this] { threadMain(); }, false);
}

bool KivoSockEnv::post(platform::Block block) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!thread_) return false;
  thread_->perform(std::move(block), false);
  return true;
}

void KivoSockEnv::threadMain() {
  pthread_.store(pthread_self());
  pthread_setname_np(pthread_self(), kThreadName);
  // Fires at once and then every 8 seconds; it also keeps the loop busy while no socket is open. The
  // timer is scheduled before the first reset, so whoever sees that reset knows the next one is due.
  watchDogTimer_ = platform::Timer::scheduled(kWatchDogResetSeconds, true, [] { KivoEnv::netWatchDog().reset(); });
  KivoEnv::netWatchDog().reset();
}

void KivoSockEnv::stop() {
  std::unique_ptr<platform::Thread> thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread.swap(thread_);
  }
  if (!thread) return;
  // Sockets dropped with the blocks still queued close their descriptors without touching the loop.
  stopped_ = true;
  thread->stop();
  // The thread has ended: its timer is dropped while its loop still exists.
  if (watchDogTimer_) watchDogTimer_->invalidate();
  watchDogTimer_.reset();
  pthread_.store(pthread_t{});
  Log::i("net", "socket thread exit!");
}
