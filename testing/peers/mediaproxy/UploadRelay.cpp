/*
 * Decodes packets a client uploads to the loopback proxy and plays the proxy's part in answering
 * them. Each decoder strips the header, reads the fields in wire order and checks the reader once
 * at the end, so a short body yields nullopt instead of half a packet. The relay hooks itself into
 * the peer by uri: onVideo records an arrival, asks the plan, then caches and acknowledges the
 * packet, and onResend serves later requests from that cache. The state both handlers share with
 * the test's calls is guarded by mutex_.
 */
#include "testing/peers/mediaproxy/UploadRelay.h"

#include <cstring>

namespace kivotest {

namespace {

// The cache keeps at most this many packets; the oldest numbers go first.
constexpr size_t kCacheLimit = 8192;

// The body of a packet of the uri, or nullopt.
std::optional<ProxyReader> bodyOf(const std::string& packet, uint32_t uri) {
  // The uri has to match as well as the framing, so a well-formed packet of another kind is
  // refused before its fields are read.
  std::optional<ProxyMessage> m = decodeProxyMessage(packet);
  if (!m || m->uri != uri) return std::nullopt;
  return ProxyReader(packet.substr(kProxyHeaderSize));
}

// A byte string behind a 32-bit length.
std::string varstr32(ProxyReader& r) {
  // The length is checked against the bytes left before anything is reserved, so a wire length of
  // four billion cannot cause a huge allocation. When it is too long, one read more than the bytes
  // left puts the reader in its failed state, and the caller's final ok() check then refuses the
  // packet.
  const uint32_t n = r.u32();
  if (!r.ok() || r.left() < n) {
    // Reading past the end fails the reader.
    const size_t left = r.left();
    for (size_t i = 0; i <= left; ++i) r.u8();
    return {};
  }
  std::string s;
  s.reserve(n);
  for (uint32_t i = 0; i < n; ++i) s.push_back(char(r.u8()));
  return s;
}

}  // namespace

std::optional<UploadVideoPacket> decodeUploadVideo(const std::string& packet) {
  std::optional<ProxyReader> r = bodyOf(packet, proxyuri::kVideoUpload);
  if (!r) return std::nullopt;
  UploadVideoPacket v;
  v.uid = r->u32();
  v.userGroupId = r->u64();
  v.streamId = r->u64();
  v.seq = r->u32();
  v.frameType = r->u8();
  v.frameIdx = r->u32();
  v.playTime = r->u16();
  v.frameNum = r->u16();
  v.timestamp = r->u32();
  v.data = varstr32(*r);
  v.recvStatus = r->u8();
  v.ext = r->u32();
  if (!r->ok()) return std::nullopt;
  return v;
}

std::optional<UploadVoicePacket> decodeUploadVoice(const std::string& packet) {
  std::optional<ProxyReader> r = bodyOf(packet, proxyuri::kVoiceFrames);
  if (!r) return std::nullopt;
  UploadVoicePacket v;
  v.seq = r->u32();
  v.timestamp = r->u32();
  v.uid = r->u32();
  v.sid = r->u32();
  // The voice part is nested behind its own length and gets its own reader. The outer reader is
  // checked before the inner one is used, and the inner one again after its fields, so a cut in
  // either layer gives nullopt.
  ProxyReader voice(r->varstr());
  if (!r->ok()) return std::nullopt;
  v.startCounter = voice.u8();
  // Only the low four bits are the frame count: a byte of 0x32 gives 2.
  v.frameCount = voice.u8() & 0x0F;
  v.codec = voice.u16();
  v.frameIdx = voice.u32();
  v.frames = voice.varstr();
  if (!voice.ok()) return std::nullopt;
  return v;
}

std::optional<UploadStreamNotify> decodeStreamNotify(const std::string& packet) {
  std::optional<ProxyReader> r = bodyOf(packet, proxyuri::kStreamNotify);
  if (!r) return std::nullopt;
  UploadStreamNotify n;
  n.uid = r->u32();
  n.userGroupId = r->u64();
  // Counts come from the wire: each element needs bytes, so a count beyond them fails the reader.
  for (uint32_t count = r->u32(); r->ok() && count > 0; --count) n.streams.insert(r->u64());
  for (uint32_t count = r->u32(); r->ok() && count > 0; --count) {
    const uint64_t stream = r->u64();
    // Taking the reference creates the stream's entry, so a stream announced with no values still
    // appears in meta. A key repeated for one stream keeps its last value.
    auto& values = n.meta[stream];
    for (uint32_t inner = r->u32(); r->ok() && inner > 0; --inner) {
      const uint8_t key = r->u8();
      values[key] = r->u32();
    }
  }
  if (!r->ok()) return std::nullopt;
  return n;
}

std::string markedAsResent(const std::string& packet) {
  // Header (10), uid (4), user group (8), stream (8), seq (4), type (1), frame index (4), play time (2),
  // frame count (2), then the time stamp.
  constexpr size_t kTimestampAt = kProxyHeaderSize + 33;
  // The change is made on a copy, so the cached packet keeps its real time stamp. The stamp sits
  // at 10 + 33 = 43, and a packet shorter than 47 bytes comes back unchanged.
  std::string copy = packet;
  if (copy.size() >= kTimestampAt + 4) std::memset(&copy[kTimestampAt], 0, 4);
  return copy;
}

// The body is 8 + 8 + 4 + 4 + 1 = 25 bytes, with a zero word between the sequence number and the
// receive bits.
std::string proxyVideoAck(uint64_t userGroupId, uint64_t streamId, uint32_t seq, uint8_t recvBits) {
  return proxyPacket(proxyuri::kVideoAck, ProxyBody().u64(userGroupId).u64(streamId).u32(seq).u32(0).u8(recvBits).bytes());
}

// The handlers capture this, and the destructor uses peer_ to remove the same three uris, so the
// peer must outlive the relay. A uri added here has to be added there too.
UploadRelay::UploadRelay(MediaProxyPeer& peer) : peer_(peer) {
  peer_.onUri(proxyuri::kVideoUpload, [this](const ProxyMessage& in, ProxyReplier& out) { onVideo(in, out); });
  peer_.onUri(proxyuri::kVideoResend2, [this](const ProxyMessage& in, ProxyReplier& out) { onResend(in, out); });
  peer_.onUri(proxyuri::kVideoResend3, [this](const ProxyMessage& in, ProxyReplier& out) { onResend(in, out); });
}

UploadRelay::~UploadRelay() {
  for (uint32_t uri : {proxyuri::kVideoUpload, proxyuri::kVideoResend2, proxyuri::kVideoResend3}) peer_.removeUri(uri);
}

// An empty plan takes every packet.
void UploadRelay::setArrivalPlan(ArrivalPlan plan) {
  platform::MutexLock lock(mutex_);
  plan_ = std::move(plan);
}

void UploadRelay::setAcknowledging(bool on) {
  platform::MutexLock lock(mutex_);
  acknowledging_ = on;
}

void UploadRelay::setVideoForward(std::function<void(const UploadVideoPacket&, const std::string&)> forward) {
  platform::MutexLock lock(mutex_);
  forward_ = std::move(forward);
}

std::vector<UploadVideoPacket> UploadRelay::videoArrivals() const {
  platform::MutexLock lock(mutex_);
  return arrivals_;
}

std::set<uint32_t> UploadRelay::videoTaken() const {
  platform::MutexLock lock(mutex_);
  return taken_;
}

size_t UploadRelay::acksSent() const {
  platform::MutexLock lock(mutex_);
  return acksSent_;
}

size_t UploadRelay::resendsAnswered() const {
  platform::MutexLock lock(mutex_);
  return resendsAnswered_;
}

void UploadRelay::onVideo(const ProxyMessage& in, ProxyReplier& out) {
  std::optional<UploadVideoPacket> v = decodeUploadVideo(in.packet);
  if (!v) return;
  std::function<void(const UploadVideoPacket&, const std::string&)> forward;
  {
    platform::MutexLock lock(mutex_);
    arrivals_.push_back(*v);
    // The count before this arrival: 0 the first time, 1 the second. It goes by sequence number
    // alone, whatever the stream.
    const uint32_t earlier = arrivalCounts_[v->seq]++;
    // The plan runs with the relay's lock held. A lost packet stays in arrivals_ and in the count
    // but is neither cached, acknowledged nor forwarded.
    if (plan_ && !plan_(*v, earlier)) return;
    taken_.insert(v->seq);
    // Keys sort by stream id before sequence number, so the trimming below removes the lowest
    // stream's lowest number: (5, 100) goes before (9, 2).
    cache_[{v->streamId, v->seq}] = in.packet;
    while (cache_.size() > kCacheLimit) cache_.erase(cache_.begin());
    if (acknowledging_) {
      // Bit i - 1: the packet 2i before this one has been taken.
      uint8_t bits = 0;
      // For packet 20 with 18 and 14 taken, i = 1 sets bit 0 and i = 3 sets bit 2, giving 0x05.
      // Near zero the unsigned subtraction wraps to numbers close to the 32-bit maximum.
      for (uint32_t i = 1; i <= 8; ++i)
        if (taken_.count(v->seq - 2 * i)) bits = uint8_t(bits | (1u << (i - 1)));
      out.reply(proxyVideoAck(v->userGroupId, v->streamId, v->seq, bits));
      ++acksSent_;
    }
    // Copied under the lock and called after it is released, so the callback may call the relay's
    // own methods.
    forward = forward_;
  }
  if (forward) forward(*v, in.packet);
}

void UploadRelay::onResend(const ProxyMessage& in, ProxyReplier& out) {
  ProxyReader r(in.packet.substr(kProxyHeaderSize));
  uint64_t streamId = 0;
  uint32_t seq = 0;
  // The two request forms put the wanted number at different places: after 24 body bytes here,
  // after 20 in the other form.
  if (in.uri == proxyuri::kVideoResend3) {
    r.u64();  // user group
    streamId = r.u64();
    r.u32();
    r.u32();
    seq = r.u32();
  } else {
    streamId = r.u64();
    r.u32();
    r.u32();
    r.u32();  // app id
    seq = r.u32();
  }
  if (!r.ok()) return;
  platform::MutexLock lock(mutex_);
  auto it = cache_.find({streamId, seq});
  // A packet that was lost or already trimmed gets no answer and is not counted.
  if (it == cache_.end()) return;
  out.reply(markedAsResent(it->second));
  ++resendsAnswered_;
}

bool UploadRelay::askVoiceResend(const ProxyMessage& from, uint32_t requester, uint32_t speaker, uint32_t seq,
                                 uint32_t num) {
  // The single form carries only speaker and number; requester goes out only in the run form.
  const std::string packet =
      num == 0 ? proxyPacket(proxyuri::kResendVoice, ProxyBody().u32(speaker).u32(seq).bytes())
               : proxyPacket(proxyuri::kResendVoiceRun,
                             ProxyBody().u32(requester).u32(speaker).u32(num).u32(seq).bytes());
  // The request goes back the way the voice came, for UDP from the same listener port to the
  // sender's address.
  if (from.transport == ProxyTransport::Tcp) return peer_.sendTcp(from.session, packet);
  return peer_.sendUdp(from.listenerPort, from.fromIp, from.fromPort, packet);
}

}  // namespace kivotest
