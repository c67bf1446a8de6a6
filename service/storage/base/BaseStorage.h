#pragma once
// The base of the SQLite stores (IM, channel, community, live, plug-in): one file and its serial database
// queue, the schema migration as first block, and every operation's answer back on the main queue.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/MainReleased.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "service/storage/base/StorageMigration.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMDatabaseAsyncQueue.h"

// Where a store's block runs: as a plain block, or inside an exclusive transaction of the queue.
enum class StorageBlock { Plain, Transaction };

// What the first array of a list save's answer holds.
enum class ListSaveAnswer { Given, Stored };

// The common base of the SQLite stores. A store owns one file and works on the one serial database queue of
// that file (a store rebuilt over the same file shares it, so its work follows what the earlier store left
// queued); the store's migration to the newest schema is its first block on the queue, every operation a
// block behind it, and every answer a callback dispatched to the main queue (or to a queue the caller names).
// Callers are never blocked, except by readAndWait. When the file cannot be opened the store has no queue:
// every operation does nothing and answers nobody.
//
// Blocks hold what they need (the queue, copies of the arguments, the callback), not the store, so a store
// that is replaced still finishes its queued work and its callbacks still arrive.
class BaseStorage : public platform::Object {
 public:
  ~BaseStorage() override;

  const std::string& path() const { return path_; }
  bool hasDatabase() const { return queue_ != nullptr; }
  // The outcome of the opening migration; Pending until its block has run. Any thread.
  MigrationReport migrationReport() const;

 protected:
  // Opens the queue over `path` (creating the file) and queues the migration. An empty path opens nothing.
  BaseStorage(std::string path, SchemaPlan plan);

  const std::shared_ptr<FMDatabaseAsyncQueue>& queue() const { return queue_; }

  // Query: runs `read` on the queue and hands its result to `callback` on `target` (the main queue when
  // null). Without a callback nothing happens at all. When the database cannot be had the result is empty.
  template <class Result>
  void query(std::function<Result(FMDatabase& db)> read, std::function<void(Result)> callback,
             std::shared_ptr<platform::DispatchQueue> target = nullptr) const;

  // Save with result: `work` answers whether its statements succeeded (and may set *rollback inside a
  // transaction). The callback, when given, gets the flag on the main queue; in a transaction the flag is
  // false also when the commit failed.
  void save(StorageBlock kind, std::function<bool(FMDatabase& db, bool* rollback)> work,
            std::function<void(bool)> callback) const;

  // Fire and forget: failures are only logged by `work`.
  void perform(StorageBlock kind, std::function<void(FMDatabase& db, bool* rollback)> work) const;

  // List save, one transaction: `reset` (optional) first, then `saveOne` for each record in order; a
  // record whose statements fail goes to the failed array, the others to the stored array, and the
  // transaction commits whatever succeeded (when the commit itself fails, every record is reported failed).
  // The callback, when given, gets (given or stored array, failed array) on the main queue. Records that
  // can be copied are copied on the caller's thread, so `saveOne` never reads an object the caller holds.
  template <class Record>
  void saveList(
      std::vector<std::shared_ptr<Record>> records, std::function<void(FMDatabase& db)> reset,
      std::function<bool(FMDatabase& db, const Record& record)> saveOne, ListSaveAnswer answer,
      std::function<void(std::vector<std::shared_ptr<Record>>, std::vector<std::shared_ptr<Record>>)>
          callback) const;

  // Runs `read` on the queue and waits for it; the result is empty at once when there is no queue. Never
  // call it from the store's own queue.
  template <class Result>
  Result readAndWait(std::function<Result(FMDatabase& db)> read) const;
  // Runs `read` in the queue's turn, after the work queued before it, and waits for it: on the calling
  // thread when the queue is idle, without a hop to the queue's thread and back. Empty without a queue.
  template <class Result>
  Result readInTurnAndWait(const std::function<Result(FMDatabase& db)>& read) const;

 private:
  struct MigrationState {
    mutable platform::Mutex mutex;
    MigrationReport report GUARDED_BY(mutex);
  };

  std::string path_;
  std::shared_ptr<FMDatabaseAsyncQueue> queue_;
  std::shared_ptr<MigrationState> migration_ = std::make_shared<MigrationState>();
};

template <class Result>
void BaseStorage::query(std::function<Result(FMDatabase& db)> read, std::function<void(Result)> callback,
                        std::shared_ptr<platform::DispatchQueue> target) const {
  if (!callback || !queue_) return;
  if (!target) target = platform::DispatchQueue::main();
  // Callers' blocks keep their models and screens: every copy is let go on the main thread.
  queue_->inDatabase([read = std::move(read), callback = platform::MainReleased(std::move(callback)),
                      target](FMDatabase* db) {
    Result result = db && read ? read(*db) : Result{};
    target->async([callback, result = std::move(result)] { (*callback)(result); });
  });
}

template <class Record>
void BaseStorage::saveList(
    std::vector<std::shared_ptr<Record>> records, std::function<void(FMDatabase& db)> reset,
    std::function<bool(FMDatabase& db, const Record& record)> saveOne, ListSaveAnswer answer,
    std::function<void(std::vector<std::shared_ptr<Record>>, std::vector<std::shared_ptr<Record>>)> callback)
    const {
  if (!queue_) return;
  std::vector<std::shared_ptr<const Record>> rows;
  rows.reserve(records.size());
  for (const auto& r : records) {
    if constexpr (std::is_copy_constructible_v<Record>)
      rows.push_back(r ? std::make_shared<const Record>(*r) : nullptr);
    else
      rows.push_back(r);
  }
  struct Outcome {
    std::vector<std::shared_ptr<Record>> stored, failed;
  };
  auto outcome = std::make_shared<Outcome>();
  queue_->inTransaction(
      [records, rows = std::move(rows), reset = std::move(reset), saveOne = std::move(saveOne), outcome](
          FMDatabase* db, bool*) {
        if (db && reset) reset(*db);
        for (size_t i = 0; i < records.size(); ++i) {
          const bool ok = db && rows[i] && saveOne && saveOne(*db, *rows[i]);
          (ok ? outcome->stored : outcome->failed).push_back(records[i]);
        }
      },
      [records, answer, outcome, callback = platform::MainReleased(std::move(callback))](
          const std::optional<DatabaseError>& error) {
        if (error) {
          outcome->stored.clear();
          outcome->failed = records;
        }
        if (!*callback) return;
        auto first = answer == ListSaveAnswer::Given ? records : outcome->stored;
        platform::DispatchQueue::main()->async(
            [callback, first = std::move(first), failed = outcome->failed] { (*callback)(first, failed); });
      });
}

template <class Result>
Result BaseStorage::readAndWait(std::function<Result(FMDatabase& db)> read) const {
  if (!queue_) return Result{};
  platform::Mutex mutex;
  std::condition_variable done;
  bool finished = false;
  Result result{};
  queue_->inDatabase([&](FMDatabase* db) {
    Result r = db && read ? read(*db) : Result{};
    platform::MutexLock lock(mutex);
    result = std::move(r);
    finished = true;
    done.notify_all();
  });
  platform::CondMutexLock lock(mutex);
  done.wait(lock.native(), [&] { return finished; });
  return result;
}

template <class Result>
Result BaseStorage::readInTurnAndWait(const std::function<Result(FMDatabase& db)>& read) const {
  if (!queue_) return Result{};
  Result result{};
  queue_->inDatabaseAndWait([&](FMDatabase* db) {
    if (db && read) result = read(*db);
  });
  return result;
}
