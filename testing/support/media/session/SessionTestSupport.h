#pragma once
// Builders and recorders the session's tests, its fuzz target and the receive simulator share: received
// voice and video messages, video frame payloads in the layout the assembly reads, a stream cache that
// records what is pushed into it, and an observer that records resend requests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/StreamCache.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/SessionNetPacketParse.h"

namespace sessiontest {

inline constexpr uint32_t kSpeexNb = 21;  // 8 kHz, 20 ms, 20-byte frames
inline constexpr uint32_t kSpeexLow = 23;  // 15-byte frames
inline constexpr uint32_t kSpeexHigh = 0;  // 38-byte frames

// A received one-frame voice packet (38|2 by default) carrying `payload`.
inline ProtocolVoice* Voice(uint32_t seq, uint32_t codec, const std::vector<uint8_t>& payload, uint32_t uid = 7,
                            ProtocolUri uri = MakeUri(38), uint32_t ts = 0) {
  VoiceFields f;
  f.uid = uid, f.sid = 5, f.seq = seq, f.timestamp = ts, f.frameIdx = seq >> 1, f.numFrames = 1;
  f.payloadLength = uint32_t(payload.size()), f.codec = codec;
  return ProtocolVoice::Make(uri, uint32_t(payload.size()) + 40, f, uint32_t(payload.size()),
                             payload.empty() ? nullptr : payload.data());
}

// A received frame-list packet (279|2): `frames` announced, the payload as given.
inline ProtocolVoice* VoiceFrames(uint32_t seq, uint32_t codec, uint32_t frameIdx, uint32_t frames,
                                  const std::vector<uint8_t>& payload, uint32_t uid = 7) {
  VoiceFields f;
  f.uid = uid, f.sid = 5, f.seq = seq, f.frameIdx = frameIdx, f.numFrames = frames;
  f.payloadLength = uint32_t(payload.size()), f.codec = codec;
  return ProtocolVoice::Make(MakeUri(279), uint32_t(payload.size()) + 48, f, uint32_t(payload.size()),
                             payload.empty() ? nullptr : payload.data());
}

// The payload of a frame-list packet: each frame behind its index offset byte.
inline std::vector<uint8_t> FrameList(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames.size(); ++i) {
    out.push_back(uint8_t(i));
    out.insert(out.end(), frames[i].begin(), frames[i].end());
  }
  return out;
}

inline std::vector<uint8_t> Bytes(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

// Frame data: an FLV-style video tag with the timestamp at bytes 4 to 7 and the codec in byte 11.
inline std::vector<uint8_t> FrameData(uint32_t ts, size_t size, bool key, uint8_t codecByte = 0x07) {
  std::vector<uint8_t> d(std::max<size_t>(size, 16), 0x5A);
  d[0] = 9;
  d[4] = uint8_t(ts >> 16), d[5] = uint8_t(ts >> 8), d[6] = uint8_t(ts), d[7] = uint8_t(ts >> 24);
  d[11] = uint8_t((key ? 0x10 : 0x20) | codecByte);
  return d;
}

// A key frame payload: a block (little-endian length, then that many bytes) before the frame data.
inline std::vector<uint8_t> KeyFramePayload(uint32_t ts, size_t size, const std::vector<uint8_t>& block = {1, 2, 3}) {
  std::vector<uint8_t> out;
  const uint32_t l = uint32_t(block.size());
  out = {uint8_t(l), uint8_t(l >> 8), uint8_t(l >> 16), uint8_t(l >> 24)};
  out.insert(out.end(), block.begin(), block.end());
  std::vector<uint8_t> data = FrameData(ts, size, true);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A trailer naming the frame's key frame ("key:count:sequence") in the last 44 bytes of a payload.
inline void AppendTrailer(std::vector<uint8_t>* payload, const std::string& text) {
  std::vector<uint8_t> tail(44, 0);
  tail[3] = '$';
  tail[6] = 0xF9, tail[7] = 0xF3;
  tail[8] = uint8_t(text.size());
  std::memcpy(tail.data() + 9, text.data(), std::min<size_t>(text.size(), 31));
  payload->insert(payload->end(), tail.begin(), tail.end());
}

// Packet type byte: this frame's type in bits 0-1.
inline constexpr uint8_t kKeyFrame = 0, kPFrame = 1, kBFrame = 2, kRefFrame = 3;

struct VideoPacketSpec {
  uint32_t seq = 0;
  uint32_t frameIdx = 0;
  uint16_t frameNum = 1;
  uint8_t frameType = kPFrame;
  uint16_t playTime = 0;  // low byte the bitmap step, bits 8-14 its marker, 0x200 fast-pushed
  uint32_t ext = 0;       // bitmap of packets the proxy holds
  uint32_t timestamp = 0;
  uint32_t appId = 3;
  uint64_t streamId = (uint64_t(7) << 32) | 1;
  ProtocolUri uri = ProtocolVideo::kUri3;
};

inline ProtocolVideo* Video(const VideoPacketSpec& s, const std::vector<uint8_t>& data) {
  return NewProtocolVideo(s.uri, 7, s.appId, uint64_t(5) << 32 | s.appId, s.streamId, s.seq, s.frameType,
                          s.frameIdx, s.frameNum, s.playTime, s.timestamp, 0, s.ext, data.data(),
                          uint32_t(data.size()));
}

// A stream cache that keeps a copy of every frame pushed into it and opens no stream.
class RecordingCache : public StreamCache {
 public:
  struct Frame {
    uint32_t appId, netCodec, type, ts, duration, index, refIndex, uid;
    uint64_t streamId;
    std::vector<uint8_t> data;
  };
  RecordingCache() : StreamCache(nullptr, nullptr) { SetManualWorker(true); }
  int32_t PushNetFrame(uint32_t appId, const CacheNetFrame* f) override {
    if (refuse) return -1;
    frames.push_back({appId, f->netCodec, f->type, f->ts, f->duration, f->index, f->refIndex, f->uid, f->streamId,
                      std::vector<uint8_t>(f->data, f->data + f->length)});
    FreeBuffer(f->data);
    return 0;
  }
  int32_t CloseStream(uint32_t) override { return 0; }
  void SetStreamCalibration(uint32_t, int32_t) override {}
  void CheckStreamState(uint32_t) override {}
  std::vector<uint32_t> Indexes(uint32_t appId) const {
    std::vector<uint32_t> out;
    for (const Frame& f : frames)
      if (f.appId == appId) out.push_back(f.index);
    return out;
  }
  std::vector<Frame> frames;
  bool refuse = false;
};

// Records the resend requests a parser delivers (message 10).
class ResendRecorder {
 public:
  struct Request {
    uint32_t appId;
    ProtocolUri uri;
    uint32_t seq;
    uint32_t retries;
    uint32_t sendTime;  // video requests
  };
  ResendRecorder() {
    anchor = NewObserverAnchor(&ResendRecorder::Callback);
    anchor->SetContext(this);
  }
  ~ResendRecorder() { DeleteObserverAnchor(&anchor); }
  ResendRecorder(const ResendRecorder&) = delete;
  ResendRecorder& operator=(const ResendRecorder&) = delete;

  std::vector<uint32_t> Seqs() const {
    std::vector<uint32_t> out;
    for (const Request& r : requests) out.push_back(r.seq);
    return out;
  }
  MediaLibrary::ObserverAnchor* anchor = nullptr;
  std::vector<Request> requests;

 private:
  static bool Callback(MediaLibrary::ObserverAnchor* anchor, void*, int32_t code, void* payload) {
    if (code != kResendRequestMessage) return false;
    auto* self = static_cast<ResendRecorder*>(anchor->GetContext());
    const auto* r = static_cast<const SessionResendRequest*>(payload);
    Request out{r->appId, r->request->GetUri(), 0, r->retries, 0};
    if (auto* v = dynamic_cast<ProtocolVideoResend*>(r->request)) {
      out.seq = v->seq;
      out.sendTime = v->sendTime;
    } else if (auto* a = dynamic_cast<ProtocolResendVoice*>(r->request)) {
      out.seq = a->Seq();
    }
    self->requests.push_back(out);
    return false;
  }
};

}  // namespace sessiontest
