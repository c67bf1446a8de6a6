#pragma once
// The serial queue that runs all work on one SQLite file, one block at a time: plain blocks, transactions and
// save points, for the account, IM, channel, community, live and plug-in stores.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "utils/database/DatabaseError.h"
#include "utils/database/FMDatabase.h"

// Called on the queue with the open database, or nullptr when it could not be (re)opened.
using FMDatabaseBlock = std::function<void(FMDatabase* db)>;
// Called on the queue inside a transaction or save point; setting *rollback undoes the block's work.
using FMTransactionBlock = std::function<void(FMDatabase* db, bool* rollback)>;
// How a transaction ended: nullopt when it began and committed (or rolled back as asked), else the error of
// the begin, commit or rollback that failed. Called on the queue; hop to the main queue yourself.
using FMTransactionCompletion = std::function<void(const std::optional<DatabaseError>& error)>;

// All work on one SQLite file, one block at a time in submission order, on a serial queue of its own and
// never on the caller's thread. Plain blocks, transactions and close return at once; only a save point waits
// for its block. The queue never touches the main queue: blocks hand their results back themselves.
// Pending blocks keep the queue alive, so one let go of early still runs them all, then closes the file.
class FMDatabaseAsyncQueue : public platform::Object {
 public:
  // Opens (creating) the file on the caller's thread; nullptr, with one system-log line, when it cannot.
  static std::shared_ptr<FMDatabaseAsyncQueue> databaseQueueWithPath(const std::string& path);
  ~FMDatabaseAsyncQueue() override;
  std::string className() const override { return "FMDatabaseAsyncQueue"; }

  std::string path() const;
  void setPath(const std::string& path);
  const std::string& queueLabel() const { return queue_->label(); }

  void inDatabase(FMDatabaseBlock block);
  // An exclusive transaction.
  void inTransaction(FMTransactionBlock block, FMTransactionCompletion completion = nullptr);
  void inDeferredTransaction(FMTransactionBlock block, FMTransactionCompletion completion = nullptr);
  // Begins the transaction, runs the block, then commits, or rolls back when the block asks. When the
  // transaction cannot begin, the block still runs, with no database, so it changes nothing outside a
  // transaction and its owner still hears back. A failed commit is rolled back, so no later block runs
  // inside a half-finished transaction. Failures reach `completion`.
  void beginTransaction(bool useDeferred, FMTransactionBlock block, FMTransactionCompletion completion = nullptr);
  // Runs the block inside a save point named "savePointN" (N counting save points process-wide) and waits
  // for it; the save point is released afterwards, after rolling back to it when the block asks. Answers the
  // error of the start, rollback or release that failed, or nullopt. When the save point cannot start (no
  // database included), the block is not called. Called from a block of this queue, it runs inline.
  std::optional<DatabaseError> inSavePoint(const FMTransactionBlock& block);
  // Runs the block after every block queued before it and returns when it has run. When nothing is queued
  // or running, it runs at once on the calling thread, without a hop to the queue's thread and back; else
  // on the queue in its turn. For callers that wait on the answer anyway. Called from a block of this queue,
  // it runs inline.
  void inDatabaseAndWait(const FMDatabaseBlock& block);
  // Closes the connection on the queue; the next block reopens the file at path().
  void close();

  // The open database, reopening it if needed; only from a block running on this queue.
  FMDatabase* database();
  // Closes the connection and opens the file again, as a new connection sees it (one opened read-only stays
  // so after the file becomes writable); only from a block running on this queue, and the database that
  // block was given is not to be used afterwards. Null when it cannot be opened.
  FMDatabase* reopenDatabase();

 private:
  FMDatabaseAsyncQueue() = default;
  std::shared_ptr<FMDatabaseAsyncQueue> self();
  // Queues `work`, counted as pending until it has run; it runs holding the turn.
  void submit(platform::Block work);
  // Runs `work` holding the turn (at once when this thread already holds it).
  void runInTurn(const platform::Block& work) EXCLUDES(turn_);
  bool holdsTurn() const { return turnOwner_.load() == std::this_thread::get_id(); }

  static std::atomic<long> savePointCounter_;

  // The right to use the connection: held by each block while it runs, on the queue's thread or, for a
  // waiting caller the queue is idle for, on the caller's. Blocks queued and not yet finished are pending.
  platform::Mutex turn_;
  std::atomic<std::thread::id> turnOwner_{};
  std::atomic<long> pending_{0};

  mutable platform::Mutex pathMutex_;
  std::string path_ GUARDED_BY(pathMutex_);
  // Destroyed in reverse order: the dispatch queue first, then the database, which closes its connection.
  std::shared_ptr<FMDatabase> db_;
  std::shared_ptr<platform::DispatchQueue> queue_;
};
