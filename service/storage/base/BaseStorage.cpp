#include "service/storage/base/BaseStorage.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

// One database queue per file, shared by every store over it: a store rebuilt for the same file (the same
// user signing in again, a model rebuilt) queues behind the work its predecessor left, so reads through the
// new store see the writes made through the old one. A queue lives while a store or a pending block holds
// it. A file removed or replaced since its queue opened it gets a queue of its own, as a new file.
class QueueRegistry {
 public:
  static std::shared_ptr<FMDatabaseAsyncQueue> queueFor(const std::string& path) {
    std::error_code error;
    std::string key = std::filesystem::weakly_canonical(path, error).string();
    if (error || key.empty()) key = path;
    if (auto queue = find(key, identity(path))) return queue;
    // Opened outside the lock; when another thread registered the same file meanwhile, its queue is the one.
    std::shared_ptr<FMDatabaseAsyncQueue> opened = FMDatabaseAsyncQueue::databaseQueueWithPath(path);
    if (!opened) return nullptr;
    return add(key, identity(path), opened);
  }

 private:
  using Identity = std::optional<std::pair<dev_t, ino_t>>;
  struct Entry {
    std::weak_ptr<FMDatabaseAsyncQueue> queue;
    Identity file;
  };

  static Identity identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
  }
  static std::shared_ptr<FMDatabaseAsyncQueue> find(const std::string& key, const Identity& file) {
    if (!file) return nullptr;
    platform::MutexLock lock(mutex());
    auto it = entries().find(key);
    return it == entries().end() || it->second.file != file ? nullptr : it->second.queue.lock();
  }
  static std::shared_ptr<FMDatabaseAsyncQueue> add(const std::string& key, const Identity& file,
                                                  const std::shared_ptr<FMDatabaseAsyncQueue>& opened) {
    platform::MutexLock lock(mutex());
    std::erase_if(entries(), [](const auto& entry) { return entry.second.queue.expired(); });
    Entry& entry = entries()[key];
    if (auto existing = entry.queue.lock(); existing && file && entry.file == file) return existing;
    entry = {opened, file};
    return opened;
  }
  static platform::Mutex& mutex() {
    static platform::Mutex m;
    return m;
  }
  static std::map<std::string, Entry>& entries() {
    static std::map<std::string, Entry> e;
    return e;
  }
};

}  // namespace

BaseStorage::BaseStorage(std::string path, SchemaPlan plan) : path_(std::move(path)) {
  if (!path_.empty()) queue_ = QueueRegistry::queueFor(path_);
  if (!queue_) {
    platform::MutexLock lock(migration_->mutex);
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
        platform::MutexLock lock(state->mutex);
        state->report = *report;
      });
}

BaseStorage::~BaseStorage() = default;

MigrationReport BaseStorage::migrationReport() const {
  platform::MutexLock lock(migration_->mutex);
  return migration_->report;
}

void BaseStorage::save(StorageBlock kind, std::function<bool(FMDatabase& db, bool* rollback)> work,
                       std::function<void(bool)> callback) const {
  if (!queue_) return;
  // The caller's block keeps its model or screen: every copy is let go on the main thread.
  auto answer = [callback = platform::MainReleased(std::move(callback))](bool ok) {
    if (*callback) platform::DispatchQueue::main()->async([callback, ok] { (*callback)(ok); });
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
