#pragma once
// The one-to-one and group messages the IM store could not write because it refused the write (the phone's
// storage is full, or the file is read-only, locked, damaged or failing), kept in memory and in the store's
// reserve file and written again later, with the notice that tells the user.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "service/storage/im/ImKeptMessagesFile.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/QunMessage.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMDatabaseAsyncQueue.h"

// The name of the notice that the store refuses to write and messages wait to be stored: posted on the main
// queue, without object, when the first message is kept after none were, and again when the reserve file
// stops holding every kept message.
inline constexpr const char* kImStorageFullNotification = "ImStorageFullNotification";
// Its user info's keys: true when every kept message is in the reserve file, so a quit or a kill of the
// application does not lose them; false when some live only in memory...
inline constexpr const char* kImStorageFullKeptOnDiskKey = "ImStorageFullKeptOnDiskKey";
// ...and true when the refusal that kept them was a full disk, false when the store refused for another
// reason (a read-only, locked, damaged or failing file).
inline constexpr const char* kImStorageFullDiskFullKey = "ImStorageFullDiskFullKey";

// One-to-one and group messages whose rows the store refused to write (isRefused), and the states of group
// messages that it refused. They are kept in memory, in the order they came, and written before the next
// messages the store saves, by a retry every kRetrySeconds while any are kept, and when the store goes; a
// retry or a restore first reopens a connection that was opened read-only, since such a connection stays
// so after its file becomes writable. A one-to-one message is written as it is then (its state included), a
// group message with the last state set for it. Every change of what is kept is also written over the
// reserve file (ImKeptMessagesFile), where room was set aside while there was some, so what the process
// still held when it quit or was killed is read back and stored when the next store opens (restore). Rows
// and the file are written only in blocks of the store's queue; the lists are guarded for the main thread.
class ImKeptMessages : public std::enable_shared_from_this<ImKeptMessages> {
 public:
  using ImMessageList = std::vector<std::shared_ptr<ImMessage>>;
  using QunMessageList = std::vector<std::shared_ptr<QunMessage>>;
  using QunRow = ImKeptQunRow;
  // What one write stored, to be let go once its transaction committed.
  struct Written {
    ImMessageList messages;
    std::vector<QunRow> qunRows;
  };
  // Writes one message's rows inside a transaction (inserted when missing, its state set); false with the
  // database's error when a statement fails.
  using RowWriter = std::function<bool(FMDatabase& db, const ImMessage& message)>;
  // The same for a group message's rows (the message's state unless `state` is set), or for a state alone.
  using QunRowWriter = std::function<bool(FMDatabase& db, const QunRow& row)>;

  static constexpr double kRetrySeconds = 10;

  // `file` may be null: the rows are then kept in memory only.
  ImKeptMessages(std::shared_ptr<FMDatabaseAsyncQueue> queue, RowWriter writeRow, QunRowWriter writeQunRow,
                 std::unique_ptr<ImKeptMessagesFile> file = nullptr);
  ~ImKeptMessages();
  ImKeptMessages(const ImKeptMessages&) = delete;
  ImKeptMessages& operator=(const ImKeptMessages&) = delete;

  // Whether a failure's result code says the disk (or the database) is full.
  static bool isFull(int code);
  // Whether a failure's result code says the store refused the write for want of a writable file: full,
  // read-only, locked or busy, damaged, failing to read or write, or without the right to; not a statement
  // that the schema or the SQL refuses.
  static bool isRefused(int code);

  // Inside a transaction block: writes the kept rows, oldest first, and answers those it wrote in
  // `written`; false when one fails.
  bool writeKept(FMDatabase& db, Written* written) const;
  // After the transaction that wrote them committed: they are no longer kept.
  void didWrite(const Written& written);
  // Keeps messages whose rows the store refused with `refusal`, a result code (one already kept stays once,
  // in its place). Any thread.
  void keep(const ImMessageList& messages, int refusal);
  // The same for group messages (one with the group, id and sender of a kept one is that one).
  void keepQun(const QunMessageList& messages, int refusal);
  // Whether a group message with that group, id and sender is kept.
  bool isQunMessageKept(uint32_t qunId, uint64_t msgId, uint32_t senderUid) const;
  // A group message's new state: taken by the kept message or state with that group and id (true), else
  // kept on its own when `keepAlone` (its row is stored and the store refused the change with `refusal`).
  bool keepQunState(uint32_t qunId, uint64_t msgId, int32_t state, bool keepAlone, int refusal = 0);

  // Forgets the kept messages with that peer (and that id and direction, when given: a message and its
  // reply may share an id): they were removed.
  void forget(uint32_t peer, std::optional<uint32_t> msgId, std::optional<int32_t> direction = std::nullopt);
  // A kept message's state changed: written over the reserve file. False when it is not kept.
  bool noteChanged(const std::shared_ptr<ImMessage>& message);

  // The kept chat messages of those peers and ids (pairs), for a look-up that finds no row.
  ImMessageList findChatMessages(const std::vector<std::pair<uint32_t, uint32_t>>& peerAndIds) const;

  size_t count() const;
  // Queues a write of the kept rows (nothing when none are kept).
  void retry();
  // Writes the kept rows and waits for it: the store is going. Main thread.
  void flushAndWait();
  // Inside the store's opening block, as its last step: takes the rows the reserve file held (a process
  // before this one could not store them), writes them when the store takes them, and sets the reserve
  // aside when it is missing. It may reopen the connection, so `db` is not to be used after it.
  void restore(FMDatabase& db);

 private:
  // After rows were added to the lists and written over the file: `tell` when the user is to hear of it
  // (none were kept before, or the file stopped holding all of them), `onDisk` whether it holds them all.
  void didKeep(bool tell, bool onDisk, bool diskFull, size_t kept);
  // Writes over the file and tells the user when needed, after rows were added; `first` when none were
  // kept before.
  void didAdd(bool first, size_t kept);
  // Inside a block of the queue: the connection to write with, reopened when it was opened read-only (its
  // file was not writable then); null when none can be had.
  FMDatabase* writableDatabase(FMDatabase* db);
  // Writes the kept rows in a transaction of its own, inside a block of the queue; SQLITE_OK, or the result
  // code of the refusal when they are still refused (SQLITE_CANTOPEN without a database).
  int writeNow(FMDatabase* db);
  // Writes what is kept over the reserve file, when it changed; inside a block of the queue. `rowsGone`
  // after rows were stored or removed: no older copy that holds them is left. Answers (whether the file
  // held every kept row before, whether it does now).
  std::pair<bool, bool> persist(bool rowsGone = false);
  void startRetries();
  void stopRetriesIfDone();

  std::shared_ptr<FMDatabaseAsyncQueue> queue_;
  RowWriter writeRow_;
  QunRowWriter writeQunRow_;
  mutable platform::Mutex mutex_;
  ImMessageList messages_ GUARDED_BY(mutex_);
  std::vector<QunRow> qunRows_ GUARDED_BY(mutex_);
  // The reserve file; its lock is taken before mutex_.
  mutable platform::Mutex fileMutex_;
  std::unique_ptr<ImKeptMessagesFile> file_ GUARDED_BY(fileMutex_);
  // Whether the file holds every kept row (true while none are kept).
  bool onDisk_ GUARDED_BY(fileMutex_) = true;
  // Whether the last refusal that kept rows was a full disk.
  std::atomic<bool> diskFull_{true};
  // Main thread only.
  std::shared_ptr<platform::Timer> retryTimer_;
};
