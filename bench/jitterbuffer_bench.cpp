// Replays network delay traces through one speaker's jitter buffer on the manual clock and reports what it
// cost: the mean added delay from send to play-out and the late-loss fraction, beside the best fixed
// delay an oracle that knew the whole trace would have chosen for the same late-loss.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "media/audioengine/JitterBuffer.h"
#include "platform/core/Clock.h"

namespace {

using audiosdk::DummyJitterBuffer;
using audiosdk::IJitterBuffer;
using audiosdk::VoiceFrame;

constexpr int kPacketMs = 40;  // two 20 ms frames per packet
constexpr int kPackets = 1500;  // one minute

// One-way network delay (ms) of each packet.
std::vector<int> trace(int kind) {
  std::mt19937 rng(7 + kind);
  std::vector<int> d(kPackets);
  for (int i = 0; i < kPackets; ++i) {
    switch (kind) {
      case 0:  // steady: 30 ms plus up to 10 ms of jitter
        d[size_t(i)] = 30 + int(rng() % 11);
        break;
      case 1: {  // heavy-tailed jitter
        std::exponential_distribution<double> e(1.0 / 25);
        d[size_t(i)] = 30 + int(e(rng));
        break;
      }
      default: {  // steady with a 400 ms spike every 10 s that drains over half a second
        const int inCycle = i % 250;
        d[size_t(i)] = 30 + int(rng() % 11) + (inCycle < 12 ? 400 - inCycle * 32 : 0);
        break;
      }
    }
  }
  return d;
}

struct Result {
  double addedDelayMs = 0;
  double lateLoss = 0;
  double oracleDelayMs = 0;
};

Result replay(const std::vector<int>& delays) {
  auto clock = std::make_shared<platform::ManualClock>();
  platform::Clock::install(clock);
  DummyJitterBuffer jb(3000, 120, kPacketMs);
  // Arrivals in time order.
  std::vector<std::pair<int, int>> arrivals;  // (arrival ms, packet)
  for (int i = 0; i < kPackets; ++i) arrivals.push_back({i * kPacketMs + delays[size_t(i)], i});
  std::stable_sort(arrivals.begin(), arrivals.end());
  std::vector<int> playedAt(kPackets, -1);
  size_t next = 0;
  const int end = kPackets * kPacketMs + 3000;
  // A primer frame opens the buffer's start window 50 ms before the stream.
  VoiceFrame primer;
  primer.seq = 2;
  jb.putFrame(primer);
  clock->advance(std::chrono::milliseconds(50));
  for (int t = 0; t < end; ++t) {
    while (next < arrivals.size() && arrivals[next].first <= t) {
      VoiceFrame f;
      f.seq = 20000 + 2 * arrivals[next].second;
      f.timestamp = uint32_t(arrivals[next].second * kPacketMs);
      f.fnum = 2;
      f.flag = 0x80;
      jb.putFrame(f);
      ++next;
    }
    if (t % kPacketMs == 0) {
      IJitterBuffer::Data d;
      jb.get(d);
      if (d.status == IJitterBuffer::kFrame) playedAt[size_t((d.frame.seq - 20000) / 2)] = t;
    }
    clock->advance(std::chrono::milliseconds(1));
  }
  platform::Clock::install(std::make_shared<platform::ManualClock>());

  Result r;
  int played = 0;
  for (int i = 0; i < kPackets; ++i) {
    if (playedAt[size_t(i)] < 0) continue;
    r.addedDelayMs += playedAt[size_t(i)] - i * kPacketMs;
    ++played;
  }
  r.addedDelayMs /= std::max(played, 1);
  r.lateLoss = 1.0 - double(played) / kPackets;
  // The oracle's fixed delay for the same loss: the delay that all but that fraction of packets met.
  std::vector<int> sorted = delays;
  std::sort(sorted.begin(), sorted.end());
  const size_t keep = size_t(std::ceil((1.0 - r.lateLoss) * kPackets));
  r.oracleDelayMs = sorted[std::min(sorted.size() - 1, keep > 0 ? keep - 1 : 0)];
  return r;
}

void BM_JitterBufferTrace(benchmark::State& state) {
  const std::vector<int> delays = trace(int(state.range(0)));
  Result r;
  for (auto _ : state) r = replay(delays);
  state.counters["added_delay_ms"] = r.addedDelayMs;
  state.counters["late_loss_fraction"] = r.lateLoss;
  state.counters["oracle_fixed_delay_ms"] = r.oracleDelayMs;
  state.counters["delay_over_oracle"] = r.oracleDelayMs > 0 ? r.addedDelayMs / r.oracleDelayMs : 0;
}
// 0 steady, 1 heavy-tailed, 2 spikes.
BENCHMARK(BM_JitterBufferTrace)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
