// Cost of a main-loop turn: posting blocks and running them.
#include <benchmark/benchmark.h>

#include "platform/core/RunLoop.h"

static void BM_PostAndRun(benchmark::State& state) {
  auto& loop = platform::RunLoop::main();
  int counter = 0;
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) loop.post([&counter] { ++counter; });
    loop.runUntilIdle();
  }
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostAndRun)->Arg(1)->Arg(64)->Arg(1024);
