#include "media/link/VideoUpload.h"

#include <algorithm>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/codec/AudioCodec.h"
#include "media/codec/VideoCodec.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"

namespace {

constexpr int32_t kStreamNotifyLogModule = 1002;
constexpr uint32_t kKeyFrameType = kVideoUnitIdr;
// Room of the first packet beyond the frame chunk: configuration length, tag head, previous tag size and
// slack for the tail that rides on a chunk.
constexpr uint32_t kFirstPacketExtra = 4 + kVideoTagHeaderBytes + kVideoUploadTailBytes + 4;

// Process-wide: the last sequence number and frame index given out, and the stream id (0: none).
std::atomic<uint32_t> g_videoSequence{2};
std::atomic<uint32_t> g_frameCounter{50};
std::atomic<uint64_t> g_streamId{0};

void PutBe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

void FreeUnit(MediaLibrary::VideoEncodedData* unit) {
  if (unit == nullptr) return;
  FreeBuffer(unit->data);
  delete unit;
}

}  // namespace

void ResetVideoStreamId() { g_streamId.store(0); }
uint32_t PeekVideoSequence() { return g_videoSequence.load() + 2; }
uint32_t PeekVideoFrameIndex() { return g_frameCounter.load() + 1; }

std::vector<uint8_t> MakeAvcDecoderConfig(const uint8_t* sps, int32_t spsLength, const uint8_t* pps,
                                          int32_t ppsLength) {
  // The record copies SPS bytes 1 to 3 and stores both lengths in 16 bits: anything else makes no record.
  if (sps == nullptr || spsLength < 4 || spsLength > INT16_MAX) return {};
  if (ppsLength < 0 || ppsLength > INT16_MAX || (ppsLength > 0 && pps == nullptr)) return {};
  std::vector<uint8_t> record(size_t(spsLength) + size_t(ppsLength) + 11);
  uint8_t* r = record.data();
  r[0] = 1;
  r[1] = sps[1];
  r[2] = sps[2];
  r[3] = sps[3];
  r[4] = 0xFF;
  r[5] = 0xE1;
  PutBe(r + 6, uint32_t(spsLength), 2);
  std::memcpy(r + 8, sps, size_t(spsLength));
  r[8 + spsLength] = 1;
  PutBe(r + 9 + spsLength, uint32_t(ppsLength), 2);
  if (ppsLength > 0) std::memcpy(r + 11 + spsLength, pps, size_t(ppsLength));
  return record;
}

void MakeFlvVideoTagHeader(uint32_t timestamp, uint32_t dts, uint32_t frameLength, bool keyFrame,
                           uint8_t head[16], uint8_t previousTagSize[4]) {
  head[0] = 9;
  PutBe(head + 1, frameLength + 5, 3);
  PutBe(head + 4, dts & 0xFFFFFF, 3);
  head[7] = uint8_t(dts >> 24);
  PutBe(head + 8, 0, 3);
  head[11] = keyFrame ? 0x17 : 0x27;
  head[12] = 1;
  PutBe(head + 13, (timestamp - dts) & 0xFFFFFF, 3);
  PutBe(previousTagSize, frameLength + kVideoTagHeaderBytes, 4);
}

VideoUpload::VideoUpload(MediaLibrary::ObserverAnchor* ownerAnchor, uint32_t uid)
    : uid_(uid), ownerAnchor_(ownerAnchor) {
  ResetRateStats();
}

VideoUpload::~VideoUpload() {
  Stop();
  platform::MutexLock lock(ackLock_);
  acks_.clear();
}

void VideoUpload::SetStreamMeta(uint32_t first, uint32_t second, uint32_t bitRate) {
  platform::MutexLock lock(sendLock_);
  meta_[0] = first;
  meta_[1] = second;
  meta_[2] = bitRate;
}

uint64_t VideoUpload::GetStartedStreamId() const {
  platform::MutexLock lock(sendLock_);
  return streamId_;
}

bool VideoUpload::IsStarted() const { return appId_.load() != kVideoUploadAppIdNone; }

uint32_t VideoUpload::SendListLength() {
  platform::MutexLock lock(sendLock_);
  return uint32_t(sendList_.size());
}

uint32_t VideoUpload::RoundTripEstimate() {
  platform::MutexLock lock(sendLock_);
  return rtt_;
}

uint32_t VideoUpload::PassCount() const { return passes_.load(); }

bool VideoUpload::Start(uint32_t sid, uint32_t appId) {
  if (appId == kVideoUploadAppIdNone || IsStarted() || threadRunning_) return false;
  {
    platform::MutexLock lock(sendLock_);
    ResetRateStatsLocked();
    sid_ = sid;
    uint64_t id = g_streamId.load();
    if (id == 0 || uint32_t(id >> 32) != uid_) {
      id = (uint64_t(uid_) << 32) + PlatTickCountMs() + 1;
      g_streamId.store(id);
    }
    streamId_ = id;
    lastNotify_ = PlatTickCountMs();
    packetAppId_ = appId;
    packetSid_ = sid;
  }
  {
    platform::MutexLock lock(wakeLock_);
    stopFlag_ = false;
    wakePending_ = false;
  }
  threadRunning_ = true;
  appId_.store(appId);
  thread_ = std::thread(VideoUploadThreadMain, this);
  {
    platform::MutexLock lock(sendLock_);
    SendVideoNotify();
  }
  FlushOutbox();
  return true;
}

void VideoUpload::Stop() {
  if (IsStarted()) {
    platform::MutexLock lock(sendLock_);
    for (SendData* d : sendList_) {
      ReleaseProtocol(static_cast<ProtocolBase*>(d->packet));
      delete d;
    }
    sendList_.clear();
    appId_.store(kVideoUploadAppIdNone);
  }
  {
    platform::MutexLock lock(sendLock_);
    for (auto& [packet, kind] : outbox_) ReleaseProtocol(packet);
    outbox_.clear();
  }
  if (thread_.joinable()) {
    {
      platform::MutexLock lock(wakeLock_);
      stopFlag_ = true;
    }
    wakeCondition_.notify_all();
    thread_.join();
  }
  {
    platform::MutexLock lock(sendLock_);
    TrimSendList(0);
  }
  ClearQueuedFrames();
  threadRunning_ = false;
}

void VideoUpload::Wake() {
  {
    platform::MutexLock lock(wakeLock_);
    wakePending_ = true;
  }
  wakeCondition_.notify_all();
}

bool VideoUpload::WaitForWake() {
  platform::CondMutexLock lock(wakeLock_);
  while (!wakePending_ && !stopFlag_) wakeCondition_.wait(lock.native());
  wakePending_ = false;
  return stopFlag_;
}

void VideoUploadThreadMain(VideoUpload* upload) {
  for (;;) {
    const bool stopping = upload->WaitForWake();
    upload->ProcessAcks();
    upload->SendQueuedFrames();
    upload->FlushOutbox();
    upload->passes_.fetch_add(1);
    if (stopping) return;
  }
}

void VideoUpload::InputVideo(VideoEncodedFrame* input) {
  if (input == nullptr || input->count <= 0 || input->units == nullptr) return;
  MediaLibrary::VideoEncodedData* units = input->units;
  if (!IsStarted()) {
    // The upload owns what it is handed even when it does not send it.
    for (int32_t i = 0; i < input->count; ++i) FreeBuffer(units[i].data);
    FreeBuffer(units);
    input->units = nullptr;
    input->count = 0;
    return;
  }
  {
    platform::MutexLock lock(frameLock_);
    for (int32_t i = 0; i < input->count; ++i) {
      MediaLibrary::VideoEncodedData& unit = units[i];
      const bool hasData = unit.data != nullptr && unit.length > 0;
      if (unit.type == kVideoUnitSps || unit.type == kVideoUnitPps) {
        std::vector<uint8_t>& copy = unit.type == kVideoUnitSps ? sps_ : pps_;
        bool& has = unit.type == kVideoUnitSps ? hasSps_ : hasPps_;
        copy.assign(unit.data, unit.data + (hasData ? unit.length : 0));
        has = hasData;
        FreeBuffer(unit.data);
      } else {
        if (unit.type == kKeyFrameType) {
          if (hasSps_ && hasPps_) {
            auto record = std::make_shared<const std::vector<uint8_t>>(
                MakeAvcDecoderConfig(sps_.data(), int32_t(sps_.size()), pps_.data(), int32_t(pps_.size())));
            platform::MutexLock configLock(configLock_);
            config_ = record->empty() ? nullptr : record;
          }
          sps_.clear();
          pps_.clear();
          hasSps_ = hasPps_ = false;
        }
        frames_.push_back(new MediaLibrary::VideoEncodedData(unit));
      }
      unit.data = nullptr;
    }
  }
  FreeBuffer(units);
  input->units = nullptr;
  input->count = 0;
  if (threadRunning_) Wake();
}

void VideoUpload::HandleAck(ProtocolBase* message) {
  if (message == nullptr || !IsStarted() || message->GetUri() != ProtocolVideoAck::kUri) return;
  auto* ack = static_cast<ProtocolVideoAck*>(message);
  {
    platform::MutexLock lock(ackLock_);
    acks_.push_back({ack->Sequence(), ack->RecvStats()});
  }
  Wake();
}

void VideoUpload::SendQueuedFrames() {
  std::list<MediaLibrary::VideoEncodedData*> local;
  {
    platform::MutexLock lock(frameLock_);
    local.swap(frames_);
  }
  platform::MutexLock lock(sendLock_);
  TrimSendList(kVideoUploadSendListLimit);
  const bool started = IsStarted();
  if (started) ResendTimedOut();
  for (MediaLibrary::VideoEncodedData* frame : local) {
    // The pass that follows a stop sends nothing: the upload no longer has a link to send on.
    if (started) SendFrame(frame->data, frame->length, frame->type, frame->pts, frame->dts);
    FreeUnit(frame);
  }
}

void VideoUpload::SendFrame(const uint8_t* data, uint32_t length, uint32_t type, uint32_t timestamp,
                            uint32_t dts) {
  if (data == nullptr || length == 0) return;
  if (ShouldDropFrame(length, type)) return;
  if (type == kVideoUnitI) type = kKeyFrameType;
  const bool key = type == kKeyFrameType;
  const uint32_t frameIdx = ++g_frameCounter;
  frameTypeHistory_ = uint8_t(frameTypeHistory_ << 2);
  if (!key) frameTypeHistory_ = uint8_t(frameTypeHistory_ + (type & 3));

  uint8_t head[kVideoTagHeaderBytes];
  uint8_t previousTagSize[4];
  MakeFlvVideoTagHeader(timestamp, dts, length, key, head, previousTagSize);
  std::shared_ptr<const std::vector<uint8_t>> config;
  if (key) {
    platform::MutexLock configLock(configLock_);
    config = config_;
  }
  const uint32_t configLength = config ? uint32_t(config->size()) : 0;

  const uint32_t P = kVideoUploadPayloadSize;
  uint32_t k = length / P + (length % P > kVideoUploadTailBytes ? 1 : 0);
  if (k == 0) k = 1;
  const uint32_t now = PlatTickCountMs();
  std::vector<uint8_t> buffer(P + configLength + kFirstPacketExtra);
  uint32_t position = 0;
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t remaining = length - position;
    const uint32_t chunk = remaining > P + kVideoUploadTailBytes ? P : remaining;
    uint32_t at = 0;
    if (i == 0) {
      if (key) {
        buffer[0] = uint8_t(configLength);
        buffer[1] = uint8_t(configLength >> 8);
        buffer[2] = uint8_t(configLength >> 16);
        buffer[3] = uint8_t(configLength >> 24);
        at = 4;
        if (configLength) std::memcpy(buffer.data() + at, config->data(), configLength);
        at += configLength;
      }
      std::memcpy(buffer.data() + at, head, sizeof(head));
      at += sizeof(head);
    }
    std::memcpy(buffer.data() + at, data + position, chunk);
    at += chunk;
    position += chunk;
    if (i + 1 == k) {
      std::memcpy(buffer.data() + at, previousTagSize, 4);
      at += 4;
    }
    const uint32_t seq = g_videoSequence.fetch_add(2) + 2;
    ProtocolVideo* packet = NewProtocolVideo(ProtocolVideo::kUri3, uid_, appId_.load(),
                                             (uint64_t(packetSid_) << 32) | packetAppId_, streamId_, seq,
                                             frameTypeHistory_, frameIdx, uint16_t(k), 0, timestamp, 0, 0,
                                             buffer.data(), at);
    if (packet == nullptr) continue;
    auto* record = new SendData{packet, now, 0, seq};
    sendList_.push_back(record);
    Deliver(static_cast<ProtocolBase*>(packet)->Clone(), kUploadSocketUdp);
  }
}

void VideoUpload::ProcessAcks() {
  std::list<AckData> local;
  {
    platform::MutexLock lock(ackLock_);
    if (acks_.empty()) return;
    local.swap(acks_);
  }
  platform::MutexLock lock(sendLock_);
  if (sendList_.empty()) return;
  for (const AckData& ack : local) {
    const uint32_t m = uint32_t(ack.recvStats) * 2 + 1;
    for (uint32_t i = 0; i <= 8; ++i) {
      if ((m & (1u << i)) == 0) continue;
      auto it = std::find_if(sendList_.begin(), sendList_.end(), FindSeq{ack.seq - 2 * i});
      if (it == sendList_.end()) continue;
      SendData* d = *it;
      if (i == 0 && d->resendCount == 0 && d->packet->PlayTime() == 0) {
        // Measured from the packet's own sending, so the estimate is a round trip and not the frame's age.
        rtt_ = std::clamp(PlatTickCountMs() - d->sendTime, kVideoUploadMinRttMs, kVideoUploadMaxRttMs);
      }
      ReleaseProtocol(static_cast<ProtocolBase*>(d->packet));
      delete d;
      sendList_.erase(it);
    }
  }
}

void VideoUpload::ResendTimedOut() {
  const uint32_t now = PlatTickCountMs();
  for (SendData* d : sendList_) {
    if (now - d->sendTime > 2 * rtt_ && d->resendCount < kVideoUploadMaxResends) {
      d->packet->Resend();
      ++d->resendCount;
      d->sendTime = now;
      Deliver(static_cast<ProtocolBase*>(d->packet)->Clone(), kUploadSocketUdp);
    }
  }
  if (now - lastNotify_ >= kVideoUploadNotifyMs) {
    SendVideoNotify();
    lastNotify_ = now;
  }
  for (auto it = sendList_.begin(); it != sendList_.end();) {
    if ((*it)->resendCount >= kVideoUploadMaxResends) {
      ReleaseProtocol(static_cast<ProtocolBase*>((*it)->packet));
      delete *it;
      it = sendList_.erase(it);
    } else {
      ++it;
    }
  }
}

void VideoUpload::TrimSendList(uint32_t limit) {
  while (sendList_.size() > limit) {
    ReleaseProtocol(static_cast<ProtocolBase*>(sendList_.front()->packet));
    delete sendList_.front();
    sendList_.pop_front();
  }
}

void VideoUpload::ClearQueuedFrames() {
  platform::MutexLock lock(frameLock_);
  for (MediaLibrary::VideoEncodedData* frame : frames_) FreeUnit(frame);
  frames_.clear();
}

void VideoUpload::SendVideoNotify() {
  ProtocolNotifyCurrentStream::StreamList streams{streamId_};
  ProtocolNotifyCurrentStream::StreamDataMap meta;
  meta[streamId_] = {{kVideoMetaKeyFirst, meta_[0]}, {kVideoMetaKeySecond, meta_[1]}, {kVideoMetaKeyBitRate, meta_[2]}};
  ProtocolNotifyCurrentStream* notify = NewProtocolNotifyCurrentStream(uid_, packetAppId_, packetSid_, streams, meta);
  MediaLog(kMediaLogDebug, kStreamNotifyLogModule, "send video notify uid:%d sid:%d appid:%d\n", int32_t(uid_),
           int32_t(packetSid_), int32_t(packetAppId_ & 0xFFFF));
  if (notify == nullptr) return;
  Deliver(notify, kUploadSocketTcp);
}

void VideoUpload::Deliver(ProtocolBase* packet, uint32_t socketKind) {
  if (packet == nullptr) return;
  if (ownerAnchor_ == nullptr) {
    ReleaseProtocol(packet);
    return;
  }
  outbox_.emplace_back(packet, socketKind);
}

void VideoUpload::FlushOutbox() {
  std::vector<std::pair<ProtocolBase*, uint32_t>> due;
  {
    platform::MutexLock lock(sendLock_);
    due.swap(outbox_);
  }
  for (auto& [packet, kind] : due) {
    UploadSendRequest request;
    request.appId = appId_.load();
    request.sendNow = false;
    request.socketKind = kind;
    request.packet = packet;
    // A stop between the queueing and now leaves nothing to send on.
    if (request.appId != kVideoUploadAppIdNone)
      PinAndNotifyObserver(ownerAnchor_, this, kUploadSendEvent, &request);
    ReleaseProtocol(packet);
  }
}
