#include "mobilelink/sdk/LinkQueue.h"

#include "platform/core/Dispatch.h"

std::atomic<LinkQueue::Host*> LinkQueue::host_{nullptr};

void LinkQueue::install(Host* host) { host_.store(host); }

void LinkQueue::uninstall(Host* host) {
  Host* expected = host;
  host_.compare_exchange_strong(expected, nullptr);
}

platform::RunLoop& LinkQueue::loop() {
  Host* host = host_.load();
  platform::RunLoop* loop = host ? host->hostLoop() : nullptr;
  return loop ? *loop : platform::RunLoop::main();
}

bool LinkQueue::isCurrent() {
  Host* host = host_.load();
  return host ? host->isHostThread() : platform::RunLoop::isMainThread();
}

void LinkQueue::run(platform::Block block) {
  if (isCurrent()) {
    block();
    return;
  }
  post(std::move(block));
}

void LinkQueue::post(platform::Block block) {
  Host* host = host_.load();
  if (host) {
    host->performOnHost(std::move(block), false);
    return;
  }
  platform::RunLoop::main().post(std::move(block));
}

bool LinkQueue::runAndWait(const platform::Block& block) {
  if (isCurrent()) {
    block();
    return true;
  }
  Host* host = host_.load();
  if (host) return host->performOnHost(block, true);
  platform::DispatchQueue::main()->sync(block);
  return true;
}

void LinkQueue::toMain(platform::Block block) {
  if (platform::RunLoop::isMainThread()) {
    block();
    return;
  }
  platform::DispatchQueue::main()->async(std::move(block));
}
