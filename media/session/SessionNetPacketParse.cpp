#include "media/session/SessionNetPacketParse.h"

#include <algorithm>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/StreamCache.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AudioProcessor.h"
#include "media/device/AudioFormat.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/SessionResult.h"

namespace {

constexpr int32_t M = kSessionParseLogModule;
constexpr uint32_t kPlainVoiceUri = MakeUri(38);
constexpr uint32_t kPlainVoiceResUri = MakeUri(180);
constexpr uint32_t kFrameListUri = MakeUri(279);
constexpr uint32_t kFrameListResUri = MakeUri(280);
constexpr uint32_t kPackedVoiceUri = 2;
constexpr uint32_t kResendOneUri = MakeUri(73);
constexpr uint32_t kResendRunUri = MakeUri(88);
constexpr uint32_t kAudioRunGapMs = 800;
constexpr uint32_t kAudioRunSpan = 30;
constexpr uint32_t kAudioRetryLimit = 2;

}  // namespace

SessionNetPacketParse::SessionNetPacketParse(MediaLibrary::ObserverAnchor* observer, uint32_t uid, uint32_t sid,
                                             uint32_t loginUid)
    : NetPacketParseBase(observer, uid, sid, loginUid, nullptr) {
  MediaLog(kMediaLogInfo, M, "snpp constructed %X uid %d sid %d loginuid %d\n", LogHex(this), uid, sid, loginUid);
}

SessionNetPacketParse::~SessionNetPacketParse() {
  MediaLog(kMediaLogInfo, M, "snpp destr %X\n", LogHex(this));
  videoStreams_.clear();
  if (audioProcessor_ != nullptr) ReleaseAudioProcessor(audioProcessor_);
}

int32_t SessionNetPacketParse::ParsePacket(uint32_t appId, ProtocolBase* message) {
  if (message == nullptr) return kBaseBadArgument;
  if (appId != 0) return ParseVideo(appId, message);
  const uint32_t uri = message->GetUri();
  if (uri == kPackedVoiceUri) {
    MediaLog(kMediaLogError, M, "snpp %X ignored packed voicepacket appid %d\n", LogHex(this), appId);
    return 0;
  }
  auto* voice = dynamic_cast<ProtocolVoice*>(message);
  if (voice == nullptr) return kSessionNotHandled;
  if (uri == kPlainVoiceUri || uri == kPlainVoiceResUri) {
    ParsePlainVoice(voice);
    return 0;
  }
  if (uri == kFrameListUri || uri == kFrameListResUri) {
    ParseFrameListVoice(voice);
    return 0;
  }
  return kSessionNotHandled;
}

void SessionNetPacketParse::ParsePlainVoice(ProtocolVoice* message) {
  const uint32_t codec = message->Codec();
  if (CheckAudioProcessorByNetCodec(codec) != 0) return;
  uint32_t length = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(message->GetFrameData(&length));
  const uint32_t duration = GetAudioFrameDurationByNetCodec(codec, data, length);
  if (duration == 0) return;
  MediaLog(kMediaLogTrace, M, "snpp frame duration %d, idex %d, length %d\n", duration, message->FrameIdx(), length);
  UpdateAudioTraces(message, false);
  GetOrCreateNetworkStatis(0);
  PushAudioFrame(message, codec, message->Sequence() / 2, data, length, duration);
  SendAudioResendRequests();
}

void SessionNetPacketParse::ParseFrameListVoice(ProtocolVoice* message) {
  const uint32_t codec = message->Codec();
  if (CheckAudioProcessorByNetCodec(codec) != 0) return;
  const std::vector<FrameEx> frames = ParseFramesFromChatQualityExPayload(message);
  if (frames.empty()) return;
  UpdateAudioTraces(message, true);
  GetOrCreateNetworkStatis(0);
  const auto* payload = reinterpret_cast<const uint8_t*>(message->GetFrameData(nullptr));
  for (const FrameEx& f : frames) {
    const uint32_t duration = GetAudioFrameDurationByNetCodec(codec, payload + f.offset, f.length);
    if (duration == 0) continue;
    PushAudioFrame(message, codec, f.index, payload + f.offset, f.length, duration);
  }
  SendAudioResendRequests();
}

bool SessionNetPacketParse::PushAudioFrame(ProtocolVoice* message, uint32_t codec, uint32_t index,
                                           const uint8_t* data, uint32_t length, uint32_t duration) {
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(length, false));
  if (buffer == nullptr) return false;
  std::memcpy(buffer, data, length);
  CacheNetFrame frame;
  frame.netCodec = codec;
  frame.type = message->GetUri();
  frame.ts = message->Timestamp();
  frame.duration = duration;
  frame.index = index;
  frame.tick = PlatTickCountMs();
  frame.length = length;
  frame.uid = message->Uid();
  frame.data = buffer;
  StreamCache* cache = GetStreamCache();
  if (cache == nullptr || cache->PushNetFrame(0, &frame) != 0) {
    FreeBuffer(buffer);
    return false;
  }
  return true;
}

int32_t SessionNetPacketParse::CheckAudioProcessorByNetCodec(uint32_t codec) {
  const NetCodecFormat* format = GetNetCodecAudioFormat(codec);
  if (format == nullptr || format->mediaKind != kNetMediaAudio) {
    MediaLog(kMediaLogDebug, M, "snpp check audioprocessor failed by unknown codec %d\n", codec);
    return kSessionUnsupportedFormat;
  }
  if (audioProcessor_ == nullptr || audioProcessorCodec_ != static_cast<int32_t>(codec)) {
    if (audioProcessor_ != nullptr) ReleaseAudioProcessor(audioProcessor_);
    audioProcessor_ = nullptr;
    audioProcessorCodec_ = static_cast<int32_t>(codec);
    if (CreateAudioProcessor(format->format, format->format, 0, &audioProcessor_) != 0 ||
        audioProcessor_ == nullptr) {
      MediaLog(kMediaLogPlatformError, M, "snpp failed to create processor for codec %d\n", codec);
      audioProcessor_ = nullptr;
      audioProcessorCodec_ = -1;
      return kSessionUnsupportedFormat;
    }
  }
  LibAssert(audioProcessor_ != nullptr, __FILE__, "CheckAudioProcessorByNetCodec", "audioprocessor");
  return 0;
}

uint32_t SessionNetPacketParse::MeasureFrame(const uint8_t* data, uint32_t available) {
  if (audioProcessor_ == nullptr || available == 0 || available > 0x7FFFFFFF) return 0;
  int32_t length = static_cast<int32_t>(available);
  int32_t out = 0;
  if (audioProcessor_->ProcessData(data, &length, nullptr, &out, kAudioProcessorModeFrameLength) != 0) return 0;
  // A codec frame that claims more than the bytes at hand would be read past the packet: it does not count.
  if (length <= 0 || static_cast<uint32_t>(length) > available) return 0;
  return static_cast<uint32_t>(length);
}

std::vector<SessionNetPacketParse::FrameEx> SessionNetPacketParse::ParseFramesFromChatQualityExPayload(
    ProtocolVoice* message) {
  std::vector<FrameEx> frames;
  const uint32_t count = message->NumOfFrames();
  uint32_t length = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(message->GetFrameData(&length));
  frames.reserve(std::min<uint32_t>(count, 16));
  uint32_t remaining = length;
  uint32_t position = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (remaining < 2) return {};
    const uint32_t offset = data[position] & 0x0F;
    position += 1;
    const uint32_t frameLength = MeasureFrame(data + position, remaining - 1);
    if (frameLength == 0) {
      MediaLog(kMediaLogError, M, "snpp failed parse frameex i %d/%d, length %d, codec %d\n", i, count, length,
               message->Codec());
      return {};
    }
    frames.push_back({message->FrameIdx() + offset, position, frameLength});
    remaining -= frameLength + 1;
    position += frameLength;
  }
  return frames;
}

uint32_t SessionNetPacketParse::GetAudioFrameDurationByNetCodec(uint32_t codec, const uint8_t* data,
                                                                uint32_t length) {
  uint32_t count = 0;
  uint32_t remaining = length;
  const uint8_t* position = data;
  while (remaining > 0) {
    const uint32_t frameLength = MeasureFrame(position, remaining);
    if (frameLength == 0) {
      count = 0;
      break;
    }
    count += 1;
    remaining -= frameLength;
    position += frameLength;
  }
  const NetCodecFormat* format = GetNetCodecAudioFormat(codec);
  if (count == 0 || format == nullptr || format->format.sampleRate == 0) {
    MediaLog(kMediaLogError, M, "snpp get audio duration failed, codec %d, length %d\n", codec, length);
    return 0;
  }
  return count * (format->format.samplesPerFrame * 1000 / format->format.sampleRate);
}

int32_t SessionNetPacketParse::GetAudioResendDelay(int32_t rtt, bool retry) {
  const int32_t quarter = std::min(rtt / 4, 50);
  if (!retry) return std::max(5 + quarter, 15);
  return std::max(5 + rtt + quarter, 50);
}

void SessionNetPacketParse::UpdateAudioTraces(ProtocolVoice* message, bool frameList) {
  const uint32_t now = PlatTickCountMs();
  const uint32_t seq = message->Sequence();
  const bool continues = now - lastAudioTick_ <= kAudioRunGapMs && lastAudioSeq_ != -1 &&
                         seq < static_cast<uint32_t>(lastAudioSeq_) + kAudioRunSpan;
  if (!continues) {
    MediaLog(kMediaLogDebug, M, "snpp reset audio seq %d, now %d, lasttick %d, lastseq %d\n", seq, now,
             lastAudioTick_, lastAudioSeq_.load());
    audioTraces_.clear();
    lastAudioTick_ = now;
    lastAudioSeq_ = static_cast<int32_t>(seq);
    return;
  }
  audioTraces_.erase(std::remove_if(audioTraces_.begin(), audioTraces_.end(),
                                    [&](const ResendTrace& t) {
                                      return seq >= t.seq + kAudioRunSpan || t.seq == seq ||
                                             t.retries >= kAudioRetryLimit || now > t.nextTick + kAudioRunGapMs;
                                    }),
                     audioTraces_.end());
  const uint32_t last = static_cast<uint32_t>(lastAudioSeq_);
  if (last + 2 < seq) {
    const NetPacketStatis* own = GetNetworkStatisInternal(0);
    const int32_t rtt = 2 * static_cast<int32_t>(own ? own->serverDelay : kDefaultServerDelayMs);
    const uint32_t uid = frameList ? GetLoginUid() : GetUid();
    const uint32_t uri = frameList ? kResendRunUri : kResendOneUri;
    for (uint32_t s = last + 2; s < seq; s += 2) {
      audioTraces_.push_back({s, now + static_cast<uint32_t>(GetAudioResendDelay(rtt, false)), 0, kAudioRetryLimit,
                              uid, uri});
      MediaLog(kMediaLogTrace, M, "snpp add missing audio seq %d, now %d\n", s, now);
    }
  }
  if (last < seq) lastAudioSeq_ = static_cast<int32_t>(seq);
  lastAudioTick_ = now;
}

void SessionNetPacketParse::SendAudioResendRequests() {
  const uint32_t now = PlatTickCountMs();
  const NetPacketStatis* own = GetNetworkStatisInternal(0);
  const int32_t rtt = 2 * static_cast<int32_t>(own ? own->serverDelay : kDefaultServerDelayMs);
  uint32_t made = 0;
  for (ResendTrace& t : audioTraces_) {
    if (made >= kMaxRequestsPerPacket) break;
    if (t.retries >= t.limit || t.nextTick > now) continue;
    t.nextTick = now + static_cast<uint32_t>(GetAudioResendDelay(rtt, true));
    t.retries += 1;
    made += 1;
    if (GetObserver() == nullptr) continue;
    ProtocolBase* request = NewProtocolResendVoice(t.uri, t.uid, t.seq, GetUid(), 1);
    if (request == nullptr) continue;
    if (t.retries == 1) voiceRequestsSent_ += 1;
    NotifyResendRequest(0, request, t.retries);
    MediaLog(kMediaLogTrace, M, "Audio Resend Request times %d, seqnum %d [rtt %d] \n", t.retries, t.seq, rtt);
  }
}

void SessionNetPacketParse::NotifyResendRequest(uint32_t appId, ProtocolBase* request, uint32_t retries) {
  SessionResendRequest record{appId, request, retries};
  PinAndNotifyObserver(GetObserver(), this, kResendRequestMessage, &record);
  ReleaseProtocol(request);
}

void SessionNetPacketParse::ResetAppId(uint32_t appId) {
  MediaLog(kMediaLogInfo, M, "snpp %X reset appid %d\n", LogHex(this), appId);
  if (appId == 0) {
    lastAudioSeq_ = -1;
    lastAudioTick_ = 0;
    audioTraces_.clear();
  } else {
    videoStreams_.erase(appId);
  }
  ResetNetworkStatis(appId);
}

int32_t SessionNetPacketParse::ParseVideo(uint32_t appId, ProtocolBase* message) {
  const uint32_t uri = message->GetUri();
  if (uri != ProtocolVideo::kPeerUri && uri != ProtocolVideo::kUri2 && uri != ProtocolVideo::kUri3) return kSessionNotHandled;
  auto* video = dynamic_cast<ProtocolVideo*>(message);
  if (video == nullptr) return kSessionNotHandled;
  if (video->FrameNum() == 0) {
    MediaLog(kMediaLogPlatformError, M,
             "snpp %X skip invalid videodata appid %d type %d index %d leng %d framenum %d\n", LogHex(this), appId,
             GetVideoFrameTypeFromVideoPacketType(video->FrameType(), 0), video->FrameIdx(), video->DataLength(),
             video->FrameNum());
    return kSessionNotHandled;
  }
  FindOrCreateVideoHeader(video)->HandleStreamData(video);
  return 0;
}

SessionNetPacketParse::VideoStreamHeader* SessionNetPacketParse::FindOrCreateVideoHeader(ProtocolVideo* message) {
  const uint32_t appId = message->AppId();
  auto it = videoStreams_.find(appId);
  if (it != videoStreams_.end()) return it->second.get();
  NetPacketStatis* statis = GetOrCreateNetworkStatis(appId);
  if (statis != nullptr && statis->serverDelay < 15) statis->serverDelay = 15;
  const uint32_t kind = message->GetUri() == ProtocolVideo::kUri2 ? 1 : 2;
  auto header = std::make_unique<VideoStreamHeader>(appId, message->StreamId(), kind, this);
  VideoStreamHeader* raw = header.get();
  videoStreams_[appId] = std::move(header);
  return raw;
}

bool SessionNetPacketParse::CheckResentVideo(ProtocolVideo* message) {
  if (message == nullptr) return false;
  VideoStreamHeader* header = FindVideoHeader(message->AppId());
  return header != nullptr && header->HandleResentPacket(message);
}

void SessionNetPacketParse::TrackVideoSequence(ProtocolVideo* message) {
  if (message == nullptr) return;
  FindOrCreateVideoHeader(message)->UpdateResendTrace(message);
}

SessionNetPacketParse::VideoStreamHeader* SessionNetPacketParse::FindVideoHeader(uint32_t appId) {
  auto it = videoStreams_.find(appId);
  return it == videoStreams_.end() ? nullptr : it->second.get();
}

bool SessionNetPacketParse::GetVideoStats(uint32_t appId, VideoAssemblyStats* out) {
  VideoStreamHeader* header = FindVideoHeader(appId);
  if (header == nullptr) return false;
  *out = header->Stats();
  return true;
}
