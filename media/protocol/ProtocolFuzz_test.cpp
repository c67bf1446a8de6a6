// The receive factory over malformed input: every prefix of the golden packets (cut streams and packets whose
// header claims a cut body), and a stream of generated packets. Nothing may crash, hang, read past a packet
// or make a built message write more than its buffer size.
#include <time.h>

#include <cstring>

#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/QualityStatistics.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoProxyLink.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoicePacketCounters.h"
#include "media/protocol/VoiceText.h"
#include "testing/support/media/protocol/GoldenPackets.h"
#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

// Processor time of the calling thread: unlike the wall clock it does not grow when other processes load the
// machine, so a bound on it checks the loop's own cost.
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Every uri the factory builds a message for.
const uint32_t kReceivedUris[] = {
    MakeUri(804),     MakeUri(911),     MakeUri(815),     MakeUri(878),     MakeUri(14001),   MakeUri(135),
    MakeUri(10047),   MakeUri(10424),   MakeUri(10049),   MakeUri(10060),   MakeUri(10429),   MakeUri(10483),
    MakeUri(10037),   MakeUri(10448),   MakeUri(10490),   MakeUri(36),      MakeUri(39),      MakeUri(12133),
    MakeUri(20001),   MakeUri(66),      MakeUri(73),      MakeUri(88),      MakeUri(860),     MakeUri(38),
    MakeUri(180),     MakeUri(280),     MakeUri(10040),   MakeUri(10417),   MakeUri(40, 168), MakeUri(10418),
    MakeUri(10043),   MakeUri(10420),   MakeUri(10039),   MakeUri(10416),   MakeUri(10452),   MakeUri(14002),
    MakeUri(161),     MakeUri(10437),   MakeUri(36, 168), MakeUri(37, 168), MakeUri(39, 168), MakeUri(10450),
    MakeUri(10451),   MakeUri(50, 168), MakeUri(51, 168), MakeUri(52, 168), MakeUri(53, 168), MakeUri(10444),
    MakeUri(27, 168), MakeUri(28, 168), MakeUri(10445),   MakeUri(10446),   MakeUri(10447),   MakeUri(10500),
    MakeUri(10501),   MakeUri(43, 168), MakeUri(10430),   MakeUri(10432),   MakeUri(10434),   MakeUri(863)};

std::vector<Bytes> goldenPackets() {
  std::vector<Bytes> out;
  for (const GoldenPacket& row : GoldenPackets()) out.push_back(row.packet);
  return out;
}

class ProtocolFuzzTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    SetRecording(false);  // the trace lines of a hundred thousand packets
  }
  void TearDown() override {
    SetRecording(true);
    ProtocolTest::TearDown();
  }

  // Runs the factory over a stream until it stops; every built message is serialized (into a buffer with a
  // guard behind its size), cloned and released. Answers the messages built.
  int consume(const uint8_t* data, int32_t available) {
    int built = 0;
    while (available > 0) {
      ProtocolBase* message = nullptr;
      const int32_t n = CreateProtocolFromPacket(data, available, &message);
      if (n <= 0) {
        EXPECT_EQ(message, nullptr);
        break;
      }
      EXPECT_LE(n, available);
      if (message) {
        ++built;
        exercise(message);
      }
      data += n;
      available -= n;
    }
    return built;
  }

  void exercise(ProtocolBase* message) {
    ProtocolPtr<> hold(message);
    // Writing and cloning run the same code for every message of a class: a sample keeps the loop fast.
    if (sampleEvery_ > 1 && ++exercised_ % sampleEvery_ != 0) return;
    const uint32_t size = message->GetBufferSize();
    if (size > 1 << 20) return;  // a count that only says how much it would write
    scratch_.assign(size + 8, 0xEE);
    const uint32_t written = message->Serialize(scratch_.data(), size);
    EXPECT_LE(written, size);
    for (size_t i = size; i < scratch_.size(); ++i)
      ASSERT_EQ(scratch_[i], 0xEE) << "overrun of uri " << message->GetUri();
    ProtocolPtr<> copy(message->Clone());
  }

  uint32_t sampleEvery_ = 1;
  uint32_t exercised_ = 0;

  Bytes scratch_;
};

TEST_F(ProtocolFuzzTest, GoldenPacketsRoundTripAndEveryPrefixIsSafe) {
  const std::vector<Bytes> golden = goldenPackets();
  ASSERT_GT(golden.size(), 50u);
  for (const Bytes& packet : golden) {
    SCOPED_TRACE(testing::Message() << "uri " << (packet[4] | packet[5] << 8 | packet[6] << 16));
    consume(packet.data(), int32_t(packet.size()));
    for (size_t n = 0; n < packet.size(); ++n) {
      // A stream cut inside the packet waits for the rest.
      ProtocolBase* none = nullptr;
      EXPECT_EQ(CreateProtocolFromPacket(packet.data(), int32_t(n), &none), 0);
      EXPECT_EQ(none, nullptr);
      // A packet whose header claims only the first n bytes: the body is cut short.
      if (n < kProtocolHeaderSize) continue;
      Bytes cut(packet.begin(), packet.begin() + long(n));
      cut[0] = uint8_t(n);
      cut[1] = uint8_t(n >> 8);
      cut[2] = uint8_t(n >> 16);
      cut[3] = 0;
      consume(cut.data(), int32_t(cut.size()));
    }
  }
}

TEST_F(ProtocolFuzzTest, GeneratedPacketsAreSafe) {
  const double start = threadCpuSeconds();
  const std::vector<Bytes> golden = goldenPackets();
  Bytes stream;
  stream.reserve(1 << 16);
  // xorshift: the generator must cost little next to the readers it feeds.
  uint64_t state = 20240611;
  auto random = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
  };
  auto pick = [&](uint32_t n) { return random() % n; };
  // Makes room for n more bytes at the end of the stream.
  auto grow = [&](uint32_t n) {
    const size_t at = stream.size();
    stream.resize(at + n);
    return stream.data() + at;
  };
  // Appends a header for a body of bodySize bytes; the caller appends the body.
  auto header = [&](uint32_t uri, uint32_t bodySize, uint16_t code) {
    const uint32_t length = bodySize + kProtocolHeaderSize;
    const uint8_t bytes[10] = {uint8_t(length),       uint8_t(length >> 8), uint8_t(length >> 16),
                               uint8_t(length >> 24), uint8_t(uri),         uint8_t(uri >> 8),
                               uint8_t(uri >> 16),    uint8_t(uri >> 24),   uint8_t(code),
                               uint8_t(code >> 8)};
    std::memcpy(grow(10), bytes, 10);
  };
  int built = 0;
  sampleEvery_ = 4;
  constexpr int kPackets = 100000;
  for (int i = 0; i < kPackets; ++i) {
    switch (pick(4)) {
      case 0: {  // a golden packet with a few body bytes changed
        const Bytes& source = golden[pick(uint32_t(golden.size()))];
        const size_t at = stream.size();
        stream.insert(stream.end(), source.begin(), source.end());
        const auto bodySize = uint32_t(source.size() - kProtocolHeaderSize);
        for (uint32_t k = 1 + pick(4); k > 0 && bodySize > 0; --k)
          stream[at + kProtocolHeaderSize + pick(bodySize)] ^= uint8_t(1 + pick(255));
        break;
      }
      case 1: {  // a golden body under another received uri, cut or extended
        const Bytes& source = golden[pick(uint32_t(golden.size()))];
        const uint32_t bodySize = pick(uint32_t(source.size()) - kProtocolHeaderSize + 8);
        header(kReceivedUris[pick(std::size(kReceivedUris))], bodySize, 200);
        uint8_t* out = grow(bodySize);
        for (uint32_t k = 0; k < bodySize; ++k)
          out[k] = kProtocolHeaderSize + k < source.size() ? source[kProtocolHeaderSize + k] : uint8_t(k);
        break;
      }
      case 2: {  // random bytes under a received uri, big counts likely
        const uint32_t bodySize = pick(48);
        header(kReceivedUris[pick(std::size(kReceivedUris))], bodySize, pick(8) == 0 ? 404 : 200);
        uint8_t* out = grow(bodySize);
        for (uint32_t k = 0; k < bodySize; ++k) out[k] = pick(3) == 0 ? 0xFF : uint8_t(random());
        break;
      }
      default: {  // anything at all, header included
        const uint32_t size = pick(40);
        uint8_t* out = grow(size);
        for (uint32_t k = 0; k < size; ++k) out[k] = uint8_t(random());
        if (size >= 4 && pick(2)) {
          out[0] = uint8_t(size);
          out[1] = out[2] = out[3] = 0;
        }
        break;
      }
    }
    // Streams of several packets, so that one packet's framing starts where the last one ended.
    if (pick(4) == 0 || i == kPackets - 1) {
      built += consume(stream.data(), int32_t(stream.size()));
      stream.clear();
    }
  }
  const double seconds = threadCpuSeconds() - start;
  RecordProperty("seconds", std::to_string(seconds));
  EXPECT_GT(built, kPackets / 4);  // the generator reaches the members, not just the framing
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
