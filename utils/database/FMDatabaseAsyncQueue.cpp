#include "utils/database/FMDatabaseAsyncQueue.h"

#include <cstdio>

#include "utils/database/SystemLog.h"

namespace {

const char* const kQueueLabelPrefix = "kivo.db.";

DatabaseError notOpenError() { return {21 /* SQLITE_MISUSE */, "the database is not open"}; }

}  // namespace

std::atomic<long> FMDatabaseAsyncQueue::savePointCounter_{0};

std::shared_ptr<FMDatabaseAsyncQueue> FMDatabaseAsyncQueue::databaseQueueWithPath(const std::string& path) {
  std::shared_ptr<FMDatabaseAsyncQueue> q(new FMDatabaseAsyncQueue());
  auto db = FMDatabase::databaseWithPath(path);
  if (!db->open()) {
    systemLog("Could not create database queue for path %s", path.c_str());
    return nullptr;
  }
  q->db_ = std::move(db);
  q->path_ = path;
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
  std::lock_guard<std::mutex> lock(pathMutex_);
  return path_;
}

void FMDatabaseAsyncQueue::setPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(pathMutex_);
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
  db_ = std::move(db);
  return db_.get();
}

void FMDatabaseAsyncQueue::inDatabase(FMDatabaseBlock block) {
  queue_->async([self = self(), block = std::move(block)] {
    FMDatabase* db = self->database();
    if (block) block(db);
    if (self->db_ && self->db_->hasOpenResultSets())
      systemLog("Warning: there is at least one open result set around after performing "
                "FMDatabaseAsyncQueue::inDatabase");
  });
}

void FMDatabaseAsyncQueue::inTransaction(FMTransactionBlock block, FMTransactionCompletion completion) {
  beginTransaction(false, std::move(block), std::move(completion));
}

void FMDatabaseAsyncQueue::inDeferredTransaction(FMTransactionBlock block, FMTransactionCompletion completion) {
  beginTransaction(true, std::move(block), std::move(completion));
}

void FMDatabaseAsyncQueue::beginTransaction(bool useDeferred, FMTransactionBlock block,
                                            FMTransactionCompletion completion) {
  queue_->async([self = self(), useDeferred, block = std::move(block), completion = std::move(completion)] {
    bool shouldRollback = false;
    std::optional<DatabaseError> error;
    FMDatabase* db = self->database();
    const bool begun = db && (useDeferred ? db->beginDeferredTransaction() : db->beginTransaction());
    if (!begun) {
      error = db ? db->lastError() : notOpenError();
      if (block) block(nullptr, &shouldRollback);
    } else {
      if (block) block(self->database(), &shouldRollback);
      db = self->database();
      if (!db) {
        error = notOpenError();
      } else if (!(shouldRollback ? db->rollback() : db->commit())) {
        error = db->lastError();
        if (db->inTransaction()) db->rollback();
      }
    }
    if (completion) completion(error);
  });
}

std::optional<DatabaseError> FMDatabaseAsyncQueue::inSavePoint(const FMTransactionBlock& block) {
  std::optional<DatabaseError> error;
  auto keepAlive = self();
  queue_->sync([this, &block, &error] {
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
  });
  return error;
}

void FMDatabaseAsyncQueue::close() {
  queue_->async([self = self()] {
    if (self->db_) self->db_->close();
    self->db_.reset();
  });
}
