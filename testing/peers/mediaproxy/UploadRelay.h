#pragma once
// The upload side of the loopback media and video proxy, attached to a MediaProxyPeer through its uri
// handlers. Video packets a client uploads (10417|2) are kept in a cache and acknowledged (10418|2) at once,
// each acknowledgement telling through its receive bits which of the eight packets before it (two numbers
// apart) arrived; a test decides per arrival whether the proxy "receives" a packet or loses it. Viewers'
// resend requests (10421|2, 10044|2) are answered from the cache with the packet marked as sent again (time
// stamp 0). The relay also asks a voice uploader for packets again (73|2, 88|2).
//
// Handlers run on the peer's thread; the relay's own lock guards what tests read.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"

namespace kivotest {

namespace proxyuri {
inline constexpr uint32_t kVoiceFrames = proxyUri(279);
inline constexpr uint32_t kResendVoice = proxyUri(73);
inline constexpr uint32_t kResendVoiceRun = proxyUri(88);
inline constexpr uint32_t kVideoUpload = proxyUri(10417);
inline constexpr uint32_t kVideoAck = proxyUri(10418);
inline constexpr uint32_t kVideoResend2 = proxyUri(10044);
inline constexpr uint32_t kVideoResend3 = proxyUri(10421);
inline constexpr uint32_t kStreamNotify = proxyUri(10452);
}  // namespace proxyuri

// One uploaded video packet as the proxy reads it.
struct UploadVideoPacket {
  uint32_t uid = 0;
  uint64_t userGroupId = 0, streamId = 0;
  uint32_t seq = 0;
  uint8_t frameType = 0;
  uint32_t frameIdx = 0;
  uint16_t playTime = 0, frameNum = 0;
  uint32_t timestamp = 0;
  std::string data;
  uint8_t recvStatus = 0;
  uint32_t ext = 0;
};

// One uploaded voice packet (279|2) as the proxy reads it.
struct UploadVoicePacket {
  uint32_t seq = 0, timestamp = 0, uid = 0, sid = 0;
  uint8_t startCounter = 0;
  uint8_t frameCount = 0;
  uint16_t codec = 0;
  uint32_t frameIdx = 0;
  std::string frames;  // each frame behind a byte with its index in the packet
};

// The stream notify (10452|2).
struct UploadStreamNotify {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  std::set<uint64_t> streams;
  std::map<uint64_t, std::map<uint8_t, uint32_t>> meta;
};

// Decoders of whole packets in clear; nullopt for a packet of another uri or a body too short for its fields.
std::optional<UploadVideoPacket> decodeUploadVideo(const std::string& packet);
std::optional<UploadVoicePacket> decodeUploadVoice(const std::string& packet);
std::optional<UploadStreamNotify> decodeStreamNotify(const std::string& packet);
// The packet again with its time stamp 0, as the proxy marks a packet it sends a second time.
std::string markedAsResent(const std::string& packet);
std::string proxyVideoAck(uint64_t userGroupId, uint64_t streamId, uint32_t seq, uint8_t recvBits);

class UploadRelay {
 public:
  // Decides for each arrival of a video packet whether the proxy takes it (true) or loses it (false): the
  // packet and how many times this sequence number arrived before.
  using ArrivalPlan = std::function<bool(const UploadVideoPacket& packet, uint32_t earlierArrivals)>;

  explicit UploadRelay(MediaProxyPeer& peer);
  // Detaches from the peer, which may run on: no handler of the relay runs once it is gone.
  ~UploadRelay();
  UploadRelay(const UploadRelay&) = delete;
  UploadRelay& operator=(const UploadRelay&) = delete;

  void setArrivalPlan(ArrivalPlan plan);
  // Whether packets taken are acknowledged (on by default).
  void setAcknowledging(bool on);
  // Called for every packet taken, with the packet in clear (a channel relay may pass it on to viewers).
  void setVideoForward(std::function<void(const UploadVideoPacket&, const std::string& packet)> forward);

  // Every arrival, taken or lost, in order.
  std::vector<UploadVideoPacket> videoArrivals() const;
  // Sequence numbers taken (each once) and acknowledgements sent.
  std::set<uint32_t> videoTaken() const;
  size_t acksSent() const;
  size_t resendsAnswered() const;

  // Asks the voice uploader that sent `from` for packets again: 73|2 for one number (num 0), else 88|2.
  bool askVoiceResend(const ProxyMessage& from, uint32_t requester, uint32_t speaker, uint32_t seq, uint32_t num);

 private:
  void onVideo(const ProxyMessage& in, ProxyReplier& out);
  void onResend(const ProxyMessage& in, ProxyReplier& out);

  MediaProxyPeer& peer_;
  mutable platform::Mutex mutex_;
  ArrivalPlan plan_ GUARDED_BY(mutex_);
  bool acknowledging_ GUARDED_BY(mutex_) = true;
  std::function<void(const UploadVideoPacket&, const std::string&)> forward_ GUARDED_BY(mutex_);
  std::vector<UploadVideoPacket> arrivals_ GUARDED_BY(mutex_);
  std::map<uint32_t, uint32_t> arrivalCounts_ GUARDED_BY(mutex_);
  // Cache of taken packets by (stream id, sequence number), in clear.
  std::map<std::pair<uint64_t, uint32_t>, std::string> cache_ GUARDED_BY(mutex_);
  std::set<uint32_t> taken_ GUARDED_BY(mutex_);
  size_t acksSent_ GUARDED_BY(mutex_) = 0;
  size_t resendsAnswered_ GUARDED_BY(mutex_) = 0;
};

}  // namespace kivotest
