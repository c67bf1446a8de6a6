/*
 * Drives the storage base through a small three-table store over real SQLite files, then checks
 * the helpers that read and bind column values. A typical test prepares a file, opens a store,
 * queues work and turns the run loop until a callback has filled a local variable. Those callbacks
 * capture locals by reference, so a test has to wait for its answers before it returns. To look at
 * the file itself, the migration tests first release the store and drain the queues, then open a
 * connection of their own.
 */
#include "service/storage/base/BaseStorage.h"

#include <atomic>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "service/storage/base/PerUserStore.h"
#include "service/storage/base/StorageValues.h"
#include "testing/fixture/KivoTest.h"
#include "utils/database/FMResultSet.h"
#include "testing/fixture/LogCapture.h"

namespace {

// A three-version schema: step N creates table tN; `failingStep` makes that step fail after creating its
// table, and `lockingStep` makes the later version write fail.
struct ToyRecord : platform::Object {
  std::optional<int32_t> id;
  std::optional<std::string> name;
};

// Makes the protected operations of the base public, so the tests can call them directly. The real
// constructor, migration and queue code runs underneath.
class ToyStorage : public BaseStorage {
 public:
  // `ran` is filled on the database queue, so the vector must outlive the migration block. Read it
  // only once the migration report is no longer Pending: the report is published after the last
  // step has run.
  ToyStorage(std::string path, int failingStep = 0, int lockingStep = 0, std::vector<int>* ran = nullptr)
      : BaseStorage(std::move(path), plan(failingStep, lockingStep, ran)) {}

  // Static because it is called to build an argument for the base constructor, when no object
  // exists yet.
  static SchemaPlan plan(int failingStep, int lockingStep, std::vector<int>* ran) {
    SchemaPlan p;
    p.storeName = "toy";
    p.newestVersion = 3;
    p.upgradeToVersion = [failingStep, lockingStep, ran](FMDatabase& db, int version) {
      // Recorded before the table is created, so a step that fails is listed too.
      if (ran) ran->push_back(version);
      const std::string sql =
          "CREATE TABLE t" + std::to_string(version) + "(id INTEGER PRIMARY KEY, name TEXT)";
      if (!db.executeUpdate(sql)) return false;
      // From here on the connection refuses writes. The step itself still succeeds, and the first
      // thing to fail is the version write that follows it.
      if (version == lockingStep) db.executeUpdate("PRAGMA query_only = 1");
      // The default of 0 matches no step, as versions start at 1. The failure is reported after
      // the table was created, which gives the rollback something to undo.
      return version != failingStep;
    };
    return p;
  }

  using BaseStorage::perform;
  using BaseStorage::query;
  using BaseStorage::readAndWait;
  using BaseStorage::save;
  using BaseStorage::saveList;
};

// Gives each test a database path under the test's home directory, plus helpers that look at the
// file through a separate connection.
class BaseStorageTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    path_ = home() + "/toy.db";
  }

  // Builds a file from SQL text, as an older release left it.
  void makeFile(const std::string& sql) {
    FMDatabase db(path_);
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeStatements(sql)) << db.lastErrorMessage();
  }
  // Reads through its own connection and so sees committed state only. Call it when the store's
  // queued work is done, otherwise it may report the version from before the migration.
  int fileVersion() {
    FMDatabase db(path_);
    EXPECT_TRUE(db.open());
    return db.userVersion();
  }
  bool hasTable(const std::string& name) {
    FMDatabase db(path_);
    EXPECT_TRUE(db.open());
    return rowExists(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?", {name});
  }
  // Polls the report while turning the run loop. On a timeout the expectation fails and the caller
  // gets a report that is still Pending.
  MigrationReport waitForMigration(const BaseStorage& store) {
    EXPECT_TRUE(runUntil([&] { return store.migrationReport().outcome != MigrationOutcome::Pending; }));
    return store.migrationReport();
  }

  kivotest::LogCapture log_;
  std::string path_;
};

TEST_F(BaseStorageTest, MigratesFromEveryOlderVersionRunningOnlyTheMissingSteps) {
  struct Case {
    int from;
    std::vector<int> steps;
  };
  // Each case is the version in the file and the steps expected from there: a file at 1 runs 2 and
  // 3. Version 5 is newer than the schema's 3, and such a file must be left as it is.
  const Case cases[] = {{0, {1, 2, 3}}, {1, {2, 3}}, {2, {3}}, {3, {}}, {5, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    // All cases share one path, so the file of the previous case has to go first.
    kivotest::removeTree(path_);
    std::string sql;
    // A file at version 5 still gets only the three tables the toy schema knows.
    for (int v = 1; v <= std::min(c.from, 3); ++v)
      sql += "CREATE TABLE t" + std::to_string(v) + "(id INTEGER PRIMARY KEY, name TEXT);";
    sql += "PRAGMA user_version = " + std::to_string(c.from) + ";";
    makeFile(sql);
    std::vector<int> ran;
    auto store = std::make_shared<ToyStorage>(path_, 0, 0, &ran);
    MigrationReport report = waitForMigration(*store);
    EXPECT_EQ(ran, c.steps);
    EXPECT_EQ(report.stepsRun, c.steps);
    EXPECT_EQ(report.fromVersion, c.from);
    EXPECT_EQ(report.outcome, c.from >= 3 ? MigrationOutcome::Current : MigrationOutcome::Migrated);
    // Releasing the store and draining the queues lets the pending work finish before the helpers
    // open the file.
    store.reset();
    platform::DispatchQueue::drainAll();
    // An older file ends at 3, while the one at 5 keeps its 5 and is not lowered.
    EXPECT_EQ(fileVersion(), std::max(c.from, 3));
    EXPECT_TRUE(hasTable("t1") && hasTable("t2") && hasTable("t3"));
  }
}

TEST_F(BaseStorageTest, FailingStepRollsEverythingBackAndTheNextOpeningRetries) {
  makeFile("CREATE TABLE t1(id INTEGER PRIMARY KEY, name TEXT); PRAGMA user_version = 1;");
  std::vector<int> ran;
  auto store = std::make_shared<ToyStorage>(path_, /*failingStep=*/2, 0, &ran);
  MigrationReport report = waitForMigration(*store);
  EXPECT_EQ(report.outcome, MigrationOutcome::StepFailed);
  EXPECT_EQ(report.failedStep, 2);
  // The version in the report is the one the file still has after the rollback, not the last one
  // attempted.
  EXPECT_EQ(report.version, 1);
  EXPECT_EQ(ran, std::vector<int>({2}));  // step 3 never started
  EXPECT_TRUE(log_->contains("Failed to upgrade the toy db storage to version 2"));
  store.reset();
  platform::DispatchQueue::drainAll();
  EXPECT_EQ(fileVersion(), 1);
  EXPECT_FALSE(hasTable("t2"));  // what step 2 created is gone
  EXPECT_TRUE(hasTable("t1"));

  // Cleared so that the next check sees the steps of the second opening alone.
  ran.clear();
  auto again = std::make_shared<ToyStorage>(path_, 0, 0, &ran);
  EXPECT_EQ(waitForMigration(*again).outcome, MigrationOutcome::Migrated);
  // Step 2 can succeed now only because its table was rolled back: a leftover t2 would make its
  // CREATE TABLE fail.
  EXPECT_EQ(ran, std::vector<int>({2, 3}));
}

TEST_F(BaseStorageTest, VersionIsNeverRecordedWhenItsWriteFails) {
  // All three tables are created before the version write is refused, so this checks that a late
  // failure also undoes the steps that succeeded.
  auto store = std::make_shared<ToyStorage>(path_, 0, /*lockingStep=*/3);
  MigrationReport report = waitForMigration(*store);
  EXPECT_EQ(report.outcome, MigrationOutcome::VersionWriteFailed);
  EXPECT_EQ(report.version, 0);
  EXPECT_TRUE(log_->contains("Failed to update the toy db storage version to 3, error:"));
  store.reset();
  platform::DispatchQueue::drainAll();
  EXPECT_EQ(fileVersion(), 0);
  // Even the table of the first step is gone, as the steps and the version write share one
  // transaction.
  EXPECT_FALSE(hasTable("t1"));
}

TEST_F(BaseStorageTest, FileThatCannotBeOpenedLeavesAStoreThatAnswersNobody) {
  // SQLite creates a missing file but not a missing directory, so the opening fails.
  auto store = std::make_shared<ToyStorage>(home() + "/missing/dir/toy.db");
  EXPECT_FALSE(store->hasDatabase());
  // No waiting is needed: without a queue the constructor sets this outcome itself.
  EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::NoDatabase);
  bool answered = false;
  store->query<int>([](FMDatabase&) { return 1; }, [&](int) { answered = true; });
  store->save(
      StorageBlock::Transaction, [](FMDatabase&, bool*) { return true; }, [&](bool) { answered = true; });
  // Returns a default int, 0 and not 7, at once. Waiting here would never end, as there is no
  // queue to run the block.
  EXPECT_EQ(store->readAndWait<int>([](FMDatabase&) { return 7; }), 0);
  // Proving that no callback arrives takes time: this gives a stray one the chance to run before
  // the check.
  runFor(0.1);
  platform::DispatchQueue::drainAll();
  EXPECT_FALSE(answered);
}

TEST_F(BaseStorageTest, QueryAnswersOnTheMainQueueAfterTheMigration) {
  auto store = std::make_shared<ToyStorage>(path_);
  bool onMain = false;
  std::optional<int> tables;
  // Queued straight after construction without waiting for the migration, so the count also tests
  // the order on the queue.
  store->query<int>(
      [](FMDatabase& db) {
        auto rs = db.executeQuery("SELECT count(*) FROM sqlite_master WHERE type='table'");
        // -1 sets a failed read apart from a database without tables, which would count 0.
        int n = rs && rs->next() ? rs->intForColumnIndex(0) : -1;
        if (rs) rs->close();
        return n;
      },
      [&](int n) {
        onMain = platform::RunLoop::isMainThread();
        tables = n;
      });
  ASSERT_TRUE(runUntil([&] { return tables.has_value(); }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(*tables, 3);  // the migration ran first
}

TEST_F(BaseStorageTest, QueryWithTargetQueueAnswersThere) {
  auto store = std::make_shared<ToyStorage>(path_);
  auto target = platform::DispatchQueue::serial("toy.target");
  // Atomic because the callback runs on the target queue's thread while this thread polls.
  std::atomic<bool> onTarget{false}, answered{false};
  store->query<int>([](FMDatabase&) { return 1; },
                    [&, target](int) {
                      onTarget = target->isCurrent();
                      // Set last, so once the wait below sees it, onTarget already holds its final
                      // value.
                      answered = true;
                    },
                    target);
  ASSERT_TRUE(runUntil([&] { return answered.load(); }));
  EXPECT_TRUE(onTarget.load());
}

TEST_F(BaseStorageTest, QueryWithoutCallbackDoesNotRun) {
  auto store = std::make_shared<ToyStorage>(path_);
  std::atomic<int> reads{0};
  store->query<int>([&](FMDatabase&) { return ++reads; }, nullptr);
  // Waiting for the migration and then draining gives a queued read every chance to run, so a
  // count of 0 means that it was never queued.
  waitForMigration(*store);
  platform::DispatchQueue::drainAll();
  EXPECT_EQ(reads.load(), 0);
}

TEST_F(BaseStorageTest, SaveAnswersFlagAndRollsBackWhenAsked) {
  auto store = std::make_shared<ToyStorage>(path_);
  // Needs no lock: the answers are appended on the main thread, which is also the one waiting for
  // them.
  std::vector<bool> answers;
  store->save(
      StorageBlock::Transaction,
      [](FMDatabase& db, bool*) {
        return db.executeUpdate("INSERT INTO t1(id, name) VALUES (?, ?)", {1, "a"});
      },
      [&](bool ok) { answers.push_back(ok); });
  store->save(
      StorageBlock::Transaction,
      [](FMDatabase& db, bool* rollback) {
        db.executeUpdate("INSERT INTO t1(id, name) VALUES (?, ?)", {2, "b"});
        // Id 1 is taken by the first save, so the primary key rejects this row. The insert of row
        // 2 before it succeeded, and only the rollback flag removes it again.
        const bool ok = db.executeUpdate("INSERT INTO t1(id, name) VALUES (?, ?)", {1, "dup"});
        *rollback = !ok;
        return ok;
      },
      [&](bool ok) { answers.push_back(ok); });
  store->save(
      StorageBlock::Plain, [](FMDatabase& db, bool*) { return db.executeUpdate("DELETE FROM nowhere"); },
      [&](bool ok) { answers.push_back(ok); });
  ASSERT_TRUE(runUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, std::vector<bool>({true, false, false}));
  EXPECT_EQ(store->readAndWait<int>([](FMDatabase& db) {
    auto rs = db.executeQuery("SELECT count(*) FROM t1");
    int n = rs && rs->next() ? rs->intForColumnIndex(0) : -1;
    if (rs) rs->close();
    return n;
  }),
            1);  // row 2 went with the rolled-back transaction
}

TEST_F(BaseStorageTest, ListSaveKeepsWhatSucceededAndReportsOnlyTheFailedRecord) {
  auto store = std::make_shared<ToyStorage>(path_);
  std::vector<std::shared_ptr<ToyRecord>> records;
  // The third record repeats id 1 and is the only one to fail. SQLite undoes just the failing
  // statement, so the records around it stay in the transaction and are committed.
  for (int id : {1, 2, 1, 3}) {
    auto r = std::make_shared<ToyRecord>();
    r->id = id;
    records.push_back(r);
  }
  auto saveOne = [](FMDatabase& db, const ToyRecord& r) {
    return db.executeUpdate("INSERT INTO t1(id) VALUES (?)", {bindValue(r.id)});
  };
  // The second pass saves the same ids again. That works because the reset block empties the table
  // first, inside the same transaction.
  for (auto answer : {ListSaveAnswer::Given, ListSaveAnswer::Stored}) {
    std::optional<std::pair<size_t, size_t>> sizes;
    std::shared_ptr<ToyRecord> failed;
    bool onMain = false;
    store->saveList<ToyRecord>(
        records, [](FMDatabase& db) { db.executeUpdate("DELETE FROM t1"); }, saveOne, answer,
        [&](std::vector<std::shared_ptr<ToyRecord>> first, std::vector<std::shared_ptr<ToyRecord>> bad) {
          onMain = platform::RunLoop::isMainThread();
          sizes = std::make_pair(first.size(), bad.size());
          if (!bad.empty()) failed = bad[0];
        });
    ASSERT_TRUE(runUntil([&] { return sizes.has_value(); }));
    EXPECT_TRUE(onMain);
    // Given hands back all 4 records, the failed one included, while Stored hands back the 3 that
    // were written.
    EXPECT_EQ(sizes->first, answer == ListSaveAnswer::Given ? 4u : 3u);
    EXPECT_EQ(sizes->second, 1u);
    // Pointers are compared on purpose: the rows are written from copies, but the callback must
    // receive the caller's own objects.
    EXPECT_EQ(failed, records[2]);  // the very object given
  }
}

TEST_F(BaseStorageTest, ListSaveReadsACopyTakenWhenItWasCalled) {
  auto store = std::make_shared<ToyStorage>(path_);
  auto record = std::make_shared<ToyRecord>();
  record->id = 1;
  record->name = "before";
  bool done = false;
  // The record type is spelled out because the compiler cannot deduce it from a braced list,
  // nullptr or a lambda.
  store->saveList<ToyRecord>(
      {record}, nullptr,
      [](FMDatabase& db, const ToyRecord& r) {
        return db.executeUpdate("INSERT INTO t1(id, name) VALUES (?, ?)",
                                {bindValue(r.id), bindValue(r.name)});
      },
      ListSaveAnswer::Given, [&](auto, auto) { done = true; });
  // Changed right after the call, when the insert may not have run yet. If the block read the
  // caller's object, the stored name would depend on timing.
  record->name = "after";
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(store->readAndWait<std::string>([](FMDatabase& db) {
    auto rs = db.executeQuery("SELECT name FROM t1");
    std::string s = rs && rs->next() ? rs->stringForColumnIndex(0) : "";
    if (rs) rs->close();
    return s;
  }),
            "before");
}

TEST_F(BaseStorageTest, AnswersKeepCallOrderAndArriveAfterTheStoreIsReleased) {
  auto store = std::make_shared<ToyStorage>(path_);
  std::vector<int> order;
  // Odd numbers go through a query and even ones through a transaction, so the order is checked
  // across both kinds of block.
  for (int i = 0; i < 5; ++i) {
    if (i % 2)
      store->query<int>([i](FMDatabase&) { return i; }, [&](int v) { order.push_back(v); });
    else
      store->save(
          StorageBlock::Transaction, [](FMDatabase&, bool*) { return true; },
          [&order, i](bool) { order.push_back(i); });
  }
  // Released with answers still outstanding. They arrive because the queued blocks hold the queue
  // and the callbacks, not the store.
  store.reset();
  ASSERT_TRUE(runUntil([&] { return order.size() == 5; }));
  EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4}));
}

TEST_F(BaseStorageTest, PerUserStoreIsRebuiltOnlyWhenTheUserChanges) {
  static PerUserStore<ToyStorage> slot("ToyStorage");  // slots live in static storage
  uint32_t uid = 1;
  int built = 0;
  auto make = [&](uint32_t u) {
    ++built;
    return std::make_shared<ToyStorage>(home() + "/" + std::to_string(u) + ".db");
  };
  auto current = [&] { return uid; };
  auto first = slot.storeFor(current, make);
  // The same user gets the same object back and `make` is not called again.
  EXPECT_EQ(slot.storeFor(current, make), first);
  uid = 2;
  auto second = slot.storeFor(current, make);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->path(), home() + "/2.db");
  // Going back to user 1 builds a third store, as the slot did not keep the first one when the
  // user changed.
  uid = 1;
  EXPECT_EQ(slot.storeFor(current, make)->path(), home() + "/1.db");
  EXPECT_EQ(built, 3);
}

TEST_F(BaseStorageTest, AStoreRebuiltForTheSameUserWorksBehindTheOldOnesQueue) {
  static PerUserStore<ToyStorage> slot("ToyStorageRebuilt");
  uint32_t uid = 1;
  auto make = [&](uint32_t u) { return std::make_shared<ToyStorage>(home() + "/" + std::to_string(u) + ".db"); };
  auto current = [&] { return uid; };
  auto old = slot.storeFor(current, make);
  ASSERT_EQ(waitForMigration(*old).outcome, MigrationOutcome::Migrated);
  // The read block runs on the thread of the store's queue, so the id it returns tells whether two
  // stores share a queue.
  auto threadOf = [](const ToyStorage& store) {
    return store.readAndWait<std::thread::id>([](FMDatabase&) { return std::this_thread::get_id(); });
  };
  const std::thread::id oldThread = threadOf(*old);

  // Writes through the old store, not waited for (commits without waiting for the disk); the user leaves and
  // comes back.
  constexpr int kWrites = 500;
  // Sent as a plain block because SQLite does not allow this setting to change inside a
  // transaction. It holds for the connection, so it covers the writes queued after it.
  old->perform(StorageBlock::Plain, [](FMDatabase& db, bool*) { db.executeUpdate("PRAGMA synchronous = OFF"); });
  for (int i = 0; i < kWrites; ++i)
    old->perform(StorageBlock::Transaction, [i](FMDatabase& db, bool*) {
      db.executeUpdate("INSERT INTO t1(id, name) VALUES (?, 'written')", {i});
    });
  // Asking for user 2 makes the slot let go of user 1's store. `old` still holds that store here,
  // which keeps its queue alive for the rebuilt one to find.
  uid = 2;
  slot.storeFor(current, make);
  uid = 1;
  auto rebuilt = slot.storeFor(current, make);
  ASSERT_NE(rebuilt, old);

  // The new store's blocks run on the old one's serial queue, after everything queued there.
  EXPECT_EQ(threadOf(*rebuilt), oldThread);
  const int rows = rebuilt->readAndWait<int>([](FMDatabase& db) {
    auto rs = db.executeQuery("SELECT COUNT(*) FROM t1 WHERE name = 'written'");
    const int n = rs && rs->next() ? rs->intForColumnIndex(0) : -1;
    if (rs) rs->close();
    return n;
  });
  // Nothing waited for the 500 writes, so seeing them all means the read was queued behind them.
  EXPECT_EQ(rows, kWrites);
  // The rebuilt store finds version 3 in the file and has no step to run.
  EXPECT_EQ(waitForMigration(*rebuilt).outcome, MigrationOutcome::Current);

  // A file removed meanwhile is a new file: a store over it opens it afresh, on a queue of its own.
  kivotest::removeTree(home() + "/1.db");
  // Built without the slot, which would return the store it already has for user 1. With no file
  // at the path, the lookup of a shared queue finds nothing, although `old` and its queue are
  // still alive.
  auto fresh = make(1);
  EXPECT_EQ(waitForMigration(*fresh).outcome, MigrationOutcome::Migrated);
  EXPECT_NE(threadOf(*fresh), oldThread);
  slot.reset();
}

// Borrows the fixture for its path and clock. The tests below open the database directly, without
// a store or queue.
class StorageValuesTest : public BaseStorageTest {};

TEST_F(StorageValuesTest, NullIntegersReadAsZeroAndNullTextsAsAbsent) {
  FMDatabase db(path_);
  ASSERT_TRUE(db.open());
  ASSERT_TRUE(
      db.executeStatements("CREATE TABLE r(n INTEGER, t TEXT); INSERT INTO r VALUES (NULL, NULL);"
                           "INSERT INTO r VALUES (4294967297, '');"));
  auto rs = db.executeQuery("SELECT * FROM r");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(intColumn(*rs, "n"), 0);
  EXPECT_EQ(textColumn(*rs, "t"), std::nullopt);
  EXPECT_TRUE(filterNullObjectForColumnIndex(*rs, 0).isNone());
  EXPECT_EQ(numberForColumnIndex(*rs, 0), std::nullopt);
  ASSERT_TRUE(rs->next());
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. numberForColumnIndex keeps the full value,
  // as checked below.
  EXPECT_EQ(intColumn(*rs, "n"), 1);  // a stored 64-bit value reads as 32 bits
  EXPECT_EQ(textColumn(*rs, "t"), std::string());
  EXPECT_EQ(numberForColumnIndex(*rs, 0), 4294967297LL);
  rs->close();
}

TEST_F(StorageValuesTest, NamedParameterWithoutValueFailsWithoutRunning) {
  FMDatabase db(path_);
  ASSERT_TRUE(db.open());
  ASSERT_TRUE(db.executeStatements("CREATE TABLE r(a INTEGER, b TEXT)"));
  std::string missing;
  // No value is given for :b, so the helper must refuse the statement and name the parameter.
  EXPECT_FALSE(
      executeUpdateWithRequiredParameters(db, "INSERT INTO r(a, b) VALUES(:a, :b)", {{"a", 1}}, &missing));
  EXPECT_EQ(missing, "b");
  EXPECT_TRUE(executeUpdateWithRequiredParameters(db, "INSERT INTO r(a, b) VALUES(:a, :b)",
                                                  {{"a", 1}, {"b", "x"}}, &missing));
  EXPECT_TRUE(rowExists(db, "SELECT a FROM r WHERE a=?", {1}));
  // Had the refused call run with b bound to NULL, its row would turn up here.
  EXPECT_FALSE(rowExists(db, "SELECT a FROM r WHERE b IS NULL", {}));
}

TEST_F(StorageValuesTest, TimesFollowTheClock) {
  clock().setNow(1700000000.75);
  // The fraction is cut off, not rounded: .75 does not lead to 1700000001.
  EXPECT_EQ(storageCurrentTime(), 1700000000);
  // The same moment counted from a later origin: 1700000000 - 978307200 = 721692800.
  EXPECT_EQ(storageReferenceDateTime(), 1700000000u - 978307200u);
}

}  // namespace
