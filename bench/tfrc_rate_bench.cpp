// The video engine's TCP-friendly rate control on in-process paths (random loss, or a drop-tail bottleneck),
// 20 s to settle and 60 s measured on the manual clock: the mean sending rate beside the RFC 3448 equation
// s / (R sqrt(2p/3) + 12 R sqrt(3p/8) p (1 + 32 p^2)) at the mean loss event rate p and round trip R the
// sender saw. Counters: send_Bps, equation_Bps, ratio, p (percent), rtt_ms, delivered_Bps. Between 1 % and
// 2 % loss the rate control evaluates the equation at p rounded down to the hundredth, which shows as a
// ratio above 1.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/Clock.h"
#include "testing/support/media/videoengine/TfrcSimulation.h"

namespace {

// Arguments: random loss in permille, bottleneck capacity in kB/s (0: none), buffer in kB, one-way delay in
// ms, modified variant.
void BM_TfrcSteadyRate(benchmark::State& state) {
  auto clock = std::make_shared<platform::ManualClock>();
  platform::Clock::install(clock);
  videosdk::testsupport::TfrcPath path;
  path.randomLoss = double(state.range(0)) / 1000.0;
  path.capacity = int32_t(state.range(1)) * 1000;
  path.bufferBytes = int32_t(state.range(2)) * 1000;
  path.oneWayDelayMs = int32_t(state.range(3));
  path.modified = state.range(4) != 0;
  videosdk::testsupport::TfrcResult r;
  for (auto _ : state) {
    videosdk::testsupport::TfrcSimulation sim(*clock, path);
    r = sim.run(20000, 60000);
  }
  state.counters["send_Bps"] = r.sendRate;
  state.counters["equation_Bps"] = r.equationRate();
  state.counters["ratio"] = r.equationRate() > 0 ? r.sendRate / r.equationRate() : 0;
  state.counters["p"] = 100 * r.lossEventRate;
  state.counters["rtt_ms"] = r.rttMs;
  state.counters["delivered_Bps"] = r.deliveredRate;
  platform::Clock::install(nullptr);
}

BENCHMARK(BM_TfrcSteadyRate)
    ->ArgNames({"loss_permille", "capacity_kBps", "buffer_kB", "delay_ms", "modified"})
    ->Args({3, 0, 0, 50, 0})
    ->Args({5, 0, 0, 50, 0})
    ->Args({10, 0, 0, 30, 0})
    ->Args({20, 0, 0, 50, 0})
    ->Args({50, 0, 0, 50, 0})
    ->Args({0, 100, 20, 40, 0})
    ->Args({0, 200, 10, 20, 0})
    ->Args({0, 400, 40, 20, 0})
    ->Args({5, 0, 0, 50, 1})
    ->Args({0, 100, 20, 40, 1})
    ->Args({0, 200, 10, 20, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
