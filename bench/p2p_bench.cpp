// Peer-to-peer distribution of one video stream among a few viewers over loopback UDP, with the loopback
// proxy publishing 50 packets a second in 10 sub-streams: how much of the stream the proxy still sends
// itself once the viewers share it, how long until every viewer has every sub-stream subscribed, and how long
// packets take from the proxy to the session through peers and straight from the proxy (play-out delay of the
// jitter buffer included). Time is the manual clock; the figures are counters of one run per viewer count.
#include <benchmark/benchmark.h>

#include <memory>

#include "media/base/MediaLibrary.h"
#include "media/p2p/P2PLoopbackSupport.h"

namespace {

void silentHost(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "1.0");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

void BM_PeerToPeerDistribution(benchmark::State& state) {
  const int viewers = int(state.range(0));
  for (auto _ : state) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    if (!IsLibraryInitialized()) LibraryInitialize(silentHost, 0);
    clock->advance(std::chrono::seconds(1));
    p2ptest::LoopbackNet net(*clock);
    for (int i = 0; i < viewers; ++i) net.add(uint32_t(201 + i));
    const uint32_t start = PlatTickCountMs();
    int64_t allSubscribedAfter = -1;
    uint64_t peerDelaySum = 0, peerCount = 0, proxyDelaySum = 0, proxyCount = 0;
    std::vector<size_t> seen(net.clients.size(), 0);
    net.run(60000, [&] {
      const uint32_t now = PlatTickCountMs();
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
    });
    double jitterDelay = 0;
    for (auto& c : net.clients)
      if (auto* r = c->manager->streamManager()->receiver(p2ptest::kStream)) jitterDelay += r->jitter().delay;
    const double pairs = double(viewers) * 10;
    state.counters["server_offload"] = 1.0 - double(net.relay->serverSubscriptions()) / pairs;
    state.counters["all_subscribed_ms"] = double(allSubscribedAfter);
    state.counters["delay_via_peers_ms"] = peerCount ? double(peerDelaySum) / double(peerCount) : -1;
    state.counters["delay_via_proxy_ms"] = proxyCount ? double(proxyDelaySum) / double(proxyCount) : -1;
    state.counters["jitter_delay_ms"] = jitterDelay / viewers;
  }
}
BENCHMARK(BM_PeerToPeerDistribution)->Arg(3)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
