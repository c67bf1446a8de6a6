#pragma once
// Scripted speakers and video publishers on the proxy's side of a channel: they make the packets a real
// client's uploads would make and hand them to a ChannelRelay, which relays them to the listeners and
// subscribers (with the proxy's impairment) and answers their resend requests.
//  - ScriptedVoicePublisher: Speex voice (network codec 0, 8 kHz, 20 ms frames), one packet every 20 ms of
//    audio, carrying chirp markers (ChirpMarkers.h) whose send times it records.
//  - ScriptedVideoPublisher: H.264 from the x264 encoder, each frame wrapped in an FLV video tag (key frames
//    behind the AVC decoder configuration record) and cut into packets of 932 bytes.
// Each can be stepped by the test (one packet or frame per step) or run on its own thread in real time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ChirpMarkers.h"

class CSpeexEncoder;
class CX264Encoder;

namespace kivotest {

// One chirp marker as sent: its index, the first voice sequence that carries it, the time the packet left
// (the peer's real monotonic clock, µs) and the time its onset would have been spoken (the packet's send
// time less the audio that follows the onset in the packet).
struct SentMarker {
  uint32_t index = 0;
  uint32_t seq = 0;
  int64_t sendUs = 0;
  int64_t mouthUs = 0;
};

struct VoicePublisherConfig {
  uint32_t uid = 0;
  uint32_t subSid = 0;
  uint32_t framesPerPacket = 1;  // one 20 ms frame a packet: a packet every 20 ms
  uint32_t firstSeq = 2;
  ChirpSchedule chirps;
};

class ScriptedVoicePublisher {
 public:
  ScriptedVoicePublisher(ChannelRelay& relay, VoicePublisherConfig config);
  ~ScriptedVoicePublisher();
  ScriptedVoicePublisher(const ScriptedVoicePublisher&) = delete;
  ScriptedVoicePublisher& operator=(const ScriptedVoicePublisher&) = delete;

  // Opens the encoder; false when it cannot be opened.
  bool open();
  // Encodes the next packet's audio and publishes it; false when not open.
  bool step();
  // Steps every packet's duration of real time on a thread of its own until stop.
  bool start();
  // Stops the thread; with sendStop the listeners get the speaker's stop-voice notice.
  void stop(bool sendStop = true);

  std::vector<SentMarker> markers() const;
  uint32_t packetsSent() const;
  uint32_t nextSeq() const;

 private:
  ChannelRelay& relay_;
  VoicePublisherConfig config_;
  std::unique_ptr<CSpeexEncoder> encoder_;
  mutable platform::Mutex mutex_;
  uint64_t nextSample_ GUARDED_BY(mutex_) = 0;
  uint32_t seq_ GUARDED_BY(mutex_) = 0;
  uint32_t packets_ GUARDED_BY(mutex_) = 0;
  uint32_t firstStampMs_ GUARDED_BY(mutex_) = 0;
  std::vector<SentMarker> markers_ GUARDED_BY(mutex_);
  std::atomic<bool> running_{false};
  std::thread thread_;
};

struct VideoPublisherConfig {
  uint32_t uid = 0;
  uint32_t subSid = 0;
  uint32_t appId = 0;
  uint64_t streamId = 0;  // 0: (uid << 32) | 1
  int width = 176;
  int height = 144;
  int frameRate = 10;
  int keyInterval = 10;  // a key frame every this many frames
  int bitRateKbps = 200;
  // Sends the current streams of the group when the first frame goes out.
  bool announce = true;
  // Also hands every packet published to this (a peer-to-peer side of the proxy, say).
  std::function<void(const RelayVideo&)> alsoTo;
};

// The AVC decoder configuration record of one SPS and one PPS (NAL units without start code); empty without
// an SPS.
std::string avcDecoderConfig(const std::string& sps, const std::string& pps);
// The packet payloads of one coded frame (NAL units behind 4-byte big-endian lengths): FLV tag head, the
// frame cut into 932-byte chunks (a tail of up to 50 bytes rides on the chunk before it), the previous tag
// size behind the last chunk, and in front of a key frame the configuration's length and the configuration.
std::vector<std::string> videoFramePayloads(const std::string& frame, bool key, const std::string& config,
                                            uint32_t pts, uint32_t dts);

class ScriptedVideoPublisher {
 public:
  ScriptedVideoPublisher(ChannelRelay& relay, VideoPublisherConfig config);
  ~ScriptedVideoPublisher();
  ScriptedVideoPublisher(const ScriptedVideoPublisher&) = delete;
  ScriptedVideoPublisher& operator=(const ScriptedVideoPublisher&) = delete;

  bool open();
  // Encodes the next picture (a moving pattern) and publishes its packets; false when not open, stopped
  // or the encoder failed. A picture the encoder holds back publishes nothing.
  bool step();
  bool start();
  // Stops the thread; with stopStream the subscribers get the stream's stop. A stopped stream sends
  // nothing more (a packet after its stop would publish it again) until the next start.
  void stop(bool stopStream = true);

  uint64_t streamId() const { return streamId_; }
  uint64_t userGroupId() const { return uint64_t(config_.subSid) << 32 | config_.appId; }
  uint32_t framesSent() const;
  uint32_t packetsSent() const;
  // Pictures encoded so far, and picture n of the pattern (I420 of width x height), so tests can compare
  // what a viewer shows with what was sent.
  int picturesEncoded() const;
  static std::string patternPicture(int width, int height, int n);

 private:
  ChannelRelay& relay_;
  VideoPublisherConfig config_;
  uint64_t streamId_ = 0;
  std::unique_ptr<CX264Encoder> encoder_;
  mutable platform::Mutex mutex_;
  std::string config264_ GUARDED_BY(mutex_);
  int picture_ GUARDED_BY(mutex_) = 0;
  uint32_t seq_ GUARDED_BY(mutex_) = 2;
  uint32_t frameIdx_ GUARDED_BY(mutex_) = 50;
  uint8_t typeHistory_ GUARDED_BY(mutex_) = 0;
  uint32_t frames_ GUARDED_BY(mutex_) = 0;
  uint32_t packets_ GUARDED_BY(mutex_) = 0;
  uint32_t firstStampMs_ GUARDED_BY(mutex_) = 0;
  bool stopped_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace kivotest
