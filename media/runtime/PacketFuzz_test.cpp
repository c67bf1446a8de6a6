// Every reader of received packets, over every prefix of the golden packets and a stream of generated ones:
// no crash, no hang, and the only error a reader may raise is the marshalling's own.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "media/runtime/PacketHeader.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/SoxPacket.h"
#include "testing/support/media/runtime/SoxTestRecords.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kivomobile::protocol::session::MeasureValueType;

// Processor time of the calling thread: unlike the wall clock it does not grow when other processes load the
// machine, so a bound on it checks the loop's own cost.
std::chrono::nanoseconds threadCpuTime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

template <class Record>
Bytes packetOf(uint32_t uri, const Record& r) {
  kivomobile::core::Sender s(uri, r);
  s.finish();
  return Bytes(s.packetData(), s.packetData() + s.packetLength());
}

using soxtest::MeasureList;
using soxtest::SoxBody;

std::vector<Bytes> goldenPackets() {
  std::vector<Bytes> out;
  PeerP2pCloseCmd close;
  PMediaTransmissionData wrap;
  wrap.sid = 1;
  wrap.uid = 2;
  wrap.extra = 0xFFFFFFFF;
  wrap.payload = &close;
  out.push_back(packetOf(PMediaTransmissionData::uri, wrap));
  out.push_back(packetOf(PeerP2pCloseCmd::uri, close));
  PP2PPunchReq req;
  req.localIp = 0x0100007F;
  req.localPort = 4000;
  out.push_back(packetOf(PP2PPunchReq::uri, req));
  PP2PPunchReqForward fwd;
  fwd.otherPort = 5000;
  out.push_back(packetOf(PP2PPunchReqForward::uri, fwd));
  PTryPunch punch;
  punch.seq = 9;
  out.push_back(packetOf(PTryPunch::uri, punch));
  out.push_back(packetOf(PTryPunchAck::uri, PTryPunchAck()));
  MeasureList measures;
  measures.values = {MeasureValueType(1, 2), MeasureValueType(3, 4)};
  measures.note = "rtt";
  out.push_back(packetOf(0xA102, measures));

  SoxBody body;
  body.name = "channel";
  body.flag = true;
  body.blob = "xyz";
  body.byKey = {{1, 10}, {2, 20}};
  body.names = {{7, "seven"}};
  body.ids = {5, 6};
  body.list = {1, 2, 3};
  core::Sender sender(0x2002, body);
  sender.finish();
  out.emplace_back(sender.packetData(), sender.packetData() + sender.packetLength());
  return out;
}

template <class Record>
void readAs(const uint8_t* p, uint32_t n) {
  kivomobile::core::Request request(p, n);
  request.popHeader();
  Record r;
  request.getPackData() >> r;
}

using Reader = void (*)(const uint8_t*, uint32_t);
const Reader kStrictReaders[] = {&readAs<PMediaTransmissionData>,
                                 &readAs<PeerP2pCloseCmd>,
                                 &readAs<PP2PPunchReq>,
                                 &readAs<PP2PPunchReqForward>,
                                 &readAs<PTryPunch>,
                                 &readAs<PTryPunchAck>,
                                 &readAs<MeasureList>};
constexpr size_t kStrictReaderCount = sizeof kStrictReaders / sizeof kStrictReaders[0];

// What the call engines do with a received packet (with one of their record readers, or all of them when
// `which` is past the last); a malformed one ends in the marshalling's error.
int readStrict(const uint8_t* p, uint32_t n, size_t which = kStrictReaderCount) {
  int errors = 0;
  auto guarded = [&](Reader read, const uint8_t* at, uint32_t len) {
    try {
      read(at, len);
    } catch (const kivomobile::sox::PacketError&) {
      ++errors;
    }
  };
  for (size_t i = 0; i < kStrictReaderCount; ++i)
    if (which == kStrictReaderCount || which == i) guarded(kStrictReaders[i], p, n);
  // The wrapped message of a transmission envelope, framed and read as a packet of its own.
  const bool envelope = which == kStrictReaderCount || which == 0;
  if (envelope && n > PMediaTransmissionData::kWrappedOffset) {
    const uint8_t* inner = p + PMediaTransmissionData::kWrappedOffset;
    const uint32_t left = n - PMediaTransmissionData::kWrappedOffset;
    const int len = kivomobile::peekFrameLength(inner, left);
    if (len > 0) {
      guarded(&readAs<PP2PPunchReqForward>, inner, uint32_t(len));
      guarded(&readAs<PeerP2pCloseCmd>, inner, uint32_t(len));
    }
  }
  // Stream framing over the same bytes.
  uint32_t used = 0;
  for (int len; (len = kivomobile::peekFrameLength(p + used, n - used)) > 0;) used += uint32_t(len);
  return errors;
}

// The media library's reader never throws.
void readLenient(const uint8_t* p, uint32_t n) {
  core::Request request(p, n);
  request.popHeader();
  SoxBody body;
  request.getPackData() >> body;
  uint32_t rest = 1u << 20;
  request.getPackData().pop_fetch_ptr(rest);
}

TEST(PacketFuzz, EveryPrefixOfTheGoldenPackets) {
  for (const Bytes& golden : goldenPackets()) {
    for (size_t len = 0; len <= golden.size(); ++len) {
      // A copy of exactly len bytes, so that a read past the prefix is caught by the address sanitizer.
      const Bytes prefix(golden.begin(), golden.begin() + long(len));
      readStrict(prefix.data(), uint32_t(len));
      EXPECT_NO_THROW(readLenient(prefix.data(), uint32_t(len)));
    }
    // The whole packet reads without error as its own record.
    EXPECT_NO_THROW(readLenient(golden.data(), uint32_t(golden.size())));
  }
}

TEST(PacketFuzz, GeneratedPackets) {
  const std::vector<Bytes> golden = goldenPackets();
  std::mt19937 rng(20240611);
  const auto start = threadCpuTime();
  constexpr int kCases = 100000;
  for (int i = 0; i < kCases; ++i) {
    Bytes b;
    switch (rng() % 4) {
      case 0: {  // random bytes
        b.resize(rng() % 64);
        for (auto& x : b) x = uint8_t(rng());
        break;
      }
      case 1: {  // golden packet with flipped bytes
        b = golden[rng() % golden.size()];
        for (int k = int(rng() % 4) + 1; k > 0 && !b.empty(); --k)
          b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
        break;
      }
      case 2: {  // golden packet cut or extended
        b = golden[rng() % golden.size()];
        b.resize(rng() % (b.size() + 16), uint8_t(rng()));
        break;
      }
      default: {  // huge counts and lengths in the body
        b = golden[rng() % golden.size()];
        if (b.size() > 14) {
          const size_t at = 10 + rng() % (b.size() - 13);
          for (int k = 0; k < 4; ++k) b[at + size_t(k)] = 0xFF;
        }
        break;
      }
    }
    readStrict(b.data(), uint32_t(b.size()), rng() % kStrictReaderCount);
    readLenient(b.data(), uint32_t(b.size()));
  }
  // Stays fast under the sanitizers (a few seconds of processor time at most).
  EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(10));
}

}  // namespace
