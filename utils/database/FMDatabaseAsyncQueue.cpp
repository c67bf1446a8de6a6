/*
 * Runs work on one SQLite connection one block at a time by passing it through runInTurn(), which
 * takes turn_ and records the running thread in turnOwner_. Fire-and-forget work gets there
 * through submit() and the dispatch queue; waiting calls get there by sync(), or on the caller's
 * own thread. That recorded thread is how a nested waiting call recognises that it must run inline
 * instead of waiting for itself. Blocks get the connection from database(), which opens the file
 * again after a close.
 */
#include "utils/database/FMDatabaseAsyncQueue.h"

#include <cstdio>

#include "platform/core/ThreadAnnotations.h"
#include "utils/database/SystemLog.h"

namespace {

const char* const kQueueLabelPrefix = "kivo.db.";

// Stands in for lastError() when database() gave null, as there is then no connection to ask.
DatabaseError notOpenError() { return {21 /* SQLITE_MISUSE */, "the database is not open"}; }

}  // namespace

std::atomic<long> FMDatabaseAsyncQueue::savePointCounter_{0};

std::shared_ptr<FMDatabaseAsyncQueue> FMDatabaseAsyncQueue::databaseQueueWithPath(const std::string& path) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<FMDatabaseAsyncQueue> q(new FMDatabaseAsyncQueue());
  auto db = FMDatabase::databaseWithPath(path);
  if (!db->open()) {
    systemLog("Could not create database queue for path %s", path.c_str());
    return nullptr;
  }
  q->db_ = std::move(db);
  {
    platform::MutexLock lock(q->pathMutex_);
    q->path_ = path;
  }
  char label[96];
  snprintf(label, sizeof label, "%s<%s: %p>", kQueueLabelPrefix, q->className().c_str(), static_cast<void*>(q.get()));
  q->queue_ = platform::DispatchQueue::serial(label);
  return q;
}

FMDatabaseAsyncQueue::~FMDatabaseAsyncQueue() {
  queue_.reset();
  db_.reset();
}

std::shared_ptr<FMDatabaseAsyncQueue> FMDatabaseAsyncQueue::self() {
  return std::static_pointer_cast<FMDatabaseAsyncQueue>(shared_from_this());
}

std::string FMDatabaseAsyncQueue::path() const {
  platform::MutexLock lock(pathMutex_);
  return path_;
}

// An open connection stays on its old file; the new path counts from the next time database()
// finds db_ empty.
void FMDatabaseAsyncQueue::setPath(const std::string& path) {
  platform::MutexLock lock(pathMutex_);
  path_ = path;
}

FMDatabase* FMDatabaseAsyncQueue::database() {
  if (db_) return db_.get();
  const std::string p = path();
  auto db = FMDatabase::databaseWithPath(p);
  if (!db->open()) {
    systemLog("FMDatabaseAsyncQueue could not reopen database for path %s", p.c_str());
    return nullptr;
  }
  // Stored only after a successful open, so after a failure db_ stays empty and the next block
  // tries, and logs, again.
  db_ = std::move(db);
  return db_.get();
}

FMDatabase* FMDatabaseAsyncQueue::reopenDatabase() {
  if (db_) db_->close();
  // database() checks only that db_ is set, so without this reset it would hand back the closed
  // connection.
  db_.reset();
  return database();
}

void FMDatabaseAsyncQueue::submit(platform::Block work) {
  // Counted before it is queued and uncounted after it has run, so a waiting caller cannot read
  // zero while this block is queued or running.
  pending_.fetch_add(1);
  queue_->async([self = self(), work = std::move(work)] {
    self->runInTurn(work);
    self->pending_.fetch_sub(1);
  });
}

void FMDatabaseAsyncQueue::runInTurn(const platform::Block& work) {
  if (holdsTurn()) {
    work();
    return;
  }
  platform::MutexLock hold(turn_);
  // Set after locking and cleared before `hold` unlocks, so a thread finds its own id here only
  // while it has the turn.
  turnOwner_.store(std::this_thread::get_id());
  work();
  turnOwner_.store(std::thread::id());
}

void FMDatabaseAsyncQueue::inDatabase(FMDatabaseBlock block) {
  submit([this, block = std::move(block)] {
    FMDatabase* db = database();
    if (block) block(db);
    // Reads db_ again because the block may have replaced the connection through reopenDatabase().
    if (db_ && db_->hasOpenResultSets())
      systemLog("Warning: there is at least one open result set around after performing "
                "FMDatabaseAsyncQueue::inDatabase");
  });
}

void FMDatabaseAsyncQueue::inDatabaseAndWait(const FMDatabaseBlock& block) {
  // Keeps the queue alive should the block drop the last outside reference to it.
  auto keepAlive = self();
  auto run = [this, &block] {
    FMDatabase* db = database();
    if (block) block(db);
  };
  // Nothing queued before this call is still to run: the caller takes the turn itself.
  if (holdsTurn() || pending_.load() == 0) {
    // A block submitted just after the zero was read may still take the turn first; turn_ then
    // makes this call wait, so the two do not overlap.
    runInTurn(run);
    return;
  }
  queue_->sync([this, &run] { runInTurn(run); });
}

void FMDatabaseAsyncQueue::inTransaction(FMTransactionBlock block, FMTransactionCompletion completion) {
  beginTransaction(false, std::move(block), std::move(completion));
}

void FMDatabaseAsyncQueue::inDeferredTransaction(FMTransactionBlock block, FMTransactionCompletion completion) {
  beginTransaction(true, std::move(block), std::move(completion));
}

void FMDatabaseAsyncQueue::beginTransaction(bool useDeferred, FMTransactionBlock block,
                                            FMTransactionCompletion completion) {
  submit([this, useDeferred, block = std::move(block), completion = std::move(completion)] {
    bool shouldRollback = false;
    std::optional<DatabaseError> error;
    FMDatabase* db = database();
    const bool begun = db && (useDeferred ? db->beginDeferredTransaction() : db->beginTransaction());
    if (!begun) {
      error = db ? db->lastError() : notOpenError();
      if (block) block(nullptr, &shouldRollback);
    } else {
      if (block) block(database(), &shouldRollback);
      // Fetched again because the block may have reopened the database, which leaves the earlier
      // pointer dangling.
      db = database();
      if (!db) {
        error = notOpenError();
      } else if (!(shouldRollback ? db->rollback() : db->commit())) {
        // Copied before the rollback below, which is another call on the connection and may
        // replace its last error.
        error = db->lastError();
        // A commit refused by a deferred foreign key leaves the transaction open, while a rollback
        // that failed for want of a transaction leaves nothing to undo.
        if (db->inTransaction()) db->rollback();
      }
    }
    // Still holds the turn, so an inSavePoint() made from the completion runs inline, after the
    // transaction has ended.
    if (completion) completion(error);
  });
}

std::optional<DatabaseError> FMDatabaseAsyncQueue::inSavePoint(const FMTransactionBlock& block) {
  std::optional<DatabaseError> error;
  auto keepAlive = self();
  auto body = [this, &block, &error] {
    const std::string name = "savePoint" + std::to_string(savePointCounter_.fetch_add(1));
    bool shouldRollback = false;
    FMDatabase* db = database();
    if (!db) {
      error = notOpenError();
      return;
    }
    DatabaseError failure;
    if (!db->startSavePointWithName(name, &failure)) {
      error = failure;
      return;
    }
    if (block) block(database(), &shouldRollback);
    db = database();
    if (!db) {
      error = notOpenError();
      return;
    }
    // A rollback keeps the save point (and the transaction it may have opened) on the stack; releasing it
    // afterwards ends both, so later blocks do not run inside it.
    if (shouldRollback && !db->rollbackToSavePointWithName(name, &failure)) {
      error = failure;
      return;
    }
    if (!db->releaseSavePointWithName(name, &failure)) error = failure;
  };
  // From a block holding the turn (on the queue or on a waiting caller's thread) it runs inline.
  if (holdsTurn())
    body();
  else
    queue_->sync([this, &body] { runInTurn(body); });
  return error;
}

void FMDatabaseAsyncQueue::close() {
  submit([this] {
    if (db_) db_->close();
    db_.reset();
  });
}
