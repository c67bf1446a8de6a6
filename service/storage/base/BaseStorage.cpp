#include "service/storage/base/BaseStorage.h"

#include "platform/core/Log.h"

BaseStorage::BaseStorage(std::string path, SchemaPlan plan) : path_(std::move(path)) {
  if (!path_.empty()) queue_ = FMDatabaseAsyncQueue::databaseQueueWithPath(path_);
  if (!queue_) {
    std::lock_guard<std::mutex> lock(migration_->mutex);
    migration_->report.outcome = MigrationOutcome::NoDatabase;
    return;
  }
  auto state = migration_;
  auto report = std::make_shared<MigrationReport>();
  std::string name = plan.storeName;
  queue_->inTransaction(
      [plan = std::move(plan), report](FMDatabase* db, bool* rollback) {
        *report = runMigration(db, plan, rollback);
      },
      [state, report, name = std::move(name)](const std::optional<DatabaseError>& error) {
        // A failed commit is rolled back by the queue: the file keeps the version it had.
        if (error && report->outcome != MigrationOutcome::NoDatabase) {
          if (report->outcome == MigrationOutcome::Current || report->outcome == MigrationOutcome::Migrated) {
            logError("runMigration", "Failed to commit the %s db storage migration, error:%s", name.c_str(),
                     error->message.c_str());
            report->outcome = MigrationOutcome::CommitFailed;
            report->version = report->fromVersion;
            report->error = error->message;
          }
        } else if (error) {
          report->error = error->message;
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->report = *report;
      });
}

BaseStorage::~BaseStorage() = default;

MigrationReport BaseStorage::migrationReport() const {
  std::lock_guard<std::mutex> lock(migration_->mutex);
  return migration_->report;
}

void BaseStorage::save(StorageBlock kind, std::function<bool(FMDatabase& db, bool* rollback)> work,
                       std::function<void(bool)> callback) const {
  if (!queue_) return;
  auto answer = [callback](bool ok) {
    if (callback) platform::DispatchQueue::main()->async([callback, ok] { callback(ok); });
  };
  if (kind == StorageBlock::Plain) {
    queue_->inDatabase([work = std::move(work), answer](FMDatabase* db) {
      bool unused = false;
      answer(db && work && work(*db, &unused));
    });
    return;
  }
  auto ok = std::make_shared<bool>(false);
  queue_->inTransaction([work = std::move(work), ok](
                            FMDatabase* db, bool* rollback) { *ok = db && work && work(*db, rollback); },
                        [ok, answer](const std::optional<DatabaseError>& error) { answer(*ok && !error); });
}

void BaseStorage::perform(StorageBlock kind, std::function<void(FMDatabase& db, bool* rollback)> work) const {
  if (!queue_ || !work) return;
  if (kind == StorageBlock::Plain) {
    queue_->inDatabase([work = std::move(work)](FMDatabase* db) {
      bool unused = false;
      if (db) work(*db, &unused);
    });
    return;
  }
  queue_->inTransaction([work = std::move(work)](FMDatabase* db, bool* rollback) {
    if (db) work(*db, rollback);
  });
}
