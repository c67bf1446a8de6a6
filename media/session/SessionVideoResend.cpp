// Video resend requests of the session packet parser: one trace per missing sequence, asked for only once
// the proxy reports holding the packet, spaced by an interval from the round trip and the stream's bit rate,
// with every request remembered so that the packet resent on it feeds its round trip back.
#include <algorithm>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/cache/PlayStatistics.h"
#include "media/protocol/VideoStream.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"

using Header = SessionNetPacketParse::VideoStreamHeader;

namespace {

constexpr int32_t M = kSessionParseLogModule;
constexpr uint32_t kGapRetryLimit = 4;
constexpr uint32_t kRangeRetryLimit = 2;
constexpr uint32_t kFastPushRetryMs = 50;

}  // namespace

uint32_t Header::ServerDelay() {
  NetPacketStatis statis;
  owner_->CopyNetworkStatis(&statis, appId_);
  return statis.serverDelay;
}

void Header::UpdateResendTrace(ProtocolVideo* message) {
  const uint32_t seq = message->Sequence();
  if (highestSeq_ == -1) {
    firstSeq_ = highestSeq_ = static_cast<int32_t>(seq);
    AddServerRecvSeq(seq);
    return;
  }
  const uint32_t highest = static_cast<uint32_t>(highestSeq_);
  if (seq > highest) {
    if (seq > highest + 2) {
      MediaLog(kMediaLogTrace, M, "snpp add videotraces from %d to %d\n", highest + 2, seq);
      const uint32_t next = PlatTickCountMs() + GetVideoResendInterval();
      uint32_t added = 0;
      for (uint32_t s = highest + 2; s < seq && added < kMaxVideoResendTraces; s += 2, ++added) {
        MediaLog(kMediaLogDebug, 100, "%s add resend req %u %u %u", "UpdateResendTrace", s, seq, next);
        traces_.push_back({s, next, 0, kGapRetryLimit, 0, 0});
      }
    }
    highestSeq_ = static_cast<int32_t>(seq);
  } else if (seq < highest) {
    for (auto it = traces_.begin(); it != traces_.end(); ++it) {
      if (it->seq == seq) {
        traces_.erase(it);
        break;
      }
      if (it->seq > seq) break;
    }
  }
  updateServerRecvSeqs(message);
}

void Header::updateServerRecvSeqs(ProtocolVideo* message) {
  const uint32_t seq = message->Sequence();
  const uint16_t p = message->PlayTime();
  const uint32_t mask = message->Ext();
  uint32_t step = p & 0xFF;
  const uint32_t marker = (p >> 8) & 0x7F;
  if (marker == 0 || marker == 0x7F) step = 1;
  if (step == 0) MediaLog(kMediaLogInfo, 100, "!!!bug, error in func %s", "updateServerRecvSeqs");
  AddServerRecvSeq(seq);
  uint32_t s = seq - 2 * step;
  for (uint32_t bit = 0; bit < 32 && firstSeq_ != -1 && s >= static_cast<uint32_t>(firstSeq_); ++bit) {
    if ((mask >> bit) & 1) AddServerRecvSeq(s);
    s -= 2 * step;
  }
}

void Header::AddServerRecvSeq(uint32_t seq) {
  serverRecvSeqs_.insert(seq);
  if (serverRecvSeqs_.size() > kMaxServerRecvSeqs) serverRecvSeqs_.erase(serverRecvSeqs_.begin());
}

uint32_t Header::GetVideoResendInterval() {
  uint32_t interval = 110;
  const uint32_t rtt = std::max<uint32_t>(2 * ServerDelay(), 10);
  uint32_t span = 1000;
  const uint32_t bitRate = SessionDataStore::Instance()->GetTotalBitRate();
  if (bitRate > kDefaultSessionBitRate) span = static_cast<uint32_t>(1000.0 * bitRate / kDefaultSessionBitRate);
  span = std::min<uint32_t>(span, 3000);
  if (4 * interval + rtt < span) interval = (span - rtt) / 4;
  return std::max<uint32_t>(interval, 50);
}

void Header::SendResendRequest(uint32_t now, uint32_t interval, ResendTrace& trace) {
  trace.retries += 1;
  trace.nextTick = fastPushDone_ ? now + interval * trace.retries : now + kFastPushRetryMs;
  if (owner_->GetObserver() == nullptr) return;
  const ProtocolUri uri = kind_ == 1 ? ProtocolVideoResend::kUri2 : ProtocolVideoResend::kUri3;
  ProtocolBase* request =
      NewProtocolVideoResend(uri, streamId_, appId_, owner_->GetSid(), trace.seq, owner_->GetLoginUid(), now);
  if (request == nullptr) return;
  AddResendRequestInfo(static_cast<uint32_t>(streamId_ >> 32), trace.seq, now);
  requestsSent_ += 1;
  owner_->NotifyResendRequest(appId_, request, trace.retries);
  if (PlayStaticsRef stats = QualityStatisticsMgr::Find(appId_, streamId_)) stats->AddResendCount();
  MediaLog(kMediaLogTrace, 100, "send resend req %u rtt %u %llu %llu", trace.seq, interval,
           static_cast<unsigned long long>(streamId_),
           static_cast<unsigned long long>(uint64_t(owner_->GetSid()) << 32 | appId_));
}

void Header::AddResendRequestInfo(uint32_t streamHigh, uint32_t seq, uint32_t tick) {
  resendRequests_.insert({streamHigh, seq, tick});
  if (resendRequests_.size() > kMaxResendRequestInfos) resendRequests_.erase(resendRequests_.begin());
}

bool Header::HandleResentPacket(ProtocolVideo* message) {
  const ResendRequestInfo key{static_cast<uint32_t>(message->StreamId() >> 32), message->Sequence(),
                              message->Timestamp()};
  auto it = resendRequests_.find(key);
  if (it == resendRequests_.end()) return false;
  resendRequests_.erase(it);
  const uint32_t sample = PlatTickCountMs() - message->Timestamp();
  const uint32_t d = ServerDelay();
  owner_->UpdateServerDelay(message->AppId(), (2 * d + sample) / 3);
  resentRecognised_ += 1;
  return true;
}

void Header::RemoveResendTrace(uint32_t seq) {
  MediaLog(kMediaLogTrace, M, "snpp removeeresendtrace seqNum %d\n", seq);
  auto firstKept = std::find_if(traces_.begin(), traces_.end(), [&](const ResendTrace& t) { return t.seq >= seq; });
  traces_.erase(traces_.begin(), firstKept);
}

void Header::InsertResendTrace(uint32_t begin, uint32_t end, uint32_t retries) {
  LibAssert(begin <= end, __FILE__, "InsertResendTrace", "seq begin %d end %d", begin, end);
  const uint32_t next = PlatTickCountMs() + GetVideoResendInterval();
  for (uint32_t s = end; s >= begin; s -= 2) {
    auto it = std::lower_bound(traces_.begin(), traces_.end(), s,
                               [](const ResendTrace& t, uint32_t value) { return t.seq < value; });
    if (it == traces_.end()) {
      traces_.push_back({s, next, retries, kRangeRetryLimit, 0, 0});
      MediaLog(kMediaLogDebug, 100, "%s add resend req %u %u", "InsertResendTrace", s, next);
    } else if (it->seq > s) {
      traces_.insert(it, {s, next, retries, kRangeRetryLimit, 0, 0});
    }
    if (s < 2) break;
  }
}

void Header::ProcessResendTraces() {
  if (resendFloor_ != -1) RemoveResendTrace(static_cast<uint32_t>(resendFloor_));
  if (traces_.size() > kMaxVideoResendTraces) {
    MediaLog(kMediaLogDebug, M, "snpp clear too many video traces, cnt %ld\n", static_cast<long>(traces_.size()));
    traces_.erase(traces_.begin(), traces_.end() - kMaxVideoResendTraces);
  }
  if (traces_.empty()) return;
  const uint32_t now = PlatTickCountMs();
  const uint32_t interval = GetVideoResendInterval();
  uint32_t sent = 0;
  // Brand-new losses first, newest first.
  for (size_t i = traces_.size(); i-- > 0;) {
    ResendTrace& t = traces_[i];
    if (t.retries == 0 && t.nextTick < now && sent < kMaxRequestsPerPacket && IsServerReceived(t.seq)) {
      SendResendRequest(now, interval, t);
      sent += 1;
    }
    if (t.retries >= t.limit) traces_.erase(traces_.begin() + static_cast<long>(i));
  }
  // Then repeats, oldest first.
  for (size_t i = 0; i < traces_.size() && sent < kMaxRequestsPerPacket;) {
    ResendTrace& t = traces_[i];
    if (t.nextTick < now && IsServerReceived(t.seq)) {
      SendResendRequest(now, interval, t);
      sent += 1;
    }
    if (t.retries >= t.limit) {
      traces_.erase(traces_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

void Header::RequestKeyFrameResend() {
  const uint32_t now = PlatTickCountMs();
  const uint32_t rtt = 2 * ServerDelay();
  if (keyFrameResendAttempts_ >= 2 || now - lastKeyFrameResendTick_ <= rtt) return;
  auto node = std::find_if(chain_.begin(), chain_.end(), [&](const VideoFrameNode& n) {
    return lastKeyFrameIdx_ != -1 && n.index == static_cast<uint32_t>(lastKeyFrameIdx_);
  });
  if (node == chain_.end() || (node->flags & VideoFrameNode::kFragmented) == 0 || node->packets.empty()) {
    keyFrameResendAttempts_ = 2;
    return;
  }
  const ProtocolVideo* newest = node->packets.back();
  uint32_t s = newest->Sequence();
  const uint32_t n = newest->FrameNum();
  for (uint32_t step = 0; step < n && s > 2; ++step) {
    s -= 2;
    const bool held = std::any_of(node->packets.begin(), node->packets.end(),
                                  [&](const ProtocolVideo* p) { return p->Sequence() == s; });
    if (firstSeq_ != -1 && s < static_cast<uint32_t>(firstSeq_) && !held) {
      ResendTrace once{s, 0, 1000, 0, 0, 0};
      SendResendRequest(now, rtt, once);
    }
  }
  lastKeyFrameResendTick_ = now;
  keyFrameResendAttempts_ += 1;
}
