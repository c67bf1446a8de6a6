// Runs a workload beside its raw twin in one benchmark: each iteration times a batch of one and a batch of
// the other, alternating which goes first, and reports the medians per operation and their ratio
// (project_ns, raw_ns, ratio). On a shared machine only the ratio is worth comparing.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kivobench {

inline double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// `project` and `raw` each do one operation per call; `batch` calls are timed together so that the
// clock's own cost stays small against short operations.
template <class Project, class Raw>
void runPaired(benchmark::State& state, int64_t batch, Project&& project, Raw&& raw) {
  using Clock = std::chrono::steady_clock;
  auto timeBatch = [batch](auto& work) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < batch; ++i) work();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(batch);
  };
  std::vector<double> projectNs, rawNs;
  bool projectFirst = true;
  for (auto _ : state) {
    if (projectFirst) {
      projectNs.push_back(timeBatch(project));
      rawNs.push_back(timeBatch(raw));
    } else {
      rawNs.push_back(timeBatch(raw));
      projectNs.push_back(timeBatch(project));
    }
    projectFirst = !projectFirst;
  }
  const double p = medianOf(std::move(projectNs));
  const double r = medianOf(std::move(rawNs));
  state.counters["project_ns"] = p;
  state.counters["raw_ns"] = r;
  state.counters["ratio"] = r > 0 ? p / r : 0;
}

}  // namespace kivobench
