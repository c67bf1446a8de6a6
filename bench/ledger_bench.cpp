// The answers a link socket counts as owed (platform::InFlight::Answers) beside the bare containers doing
// the same work.
//
// A request's steps: the answer its envelope is owed (linkanswers::owedFor), owing it on the real clock
// with the link's time-out, what the answer's envelope answers (linkanswers::kindOf) and its coming. The
// raw twin looks the answer up in a table built once, reads the clock once and pushes and pops a deque.
//
// Owed in a row: n requests owed one after another within their time-out, none answered yet (a burst
// sent at login), per request owed; the raw twin reads the clock once a request and pushes onto a deque.
// The ledger is emptied between rounds, untimed. The cost of an owe should not grow with n.
//
// Each benchmark alternates the two sides and reports the medians (project_ns, raw_ns) and their ratio.
// Build with the release preset for figures worth reading: make bench PRESET=release.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/PairedBench.h"
#include "kivo_cs.pb.h"
#include "platform/core/InFlight.h"
#include "service/link/LinkAnswers.h"
#include "service/link/ProtoSocket.h"

namespace {

using KvProtos::KvProto;
using SteadyClock = std::chrono::steady_clock;

int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

// What the raw twins hold for a request: the kind of its answer and its due time.
struct RawOwed {
  uint64_t kind;
  int64_t due;
};

void BM_RequestLedgerSteps(benchmark::State& state) {
  KvProto request;
  request.set_type(KvProto::GET_ONLINE_STATUS_REQ);
  KvProto answer;
  answer.set_type(KvProto::GET_ONLINE_STATUS_ACK);
  platform::InFlight::Answers ledger;

  const std::unordered_map<int, uint64_t> rawAnswerOf = {
      {KvProto::GET_ONLINE_STATUS_REQ, uint64_t{KvProto::GET_ONLINE_STATUS_ACK} << 32}};
  std::deque<RawOwed> raw;
  bool cameBack = true;
  kivobench::runPaired(
      state, 256,
      [&] {
        ledger.owe(linkanswers::owedFor(request), ProtoSocket::kAnswerTimeout);
        cameBack &= ledger.came(linkanswers::kindOf(answer));
      },
      [&] {
        const uint64_t kind = rawAnswerOf.find(request.type())->second;
        raw.push_back(RawOwed{kind, nowMicros() + static_cast<int64_t>(ProtoSocket::kAnswerTimeout * 1e6)});
        const uint64_t came = static_cast<uint64_t>(answer.type()) << 32;
        cameBack &= raw.front().kind == came;
        raw.pop_front();
      });
  if (!cameBack) state.SkipWithError("an answer was not owed");
}
BENCHMARK(BM_RequestLedgerSteps);

void BM_OwedInARow(benchmark::State& state) {
  const int64_t n = state.range(0);
  platform::InFlight::Answers ledger;
  std::deque<RawOwed> raw;
  // Requests of a few kinds, as a login sends them.
  constexpr uint64_t kKinds = 8;
  std::vector<double> projectNs, rawNs;
  bool projectFirst = true;
  auto timeRow = [n](auto&& owe) {
    const auto start = SteadyClock::now();
    for (int64_t i = 0; i < n; ++i) owe(static_cast<uint64_t>(i) % kKinds + 1);
    return std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count() /
           static_cast<double>(n);
  };
  auto project = [&] {
    const double ns = timeRow([&](uint64_t kind) { ledger.owe(kind, ProtoSocket::kAnswerTimeout); });
    if (ledger.held() != static_cast<size_t>(n)) state.SkipWithError("an answer owed was given up");
    ledger.clear();
    return ns;
  };
  auto bare = [&] {
    const double ns = timeRow([&](uint64_t kind) {
      raw.push_back(RawOwed{kind, nowMicros() + static_cast<int64_t>(ProtoSocket::kAnswerTimeout * 1e6)});
    });
    benchmark::DoNotOptimize(raw.back());
    raw.clear();
    return ns;
  };
  for (auto _ : state) {
    if (projectFirst) {
      projectNs.push_back(project());
      rawNs.push_back(bare());
    } else {
      rawNs.push_back(bare());
      projectNs.push_back(project());
    }
    projectFirst = !projectFirst;
  }
  const double p = kivobench::medianOf(std::move(projectNs));
  const double r = kivobench::medianOf(std::move(rawNs));
  state.counters["project_ns"] = p;
  state.counters["raw_ns"] = r;
  state.counters["ratio"] = r > 0 ? p / r : 0;
}
BENCHMARK(BM_OwedInARow)->ArgName("owed")->Arg(16)->Arg(256)->Arg(2048);

}  // namespace
