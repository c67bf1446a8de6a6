// Media packets through the receive factory (voice, video, text) and voice packets serialised, each beside
// its bound: reading the packet's length word and copying its bytes. The two run in alternating rounds in
// this one process; each benchmark reports the median time per packet of both and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kRound = 256;  // packets per timed round of either side

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

template <class Work>
double timeRound(Work& work) {
  const auto start = Clock::now();
  for (int i = 0; i < kRound; ++i) work();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRound;
}

// Alternates rounds of the project's work and of the bound, and reports both medians and their ratio.
template <class Project, class Bound>
void alternate(benchmark::State& state, Project project, Bound bound) {
  std::vector<double> projectNs, boundNs;
  for (auto _ : state) {
    projectNs.push_back(timeRound(project));
    boundNs.push_back(timeRound(bound));
  }
  const double p = median(projectNs), b = median(boundNs);
  state.counters["project_ns"] = p;
  state.counters["bound_ns"] = b;
  state.counters["ratio"] = b > 0 ? p / b : 0;
}

// The bound of a received packet: its length word read, its bytes copied.
struct CopyBound {
  const Bytes& packet;
  Bytes out = Bytes(kProtocolLargeBufferSize);
  void operator()() {
    uint32_t length;
    std::memcpy(&length, packet.data(), 4);
    std::memcpy(out.data(), packet.data(), std::min<size_t>(length, out.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
};

Bytes serialized(ProtocolBase* message) {
  Bytes packet(message->GetBufferSize());
  message->Serialize(packet.data(), uint32_t(packet.size()));
  ReleaseProtocol(message);
  return packet;
}

Bytes withUri(Bytes packet, ProtocolUri uri) {
  std::memcpy(packet.data() + 4, &uri, 4);
  return packet;
}

const Bytes kFrame(60, 0x5A);  // one 20 ms voice frame
const Bytes kVideoData(1000, 0x3C);

Bytes voicePacket() {
  return withUri(serialized(NewProtocolVoice(MakeUri(179), 7, 9, 1000, 2, 44, kFrame.data(), 60)),
                 MakeUri(38));
}

Bytes videoPacket() {
  return serialized(NewProtocolVideo(MakeUri(10417), 7, 16, 16, 5, 0x11, 0x22, 4, 1, 9, 3, 0, 1000, 0, 0,
                                     kVideoData.data(), uint32_t(kVideoData.size())));
}

Bytes textPacket() {
  const char text[] = "h\0e\0l\0l\0o\0 \0w\0o\0r\0l\0d\0";
  return serialized(
      NewProtocolChatText(MakeUri(36), 7, 9, 1000, 0xFF, 12, text, sizeof text - 1, nullptr, 0));
}

void parseAgainstBound(benchmark::State& state, const Bytes& packet) {
  auto parse = [&packet] {
    ProtocolBase* message = nullptr;
    CreateProtocolFromPacket(packet.data(), int32_t(packet.size()), &message);
    benchmark::DoNotOptimize(message);
    ReleaseProtocol(message);
  };
  alternate(state, parse, CopyBound{packet});
}

void BM_ParseVoice(benchmark::State& state) { parseAgainstBound(state, voicePacket()); }
void BM_ParseVideo(benchmark::State& state) { parseAgainstBound(state, videoPacket()); }
void BM_ParseText(benchmark::State& state) { parseAgainstBound(state, textPacket()); }

void BM_SerializeVoice(benchmark::State& state) {
  ProtocolPtr<ProtocolVoice> voice(NewProtocolVoice(MakeUri(179), 7, 9, 1000, 2, 44, kFrame.data(), 60));
  const Bytes packet = serialized(voice->Clone());
  Bytes out(voice->GetBufferSize());
  auto serialize = [&] {
    benchmark::DoNotOptimize(voice->Serialize(out.data(), uint32_t(out.size())));
    benchmark::ClobberMemory();
  };
  alternate(state, serialize, CopyBound{packet});
}

}  // namespace

BENCHMARK(BM_ParseVoice);
BENCHMARK(BM_ParseVideo);
BENCHMARK(BM_ParseText);
BENCHMARK(BM_SerializeVoice);
