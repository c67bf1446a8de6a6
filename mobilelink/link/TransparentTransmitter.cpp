#include "mobilelink/link/TransparentTransmitter.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "platform/core/Clock.h"

namespace {

int64_t wallMs() { return platform::Clock::current().wallMicros() / 1000; }

platform::Mutex gSeqMutex;
int64_t gSeq GUARDED_BY(gSeqMutex) = 0;
platform::Mutex gMsgIdMutex;
int64_t gMsgId GUARDED_BY(gMsgIdMutex) = -1;

}  // namespace

int64_t ForwardSeqGenerator::nextSeq() {
  platform::MutexLock lock(gSeqMutex);
  if (gSeq == 0) gSeq = wallMs();
  return gSeq++;
}

void ForwardSeqGenerator::reset() {
  platform::MutexLock lock(gSeqMutex);
  gSeq = 0;
  platform::MutexLock lock2(gMsgIdMutex);
  gMsgId = -1;
}

int32_t TransparentTrasmitter::genTransparentMsgId() {
  platform::MutexLock lock(gMsgIdMutex);
  // The low 31 bits of the time in milliseconds: a later run starts above the ids of an earlier one
  // unless it comes back after about 24.8 days.
  if (gMsgId < 0) gMsgId = wallMs() & 0x7FFFFFFF;
  const int32_t id = static_cast<int32_t>(gMsgId);
  gMsgId = gMsgId == std::numeric_limits<int32_t>::max() ? 0 : gMsgId + 1;
  return id;
}

TransparentTrasmitter::TransparentTrasmitter(DataSource* linkd, KivoConfig* config)
    : dataSource_(linkd), config_(config ? config : &KivoConfig::sharedInstance()) {
  dataSource_->regUri(linkuri::kForwardToUser, this);
  dataSource_->regUri(linkuri::kForwardToUserAck, this);
}

TransparentTrasmitter::~TransparentTrasmitter() {
  stopCheckTimeout();
  dataSource_->unregUri(linkuri::kForwardToUser, this);
  dataSource_->unregUri(linkuri::kForwardToUserAck, this);
}

std::optional<ByteBuffer> TransparentTrasmitter::sendToLinkd(const Marshallable& payload, int32_t uri, int64_t seq,
                                                             const std::string& toUser) {
  ByteBuffer body(payload.size());
  try {
    if (!payload.marshall(body)) return std::nullopt;
  } catch (const ByteBufferError&) {
    return std::nullopt;
  }
  const SDKUserData& self = config_->userData();
  PCS_ForwardToUser fwd;
  fwd.forwardInfo.setUpType(1);
  fwd.forwardInfo.setForwardType(1);
  fwd.forwardInfo.senderUid = self.uid;
  fwd.forwardInfo.senderName = self.name;
  fwd.forwardInfo.toName = toUser;
  fwd.forwardInfo.appId = self.appId;
  fwd.forwardInfo.seqId = static_cast<int32_t>(seq);
  fwd.uOUri = uri;
  fwd.packetData = body.data();
  Log::i("linkd", "sendToLinkd userId:%s, senderName:%s, seqId:%d, appId:%d", toUser.c_str(), self.name.c_str(),
         fwd.forwardInfo.seqId, self.appId);
  auto packet = ProtoUtil::packProto(linkuri::kForwardToUser, fwd);
  if (packet) dataSource_->send(*packet);
  return packet;
}

int32_t TransparentTrasmitter::transparentMsg(const std::string& text, const std::string& toUser) {
  int32_t id = -1;
  LinkQueue::runAndWait([&] { id = transparentMsgNow(text, toUser); });
  return id;
}

int32_t TransparentTrasmitter::transparentMsgNow(const std::string& text, const std::string& toUser) {
  Log::i("linkd", "transparentMsg userId= %s, msg length= %d", toUser.c_str(), static_cast<int>(text.size()));
  if (text.size() > kMaxTextBytes) {
    Log::w("linkd", "transparentMsg too long: %d bytes", static_cast<int>(text.size()));
    return -1;
  }
  const int64_t seq = ForwardSeqGenerator::nextSeq();
  PTransparentMsg msg;
  msg.mSrcUid = config_->userData().uid;
  msg.mMsgId = genTransparentMsgId();
  msg.mTransparentMsg = text;
  auto packet = sendToLinkd(msg, linkuri::kTransparentMsg, seq, toUser);
  if (!packet) return -1;
  TrasmitterMsgItem item;
  item.msg = *packet;
  item.msgId = msg.mMsgId;
  item.seqId = static_cast<int32_t>(seq);
  item.startTS = wallMs();
  item.timeout = KivoEnv::ipReadTimeout() * 1000;
  item.resendCount = 3;
  item.nextTS = item.startTS + item.timeout / 3;
  {
    platform::MutexLock lock(queueMutex_);
    mTrasmitterMsgQueue_.push_back(std::move(item));
  }
  startCheckTimeout();
  return msg.mMsgId;
}

void TransparentTrasmitter::transparentMsgAck(const std::string& toUser, int32_t msgId) {
  Log::i("linkd", "transparentMsgAck");
  PTransparentMsgAck ack;
  ack.mMsgId = msgId;
  sendToLinkd(ack, linkuri::kTransparentMsgAck, ForwardSeqGenerator::nextSeq(), toUser);
}

int32_t TransparentTrasmitter::removeSendMessage(int32_t seq, int32_t msgId) {
  if (seq == -1 && msgId == -1) return -1;
  platform::MutexLock lock(queueMutex_);
  for (auto it = mTrasmitterMsgQueue_.begin(); it != mTrasmitterMsgQueue_.end(); ++it) {
    if (seq != -1 ? it->seqId == seq : it->msgId == msgId) {
      const int32_t id = it->msgId;
      mTrasmitterMsgQueue_.erase(it);
      return id;
    }
  }
  return -1;
}

size_t TransparentTrasmitter::pendingCount() const {
  platform::MutexLock lock(queueMutex_);
  return mTrasmitterMsgQueue_.size();
}

void TransparentTrasmitter::startCheckTimeout() {
  if (isCheckingTimeout_) return;
  Log::i("linkd", "Trasmitter startCheckTimeout");
  isCheckingTimeout_ = true;
  timer_ = LinkQueue::loop().postAfter(0, [this] { checkTimeout(); });
}

void TransparentTrasmitter::stopCheckTimeout() {
  if (isCheckingTimeout_) Log::i("linkd", "Trasmitter stopCheckTimeout");
  isCheckingTimeout_ = false;
  if (timer_) LinkQueue::loop().cancel(timer_);
  timer_ = 0;
}

void TransparentTrasmitter::checkTimeout() {
  timer_ = 0;
  if (!isCheckingTimeout_) return;
  const int64_t now = wallMs();
  Log::d("linkd", "checkTimeout: %lld", static_cast<long long>(now));
  std::vector<int32_t> expired;
  std::vector<ByteBuffer> resend;
  bool empty;
  {
    platform::MutexLock lock(queueMutex_);
    for (auto it = mTrasmitterMsgQueue_.begin(); it != mTrasmitterMsgQueue_.end();) {
      if (it->startTS + it->timeout <= now) {  // the resend due at the time-out itself is not made
        expired.push_back(it->msgId);
        it = mTrasmitterMsgQueue_.erase(it);
        continue;
      }
      if (it->nextTS < now) {
        it->msg.rewind();
        Log::i("linkd", "sendCheckTask resend msgid = %d", it->msgId);
        resend.push_back(it->msg);
        it->nextTS += it->timeout / it->resendCount;
      }
      ++it;
    }
    empty = mTrasmitterMsgQueue_.empty();
  }
  for (const auto& packet : resend) dataSource_->send(packet);
  if (empty) stopCheckTimeout();
  else timer_ = LinkQueue::loop().postAfter(1.0, [this] { checkTimeout(); });
  for (int32_t id : expired)
    if (auto* d = delegate_.load()) d->onTransmitMessageRes(id, kResTimeout);
}

void TransparentTrasmitter::onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool) {
  if (hasHead) ProtoUtil::skipHead(data);
  if (uri == linkuri::kForwardToUserAck) {
    PCS_ForwardToUserAck ack;
    ack.unmarshall(data);
    data.rewind();
    const int32_t msgId = removeSendMessage(ack.seqId, -1);
    Log::i("linkd", "Trasmitter handleForwardToUserAck msgid = %d", msgId);
    if (auto* d = delegate_.load(); msgId != -1 && d) d->onTransmitMessageRes(msgId, ack.resCode);
    return;
  }
  if (uri != linkuri::kForwardToUser) {
    Log::w("linkd", "Trasmitter unknown uri = %d", uri);
    return;
  }
  const int32_t start = data.position();
  PCS_ForwardToUser fwd;
  fwd.unmarshall(data);
  if (!fwd.packetData || (fwd.uOUri != linkuri::kTransparentMsg && fwd.uOUri != linkuri::kTransparentMsgAck)) {
    data.setPosition(start);  // left to the other handlers of the uri
    data.rewind();
    return;
  }
  ByteBuffer inner = ByteBuffer::wrap(*fwd.packetData);
  const std::string sender = fwd.forwardInfo.senderName;
  if (fwd.uOUri == linkuri::kTransparentMsgAck) {
    Log::i("linkd", "TransparentTrasmitter handle PTransparentMsgAck");
    PTransparentMsgAck ack;
    ack.unmarshall(inner);
    const int32_t msgId = removeSendMessage(-1, ack.mMsgId);
    if (auto* d = delegate_.load(); msgId != -1 && d) d->onTransmitMessageRes(msgId, 0);
    return;
  }
  Log::i("linkd", "TransparentTrasmitter handle PTransparentMsg");
  PTransparentMsg msg;
  msg.unmarshall(inner);
  auto text = handleTransparentMsg(msg.mSrcUid, msg.mMsgId, msg.mTransparentMsg);
  if (!text) return;
  transparentMsgAck(sender, msg.mMsgId);
  if (auto* d = delegate_.load()) d->onRecvTransmitMessage(sender, *text);
}

std::optional<std::string> TransparentTrasmitter::handleTransparentMsg(int32_t srcUid, int32_t msgId,
                                                                        const std::string& text) {
  const int64_t now = wallMs();
  platform::MutexLock lock(infoMutex_);
  auto found = mTrasmitterInfoMap_.find(srcUid);
  const bool known = found != mTrasmitterInfoMap_.end();
  TrasmitterInfo info = known ? found->second : TrasmitterInfo();
  if (std::find(info.list.begin(), info.list.end(), msgId) != info.list.end()) return std::nullopt;
  if (info.list.size() > kMaxIdsPerSender) info.list.pop_front();
  info.list.push_back(msgId);
  if (!known && mTrasmitterInfoMap_.size() > kMaxSenders) {
    const uint32_t now32 = static_cast<uint32_t>(now);
    bool removedOld = false;
    int32_t oldestUid = 0;
    int64_t oldestAge = -1;
    for (auto it = mTrasmitterInfoMap_.begin(); it != mTrasmitterInfoMap_.end();) {
      const int64_t age = static_cast<int32_t>(now32 - static_cast<uint32_t>(it->second.lastRecTs));
      if (age > 86400000) {
        it = mTrasmitterInfoMap_.erase(it);
        removedOld = true;
        continue;
      }
      if (age > oldestAge) {
        oldestAge = age;
        oldestUid = it->first;
      }
      ++it;
    }
    if (!removedOld && oldestAge >= 0) mTrasmitterInfoMap_.erase(oldestUid);
  }
  info.lastRecTs = now;
  mTrasmitterInfoMap_[srcUid] = std::move(info);
  return text;
}
