// Frames of the front-end link beside the raw libraries doing the same work.
//
// Send: serialise, deflate when that shortens the body, length word, RC4, into the bytes a socket writes.
// Receive: decipher, inflate, parse, and hand the envelope on as the socket hands it to the wrappers.
// The raw twins call protobuf, zlib's compress2/uncompress and RC4 (through Rc4Stream, a bare forward to
// OpenSSL's RC4) into buffers they reuse. A body that cannot shrink is also set beside a sender that does
// not try to deflate it.
//
// Each benchmark times the project side and its raw twin in alternating batches and reports the medians
// (project_ns, raw_ns, per frame) and the median of the per-round ratios (ratio). Build with the release
// preset for figures worth reading: make bench PRESET=release.
//
// The allocator keeps the memory it is given back instead of returning it to the system at once: else
// zlib's per-call state (compress2 and uncompress set up and free a few hundred kilobytes) makes every
// raw call pay page faults, which on a virtual machine under load cost more than the work itself.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "service/link/LinkCrypto.h"
#include "service/link/LinkFrames.h"
#include "service/link/ProxyProtocol.h"
#include "utils/codec/Rc4Stream.h"

namespace {

using KvProtos::KvProto;
using Clock = std::chrono::steady_clock;

const bool kAllocatorKeepsMemory = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

enum BodyKind { kTextLike = 0, kRandom = 1 };

const platform::Bytes& sessionKey() {
  static const platform::Bytes key = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  return key;
}

std::string bodyBytes(size_t n, BodyKind kind, uint32_t variant = 0) {
  std::mt19937 rng(static_cast<uint32_t>(n * 2 + kind) + 7919 * variant);
  std::string out;
  if (kind == kRandom) {
    out.resize(n);
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
  }
  static const char* const kWords[] = {"channel ", "voice ",  "the ",  "speaker ", "queue ", "of ",
                                       "gift ",    "flower ", "user ", "text ",    "and ",   "login ",
                                       "room ",    "song ",   "mic ",  "welcome ", "to ",    "show "};
  while (out.size() < n) out += kWords[rng() % std::size(kWords)];
  out.resize(n);
  return out;
}

// A notice whose serialisation is `size` bytes long; `variant` picks other words or bytes.
KvProto envelope(size_t size, BodyKind kind, uint32_t variant = 0) {
  KvProto proto;
  proto.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  auto* notice = proto.mutable_transmit_data_notify();
  notice->set_type(KvProtos::TransmitType(4));
  notice->set_number(7);
  int64_t data = static_cast<int64_t>(size) - 16;
  for (int i = 0; i < 8 && data >= 0; ++i) {
    notice->set_data(bodyBytes(static_cast<size_t>(data), kind, variant));
    const int64_t now = static_cast<int64_t>(proto.ByteSizeLong());
    if (now == static_cast<int64_t>(size)) break;
    data += static_cast<int64_t>(size) - now;
  }
  return proto;
}

void sink(const KvProto& proto) { benchmark::DoNotOptimize(proto.transmit_data_notify().data().data()); }
void sink(const std::shared_ptr<ProxyProtocol>& protocol) { sink(protocol->kvProto()); }

// One side of a pair: an untimed preparation of a batch, then the timed batch.
struct Side {
  std::function<void(int)> prepare = [](int) {};
  std::function<void(int)> run;
};

double timeBatch(Side& side, int batch) {
  side.prepare(batch);
  const auto start = Clock::now();
  side.run(batch);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void runPair(benchmark::State& state, Side project, Side raw) {
  // Batches of about 200 microseconds a side.
  const double once = std::max(timeBatch(project, 1), 1.0);
  const int batch = static_cast<int>(std::clamp(200000.0 / once, 1.0, 20000.0));
  std::vector<double> projectNs, rawNs, ratios;
  bool projectFirst = true;
  for (auto _ : state) {
    double p, r;
    if (projectFirst) {
      p = timeBatch(project, batch);
      r = timeBatch(raw, batch);
    } else {
      r = timeBatch(raw, batch);
      p = timeBatch(project, batch);
    }
    projectFirst = !projectFirst;
    projectNs.push_back(p / batch);
    rawNs.push_back(r / batch);
    ratios.push_back(p / r);
    state.SetIterationTime((p + r) * 1e-9);
  }
  state.counters["project_ns"] = median(projectNs);
  state.counters["raw_ns"] = median(rawNs);
  state.counters["ratio"] = median(ratios);
  state.counters["batch"] = batch;
}

// ---- Send ----

// What a socket's send path does with the project's writer: a fresh frame handed to the socket each time.
Side projectSender(const KvProto& proto) {
  auto writer = std::make_shared<protoframe::FrameWriter>();
  auto cipher = std::make_shared<CSecurityCipher>(sessionKey());
  Side side;
  side.run = [writer, cipher, &proto](int n) {
    for (int i = 0; i < n; ++i) {
      platform::Bytes frame;
      writer->writeFrame(proto, cipher.get(), &frame);
      benchmark::DoNotOptimize(frame.data());
    }
  };
  return side;
}

struct RawSender {
  explicit RawSender(bool tryDeflate) : deflate(tryDeflate) { rc4.setKey(sessionKey().data(), 16); }
  void send(const KvProto& proto) {
    const size_t size = proto.ByteSizeLong();
    if (out.size() < 4 + size) out.resize(4 + size);
    proto.SerializeToArray(out.data() + 4, static_cast<int>(size));
    size_t length = size;
    bool compressed = false;
    if (deflate) {
      uLongf zipLength = compressBound(static_cast<uLong>(size));
      if (zipped.size() < zipLength) zipped.resize(zipLength);
      if (compress2(zipped.data(), &zipLength, out.data() + 4, static_cast<uLong>(size),
                    Z_DEFAULT_COMPRESSION) == Z_OK &&
          zipLength < size) {
        std::copy(zipped.begin(), zipped.begin() + static_cast<long>(zipLength), out.begin() + 4);
        length = zipLength;
        compressed = true;
      }
    }
    protoframe::putLengthWord(out.data(), static_cast<uint32_t>(length) | (compressed ? 0x80000000u : 0u));
    rc4.process(out.data(), out.data(), static_cast<uint32_t>(4 + length));
    benchmark::DoNotOptimize(out.data());
  }
  bool deflate;
  Rc4Stream rc4;
  std::vector<uint8_t> out, zipped;
};

Side rawSender(const KvProto& proto, bool tryDeflate) {
  auto sender = std::make_shared<RawSender>(tryDeflate);
  Side side;
  side.run = [sender, &proto](int n) {
    for (int i = 0; i < n; ++i) sender->send(proto);
  };
  return side;
}

void BM_Send(benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, KvProto> protos;
  const KvProto& proto =
      protos
          .try_emplace({state.range(0), state.range(1)},
                       envelope(static_cast<size_t>(state.range(0)), static_cast<BodyKind>(state.range(1))))
          .first->second;
  runPair(state, projectSender(proto), rawSender(proto, true));
}

// The length of the zlib stream a frame would carry for `plain`: a full flush, then the finish.
size_t frameStreamLength(const std::string& plain) {
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  std::string out(deflateBound(&zs, plain.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FULL_FLUSH);
  deflate(&zs, Z_FINISH);
  const size_t length = out.size() - zs.avail_out;
  deflateEnd(&zs);
  return length;
}

// A body that cannot shrink, beside a sender that does not try to deflate it: random bodies of every size,
// and short texts, whose bytes are not random but too few to pay for a zlib stream.
// The first variant of the envelope whose frame stream is not shorter than its serialisation.
KvProto incompressibleEnvelope(size_t size, BodyKind kind) {
  for (uint32_t variant = 0;; ++variant) {
    KvProto proto = envelope(size, kind, variant);
    if (frameStreamLength(proto.SerializeAsString()) >= proto.ByteSizeLong() || variant == 1000) return proto;
  }
}

void BM_SendIncompressible(benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, KvProto> protos;
  const KvProto& proto = protos
                             .try_emplace({state.range(0), state.range(1)},
                                          incompressibleEnvelope(static_cast<size_t>(state.range(0)),
                                                                 static_cast<BodyKind>(state.range(1))))
                             .first->second;
  if (frameStreamLength(proto.SerializeAsString()) < proto.ByteSizeLong()) {
    state.SkipWithError("the body shrinks");
    return;
  }
  runPair(state, projectSender(proto), rawSender(proto, false));
}

// ---- Receive ----

// The frame as the front end sends it, in clear: compressed when that is shorter.
struct ClearFrame {
  std::string body;
  bool compressed = false;
  size_t plainSize = 0;
};

ClearFrame clearFrame(const KvProto& proto) {
  ClearFrame f;
  const std::string plain = proto.SerializeAsString();
  f.plainSize = plain.size();
  uLongf zipLength = compressBound(static_cast<uLong>(plain.size()));
  std::string zipped(zipLength, '\0');
  compress2(reinterpret_cast<Bytef*>(zipped.data()), &zipLength, reinterpret_cast<const Bytef*>(plain.data()),
            static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
  zipped.resize(zipLength);
  f.compressed = zipped.size() < plain.size();
  f.body = f.compressed ? zipped : plain;
  return f;
}

// Enciphered copies of one frame, one after another in the stream of a sender whose receiver is timed.
struct CipheredBatch {
  explicit CipheredBatch(const ClearFrame& f) : frame(f) { sender.setKey(sessionKey().data(), 16); }
  void prepare(int n) {
    const size_t one = 4 + frame.body.size();
    bytes.resize(one * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      uint8_t* p = bytes.data() + one * static_cast<size_t>(i);
      protoframe::putLengthWord(
          p, static_cast<uint32_t>(frame.body.size()) | (frame.compressed ? 0x80000000u : 0u));
      std::copy(frame.body.begin(), frame.body.end(), p + 4);
      sender.process(p, p, static_cast<uint32_t>(one));
    }
  }
  const ClearFrame& frame;
  Rc4Stream sender;
  std::vector<uint8_t> bytes;
};

// What the socket's receive path does: the word, then the body through the reader into a fresh message
// handed on.
Side projectReceiver(const ClearFrame& frame) {
  auto batch = std::make_shared<CipheredBatch>(frame);
  auto reader = std::make_shared<protoframe::FrameReader>();
  auto cipher = std::make_shared<CSecurityCipher>(sessionKey());
  Side side;
  side.prepare = [batch](int n) { batch->prepare(n); };
  side.run = [batch, reader, cipher](int n) {
    const uint8_t* p = batch->bytes.data();
    for (int i = 0; i < n; ++i) {
      uint8_t wordBytes[4] = {p[0], p[1], p[2], p[3]};
      cipher->decipher(wordBytes, 4);
      const uint32_t word = protoframe::getLengthWord(wordBytes);
      const uint32_t length = word & ~protoframe::kProtocolCompressionMask;
      const bool compressed = (word & protoframe::kProtocolCompressionMask) != 0;
      auto protocol = ProxyProtocol::protocolFilledBy(
          [&](KvProto* out) { return reader->readBody(p + 4, length, compressed, cipher.get(), out); });
      if (!protocol) abort();
      sink(protocol);
      p += 4 + length;
    }
  };
  return side;
}

struct RawReceiver {
  explicit RawReceiver(const ClearFrame& f) : batch(f) {
    rc4.setKey(sessionKey().data(), 16);
    inflated.resize(f.plainSize);
  }
  CipheredBatch batch;
  Rc4Stream rc4;
  std::vector<uint8_t> deciphered, inflated;
};

Side rawReceiver(const ClearFrame& frame) {
  auto raw = std::make_shared<RawReceiver>(frame);
  Side side;
  side.prepare = [raw](int n) { raw->batch.prepare(n); };
  side.run = [raw](int n) {
    const uint8_t* p = raw->batch.bytes.data();
    for (int i = 0; i < n; ++i) {
      uint8_t wordBytes[4];
      raw->rc4.process(p, wordBytes, 4);
      const uint32_t word = protoframe::getLengthWord(wordBytes);
      const uint32_t length = word & 0x7FFFFFFFu;
      if (raw->deciphered.size() < length) raw->deciphered.resize(length);
      raw->rc4.process(p + 4, raw->deciphered.data(), length);
      const uint8_t* plain = raw->deciphered.data();
      size_t plainLength = length;
      if (word & 0x80000000u) {
        uLongf out = static_cast<uLongf>(raw->inflated.size());
        if (uncompress(raw->inflated.data(), &out, plain, length) != Z_OK) abort();
        plain = raw->inflated.data();
        plainLength = out;
      }
      KvProto proto;
      if (!proto.ParseFromArray(plain, static_cast<int>(plainLength))) abort();
      sink(proto);
      p += 4 + length;
    }
  };
  return side;
}

void BM_Receive(benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, ClearFrame> frames;
  const ClearFrame& frame = frames
                                .try_emplace({state.range(0), state.range(1)},
                                             clearFrame(envelope(static_cast<size_t>(state.range(0)),
                                                                 static_cast<BodyKind>(state.range(1)))))
                                .first->second;
  runPair(state, projectReceiver(frame), rawReceiver(frame));
}

void sizesAndKinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "random"});
  for (int64_t kind : {kTextLike, kRandom})
    for (int64_t size : {64, 1024, 16 * 1024, 256 * 1024}) b->Args({size, kind});
}

BENCHMARK(BM_Send)->Apply(sizesAndKinds)->UseManualTime()->MinTime(0.3);
BENCHMARK(BM_SendIncompressible)
    ->ArgNames({"bytes", "random"})
    ->Args({64, kTextLike})
    ->Args({96, kTextLike})
    ->Args({64, kRandom})
    ->Args({1024, kRandom})
    ->Args({16 * 1024, kRandom})
    ->Args({256 * 1024, kRandom})
    ->UseManualTime()
    ->MinTime(0.3);
BENCHMARK(BM_Receive)->Apply(sizesAndKinds)->UseManualTime()->MinTime(0.3);

}  // namespace
