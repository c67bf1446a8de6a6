#pragma once
// The receive-side packet parser of one speaker's streams. Voice packets are cut into codec frames and
// pushed into the speaker's stream cache; missing voice packets are asked for again. Video packets are kept
// per video app id in a stream header that links them into frames, combines the packets of a frame once all
// have arrived, pushes whole frames from the first key frame on, and asks the proxy to resend packets it
// holds but this client missed. Resend requests leave as observer message 10 (SessionResendRequest).
//
// Every length read from a payload (frame-list entries, key frame blocks, the frame trailer) is checked
// against the bytes the packet really holds.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "media/cache/NetPacketParseBase.h"

namespace MediaLibrary {
class AudioProcessor;
}
class ProtocolBase;
class ProtocolVideo;
class ProtocolVoice;
struct CacheNetFrame;

inline constexpr int32_t kResendRequestMessage = 10;
inline constexpr int32_t kSessionParseLogModule = 1001;

// The record of observer message 10: the owner sends (or copies) the request inside the callback.
struct SessionResendRequest {
  uint32_t appId;  // 0 for voice
  ProtocolBase* request;
  uint32_t retries;  // counting the one being sent
};

// Figures of one video stream header, for inspection and trace replays.
struct VideoAssemblyStats {
  uint32_t chain_count = 0;
  uint32_t frames_pushed = 0;
  uint32_t key_frames_pushed = 0;
  uint32_t duplicate_packets = 0;
  uint32_t discarded_packets = 0;
  uint32_t b_frames_dropped = 0;
  uint32_t frame_rate = 0;
  uint32_t resend_traces = 0;
  uint32_t resend_requests_sent = 0;
  uint32_t resent_packets_recognised = 0;
  int32_t last_frame_index = -1;
  int32_t last_key_frame_index = -1;
  uint32_t codec = 0;
};

class SessionNetPacketParse : public NetPacketParseBase {
 public:
  struct ResendTrace {
    uint32_t seq;
    uint32_t nextTick;
    uint32_t retries;
    uint32_t limit;
    uint32_t uid;  // voice requests only
    uint32_t uri;  // voice requests only
  };
  struct FrameEx {
    uint32_t index;
    uint32_t offset;
    uint32_t length;
  };
  struct VideoFrameNode {
    static constexpr uint32_t kFragmented = 1;
    static constexpr uint32_t kPushed = 2;
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t index = 0;
    uint32_t firstSeq = 0;
    uint32_t tick = 0;
    uint32_t packetCount = 0;
    std::list<ProtocolVideo*> packets;  // owned clones, ascending sequence
  };
  class VideoStreamHeader;

  SessionNetPacketParse(MediaLibrary::ObserverAnchor* observer, uint32_t uid, uint32_t sid, uint32_t loginUid);
  ~SessionNetPacketParse() override;

  // Set by the link's socket thread as video arrives, read by the play-out on the cache's thread.
  void SetStreamId(uint64_t id) { streamId_.store(id, std::memory_order_relaxed); }
  uint64_t GetStreamId() const { return streamId_.load(std::memory_order_relaxed); }

  // 0 handled or ignored; -999 null message; -1000 an uri this entry does not handle for that kind of app id,
  // or a video packet claiming 0 packets in its frame. The caller keeps the message.
  int32_t ParsePacket(uint32_t appId, ProtocolBase* message);
  void ResetAppId(uint32_t appId);
  int32_t ParseNetPacket(uint32_t appId, ProtocolBase* message) override { return ParsePacket(appId, message); }
  void ResetStream(uint32_t appId) override { ResetAppId(appId); }

  // True when the packet answers one of this parser's video resend requests (the caller then clears its
  // timestamp, which carried the request's send tick).
  bool CheckResentVideo(ProtocolVideo* message);
  // Registers a video packet's sequence without assembling it (packets from peers).
  void TrackVideoSequence(ProtocolVideo* message);

  // Inspection.
  size_t AudioTraceCount() const { return audioTraces_.size(); }
  std::vector<ResendTrace> AudioTraces() const { return audioTraces_; }
  int32_t LastAudioSequence() const { return lastAudioSeq_; }
  int32_t AudioProcessorCodec() const { return audioProcessorCodec_; }
  VideoStreamHeader* FindVideoHeader(uint32_t appId);
  bool GetVideoStats(uint32_t appId, VideoAssemblyStats* out);
  uint32_t VoiceRequestsSent() const { return voiceRequestsSent_; }

  // The voice frame helpers, public for their tests.
  int32_t CheckAudioProcessorByNetCodec(uint32_t codec);
  std::vector<FrameEx> ParseFramesFromChatQualityExPayload(ProtocolVoice* message);
  uint32_t GetAudioFrameDurationByNetCodec(uint32_t codec, const uint8_t* data, uint32_t length);
  static int32_t GetAudioResendDelay(int32_t rtt, bool retry);

  // Delivers one resend request to the observer (message 10) and releases it.
  void NotifyResendRequest(uint32_t appId, ProtocolBase* request, uint32_t retries);

 private:
  // The frame-length query of the current audio processor: the length of the codec frame at data, within
  // `available` bytes; 0 when none can be measured there.
  uint32_t MeasureFrame(const uint8_t* data, uint32_t available);
  void ParsePlainVoice(ProtocolVoice* message);
  void ParseFrameListVoice(ProtocolVoice* message);
  bool PushAudioFrame(ProtocolVoice* message, uint32_t codec, uint32_t index, const uint8_t* data, uint32_t length,
                      uint32_t duration);
  void UpdateAudioTraces(ProtocolVoice* message, bool frameList);
  void SendAudioResendRequests();
  int32_t ParseVideo(uint32_t appId, ProtocolBase* message);
  VideoStreamHeader* FindOrCreateVideoHeader(ProtocolVideo* message);

  std::map<uint32_t, std::unique_ptr<VideoStreamHeader>> videoStreams_;
  MediaLibrary::AudioProcessor* audioProcessor_ = nullptr;
  int32_t audioProcessorCodec_ = -1;
  std::atomic<int32_t> lastAudioSeq_{-1};  // written on the receiving thread, read anywhere
  uint32_t lastAudioTick_ = 0;
  std::vector<ResendTrace> audioTraces_;
  std::atomic<uint64_t> streamId_{0};
  uint32_t voiceRequestsSent_ = 0;
};

class SessionNetPacketParse::VideoStreamHeader {
 public:
  struct ResendRequestInfo {
    uint32_t streamHigh;
    uint32_t seq;
    uint32_t tick;
    bool operator<(const ResendRequestInfo& o) const {
      if (streamHigh != o.streamHigh) return streamHigh < o.streamHigh;
      if (tick != o.tick) return tick < o.tick;
      return seq < o.seq;
    }
  };
  using Chain = std::list<VideoFrameNode>;
  using Node = Chain::iterator;

  VideoStreamHeader(uint32_t appId, uint64_t streamId, uint32_t kind, SessionNetPacketParse* owner);
  ~VideoStreamHeader();
  VideoStreamHeader(const VideoStreamHeader&) = delete;
  VideoStreamHeader& operator=(const VideoStreamHeader&) = delete;

  // Frame assembly.
  void HandleStreamData(ProtocolVideo* message);
  int32_t LinkPacketIntoChain(ProtocolVideo* message, Node* node);
  // A packet of the frame at node, which already holds others of it; combines the frame once it is whole.
  // Answers as LinkPacketIntoChain: -1 refused, 0 the frame still waits for packets, 1 it is whole.
  int32_t AddPacketToFrame(Node at, ProtocolVideo* message, uint32_t now, Node* node);
  int32_t CombinePacketsChain(Node node);
  // Pushes the whole frame at node into the stream cache once a key frame has been pushed (the first key
  // frame takes the whole frames after it along); before that, asks for the missing key frame.
  void PushChainToStreamCache(Node node);
  void ReleaseFragments(VideoFrameNode& node);
  void ReleaseFramesBefore(Node node);
  void ReduceChain();
  static uint32_t DetectVideoCodec(const ProtocolVideo* packet);
  static uint32_t GetFrameTimestamp(const uint8_t* data, uint32_t frameType, uint32_t length);
  static bool ParseSei(const uint8_t* data, uint32_t length, int32_t* keyIndex, int32_t* packetCount,
                       int32_t* sequence);

  // Resend requests.
  void UpdateResendTrace(ProtocolVideo* message);
  void updateServerRecvSeqs(ProtocolVideo* message);
  void AddServerRecvSeq(uint32_t seq);
  bool IsServerReceived(uint32_t seq) const { return serverRecvSeqs_.count(seq) != 0; }
  void ProcessResendTraces();
  void RemoveResendTrace(uint32_t seq);
  void InsertResendTrace(uint32_t begin, uint32_t end, uint32_t retries);
  void SendResendRequest(uint32_t now, uint32_t interval, ResendTrace& trace);
  void AddResendRequestInfo(uint32_t streamHigh, uint32_t seq, uint32_t tick);
  bool HandleResentPacket(ProtocolVideo* message);
  void RequestKeyFrameResend();
  uint32_t GetVideoResendInterval();

  // Inspection.
  VideoAssemblyStats Stats() const;
  const Chain& chain() const { return chain_; }
  const std::vector<ResendTrace>& traces() const { return traces_; }
  const std::set<uint32_t>& serverRecvSeqs() const { return serverRecvSeqs_; }
  size_t ResendRequestCount() const { return resendRequests_.size(); }
  int32_t resendFloor() const { return resendFloor_; }
  int32_t firstSeq() const { return firstSeq_; }
  bool fastPushDone() const { return fastPushDone_; }
  uint32_t frameRate() const { return frameRate_; }
  void setFrameRate(uint32_t rate) { frameRate_ = rate; }

 private:
  void ResetToStart();
  // The steps of PushChainToStreamCache.
  void HoldUntilFirstKeyFrame(Node node, uint32_t frameType, uint32_t now);
  void AskForKeyFrameNamedBySei(const VideoFrameNode& node, uint32_t frameType, uint32_t now);
  void PushFrame(Node node, StreamCache* cache, uint32_t now);
  void CountHighRateBFrameDrop(const VideoFrameNode& node, uint32_t ts, const ProtocolVideo* packet);
  void CopyIntoStreamCache(StreamCache* cache, const ProtocolVideo* packet, uint32_t frameType,
                           CacheNetFrame& frame);
  void NoteKeyFramePushed(const VideoFrameNode& node, uint32_t ts);
  void LogPushedFrame(const VideoFrameNode& node, uint32_t frameType, const CacheNetFrame& frame, uint32_t now);
  uint32_t ServerDelay();
  Node FindNewestKeyFrame();

  SessionNetPacketParse* owner_;
  uint32_t appId_;
  uint64_t streamId_;
  uint32_t kind_;
  Chain chain_;
  uint32_t chainCount_ = 0;
  int32_t lastFrameIdx_ = -1;
  int32_t lastKeyFrameIdx_ = -1;
  uint32_t codec_ = 0;
  std::vector<ResendTrace> traces_;
  int32_t highestSeq_ = -1;
  int32_t resendFloor_ = -1;
  int32_t firstSeq_ = -1;
  uint32_t keyFrameResendAttempts_ = 0;
  uint32_t lastKeyFrameResendTick_ = 0;
  uint32_t framesPushed_ = 0;
  uint32_t duplicateCount_ = 0;
  uint32_t discardCount_ = 0;
  uint32_t keyFramesPushed_ = 0;
  uint32_t lastKeyFrameTs_ = 0;
  uint32_t lastBDropTs_ = 0;
  uint32_t bDropCount_ = 0;
  uint32_t frameRate_ = 0;
  std::set<uint32_t> serverRecvSeqs_;
  bool fastPushDone_ = false;
  std::set<ResendRequestInfo> resendRequests_;
  uint32_t requestsSent_ = 0;
  uint32_t resentRecognised_ = 0;
};

inline constexpr uint32_t kMaxVideoResendTraces = 300;
inline constexpr uint32_t kMaxServerRecvSeqs = 2000;
inline constexpr uint32_t kMaxResendRequestInfos = 2000;
inline constexpr uint32_t kMaxVideoChain = 500;
inline constexpr uint32_t kMaxRequestsPerPacket = 8;
