/*
 * Replays a speaker's voice and video over a simulated lossy network into the real receiving
 * pipeline and measures what comes out. Synthetic media is coded and cut into packets, and a
 * trace, generated or read from a file, gives each packet its loss or arrival time. Play then
 * steps a manual clock one millisecond at a time, delivering due packets to the parser, running
 * the cache worker and pulling audio and pictures into output files. Resend requests come back
 * through the parser's observer and enter the same arrival queue. The counters gathered on the way
 * end in a Report, which FormatReport turns into text.
 */
#include "bench/ReceiveSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <sstream>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/SessionStreamCache.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/SpeexCodec.h"
#include "media/codec/X264Encoder.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SessionStreamProcessor.h"
#include "media/session/SynTimeTable.h"
#include "media/startup/MediaStartup.h"
#include "platform/core/Clock.h"

namespace receivesim {
namespace {

constexpr uint32_t kSpeakerUid = 7;
constexpr uint32_t kOwnUid = 99;
constexpr uint32_t kSubSid = 5;
constexpr uint32_t kVideoApp = 3;
// The speaker's uid fills the upper 32 bits and 1 the lower: 7 << 32 | 1 is 30064771073.
constexpr uint64_t kStreamId = (uint64_t(kSpeakerUid) << 32) | 1;
constexpr uint32_t kVoiceCodec = 21;  // Speex, 8 kHz, 20 ms frames of 20 bytes
constexpr uint32_t kFrameMs = 40;     // 25 pictures a second
constexpr uint32_t kPullMs = 20;
// One pull takes 8000 * 2 * 20 / 1000 = 320 bytes, which is 160 samples of 16 bits.
constexpr uint32_t kPullBytes = 8000 * 2 * kPullMs / 1000;

MediaLibrary::AudioStreamFormat PlayFormat() { return {32, 0, 8000, 1, 16, 1, 0, 0, 0, 0, 0}; }

// What the speaker sent: a voice frame, or one packet of a coded picture.
struct SentPacket {
  // Sequences are even and start at 2 in each stream; OnResendRequest relies on this to turn one
  // back into a packet index.
  uint32_t seq = 0;
  // Capture time in milliseconds from the start of the run; the packets of one picture share it.
  uint32_t ts = 0;
  std::vector<uint8_t> payload;
  // Video only.
  uint32_t frameIdx = 0;
  // The number of packets the picture was cut into, not this packet's position among them.
  uint16_t frameNum = 0;
  // 0 for a key frame, 1 for the others.
  uint8_t frameType = 0;
};

// The coded media of one run. Trace entries name packets by their index in these vectors, so the
// order must not change once a trace exists.
struct Speaker {
  std::vector<SentPacket> voice;
  std::vector<SentPacket> video;
  uint32_t videoFrames = 0;
};

void HostCallback(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "receive-sim");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

// Codes durationMs of a synthetic tone into one packet per 20 ms frame. A remainder shorter than a
// frame is dropped: 1010 ms gives 50 frames.
bool MakeVoice(uint32_t durationMs, Speaker* s) {
  CSpeexEncoder encoder;
  if (!encoder.Open(GetNetCodecAudioFormat(kVoiceCodec)->format)) return false;
  const uint32_t frames = durationMs / 20;
  for (uint32_t n = 0; n < frames; ++n) {
    std::vector<int16_t> pcm(160);
    for (uint32_t i = 0; i < 160; ++i) {
      // Time counts on across frames, so the tone has no jump at a frame boundary that could be
      // mistaken for a receive fault.
      const double t = double(n * 160 + i) / 8000.0;
      // A tone whose pitch glides, so splices and concealment are audible in the output.
      pcm[i] = int16_t(9000 * std::sin(2 * M_PI * (300 + 100 * std::sin(t)) * t));
    }
    std::vector<uint8_t> out(200);
    // Goes in as the room in the buffer and is read back as the coded size; a negative result
    // becomes an empty payload.
    int length = int(out.size());
    encoder.Process(reinterpret_cast<uint8_t*>(pcm.data()), 320, out.data(), &length);
    out.resize(size_t(std::max(length, 0)));
    SentPacket p;
    p.seq = 2 * (n + 1);
    p.ts = 20 * n;
    p.payload = std::move(out);
    s->voice.push_back(std::move(p));
  }
  encoder.Close();
  return true;
}

// Draws one planar 4:2:0 picture: a diagonal luma gradient that shifts with each frame, a bright
// moving square and flat chroma. The motion gives the encoder differences to code between
// pictures.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, uint32_t frame) {
  std::vector<uint8_t> yuv(w * h * 3 / 2);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) yuv[y * w + x] = uint8_t((x + y + frame) & 0xFF);
  // The modulo keeps the 16 by 16 square inside the picture, so width and height must both exceed
  // 16. At width 320, frame 102 puts it at 306 % 304 = 2.
  const uint32_t sx = (frame * 3) % (w - 16), sy = (frame * 2) % (h - 16);
  for (uint32_t y = sy; y < sy + 16; ++y)
    for (uint32_t x = sx; x < sx + 16; ++x) yuv[y * w + x] = 235;
  // Fills both chroma planes with one level that cycles from 128 to 159.
  std::fill(yuv.begin() + long(w * h), yuv.end(), uint8_t(128 + (frame % 32)));
  return yuv;
}

// Codes the pictures, wraps each in an FLV tag and cuts it into packets of at most maxPacketBytes,
// which must not be zero.
bool MakeVideo(const Config& c, Speaker* s) {
  CX264Encoder encoder;
  VideoStreamFormat f{};
  f.codec = MediaLibrary::kVideoCodecH264;
  f.setting2 = kVideoPixelFormatYuv420;
  f.width = c.width, f.height = c.height, f.frameRate = 1000 / kFrameMs, f.setting3 = 300;
  if (encoder.Open(&f) != 0) return false;
  // The decoder configuration record the key frames carry: one SPS and one PPS with 4-byte lengths.
  const std::vector<uint8_t>& sps = encoder.sps();
  const std::vector<uint8_t>& pps = encoder.pps();
  // Byte 0 of the SPS is its NAL header, so bytes 1 to 3 supply the profile, compatibility and
  // level fields. The parameter set lengths are 16-bit big-endian.
  std::vector<uint8_t> config = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
  config.insert(config.end(), sps.begin(), sps.end());
  config.insert(config.end(), {1, uint8_t(pps.size() >> 8), uint8_t(pps.size())});
  config.insert(config.end(), pps.begin(), pps.end());
  uint32_t seq = 2;
  const uint32_t pictures = c.durationMs / kFrameMs;
  for (uint32_t i = 0; i < pictures; ++i) {
    std::vector<uint8_t> source = Picture(c.width, c.height, i);
    const uint32_t ts = kFrameMs * i;
    VideoFrameInfo info{255, ts};
    VideoEncodedFrame out{};
    encoder.Process(source.data(), int(source.size()), &info, &out);
    if (out.count > 0) {
      // Only the last unit of a picture is sent. A picture without output makes no packet and
      // takes no frame index, so frame indexes stay consecutive from 1.
      const MediaLibrary::VideoEncodedData& unit = out.units[out.count - 1];
      const bool key = unit.type == kVideoUnitIdr || unit.type == kVideoUnitI;
      // Frame data: an FLV video tag with the capture time at bytes 4 to 7, the AVC data behind it.
      const uint32_t size = unit.length + 5;
      std::vector<uint8_t> payload;
      if (key) {
        const uint32_t n = uint32_t(config.size());
        // The length before the configuration record is little-endian, unlike the big-endian
        // fields of the tag that follows.
        payload = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        payload.insert(payload.end(), config.begin(), config.end());
      }
      // The tag holds the low 24 bits of the time first and the top 8 bits after them: 70000 ms is
      // written as 01 11 70 00.
      const uint8_t tag[16] = {9, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(ts >> 16),
                               uint8_t(ts >> 8), uint8_t(ts), uint8_t(ts >> 24), 0, 0, 0,
                               uint8_t(key ? 0x17 : 0x27), 1, 0, 0, 0};
      payload.insert(payload.end(), tag, tag + 16);
      payload.insert(payload.end(), unit.data, unit.data + unit.length);
      s->videoFrames += 1;
      // Rounds up: a payload of 2500 bytes with a limit of 1000 gives three packets of 1000, 1000
      // and 500 bytes.
      const uint32_t parts = uint32_t((payload.size() + c.maxPacketBytes - 1) / c.maxPacketBytes);
      for (uint32_t k = 0; k < parts; ++k) {
        SentPacket p;
        p.seq = seq;
        seq += 2;
        p.ts = ts;
        p.frameIdx = s->videoFrames;
        p.frameNum = uint16_t(parts);
        p.frameType = key ? 0 : 1;
        const size_t from = size_t(k) * c.maxPacketBytes;
        const size_t to = std::min(payload.size(), from + c.maxPacketBytes);
        p.payload.assign(payload.begin() + long(from), payload.begin() + long(to));
        s->video.push_back(std::move(p));
      }
    }
    // The units' data and the array that points to them are separate buffers to be freed here, the
    // array last because the loop still reads it.
    for (int u = 0; u < out.count; ++u) FreeBuffer(out.units[u].data);
    FreeBuffer(out.units);
  }
  encoder.Close();
  return true;
}

// Losses come in bursts (a two-state chain per stream), each burst on one of the two legs.
std::vector<TraceEntry> MakeTrace(const Config& c, const Speaker& s, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The chance to start a burst that gives lossRate on average with bursts continuing at burstContinue.
  const double start = c.lossRate * (1.0 - c.burstContinue) / std::max(1e-9, 1.0 - c.lossRate);
  std::vector<TraceEntry> trace;
  auto addStream = [&](char stream, const std::vector<SentPacket>& packets) {
    Loss burst = Loss::kNone;
    for (uint32_t i = 0; i < packets.size(); ++i) {
      TraceEntry e;
      e.sendMs = packets[i].ts;
      e.stream = stream;
      // An index into the speaker's vector for this stream, not a sequence number.
      e.packet = i;
      // When a burst fails to continue, the packet is still tested against start, so a new burst,
      // perhaps on the other leg, can follow at once. With a lossRate of 0.1 and a burstContinue
      // of 0.5, start is 0.1 * 0.5 / 0.9, about 0.056.
      if (burst != Loss::kNone && unit(rng) < c.burstContinue) {
        e.loss = burst;
      } else if (unit(rng) < start) {
        e.loss = unit(rng) < c.uplinkLossShare ? Loss::kUplink : Loss::kDownlink;
      }
      burst = e.loss;
      // Jitter adds from 0 up to but not including jitterMs. Packets of one picture share a send
      // time, so jitter alone can already swap them.
      e.arrivalMs = e.sendMs + c.baseDelayMs + uint32_t(unit(rng) * c.jitterMs);
      if (unit(rng) < c.reorderRate) e.arrivalMs += c.reorderDelayMs;
      // A lost packet has no arrival. The time is cleared after the jitter and reorder draws, so
      // lost and surviving packets alike consume both.
      if (e.loss != Loss::kNone) e.arrivalMs = 0;
      trace.push_back(e);
    }
  };
  addStream('a', s.voice);
  addStream('v', s.video);
  // The stable sort keeps voice ahead of video and each stream in packet order where send times
  // are equal.
  std::stable_sort(trace.begin(), trace.end(), [](const TraceEntry& a, const TraceEntry& b) {
    return a.sendMs < b.sendMs;
  });
  return trace;
}

// One delivery due at a time; resends carry the request's send tick.
struct Arrival {
  uint32_t atMs;
  // Breaks ties between deliveries due in the same millisecond: the one queued first goes first.
  uint64_t order;
  char stream;
  uint32_t packet;
  bool resend;
  uint32_t requestTick;
  // Used through std::greater, this puts the earliest arrival on top of the priority queue, which
  // would otherwise yield the largest.
  bool operator>(const Arrival& o) const { return atMs != o.atMs ? atMs > o.atMs : order > o.order; }
};

// Holds the state of a single run. It keeps references to the caller's config and report, which
// must outlive it, and some members point at locals of Run and Play and are valid only during
// those calls.
class Simulation {
 public:
  // The trace and the fate of resends draw from separate generators, so that replaying a written trace
  // gives the same run.
  Simulation(const Config& c, Report* r) : config_(c), report_(r), rng_(c.seed), resendRng_(c.seed + 7919) {}

  bool Run() {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    // A plain pointer is enough for stepping the time, because the local shared pointer lives
    // until Run returns.
    clock_ = clock.get();
    if (!IsLibraryInitialized()) LibraryInitialize(HostCallback, 0, DefaultMediaStartup());
    std::filesystem::create_directories(config_.outDir);
    Speaker speaker;
    if (!MakeVoice(config_.durationMs, &speaker) || !MakeVideo(config_, &speaker)) {
      std::fprintf(stderr, "cannot code the speaker's media\n");
      return false;
    }
    speaker_ = &speaker;
    report_->videoFramesSent = speaker.videoFrames;
    std::vector<TraceEntry> trace;
    // A trace read from a file holds only packet indexes and times, while the media is coded
    // afresh, so replaying it faithfully needs the same media settings.
    if (!config_.traceIn.empty()) {
      if (!ReadTrace(config_.traceIn, &trace)) {
        std::fprintf(stderr, "cannot read the trace %s\n", config_.traceIn.c_str());
        return false;
      }
    } else {
      trace = MakeTrace(config_, speaker, rng_);
    }
    if (!config_.traceOut.empty()) WriteTrace(config_.traceOut, trace);
    Play(trace);
    platform::Clock::install(nullptr);
    return true;
  }

 private:
  // Builds the receiving pipeline, queues the surviving packets, runs the time loop and collects
  // the statistics before taking the pipeline down again.
  void Play(const std::vector<TraceEntry>& trace) {
    SessionDataStore::InstallCacheAnswers();
    auto* processor = new SessionStreamProcessor(PlayFormat());
    processor->SetJob(&sync_);
    processor->SetOwnUid(kOwnUid);
    processor->SetSpeakerUid(kSpeakerUid);
    SessionStreamCache cache(nullptr, processor, kCacheFlagDummyVideoInBackground);
    // The cache's worker runs only when the loop below asks for a pass, which ties its work to
    // simulated time.
    cache.SetManualWorker(true);
    cache.SetStreamId(kStreamId);
    proxyAnchor_ = NewObserverAnchor(&Simulation::OnParserMessage);
    // The context is how the static callback finds this object, so it is set before the parser can
    // send a message.
    proxyAnchor_->SetContext(this);
    parser_ = std::make_unique<SessionNetPacketParse>(proxyAnchor_, kSpeakerUid, kSubSid, kOwnUid);
    parser_->SetStreamCache(&cache);
    parser_->SetStreamId(kStreamId);
    auto stats = std::make_shared<PlayStatics>();
    QualityStatisticsMgr::Instance()->AddPlayStatics(kVideoApp, kStreamId, stats);

    // Both ends tie their ticks to the proxy's clock at the start: the speaker's tick is the trace's time.
    start_ = PlatTickCountMs();
    sync_.SetSyncTime(kSpeakerUid, 100000, 0);
    sync_.SetSyncTime(kOwnUid, 100000, start_);

    std::set<uint32_t> lostVoice, lostVideo;
    uint64_t order = 0;
    for (const TraceEntry& e : trace) {
      const bool voice = e.stream == 'a';
      (voice ? report_->voicePackets : report_->videoPackets) += 1;
      if (e.loss != Loss::kNone) {
        (voice ? report_->voiceLost : report_->videoLost) += 1;
        (voice ? lostVoice : lostVideo).insert(e.packet);
        // An uplink loss never reached the proxy, so it can neither be resent nor appear in the
        // proxy's bitmap; a downlink loss can do both.
        if (e.loss == Loss::kUplink) {
          report_->uplinkLost += 1;
          (voice ? notHeldVoice_ : notHeldVideo_).insert(e.packet);
        }
        continue;
      }
      // Counts arrivals later than base delay and jitter can explain. With a base of 40, jitter of
      // 30 and a reorder delay of 10, a jitter draw of 5 arrives after 55 ms and is not counted.
      if (e.arrivalMs > e.sendMs + config_.baseDelayMs + config_.jitterMs) report_->reordered += 1;
      queue_.push({e.arrivalMs, order++, e.stream, e.packet, false, 0});
    }
    // Resends continue the numbering, so one due in the same millisecond as an original packet is
    // delivered after it.
    order_ = order;
    report_->bestFixedDelayMs = BestFixedDelay(trace);
    lostVoice_ = &lostVoice;
    lostVideo_ = &lostVideo;

    std::ofstream wav(config_.outDir + "/received.wav", std::ios::binary);
    std::ofstream y4m(config_.outDir + "/received.y4m", std::ios::binary);
    resendLog_.open(config_.outDir + "/resends.log");
    resendLog_ << "# time_ms app_id seq retries outcome\n";
    // Reserves the 44 header bytes; the data size is filled in once the loop has ended.
    WriteWavHeader(wav, 0);
    y4m << "YUV4MPEG2 W" << config_.width << " H" << config_.height << " F25:1 Ip A1:1 C420jpeg\n";
    std::vector<uint8_t> pcm(kPullBytes);

    uint64_t shownDelaySum = 0;
    // Two more seconds let late packets, resends and buffered media play out.
    const uint32_t end = config_.durationMs + 2000;
    for (now_ = 0; now_ < end; ++now_) {
      while (!queue_.empty() && queue_.top().atMs <= now_) {
        // The entry is copied and popped before delivery, because parsing it can raise a resend
        // request that pushes onto this same queue.
        Arrival a = queue_.top();
        queue_.pop();
        Deliver(a);
      }
      // The pass comes after the deliveries and before the pull, so a packet due now can still be
      // used in this millisecond.
      if (now_ % 10 == 0) cache.RunWorkerPass(PlatTickCountMs());
      if (now_ % kPullMs == 0) {
        StreamData data;
        // Clearing the buffer turns whatever the cache does not fill into silence. The whole
        // buffer is written each time, so the WAV file keeps pace with simulated time even through
        // underruns.
        std::fill(pcm.begin(), pcm.end(), 0);
        data.Attach(pcm.data(), kPullBytes, false);
        cache.PullStreams(kPullMs / 1000.0f, &data);
        report_->audioBytesPlayed += data.GetPulledSize();
        wav.write(reinterpret_cast<const char*>(pcm.data()), long(pcm.size()));
        for (uint32_t i = 0; i < data.GetVideoCount(kVideoApp); ++i) {
          uint32_t ts = 0;
          const MediaLibrary::PictureData* picture = data.GetVideoBuffer(kVideoApp, i, &ts);
          if (picture != nullptr && WritePicture(y4m, *picture)) {
            report_->picturesPlayed += 1;
            // The picture's timestamp is its capture time on the scale of now_, so the difference
            // is the delay from capture to display, held at 0 if the picture comes early.
            shownDelaySum += now_ > ts ? now_ - ts : 0;
          }
        }
      }
      clock_->advance(std::chrono::milliseconds(1));
    }
    // Despite its name this is a byte count, the file size less the 44-byte header. A duration of
    // 1000 ms gives 150 pulls of 320 bytes, or 48000.
    const uint32_t samples = uint32_t(wav.tellp()) > 44 ? uint32_t(wav.tellp()) - 44 : 0;
    wav.seekp(0);
    WriteWavHeader(wav, samples);

    VideoAssemblyStats video;
    parser_->GetVideoStats(kVideoApp, &video);
    report_->videoResendRequests = video.resend_requests_sent;
    report_->resentVideoRecognised = video.resent_packets_recognised;
    report_->videoFramesPushed = video.frames_pushed;
    report_->keyFramesPushed = video.key_frames_pushed;
    report_->duplicatePackets = video.duplicate_packets;
    report_->discardedPackets = video.discarded_packets;
    // Voice requests are counted by OnResendRequest, whereas the video figures come from the
    // parser's own statistics.
    report_->voiceResendRequests = voiceRequests_;
    const AudioProcessingStats audio = processor->GetAudioStats();
    report_->audioFramesDecoded = audio.decoded_frames;
    report_->audioFramesSpliced = audio.spliced_frames;
    report_->audioFramesConcealed = audio.concealed_frames;
    StreamCacheStats cacheStats;
    if (cache.GetStreamStats(0, &cacheStats, false)) {
      report_->audioUnderruns = cacheStats.lifetime_underruns;
      report_->audioBufferings = cacheStats.lifetime_buffering_events;
    }
    report_->videoFramesDecoded = cache.VideoFramesDecoded();
    report_->picturesDecoded = cache.PicturesDecoded();
    report_->playDelayMs = stats->GetPlayDelay();
    if (report_->picturesPlayed != 0) report_->shownDelayMs = uint32_t(shownDelaySum / report_->picturesPlayed);

    // The parser goes first because it was given both the cache, a local of this function, and the
    // anchor deleted below.
    parser_.reset();
    cache.StopWorker();
    DeleteObserverAnchor(&proxyAnchor_);
    QualityStatisticsMgr::Release();
    SessionDataStore::Release();
  }

  // Per video frame, the arrival of its last packet after the frame's capture time; frames with a lost
  // packet do not count.
  uint32_t BestFixedDelay(const std::vector<TraceEntry>& trace) const {
    std::map<uint32_t, uint32_t> complete;  // frame index -> latest arrival after capture
    std::set<uint32_t> broken;
    for (const TraceEntry& e : trace) {
      if (e.stream != 'v' || e.packet >= speaker_->video.size()) continue;
      const SentPacket& p = speaker_->video[e.packet];
      if (e.loss != Loss::kNone) {
        broken.insert(p.frameIdx);
        continue;
      }
      const uint32_t after = e.arrivalMs > p.ts ? e.arrivalMs - p.ts : 0;
      // A picture is complete only with its last packet: arrivals 60 and 85 ms after capture give
      // 85.
      complete[p.frameIdx] = std::max(complete[p.frameIdx], after);
    }
    // The surviving packets of a broken frame are in the map too, so such frames are filtered out
    // here, after the whole trace has been read.
    uint32_t best = 0;
    for (const auto& [frame, delay] : complete)
      if (broken.count(frame) == 0) best = std::max(best, delay);
    return best;
  }

  void Deliver(const Arrival& a) {
    const bool voice = a.stream == 'a';
    const auto& packets = voice ? speaker_->voice : speaker_->video;
    // A trace read from a file may name packets that this run's media does not have.
    if (a.packet >= packets.size()) return;
    const SentPacket& p = packets[a.packet];
    if (a.resend) {
      report_->resendsDelivered += 1;
      std::set<uint32_t>* lost = voice ? lostVoice_ : lostVideo_;
      // The erase succeeds once per lost packet, so a second resend of it counts as delivered but
      // not as recovered.
      if (lost->erase(a.packet) != 0) (voice ? report_->voiceRecoveredByResend : report_->videoRecoveredByResend) += 1;
    }
    if (voice) {
      VoiceFields f;
      f.uid = kSpeakerUid, f.sid = kSubSid, f.seq = p.seq, f.timestamp = p.ts, f.frameIdx = p.seq / 2;
      f.numFrames = 1, f.payloadLength = uint32_t(p.payload.size()), f.codec = kVoiceCodec;
      ProtocolPtr<ProtocolVoice> m(ProtocolVoice::Make(MakeUri(38), f.payloadLength + 40, f, f.payloadLength,
                                                       p.payload.data()));
      if (m) parser_->ParsePacket(0, m.get());
      return;
    }
    // The proxy's bitmap (step 1) reports which of the 32 packets before this one it holds.
    uint32_t held = 0;
    // Bit 0 stands for the packet just before this one, bit 1 for the one before that. For packet
    // 3 with packet 1 lost on the uplink, bits 0 and 2 are set and held is 5. Downlink losses
    // count as held.
    for (uint32_t bit = 0; bit < 32 && a.packet > bit; ++bit)
      if (notHeldVideo_.count(a.packet - bit - 1) == 0) held |= 1u << bit;
    ProtocolPtr<ProtocolVideo> m(NewProtocolVideo(ProtocolVideo::kUri3, kSpeakerUid, kVideoApp,
                                                  uint64_t(kSubSid) << 32 | kVideoApp, kStreamId, p.seq, p.frameType,
                                                  p.frameIdx, p.frameNum, 0x0101, a.resend ? a.requestTick : p.ts, 0,
                                                  held, p.payload.data(), uint32_t(p.payload.size())));
    if (!m) return;
    // This must precede parsing: a resent packet carries the tick of its request in place of the
    // capture time, so the timestamp is cleared once the parser recognises it.
    if (parser_->CheckResentVideo(m.get())) m->resetTimeStamp(0);
    parser_->ParsePacket(kVideoApp, m.get());
  }

  // Picks resend requests out of the parser's messages and passes them to the simulation stored in
  // the anchor's context.
  static bool OnParserMessage(MediaLibrary::ObserverAnchor* anchor, void*, int32_t code, void* payload) {
    if (code != kResendRequestMessage) return false;
    static_cast<Simulation*>(anchor->GetContext())->OnResendRequest(*static_cast<SessionResendRequest*>(payload));
    return false;
  }

  // The proxy answers a resend request after its round trip, over the same lossy path.
  void OnResendRequest(const SessionResendRequest& r) {
    uint32_t seq = 0, tick = 0;
    if (auto* v = dynamic_cast<ProtocolVideoResend*>(r.request)) {
      seq = v->seq, tick = v->sendTime;
    } else if (auto* a = dynamic_cast<ProtocolResendVoice*>(r.request)) {
      seq = a->Seq();
      // Repeated attempts for the same voice packet are not counted as new requests.
      if (r.retries == 1) voiceRequests_ += 1;
    } else {
      return;
    }
    const bool voice = r.appId == 0;
    const auto& packets = voice ? speaker_->voice : speaker_->video;
    // Sequences advance by 2 from 2: packet n carries 2 (n + 1).
    const uint32_t packet = seq / 2 - 1;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Drawn before the checks below, so each request consumes this number whatever its outcome.
    // Resend losses are independent of one another and do not follow the trace's bursts.
    const bool lost = unit(resendRng_) < config_.lossRate;
    resendLog_ << now_ << ' ' << r.appId << ' ' << seq << ' ' << r.retries << ' ';
    // A sequence below 2 makes the packet index wrap around, hence the test on seq itself.
    // Sequence 8 is packet 3.
    if (seq < 2 || packet >= packets.size()) {
      resendLog_ << "unknown\n";
      return;
    }
    if ((voice ? notHeldVoice_ : notHeldVideo_).count(packet) != 0) {
      report_->resendsNotHeld += 1;
      resendLog_ << "not held by the proxy\n";
      return;
    }
    if (lost) {
      report_->resendsLost += 1;
      resendLog_ << "lost\n";
      return;
    }
    // With now_ at 500, a round trip of 60 and jitter of 30, the resend arrives between 560 and
    // 574.
    const uint32_t at = now_ + config_.proxyRoundTripMs + uint32_t(unit(resendRng_) * config_.jitterMs / 2);
    resendLog_ << "arrives " << at << '\n';
    queue_.push({at, order_++, voice ? 'a' : 'v', packet, true, tick});
  }

  bool WritePicture(std::ofstream& out, const MediaLibrary::PictureData& p) {
    // The Y4M header fixes one picture size for the whole file, so a picture of another size is
    // left out and not counted as played.
    if (p.data == nullptr || uint32_t(p.width) != config_.width || uint32_t(p.height) != config_.height) return false;
    out << "FRAME\n";
    for (int plane = 0; plane < 3; ++plane) {
      const uint32_t w = plane == 0 ? config_.width : config_.width / 2;
      const uint32_t h = plane == 0 ? config_.height : config_.height / 2;
      const uint8_t* base = p.data + p.offset[plane];
      // Rows are written one at a time because the pitch can be larger than the visible width.
      for (uint32_t y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(base + size_t(y) * p.pitch[plane]), w);
    }
    return true;
  }

  // Writes the 44-byte header for mono 16-bit PCM at 8 kHz. The integers go out in host byte
  // order, which matches the format on a little-endian machine.
  static void WriteWavHeader(std::ofstream& out, uint32_t dataBytes) {
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8 is 36, plus the
    // data.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    out.write("data", 4);
    u32(dataBytes);
  }

  const Config& config_;
  Report* report_;
  std::mt19937 rng_;
  std::mt19937 resendRng_;
  platform::ManualClock* clock_ = nullptr;
  const Speaker* speaker_ = nullptr;
  SynTimeTable sync_;
  std::unique_ptr<SessionNetPacketParse> parser_;
  MediaLibrary::ObserverAnchor* proxyAnchor_ = nullptr;
  std::priority_queue<Arrival, std::vector<Arrival>, std::greater<Arrival>> queue_;
  uint64_t order_ = 0;
  // Simulated milliseconds since the start of the loop, advanced together with the manual clock.
  uint32_t now_ = 0;
  uint32_t start_ = 0;
  uint32_t voiceRequests_ = 0;
  std::set<uint32_t>* lostVoice_ = nullptr;
  std::set<uint32_t>* lostVideo_ = nullptr;
  // Indexes of packets lost on the uplink. Unlike the lost sets, these never shrink, since a
  // resend cannot give the proxy what it never received.
  std::set<uint32_t> notHeldVoice_, notHeldVideo_;
  std::ofstream resendLog_;
};

}  // namespace

bool Run(const Config& config, Report* report) {
  Simulation s(config, report);
  return s.Run();
}

std::string FormatReport(const Report& r) {
  std::ostringstream o;
  // An empty stream reports 0 % rather than dividing by zero.
  auto pct = [](uint32_t part, uint32_t whole) { return whole ? 100.0 * part / whole : 0.0; };
  // Shared by all the lines below; snprintf cuts off anything beyond 511 characters, so a longer
  // summary needs a larger buffer.
  char line[512];
  std::snprintf(line, sizeof line, "trace: voice %u packets, %u lost (%.1f %%); video %u packets, %u lost (%.1f %%); %u of the losses "
                "before the proxy; %u reordered\n",
                r.voicePackets, r.voiceLost, pct(r.voiceLost, r.voicePackets), r.videoPackets, r.videoLost,
                pct(r.videoLost, r.videoPackets), r.uplinkLost, r.reordered);
  o << line;
  std::snprintf(line, sizeof line,
                "resend: %u voice and %u video requests; %u resends delivered, %u lost, %u not held by the proxy; "
                "recovered by resend: %u voice, %u video packets (%u resent video packets recognised)\n",
                r.voiceResendRequests, r.videoResendRequests, r.resendsDelivered, r.resendsLost, r.resendsNotHeld,
                r.voiceRecoveredByResend, r.videoRecoveredByResend, r.resentVideoRecognised);
  o << line;
  std::snprintf(line, sizeof line,
                "audio: %u frames decoded, %u spliced from their neighbours, %u concealed; %u underruns, %u bufferings; "
                "%u bytes played\n",
                r.audioFramesDecoded, r.audioFramesSpliced, r.audioFramesConcealed, r.audioUnderruns, r.audioBufferings,
                r.audioBytesPlayed);
  o << line;
  std::snprintf(line, sizeof line,
                "video: %u frames sent, %u pushed (%u key), %u decoded into %u pictures, %u played; %u duplicate and "
                "%u discarded packets; play delay %u ms, shown %u ms after capture (best fixed delay of the trace %u ms)\n",
                r.videoFramesSent, r.videoFramesPushed, r.keyFramesPushed, r.videoFramesDecoded, r.picturesDecoded,
                r.picturesPlayed, r.duplicatePackets, r.discardedPackets, r.playDelayMs, r.shownDelayMs,
                r.bestFixedDelayMs);
  o << line;
  return o.str();
}

}  // namespace receivesim
