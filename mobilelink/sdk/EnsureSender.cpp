#include "mobilelink/sdk/EnsureSender.h"

#include <algorithm>

#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Clock.h"

namespace {
int64_t nowMs() { return platform::Clock::current().monotonicMs(); }
}  // namespace

EnsureSender::~EnsureSender() { stopCheckTask(); }

void EnsureSender::sendWithTimeout(const ByteBuffer& packet, int32_t resUri, int32_t timeout, int32_t resendCount) {
  Log::i("ensure", "send resUri=%X", resUri);
  dataSource_->send(packet);
  EnsureItem item;
  item.msg = packet;
  item.resUri = resUri;
  item.startTS = nowMs();
  item.timeout = timeout;
  item.resendCount = resendCount > 0 ? resendCount : 1;
  item.nextTS = item.startTS + int64_t(timeout / item.resendCount) * 1000;
  {
    platform::MutexLock lock(mutex_);
    ensureQueue_.push_back(std::move(item));
  }
  startCheckTask();
}

void EnsureSender::onRes(int32_t uri) {
  Log::d("ensure", "onRes: %X", uri);
  platform::MutexLock lock(mutex_);
  const int64_t now = nowMs();
  for (auto it = ensureQueue_.begin(); it != ensureQueue_.end();) {
    if (it->resUri == uri) {
      Log::i("ensure", "onRes remove, total time= %f", double(now - it->startTS) / 1000.0);
      it = ensureQueue_.erase(it);
    } else {
      ++it;
    }
  }
}

void EnsureSender::reset() {
  {
    platform::MutexLock lock(mutex_);
    ensureQueue_.clear();
  }
  stopCheckTask();
}

size_t EnsureSender::pendingCount() const {
  platform::MutexLock lock(mutex_);
  return ensureQueue_.size();
}

void EnsureSender::startCheckTask() {
  if (isChecking_) return;
  isChecking_ = true;
  checkId_ = LinkQueue::loop().postAfter(1.0, [this] { checkTask(); });
}

void EnsureSender::stopCheckTask() {
  isChecking_ = false;
  if (checkId_) LinkQueue::loop().cancel(checkId_);
  checkId_ = 0;
}

void EnsureSender::checkTask() {
  checkId_ = 0;
  if (!isChecking_) return;
  std::vector<ByteBuffer> resend;
  bool empty;
  {
    platform::MutexLock lock(mutex_);
    const int64_t now = nowMs();
    Log::d("ensure", "checkTask count=%d", static_cast<int>(ensureQueue_.size()));
    for (auto it = ensureQueue_.begin(); it != ensureQueue_.end();) {
      if (now - it->startTS >= int64_t(it->timeout) * 1000) {  // the resend due at the time-out is not made
        Log::i("ensure", "checkTask remove resUri=%X", it->resUri);
        Log::i("ensure", "onRes remove, total time= %f", double(now - it->startTS) / 1000.0);
        it = ensureQueue_.erase(it);
        continue;
      }
      if (now >= it->nextTS) {
        Log::i("ensure", "checkTask send resUri=%X", it->resUri);
        it->msg.rewind();
        resend.push_back(it->msg);
        it->nextTS += int64_t(it->timeout / it->resendCount) * 1000;
      }
      ++it;
    }
    empty = ensureQueue_.empty();
  }
  for (const auto& packet : resend) dataSource_->send(packet);
  if (empty) {
    stopCheckTask();
  } else {
    checkId_ = LinkQueue::loop().postAfter(1.0, [this] { checkTask(); });
  }
}

void DuplicateCleaner::addDuplicateCheck(int32_t uri, int32_t maxLimit) {
  platform::MutexLock lock(recorderMutex_);
  auto& r = mSeqRecorderMap_[uri];
  r.mUri = uri;
  r.mMaxlimit = std::max(maxLimit, 0);
  while (static_cast<int32_t>(r.mSeqVector.size()) > r.mMaxlimit) r.mSeqVector.pop_front();
}

void DuplicateCleaner::removeDuplicateCheck(int32_t uri) {
  platform::MutexLock lock(recorderMutex_);
  mSeqRecorderMap_.erase(uri);
}

bool DuplicateCleaner::isDuplicateMsg(int32_t uri, int32_t seq) {
  platform::MutexLock lock(recorderMutex_);
  auto it = mSeqRecorderMap_.find(uri);
  if (it == mSeqRecorderMap_.end()) return false;
  auto& list = it->second.mSeqVector;
  if (std::find(list.begin(), list.end(), seq) != list.end()) return true;
  if (static_cast<int32_t>(list.size()) >= it->second.mMaxlimit && !list.empty()) list.pop_front();
  if (it->second.mMaxlimit > 0) list.push_back(seq);
  return false;
}

bool DuplicateCleaner::addSeqByUid(int32_t uid, int32_t seq) {
  platform::MutexLock lock(uidMutex_);
  auto it = mMaxSeqByUidsMap_.find(uid);
  if (it != mMaxSeqByUidsMap_.end()) {
    const int64_t stored = it->second;
    if (mMaxSeqByUidsMap_.size() > 50) mMaxSeqByUidsMap_.clear();
    const int64_t diff = stored - seq;
    if (diff >= 1 && diff <= 9) return false;
  }
  mMaxSeqByUidsMap_[uid] = seq;
  return true;
}

void DuplicateCleaner::resetMaxSeqByUid(int32_t uid) {
  platform::MutexLock lock(uidMutex_);
  mMaxSeqByUidsMap_.erase(uid);
}
