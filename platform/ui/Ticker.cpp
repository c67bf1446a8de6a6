#include "platform/ui/Ticker.h"

#include <algorithm>
#include <vector>

#include "platform/core/Clock.h"

namespace platform {

namespace {

// The started tickers and the holds on them (main thread only).
struct Tickers {
  std::vector<Ticker*> started;
  int holds = 0;
};

Tickers& tickers() {
  static Tickers t;
  return t;
}

}  // namespace

Ticker::Ticker(int stepsPerSecond, Block tick)
    : stepsPerSecond_(stepsPerSecond > 0 ? stepsPerSecond : 1), tick_(std::move(tick)) {}

Ticker::~Ticker() { stop(); }

int64_t Ticker::currentStep(int stepsPerSecond) {
  return Clock::current().monotonicMicros() * stepsPerSecond / 1000000;
}

void Ticker::start() {
  if (running_) return;
  running_ = true;
  tickers().started.push_back(this);
  if (!tickers().holds) scheduleNext();
}

void Ticker::stop() {
  if (!running_) return;
  running_ = false;
  auto& started = tickers().started;
  started.erase(std::remove(started.begin(), started.end(), this), started.end());
  cancelPending();
}

void Ticker::cancelPending() {
  if (!pending_) return;
  RunLoop::main().cancel(pending_);
  pending_ = 0;
}

void Ticker::scheduleNext() {
  // At the first microsecond of the next step (half a microsecond more, so that the delay in seconds is
  // not cut short by its rounding).
  const int64_t now = Clock::current().monotonicMicros();
  const int64_t next = currentStep(stepsPerSecond_) + 1;
  const int64_t at = (next * 1000000 + stepsPerSecond_ - 1) / stepsPerSecond_;
  pending_ = RunLoop::main().postAfter((static_cast<double>(at - now) + 0.5) / 1e6, [this] {
    pending_ = 0;
    scheduleNext();
    if (tick_) tick_();
  });
}

Ticker::Hold::Hold() {
  if (tickers().holds++) return;
  for (Ticker* t : tickers().started) t->cancelPending();
}

Ticker::Hold::~Hold() {
  if (--tickers().holds) return;
  // A tick may stop or start tickers: each one started when the hold ends beats on.
  const std::vector<Ticker*> started = tickers().started;
  for (Ticker* t : started) {
    const auto& now = tickers().started;
    if (std::find(now.begin(), now.end(), t) == now.end() || t->pending_) continue;
    t->scheduleNext();
    if (t->tick_) t->tick_();
  }
}

}  // namespace platform
