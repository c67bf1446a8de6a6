#include "service/storage/im/ImKeptMessages.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"

ImKeptMessages::ImKeptMessages(std::shared_ptr<FMDatabaseAsyncQueue> queue, RowWriter writeRow)
    : queue_(std::move(queue)), writeRow_(std::move(writeRow)) {}

ImKeptMessages::~ImKeptMessages() {
  if (retryTimer_) retryTimer_->invalidate();
}

bool ImKeptMessages::isFull(int code) { return (code & 0xff) == SQLITE_FULL; }

size_t ImKeptMessages::count() const {
  platform::MutexLock lock(mutex_);
  return messages_.size();
}

bool ImKeptMessages::writeKept(FMDatabase& db, ImMessageList* written) const {
  ImMessageList kept;
  {
    platform::MutexLock lock(mutex_);
    kept = messages_;
  }
  for (const auto& message : kept) {
    if (!writeRow_(db, *message)) return false;
    written->push_back(message);
  }
  return true;
}

void ImKeptMessages::didWrite(const ImMessageList& written) {
  if (written.empty()) return;
  bool none = false;
  {
    platform::MutexLock lock(mutex_);
    std::erase_if(messages_, [&](const auto& m) {
      return std::find(written.begin(), written.end(), m) != written.end();
    });
    none = messages_.empty();
  }
  logInfo("ImKeptMessages::didWrite", "Stored %zu messages kept while the disk was full", written.size());
  if (!none) return;
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak] {
    if (auto self = weak.lock()) self->stopRetriesIfDone();
  });
}

void ImKeptMessages::keep(const ImMessageList& messages) {
  bool first = false;
  size_t kept = 0;
  {
    platform::MutexLock lock(mutex_);
    first = messages_.empty();
    for (const auto& m : messages)
      if (m && std::find(messages_.begin(), messages_.end(), m) == messages_.end()) messages_.push_back(m);
    kept = messages_.size();
  }
  if (kept == 0) return;
  logError("ImKeptMessages::keep", "The disk is full, %zu messages are kept until they can be stored", kept);
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak, first] {
    auto self = weak.lock();
    if (!self) return;
    self->startRetries();
    if (first) platform::NotificationCenter::defaultCenter().post(kImStorageFullNotification);
  });
}

void ImKeptMessages::forget(uint32_t peer, std::optional<uint32_t> msgId) {
  platform::MutexLock lock(mutex_);
  std::erase_if(messages_, [&](const auto& m) {
    return m->peerId() == std::optional<uint32_t>(peer) && (!msgId || m->msgId() == msgId);
  });
}

ImKeptMessages::ImMessageList ImKeptMessages::findChatMessages(
    const std::vector<std::pair<uint32_t, uint32_t>>& peerAndIds) const {
  ImMessageList found;
  platform::MutexLock lock(mutex_);
  for (const auto& m : messages_) {
    const auto peer = m->peerId(), id = m->msgId();
    if (!peer || !id || m->msgType() != std::optional<int32_t>(ImMessageTypeChat)) continue;
    if (std::find(peerAndIds.begin(), peerAndIds.end(), std::make_pair(*peer, *id)) != peerAndIds.end())
      found.push_back(m);
  }
  return found;
}

void ImKeptMessages::startRetries() {
  if (retryTimer_ || count() == 0) return;
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  retryTimer_ = platform::Timer::scheduled(kRetrySeconds, true, [weak] {
    if (auto self = weak.lock()) self->retry();
  });
}

void ImKeptMessages::stopRetriesIfDone() {
  if (!retryTimer_ || count() != 0) return;
  retryTimer_->invalidate();
  retryTimer_.reset();
}

void ImKeptMessages::retry() {
  if (count() == 0 || !queue_) return;
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  auto written = std::make_shared<ImMessageList>();
  queue_->inTransaction(
      [weak, written](FMDatabase* db, bool* rollback) {
        auto self = weak.lock();
        if (!self || !db) return;
        if (!self->writeKept(*db, written.get())) {
          written->clear();
          *rollback = true;
        }
      },
      [weak, written](const std::optional<DatabaseError>& error) {
        auto self = weak.lock();
        if (self && !error) self->didWrite(*written);
      });
}

void ImKeptMessages::flushAndWait() {
  if (count() == 0 || !queue_) return;
  queue_->inDatabaseAndWait([this](FMDatabase* db) {
    if (!db || !db->beginTransaction()) return;
    ImMessageList written;
    if (writeKept(*db, &written) && db->commit()) {
      didWrite(written);
    } else {
      db->rollback();
    }
  });
  if (const size_t left = count())
    logError("ImKeptMessages::flushAndWait", "The disk is still full, %zu kept messages could not be stored",
             left);
}
