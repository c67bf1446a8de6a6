// Voice mouth-to-ear latency on loopback: a scripted speaker talks through the loopback media proxy to one
// kivo-channel-client process, which plays the voice on the simulated speaker and stamps the onset of each
// chirp marker it plays. Printed beside the fixed-buffering limit of that path: one codec frame, one device
// period and the stream cache's minimum buffering of a voice stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/channelclient/ChannelClientProcess.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ChirpMarkers.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

constexpr uint32_t kSub = 100;
constexpr uint32_t kListener = 101;
constexpr uint32_t kSpeaker = 200;
// The fixed buffering of the path: a Speex frame, a period of the simulated speaker, and the least a voice
// stream's cache holds before it plays (its low buffering threshold).
constexpr double kFrameMs = 20;
constexpr double kDevicePeriodMs = 20;
constexpr double kCacheMinimumMs = 200;

void BM_VoiceMouthToEar(benchmark::State& state) {
  mediatest::StartLibrary();
  for (auto _ : state) {
    kivotest::MediaProxyPeer proxy;
    if (!proxy.start({0}, {0})) {
      state.SkipWithError("no proxy");
      return;
    }
    auto relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    relay->setSubChannel(kListener, kSub);
    relay->setSubChannel(kSpeaker, kSub);
    kivotest::ChannelClientArgs args;
    args.program = KIVO_CHANNEL_CLIENT;
    args.proxyIp = proxy.address();
    args.tcpPort = proxy.tcpPorts()[0];
    args.udpPort = proxy.udpPorts()[0];
    args.uid = kListener;
    args.topSid = 900;
    args.subSid = kSub;
    kivotest::ChannelClientProcess listener(args);
    if (!listener.waitFor(
            [](const auto& lines) { return std::count(lines.begin(), lines.end(), "connected 0 0") == 1; })) {
      state.SkipWithError("the client did not log in");
      return;
    }
    kivotest::VoicePublisherConfig voice;
    voice.uid = kSpeaker;
    voice.subSid = kSub;
    voice.chirps.periodMs = 1000;
    kivotest::ScriptedVoicePublisher speaker(*relay, voice);
    if (!speaker.open() || !speaker.start()) {
      state.SkipWithError("no speaker");
      return;
    }
    const size_t wanted = size_t(state.range(0));
    listener.waitFor(
        [&](const auto& lines) {
          return size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                   return l.rfind("marker ", 0) == 0;
                 })) >= wanted;
        },
        int(wanted) * 1000 + 5000);
    speaker.stop();
    std::vector<int64_t> onsets, mouths;
    for (const std::string& l : listener.linesWith("marker ")) onsets.push_back(std::stoll(l.substr(7)));
    for (const kivotest::SentMarker& m : speaker.markers()) mouths.push_back(m.mouthUs);
    listener.quit();
    const std::vector<double> ms = kivotest::markerLatenciesMs(onsets, mouths, voice.chirps.periodMs);
    if (ms.empty()) {
      state.SkipWithError("no marker was heard");
      return;
    }
    double sum = 0;
    for (double v : ms) sum += v;
    const double mean = sum / double(ms.size());
    const double limit = kFrameMs + kDevicePeriodMs + kCacheMinimumMs;
    state.counters["mouth_to_ear_mean_ms"] = mean;
    state.counters["mouth_to_ear_min_ms"] = *std::min_element(ms.begin(), ms.end());
    state.counters["mouth_to_ear_max_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["fixed_buffering_limit_ms"] = limit;
    state.counters["markers"] = double(ms.size());
    std::printf(
        "voice mouth-to-ear on loopback: mean %.1f ms (min %.1f, max %.1f, %zu markers); fixed-buffering "
        "limit %.0f ms = frame %.0f + device period %.0f + cache minimum %.0f\n",
        mean, *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), ms.size(),
        limit, kFrameMs, kDevicePeriodMs, kCacheMinimumMs);
    relay.reset();
    proxy.stop();
  }
}
BENCHMARK(BM_VoiceMouthToEar)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
