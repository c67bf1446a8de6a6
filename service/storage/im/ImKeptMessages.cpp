/*
 * Holds messages the store refused to write, mirrors them in a reserve file and tries again until
 * they are stored. Additions go through didAdd, which saves the file, logs, and on the main queue
 * starts the retry timer and may post a notification. Each retry writes all rows in one
 * transaction on the database queue; after the commit didWrite drops them from memory and file.
 * restore() brings the file's rows back. mutex_ guards the lists, fileMutex_ the file and onDisk_;
 * persist takes fileMutex_ first and mutex_ inside it, so it must not be called with mutex_ held.
 */
#include "service/storage/im/ImKeptMessages.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/im/LocalMessageId.h"

ImKeptMessages::ImKeptMessages(std::shared_ptr<FMDatabaseAsyncQueue> queue, RowWriter writeRow,
                               QunRowWriter writeQunRow, std::unique_ptr<ImKeptMessagesFile> file)
    : queue_(std::move(queue)),
      writeRow_(std::move(writeRow)),
      writeQunRow_(std::move(writeQunRow)),
      file_(std::move(file)) {}

ImKeptMessages::~ImKeptMessages() {
  if (retryTimer_) retryTimer_->invalidate();
}

bool ImKeptMessages::isFull(int code) { return (code & 0xff) == SQLITE_FULL; }

// Tells a store that cannot write from a row that is at fault. The low byte of an extended code is
// its primary code: 778 (SQLITE_IOERR_WRITE) & 0xff is 10, SQLITE_IOERR, and counts as refused,
// while 1555 (SQLITE_CONSTRAINT_PRIMARYKEY) gives 19 and does not.
bool ImKeptMessages::isRefused(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

// Callers have to go on with the returned pointer, as the queue may have opened a new connection;
// writeNow answers a null one with SQLITE_CANTOPEN.
FMDatabase* ImKeptMessages::writableDatabase(FMDatabase* db) {
  if (!db || !db->isReadOnly() || !queue_) return db;
  logInfo("ImKeptMessages::writableDatabase", "The store was opened read-only, it is opened again to write");
  return queue_->reopenDatabase();
}

size_t ImKeptMessages::count() const {
  platform::MutexLock lock(mutex_);
  return messages_.size() + qunRows_.size();
}

// Works on copies, so other threads can keep messages while the rows are written. It stops at the
// first refused row; what is in `written` by then counts only if the caller commits.
bool ImKeptMessages::writeKept(FMDatabase& db, Written* written) const {
  ImMessageList kept;
  std::vector<QunRow> keptQun;
  {
    platform::MutexLock lock(mutex_);
    kept = messages_;
    keptQun = qunRows_;
  }
  for (const auto& message : kept) {
    if (!writeRow_(db, *message)) return false;
    written->messages.push_back(message);
  }
  for (const auto& row : keptQun) {
    if (!writeQunRow_(db, row)) return false;
    written->qunRows.push_back(row);
  }
  return true;
}

void ImKeptMessages::didWrite(const Written& written) {
  const size_t stored = written.messages.size() + written.qunRows.size();
  if (stored == 0) return;
  bool none = false;
  {
    platform::MutexLock lock(mutex_);
    // Messages are matched by pointer, so those kept while the transaction ran stay in the list.
    std::erase_if(messages_, [&](const auto& m) {
      return std::find(written.messages.begin(), written.messages.end(), m) != written.messages.end();
    });
    // A row whose state changed after it was written stays, to be written again.
    std::erase_if(qunRows_, [&](const auto& row) {
      return std::find(written.qunRows.begin(), written.qunRows.end(), row) != written.qunRows.end();
    });
    none = messages_.empty() && qunRows_.empty();
  }
  logInfo("ImKeptMessages::didWrite", "Stored %zu messages kept while the store refused them", stored);
  persist(true);
  if (!none) return;
  {
    // There is room again: the reserve is set aside again if the disk took it while it was full.
    platform::MutexLock hold(fileMutex_);
    if (file_) file_->reserve();
  }
  // The timer belongs to the main thread, while this runs wherever the transaction was committed.
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak] {
    if (auto self = weak.lock()) self->stopRetriesIfDone();
  });
}

void ImKeptMessages::keep(const ImMessageList& messages, int refusal) {
  diskFull_.store(isFull(refusal));
  bool first = false;
  size_t kept = 0;
  {
    platform::MutexLock lock(mutex_);
    // Read before anything is added, since the step from empty to filled is what gets announced.
    first = messages_.empty() && qunRows_.empty();
    for (const auto& m : messages)
      if (m && std::find(messages_.begin(), messages_.end(), m) == messages_.end()) messages_.push_back(m);
    kept = messages_.size() + qunRows_.size();
  }
  didAdd(first, kept);
}

void ImKeptMessages::keepQun(const QunMessageList& messages, int refusal) {
  diskFull_.store(isFull(refusal));
  bool first = false;
  size_t kept = 0;
  {
    platform::MutexLock lock(mutex_);
    first = messages_.empty() && qunRows_.empty();
    for (const auto& m : messages) {
      if (!m) continue;
      const uint32_t qun = m->qunId().value_or(0), sender = m->senderUid().value_or(0);
      const uint64_t id = m->msgId().value_or(0);
      // Qun messages are compared by qun id, message id and sender, where keep() compares
      // pointers. A row that holds just a state has no message and never counts as known.
      const bool known = std::any_of(qunRows_.begin(), qunRows_.end(), [&](const QunRow& row) {
        return row.message && row.qunId == qun && row.msgId == id && row.message->senderUid() == sender;
      });
      if (!known) qunRows_.push_back({m, qun, id, std::nullopt});
    }
    kept = messages_.size() + qunRows_.size();
  }
  didAdd(first, kept);
}

bool ImKeptMessages::isQunMessageKept(uint32_t qunId, uint64_t msgId, uint32_t senderUid) const {
  platform::MutexLock lock(mutex_);
  return std::any_of(qunRows_.begin(), qunRows_.end(), [&](const QunRow& row) {
    return row.message && row.qunId == qunId && row.msgId == msgId && row.message->senderUid() == senderUid;
  });
}

// Returns true only when a row already kept took the state, whoever sent its message. Otherwise it
// returns false, both when nothing is kept and when keepAlone adds a row with a state and no
// message; a later state for the same ids then lands in that row.
bool ImKeptMessages::keepQunState(uint32_t qunId, uint64_t msgId, int32_t state, bool keepAlone, int refusal) {
  bool first = false;
  size_t kept = 0;
  {
    platform::MutexLock lock(mutex_);
    bool taken = false;
    for (auto& row : qunRows_) {
      if (row.qunId != qunId || row.msgId != msgId) continue;
      row.state = state;
      taken = true;
    }
    if (!taken) {
      if (!keepAlone) return false;
      diskFull_.store(isFull(refusal));
      first = messages_.empty() && qunRows_.empty();
      qunRows_.push_back({nullptr, qunId, msgId, state});
      kept = messages_.size() + qunRows_.size();
    }
  }
  // Adding a row makes kept at least 1, so 0 here means an existing row was updated and only the
  // file has to follow.
  if (kept == 0) {
    persist();  // a kept row took the state
    return true;
  }
  didAdd(first, kept);
  return false;
}

// Listeners are told at the first kept message and again when the file stops holding everything.
// With 5 kept and 3 on file, persist gives {true, false} and they are told; at the next addition
// it gives {false, false} and they are not.
void ImKeptMessages::didAdd(bool first, size_t kept) {
  const auto [wasOnDisk, onDisk] = persist();
  didKeep(first || (wasOnDisk && !onDisk), onDisk, diskFull_.load(), kept);
}

void ImKeptMessages::didKeep(bool tell, bool onDisk, bool diskFull, size_t kept) {
  if (kept == 0) return;
  logError("ImKeptMessages::keep", "%s, %zu messages are kept until they can be stored",
           diskFull ? "The disk is full" : "The store refuses to write", kept);
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak, tell, onDisk, diskFull] {
    auto self = weak.lock();
    if (!self) return;
    self->startRetries();
    if (tell)
      platform::NotificationCenter::defaultCenter().post(
          kImStorageFullNotification, nullptr,
          platform::Value(platform::Value::Dictionary{{kImStorageFullKeptOnDiskKey, platform::Value(onDisk)},
                                                      {kImStorageFullDiskFullKey, platform::Value(diskFull)}}));
  });
}

// Returns whether the file held everything before and after this call. fileMutex_ covers both the
// snapshot and the write, so an older snapshot cannot land on top of a newer one; mutex_ is
// released before the disk is touched.
std::pair<bool, bool> ImKeptMessages::persist(bool rowsGone) {
  platform::MutexLock hold(fileMutex_);
  const bool was = onDisk_;
  ImKeptMessagesFile::Contents contents;
  {
    platform::MutexLock lock(mutex_);
    contents.messages = messages_;
    contents.qunRows = qunRows_;
  }
  // Without a file nothing is saved, so onDisk_ is true only while nothing is kept. rowsGone is
  // passed where rows have left the lists.
  const size_t onFile = !file_ ? 0 : rowsGone ? file_->writeOverBoth(contents) : file_->write(contents);
  onDisk_ = onFile == contents.count();
  if (!onDisk_)
    logError("ImKeptMessages::persist", "Only %zu of %zu kept messages are in the reserve file", onFile,
             contents.count());
  return {was, onDisk_};
}

// An absent msgId or direction matches everything: forget(7, nullopt, nullopt) drops all kept
// messages of peer 7. Qun rows are not touched.
void ImKeptMessages::forget(uint32_t peer, std::optional<uint32_t> msgId, std::optional<int32_t> direction) {
  {
    platform::MutexLock lock(mutex_);
    const size_t erased = std::erase_if(messages_, [&](const auto& m) {
      return m->peerId() == std::optional<uint32_t>(peer) && (!msgId || m->msgId() == msgId) &&
             (!direction || m->msgDirection() == direction);
    });
    if (erased == 0) return;
  }
  // A removed message is not to come back with the next start.
  if (!queue_) {
    persist(true);
    return;
  }
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  // The file is rewritten in its turn on the queue, after the blocks queued before it.
  queue_->inDatabase([weak](FMDatabase*) {
    if (auto self = weak.lock()) self->persist(true);
  });
}

// The caller has changed the shared object itself, so the list is already up to date and only the
// file needs rewriting.
bool ImKeptMessages::noteChanged(const std::shared_ptr<ImMessage>& message) {
  {
    platform::MutexLock lock(mutex_);
    if (std::find(messages_.begin(), messages_.end(), message) == messages_.end()) return false;
  }
  persist();
  return true;
}

// Returns the kept objects themselves, in the order they were kept; a change made to one reaches
// the file through noteChanged.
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
  platform::assertMainThread();
  if (retryTimer_ || count() == 0) return;
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  retryTimer_ = platform::Timer::scheduled(kRetrySeconds, true, [weak] {
    if (auto self = weak.lock()) self->retry();
  });
}

void ImKeptMessages::stopRetriesIfDone() {
  platform::assertMainThread();
  // Counted again because a message may have been kept between the commit and this block.
  if (!retryTimer_ || count() != 0) return;
  retryTimer_->invalidate();
  retryTimer_.reset();
}

void ImKeptMessages::retry() {
  if (count() == 0 || !queue_) return;
  std::weak_ptr<ImKeptMessages> weak = weak_from_this();
  queue_->inDatabase([weak](FMDatabase* db) {
    auto self = weak.lock();
    if (!self) return;
    // Still refused: the file takes the states the messages took meanwhile.
    if (self->writeNow(self->writableDatabase(db)) != SQLITE_OK) self->persist();
  });
}

// Stores all kept rows or none and returns SQLITE_OK or the code of the refusal.
int ImKeptMessages::writeNow(FMDatabase* db) {
  if (!db) return SQLITE_CANTOPEN;
  if (!db->beginTransaction()) return db->lastErrorCode();
  Written written;
  // didWrite has to wait for the commit: rows dropped earlier would be lost from memory if the
  // transaction were rolled back.
  if (writeKept(*db, &written) && db->commit()) {
    didWrite(written);
    return SQLITE_OK;
  }
  // Read before the rollback, which is a statement of its own and can replace the last error.
  // SQLite may already have rolled back by itself after errors such as SQLITE_FULL, hence the
  // check.
  const int refusal = db->lastErrorCode();
  if (db->inTransaction()) db->rollback();
  return refusal;
}

void ImKeptMessages::flushAndWait() {
  if (count() == 0 || !queue_) return;
  // Capturing `this` is enough here, as the call does not return before the block has run.
  queue_->inDatabaseAndWait([this](FMDatabase* db) {
    writeNow(writableDatabase(db));
    persist();
  });
  if (const size_t left = count())
    logError("ImKeptMessages::flushAndWait",
             "The store still refuses them, %zu kept messages could not be stored and wait in the reserve file",
             left);
}

void ImKeptMessages::restore(FMDatabase& db) {
  ImKeptMessagesFile::Contents found;
  {
    // The lock ends with this scope because writeNow and didAdd below reach persist, which takes
    // fileMutex_ itself.
    platform::MutexLock hold(fileMutex_);
    if (!file_) return;
    found = file_->read();
    // Made now, or once there is room again.
    file_->reserve();
  }
  if (found.count() == 0) return;
  logInfo("ImKeptMessages::restore", "%zu messages kept while the store refused them are stored again",
          found.count());
  // Ids handed out from now on pass the local ids of these messages too, as they pass those of the file.
  for (const auto& m : found.messages)
    if (!m->msgUuid()) LocalMessageId::noteUsed(*m->msgId());
  for (const auto& row : found.qunRows)
    if (row.message) LocalMessageId::noteUsed(row.msgId);
  bool first = false;
  {
    platform::MutexLock lock(mutex_);
    first = messages_.empty() && qunRows_.empty();
    messages_.insert(messages_.end(), found.messages.begin(), found.messages.end());
    qunRows_.insert(qunRows_.end(), found.qunRows.begin(), found.qunRows.end());
  }
  // Only a failure touches diskFull_, and it does so before didAdd reads it for the notification.
  if (const int refusal = writeNow(writableDatabase(&db)); refusal != SQLITE_OK) diskFull_.store(isFull(refusal));
  // After a successful write the count is normally 0 and nothing more happens. If 3 restored
  // messages are refused again, didAdd(true, 3) saves them back to the file, tells the listeners
  // and starts the retries.
  if (const size_t left = count()) didAdd(first, left);
}
