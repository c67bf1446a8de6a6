// Recovery of the video engine's FEC (one XOR parity per group of k packets: the generator, a lossy channel
// and the receiver) against the exact bound for independent losses: a lost packet comes back exactly when
// the k others of its group arrived, so the residual loss can be no lower than p (1 - (1 - p)^k). The
// channel loses packets independently with probability p, or in bursts (a two-state channel with the same
// mean loss and a mean burst of 2 or 4 packets), where a single parity falls short of that bound.
// Counters, in percent: residual_loss (data packets that never reached the player), residual_bound,
// recovered (lost data packets rebuilt), recovered_bound; wrong_rebuilds must be 0.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "testing/support/media/videoengine/FecChannelSimulation.h"

namespace {

// Arguments: k, loss in permille, mean burst length in tenths (10 = independent losses).
void BM_FecRecovery(benchmark::State& state) {
  const int k = int(state.range(0));
  const double p = double(state.range(1)) / 1000.0;
  const double burst = double(state.range(2)) / 10.0;
  videosdk::testsupport::FecChannelResult total;
  uint32_t seed = 1;
  for (auto _ : state) {
    videosdk::testsupport::FecChannelSimulation sim(k, p, burst, seed++);
    const auto r = sim.run(5000);
    total.dataSent += r.dataSent;
    total.dataLost += r.dataLost;
    total.dataRebuilt += r.dataRebuilt;
    total.dataMissing += r.dataMissing;
    total.wrongRebuilds += r.wrongRebuilds;
  }
  state.counters["residual_loss"] = 100 * total.residualLoss();
  state.counters["residual_bound"] = 100 * videosdk::testsupport::bernoulliResidualLoss(p, k);
  state.counters["recovered"] = 100 * total.recoveredShare();
  state.counters["recovered_bound"] = 100 * videosdk::testsupport::bernoulliRecoveredShare(p, k);
  state.counters["wrong_rebuilds"] = double(total.wrongRebuilds);
}

void recoveryCases(benchmark::internal::Benchmark* b) {
  for (int k : {2, 5}) {
    for (int permille : {10, 20, 50, 100, 150, 200}) b->Args({k, permille, 10});
  }
  for (int permille : {10, 50, 100, 200}) {
    for (int burstTenths : {20, 40}) b->Args({5, permille, burstTenths});
  }
}

BENCHMARK(BM_FecRecovery)->Apply(recoveryCases)->ArgNames({"k", "loss_permille", "burst_x10"})->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
