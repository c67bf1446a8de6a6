/*
 * Produces synthetic speech and pictures, encodes them and hands the packets to a ChannelRelay.
 * Both publishers work alike: open() prepares the encoder, step() builds one packet or picture
 * under mutex_ and publishes it once the lock is released, start() repeats step() on a thread
 * against a fixed schedule, and stop() joins that thread before any stop notice goes out.
 * Timestamps are counted from the moment of open() by samples or pictures, not read from the clock
 * at each step. Video frames also pass through videoFramePayloads, which adds the FLV framing and
 * puts the configuration built by open() in front of key frames.
 */
#include "testing/peers/mediaproxy/ScriptedPublisher.h"

#include <chrono>

#include "media/base/PooledBuffer.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/SpeexCodec.h"
#include "media/codec/X264Encoder.h"
#include "platform/core/Clock.h"

namespace kivotest {
namespace {

// Speex as network codec 0 carries it: 8 kHz mono, 160 samples a frame, quality 8 (38-byte frames).
constexpr uint32_t kSpeexNetCodec = 0;
constexpr uint32_t kFrameSamples = 160;
constexpr uint32_t kFrameMs = 20;

constexpr uint32_t kVideoChunk = 932;
// Cutting goes on while more than 932 + 50 = 982 bytes remain, so no chunk holds more than 982
// bytes of the frame itself.
constexpr uint32_t kVideoTailLimit = 50;

int64_t monotonicUs() { return platform::RealClock().monotonicMicros(); }

// Writes the low bytes of v, highest first, and drops what lies above them: 2005 in three bytes
// becomes 00 07 D5.
void putBe(std::string& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(char(uint8_t(v >> (8 * i))));
}

// A planar YUV 4:2:0 picture with a bright square that moves, so every frame differs.
std::string movingPicture(int width, int height, int frame) {
  std::string yuv(size_t(width) * height * 3 / 2, '\0');
  // Width and height must both exceed 32, because the remainder is taken by the room beside the
  // square. At 176 x 144 the left edge runs from 0 to 143 and wraps, so the square stays inside
  // the picture.
  const int sx = (frame * 3) % (width - 32);
  const int sy = (frame * 2) % (height - 32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool square = x >= sx && x < sx + 32 && y >= sy && y < sy + 32;
      // The gradient stays within 16 to 175, so the square at 235 stands out everywhere.
      yuv[size_t(y) * width + x] = char(uint8_t(square ? 235 : 16 + (x + y) * 160 / (width + height)));
    }
  for (size_t i = size_t(width) * height; i < yuv.size(); ++i) yuv[i] = char(uint8_t(128 + (frame % 16)));
  return yuv;
}

}  // namespace

// ---- voice

ScriptedVoicePublisher::ScriptedVoicePublisher(ChannelRelay& relay, VoicePublisherConfig config)
    : relay_(relay), config_(config), seq_(config.firstSeq) {
  // step() advances by this number, so zero would repeat the same audio and sequence for ever.
  if (config_.framesPerPacket == 0) config_.framesPerPacket = 1;
  if (config_.framesPerPacket > 15) config_.framesPerPacket = 15;
  // The chirps must be generated at the codec's rate, so a rate set by the caller is replaced.
  config_.chirps.sampleRate = 8000;
}

// Destroying a joinable std::thread ends the process, so the thread is joined here; listeners get
// no notice.
ScriptedVoicePublisher::~ScriptedVoicePublisher() { stop(false); }

bool ScriptedVoicePublisher::open() {
  platform::MutexLock lock(mutex_);
  auto encoder = std::make_unique<CSpeexEncoder>();
  const NetCodecFormat* format = GetNetCodecAudioFormat(kSpeexNetCodec);
  // step() slices audio into 160-sample frames, so a format with another frame size is refused.
  // encoder_ is replaced only after Open succeeds.
  if (!format || format->format.samplesPerFrame != kFrameSamples || !encoder->Open(format->format)) return false;
  encoder_ = std::move(encoder);
  firstStampMs_ = uint32_t(monotonicUs() / 1000);
  return true;
}

bool ScriptedVoicePublisher::step() {
  RelayVoice v;
  SentMarker marker;
  bool hasMarker = false;
  {
    platform::MutexLock lock(mutex_);
    if (!encoder_) return false;
    const uint32_t samples = kFrameSamples * config_.framesPerPacket;
    const uint64_t first = nextSample_;
    const std::vector<int16_t> pcm = chirpSignal(config_.chirps, first, samples);
    v.uid = config_.uid;
    v.sid = config_.subSid;
    v.seq = seq_;
    v.codec = kSpeexNetCodec;
    // One frame index per 20 ms frame: the packet's first frame is its sequence halved.
    v.frameIdx = seq_ / 2;
    // Time follows the sample count: with one frame a packet, the fourth packet starts at sample
    // 480 and is stamped 60 ms after the first, however late it leaves.
    v.timestamp = firstStampMs_ + uint32_t(first * 1000 / config_.chirps.sampleRate);
    v.frameList = true;
    for (uint32_t f = 0; f < config_.framesPerPacket; ++f) {
      uint8_t coded[256];
      int length = int(sizeof coded);
      const auto* in = reinterpret_cast<const uint8_t*>(pcm.data() + f * kFrameSamples);
      // The encoder must take the whole 320-byte frame and yield output. A failure returns before
      // the counters move, so no sequence number is skipped.
      if (encoder_->Process(in, int(kFrameSamples * 2), coded, &length) != int(kFrameSamples * 2) || length <= 0)
        return false;
      v.frames.emplace_back(reinterpret_cast<const char*>(coded), size_t(length));
    }
    // A marker whose onset lies in this packet's audio.
    const ChirpSchedule& s = config_.chirps;
    if (first + samples > s.markerSample(0)) {
      const uint64_t periodSamples = uint64_t(s.periodMs) * s.sampleRate / 1000;
      // Rounds up to the first marker starting at or after this packet's first sample; one that
      // began earlier belongs to an earlier packet. At most one marker is recorded per packet.
      const uint64_t k = first <= s.markerSample(0) ? 0 : (first - s.markerSample(0) + periodSamples - 1) / periodSamples;
      const uint64_t onset = s.markerSample(uint32_t(k));
      if (onset >= first && onset < first + samples) {
        hasMarker = true;
        marker.index = uint32_t(k);
        marker.seq = seq_;
        // Until the send time is known this holds the audio from the onset to the packet's end:
        // onset 1600 in samples 1600 to 1759 leaves 160 samples, or 20000 µs.
        marker.mouthUs = int64_t((first + samples - onset) * 1000000 / s.sampleRate);  // made absolute below
      }
    }
    nextSample_ += samples;
    // Sequences rise by two per frame, so a three-frame packet moves seq_ by 6 and the frame index
    // by 3.
    seq_ += 2 * config_.framesPerPacket;
    ++packets_;
  }
  const int64_t now = monotonicUs();
  relay_.publishVoice(v);
  // Stored after publishing, so a listener may receive the packet before markers() lists its
  // marker.
  if (hasMarker) {
    marker.sendUs = now;
    marker.mouthUs = now - marker.mouthUs;
    platform::MutexLock lock(mutex_);
    markers_.push_back(marker);
  }
  return true;
}

bool ScriptedVoicePublisher::start() {
  // A second start() fails while the first still runs. The flag is cleared again if open() fails,
  // so a later call can retry.
  if (running_.exchange(true)) return false;
  if (!encoder_ && !open()) {
    running_ = false;
    return false;
  }
  thread_ = std::thread([this] {
    const auto period = std::chrono::milliseconds(kFrameMs * config_.framesPerPacket);
    auto due = std::chrono::steady_clock::now();
    while (running_) {
      step();
      // Advancing from the previous due time keeps encoding time from adding up as drift; after a
      // delay, steps run back to back until they catch up.
      due += period;
      std::this_thread::sleep_until(due);
    }
  });
  return true;
}

void ScriptedVoicePublisher::stop(bool sendStop) {
  const bool wasRunning = running_.exchange(false);
  // Joining first means no voice packet from the thread can follow the notice.
  if (thread_.joinable()) thread_.join();
  // A speaker driven by step() alone also sends its notice, because its packets are counted.
  if (sendStop && (wasRunning || packetsSent() > 0)) relay_.publishStopVoice(config_.uid, config_.subSid);
}

std::vector<SentMarker> ScriptedVoicePublisher::markers() const {
  platform::MutexLock lock(mutex_);
  return markers_;
}

uint32_t ScriptedVoicePublisher::packetsSent() const {
  platform::MutexLock lock(mutex_);
  return packets_;
}

uint32_t ScriptedVoicePublisher::nextSeq() const {
  platform::MutexLock lock(mutex_);
  return seq_;
}

// ---- video

std::string avcDecoderConfig(const std::string& sps, const std::string& pps) {
  // Bytes 1 to 3 of the SPS (profile, compatibility, level) are copied below, so it needs at least
  // four bytes.
  if (sps.size() < 4 || sps.size() > 0x7FFF || pps.size() > 0x7FFF) return {};
  std::string out;
  out.push_back(char(1));
  out += sps.substr(1, 3);
  // 0xFF is six reserved bits plus 3, meaning 4-byte NAL lengths; 0xE1 is three reserved bits plus
  // a count of one SPS.
  out.push_back(char(0xFF));
  out.push_back(char(0xE1));
  putBe(out, uint32_t(sps.size()), 2);
  out += sps;
  out.push_back(char(1));
  putBe(out, uint32_t(pps.size()), 2);
  out += pps;
  return out;
}

std::vector<std::string> videoFramePayloads(const std::string& frame, bool key, const std::string& config,
                                            uint32_t pts, uint32_t dts) {
  const uint32_t length = uint32_t(frame.size());
  std::string head;
  head.push_back(char(9));
  // The tag's data size counts the frame and the five AVC bytes before it, not the 11-byte tag
  // header.
  putBe(head, length + 5, 3);
  // FLV stores the low 24 bits first and the top byte after them: 0x01020304 becomes 02 03 04 01.
  putBe(head, dts & 0xFFFFFF, 3);
  head.push_back(char(uint8_t(dts >> 24)));
  putBe(head, 0, 3);
  head.push_back(char(key ? 0x17 : 0x27));
  head.push_back(char(1));
  putBe(head, (pts - dts) & 0xFFFFFF, 3);

  std::vector<std::string> chunks;
  size_t at = 0;
  // A frame of 982 bytes stays whole, while 983 splits into 932 and 51. Even an empty frame leaves
  // one chunk, so front() and back() below are valid.
  while (length - at > kVideoChunk + kVideoTailLimit) {
    chunks.push_back(frame.substr(at, kVideoChunk));
    at += kVideoChunk;
  }
  chunks.push_back(frame.substr(at));

  chunks.front() = head + chunks.front();
  if (key) {
    std::string lead;
    const uint32_t c = uint32_t(config.size());
    // This length is little-endian, unlike the FLV fields and the lengths inside the
    // configuration.
    for (int i = 0; i < 4; ++i) lead.push_back(char(uint8_t(c >> (8 * i))));
    chunks.front() = lead + config + chunks.front();
  }
  // The previous tag size is 11 header bytes, five AVC bytes and the frame. With a single chunk it
  // lands behind the head in the same string.
  putBe(chunks.back(), length + 16, 4);
  return chunks;
}

ScriptedVideoPublisher::ScriptedVideoPublisher(ChannelRelay& relay, VideoPublisherConfig config)
    : relay_(relay), config_(config) {
  streamId_ = config_.streamId ? config_.streamId : (uint64_t(config_.uid) << 32 | 1);
  // Both values are used as divisors later, so zero and negative settings are replaced.
  if (config_.keyInterval <= 0) config_.keyInterval = 1;
  if (config_.frameRate <= 0) config_.frameRate = 10;
}

ScriptedVideoPublisher::~ScriptedVideoPublisher() { stop(false); }

bool ScriptedVideoPublisher::open() {
  platform::MutexLock lock(mutex_);
  auto encoder = std::make_unique<CX264Encoder>();
  VideoStreamFormat f{};
  f.codec = MediaLibrary::kVideoCodecH264;
  f.setting1 = 0;  // baseline: no B frames
  f.setting2 = kVideoPixelFormatYuv420;
  f.width = uint32_t(config_.width);
  f.height = uint32_t(config_.height);
  f.frameRate = uint32_t(config_.frameRate);
  f.setting3 = uint32_t(config_.bitRateKbps);
  if (encoder->Open(&f) != 0) return false;
  // The parameter sets are read once the encoder is open and kept, because step() drops these
  // units from its output.
  const auto& sps = encoder->sps();
  const auto& pps = encoder->pps();
  config264_ = avcDecoderConfig(std::string(sps.begin(), sps.end()), std::string(pps.begin(), pps.end()));
  encoder_ = std::move(encoder);
  firstStampMs_ = uint32_t(monotonicUs() / 1000);
  return true;
}

bool ScriptedVideoPublisher::step() {
  std::vector<RelayVideo> packets;
  bool first = false;
  {
    platform::MutexLock lock(mutex_);
    if (!encoder_ || stopped_) return false;
    // The number is spent even if encoding fails, so the pattern and timestamps move on with each
    // attempt.
    const int n = picture_++;
    const std::string yuv = movingPicture(config_.width, config_.height, n);
    const uint32_t stamp = firstStampMs_ + uint32_t(n * 1000 / config_.frameRate);
    VideoFrameInfo info{n % config_.keyInterval == 0 ? int32_t(kVideoUnitIdr) : int32_t(kVideoUnitP), stamp};
    VideoEncodedFrame out{};
    if (encoder_->Process(reinterpret_cast<const uint8_t*>(yuv.data()), int(yuv.size()), &info, &out) != 0)
      return false;
    for (int u = 0; u < out.count; ++u) {
      const MediaLibrary::VideoEncodedData& unit = out.units[u];
      if (unit.type == kVideoUnitSps || unit.type == kVideoUnitPps || unit.type == kVideoUnitSei) continue;
      const bool key = unit.type == kVideoUnitIdr || unit.type == kVideoUnitI;
      const std::string frame(reinterpret_cast<const char*>(unit.data), unit.length);
      const std::vector<std::string> chunks = videoFramePayloads(frame, key, config264_, unit.pts, unit.dts);
      // Each frame pushes two bits, newest lowest. A key frame gives 0 and a P frame 1, so key, P,
      // P reads 0x05; the byte spans four frames.
      typeHistory_ = uint8_t(typeHistory_ << 2 | (key ? 0 : (unit.type & 3)));
      ++frameIdx_;
      for (const std::string& chunk : chunks) {
        // Raised before use, so the first packet carries 4. Packets of one frame share frameIdx,
        // and frameNum tells how many there are.
        seq_ += 2;
        RelayVideo v;
        v.uid = config_.uid;
        v.appId = config_.appId;
        v.seq = seq_;
        v.frameIdx = frameIdx_;
        v.timestamp = unit.pts;
        v.userGroupId = userGroupId();
        v.streamId = streamId_;
        v.frameType = typeHistory_;
        v.frameNum = uint16_t(chunks.size());
        v.data = chunk;
        packets.push_back(std::move(v));
      }
      first = frames_ == 0;
      ++frames_;
    }
    // The frames were copied into strings above. The unit buffers go first, since the array freed
    // next holds their pointers.
    for (int u = 0; u < out.count; ++u) FreeBuffer(out.units[u].data);
    FreeBuffer(out.units);
    packets_ += uint32_t(packets.size());
  }
  // mutex_ is free here, so alsoTo may call the getters that lock it.
  for (const RelayVideo& v : packets) {
    relay_.publishVideo(v);
    if (config_.alsoTo) config_.alsoTo(v);
  }
  if (first && config_.announce) relay_.announceStreams(config_.subSid, config_.appId);
  return true;
}

bool ScriptedVideoPublisher::start() {
  if (running_.exchange(true)) return false;
  {
    platform::MutexLock lock(mutex_);
    // Must be cleared before the thread runs, or step() would refuse every picture after an
    // earlier stop().
    stopped_ = false;
  }
  if (!encoder_ && !open()) {
    running_ = false;
    return false;
  }
  thread_ = std::thread([this] {
    const auto period = std::chrono::microseconds(1000000 / config_.frameRate);
    auto due = std::chrono::steady_clock::now();
    while (running_) {
      step();
      due += period;
      std::this_thread::sleep_until(due);
    }
  });
  return true;
}

void ScriptedVideoPublisher::stop(bool stopStream) {
  const bool wasRunning = running_.exchange(false);
  if (thread_.joinable()) thread_.join();
  {
    platform::MutexLock lock(mutex_);
    // Set before the stream's stop is sent, so step() calls made from then on publish nothing
    // behind it.
    stopped_ = true;
  }
  if (stopStream && (wasRunning || framesSent() > 0)) relay_.stopStream(streamId_, userGroupId());
}

int ScriptedVideoPublisher::picturesEncoded() const {
  platform::MutexLock lock(mutex_);
  return picture_;
}

// Uses the generator step() encodes from, so picture n equals the encoder's input, before coding
// loss.
std::string ScriptedVideoPublisher::patternPicture(int width, int height, int n) {
  return movingPicture(width, height, n);
}

uint32_t ScriptedVideoPublisher::framesSent() const {
  platform::MutexLock lock(mutex_);
  return frames_;
}

uint32_t ScriptedVideoPublisher::packetsSent() const {
  platform::MutexLock lock(mutex_);
  return packets_;
}

}  // namespace kivotest
