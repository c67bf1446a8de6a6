// Peer-to-peer distribution of one video stream among a few viewers over loopback UDP, with the loopback
// proxy publishing 50 packets a second in 10 sub-streams: how much of the stream the proxy still sends
// itself once the viewers share it (server_offload), how long until every viewer has every sub-stream
// subscribed (all_subscribed_ms) and until every viewer takes at least half of them from peers
// (half_from_peers_ms), what share of the packets of the last 30 s came through peers, how long packets take
// from the proxy to the session through peers and straight from the proxy (play-out delay of the jitter
// buffer included; the links take no clock time, the clients' 100 ms timer does), and how the jitter
// buffer's play-out delay moves over the run (printed every two seconds: the viewers' mean, least and
// greatest). Time is the manual clock; the figures are counters of one run per viewer count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "testing/support/media/p2p/P2PLoopbackSupport.h"

namespace {

void silentHost(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "1.0");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

constexpr uint32_t kTrajectoryStepMs = 2000;

// The play-out delay of every viewer's jitter buffer for the stream (viewers without a receiver yet left
// out).
std::vector<uint32_t> jitterDelays(p2ptest::LoopbackNet& net) {
  std::vector<uint32_t> out;
  for (auto& c : net.clients)
    if (auto* r = c->manager->streamManager()->receiver(p2ptest::kStream)) out.push_back(r->jitter().delay);
  return out;
}

void printTrajectory(int viewers, const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& samples) {
  std::printf("jitter buffer delay, %d viewers (s: mean [least..greatest] ms)\n", viewers);
  std::string line;
  for (const auto& [at, delays] : samples) {
    char item[64];
    if (delays.empty()) {
      std::snprintf(item, sizeof item, "%5.0f: -", at / 1000.0);
    } else {
      double sum = 0;
      for (uint32_t d : delays) sum += d;
      std::snprintf(item, sizeof item, "%3.0f: %3.0f [%u..%u]", at / 1000.0, sum / double(delays.size()),
                    *std::min_element(delays.begin(), delays.end()),
                    *std::max_element(delays.begin(), delays.end()));
    }
    line += std::string(line.empty() ? "" : "  ") + item;
    if (line.size() > 90) {
      std::printf("  %s\n", line.c_str());
      line.clear();
    }
  }
  if (!line.empty()) std::printf("  %s\n", line.c_str());
}

void BM_PeerToPeerDistribution(benchmark::State& state) {
  const int viewers = int(state.range(0));
  for (auto _ : state) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    if (!IsLibraryInitialized()) LibraryInitialize(silentHost, 0, MediaPlatformStartup());
    clock->advance(std::chrono::seconds(1));
    p2ptest::LoopbackNet net(*clock);
    for (int i = 0; i < viewers; ++i) net.add(uint32_t(201 + i));
    const uint32_t start = PlatTickCountMs();
    int64_t allSubscribedAfter = -1, spreadAfter = -1;
    uint64_t peerDelaySum = 0, peerCount = 0, proxyDelaySum = 0, proxyCount = 0;
    std::vector<size_t> seen(net.clients.size(), 0);
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> trajectory;
    net.run(60000, [&] {
      const uint32_t now = PlatTickCountMs();
      if ((now - start) % kTrajectoryStepMs == 0) trajectory.emplace_back(now - start, jitterDelays(net));
      bool all = true;
      for (size_t c = 0; c < net.clients.size(); ++c) {
        auto& client = *net.clients[c];
        PeerStreamManager& streams = *client.manager->streamManager();
        all &= streams.subscribedCount() == streams.getMaxSubStreamNum();
        // Deliveries of the last 30 s, by where the sub-stream came from at the time.
        for (; seen[c] < client.host.fed.size(); ++seen[c]) {
          const auto& fed = client.host.fed[seen[c]];
          auto at = net.publishedAt.find(fed.seq);
          if (now - start < 30000 || at == net.publishedAt.end()) continue;
          const PublisherInfo& p = streams.publisher((fed.seq >> 1) % streams.getMaxSubStreamNum());
          if (isProxyUid(p.uid))
            proxyDelaySum += fed.at - at->second, ++proxyCount;
          else
            peerDelaySum += fed.at - at->second, ++peerCount;
        }
      }
      if (all && allSubscribedAfter < 0) allSubscribedAfter = int64_t(now - start);
      // Spread: every viewer takes at least half its sub-streams from peers.
      bool spread = true;
      for (auto& c : net.clients) {
        PeerStreamManager& streams = *c->manager->streamManager();
        uint32_t fromPeers = 0;
        for (uint32_t i = 0; i < streams.getMaxSubStreamNum(); ++i)
          fromPeers += streams.publisher(i).state == 2 && !isProxyUid(streams.publisher(i).uid);
        spread &= fromPeers * 2 >= streams.getMaxSubStreamNum();
      }
      if (spread && spreadAfter < 0) spreadAfter = int64_t(now - start);
    });
    printTrajectory(viewers, trajectory);
    double jitterDelay = 0;
    for (uint32_t d : jitterDelays(net)) jitterDelay += d;
    const double pairs = double(viewers) * 10;
    state.counters["server_offload"] = 1.0 - double(net.relay->serverSubscriptions()) / pairs;
    state.counters["all_subscribed_ms"] = double(allSubscribedAfter);
    state.counters["half_from_peers_ms"] = double(spreadAfter);
    state.counters["share_via_peers"] =
        peerCount + proxyCount ? double(peerCount) / double(peerCount + proxyCount) : 0;
    state.counters["delay_via_peers_ms"] = peerCount ? double(peerDelaySum) / double(peerCount) : -1;
    state.counters["delay_via_proxy_ms"] = proxyCount ? double(proxyDelaySum) / double(proxyCount) : -1;
    state.counters["jitter_delay_ms"] = jitterDelay / viewers;
  }
}
BENCHMARK(BM_PeerToPeerDistribution)->Arg(3)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
