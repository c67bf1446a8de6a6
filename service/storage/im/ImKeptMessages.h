#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "service/im/types/ImMessage.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMDatabaseAsyncQueue.h"

// The name of the notice that the phone's storage is full and messages wait in memory to be stored: posted
// on the main queue, without object, when the first message is kept after none were.
inline constexpr const char* kImStorageFullNotification = "ImStorageFullNotification";

// One-to-one messages whose rows could not be written because the file system is full. They are kept in
// memory, in the order they came, and written before the next messages the store saves, by a retry every
// kRetrySeconds while any are kept, and when the store goes; each is written as it is then (its state
// included). Rows are written only in blocks of the store's queue; the list is guarded for the main thread.
class ImKeptMessages : public std::enable_shared_from_this<ImKeptMessages> {
 public:
  using ImMessageList = std::vector<std::shared_ptr<ImMessage>>;
  // Writes one message's rows inside a transaction (inserted when missing, its state set); false with the
  // database's error when a statement fails.
  using RowWriter = std::function<bool(FMDatabase& db, const ImMessage& message)>;

  static constexpr double kRetrySeconds = 10;

  ImKeptMessages(std::shared_ptr<FMDatabaseAsyncQueue> queue, RowWriter writeRow);
  ~ImKeptMessages();
  ImKeptMessages(const ImKeptMessages&) = delete;
  ImKeptMessages& operator=(const ImKeptMessages&) = delete;

  // Whether a failure's result code says the disk (or the database) is full.
  static bool isFull(int code);

  // Inside a transaction block: writes the kept rows, oldest first, and answers those it wrote in
  // `written`; false when one fails.
  bool writeKept(FMDatabase& db, ImMessageList* written) const;
  // After the transaction that wrote them committed: they are no longer kept.
  void didWrite(const ImMessageList& written);
  // Keeps messages whose rows could not be written (one already kept stays once, in its place). Any thread.
  void keep(const ImMessageList& messages);

  // Forgets the kept messages with that peer (and that id, when given): they were removed.
  void forget(uint32_t peer, std::optional<uint32_t> msgId);

  // The kept chat messages of those peers and ids (pairs), for a look-up that finds no row.
  ImMessageList findChatMessages(const std::vector<std::pair<uint32_t, uint32_t>>& peerAndIds) const;

  size_t count() const;
  // Queues a write of the kept rows (nothing when none are kept).
  void retry();
  // Writes the kept rows and waits for it: the store is going. Main thread.
  void flushAndWait();

 private:
  void startRetries();
  void stopRetriesIfDone();

  std::shared_ptr<FMDatabaseAsyncQueue> queue_;
  RowWriter writeRow_;
  mutable platform::Mutex mutex_;
  ImMessageList messages_ GUARDED_BY(mutex_);
  // Main thread only.
  std::shared_ptr<platform::Timer> retryTimer_;
};
