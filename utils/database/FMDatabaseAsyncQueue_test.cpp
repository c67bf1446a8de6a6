/*
 * Drives the queue against real SQLite files and checks order, threads, transaction outcomes, save
 * points, reopening and lifetime. Blocks mostly run on another thread, so tests bring results back
 * through promises, or through plain variables read only after a later block or a waiting call has
 * finished. Gates made from a promise hold the queue at a known point, trace handlers record the
 * statements the connection runs, and a second FMDatabase on the same file shows which locks are
 * held. The captured system log serves as a check that warnings appear exactly when expected.
 */
#include "utils/database/FMDatabaseAsyncQueue.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "utils/database/SystemLog.h"

namespace {

class FMDatabaseAsyncQueueTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // Installed before the queue is created, so a failure to open is captured too. Lines can
    // arrive from a queue's thread while the test reads them, hence the mutex.
    setSystemLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      logLines_.push_back(line);
    });
    path_ = platform::Paths::join(home(), "store.db");
    queue_ = FMDatabaseAsyncQueue::databaseQueueWithPath(path_);
    ASSERT_NE(queue_, nullptr);
    // Tests need no durability; skipping fsync keeps them fast.
    queue_->inDatabase([](FMDatabase* db) { db->executeUpdate("pragma synchronous = off"); });
  }
  void TearDown() override {
    queue_.reset();
    KivoTest::TearDown();
    // The sink captures this fixture, so it must not stay installed once the test object is gone.
    setSystemLogSink(nullptr);
  }
  std::vector<std::string> logLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logLines_;
  }
  // Waits (real time) until every block submitted so far has run.
  void waitForQueue(FMDatabaseAsyncQueue& q) {
    // Captured by reference below, which holds up because the function waits for the flag before
    // it returns.
    std::atomic<bool> done{false};
    q.inDatabase([&](FMDatabase*) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
  }
  // Reads one integer on the queue, as a store waiting for its block would.
  int64_t queryInt(const std::string& sql) {
    std::promise<int64_t> answer;
    queue_->inDatabase([&](FMDatabase* db) {
      auto rs = db ? db->executeQuery(sql) : nullptr;
      // Gives -1 when there is no database, the query fails or no row comes back, so a failure
      // cannot pass for a count of 0.
      const int64_t value = rs && rs->next() ? rs->longLongIntForColumnIndex(0) : -1;
      if (rs) rs->close();  // before answering, so the caller finds no read lock left
      answer.set_value(value);
    });
    return answer.get_future().get();
  }
  void createTable() {
    queue_->inDatabase([](FMDatabase* db) {
      // ASSERT_TRUE inside a lambda leaves only the lambda; the failure is recorded, but the test
      // body goes on.
      ASSERT_TRUE(db->executeUpdate("create table t (id integer primary key, v text)"));
    });
  }

  std::mutex mutex_;
  std::vector<std::string> logLines_;
  std::string path_;
  std::shared_ptr<FMDatabaseAsyncQueue> queue_;
};

TEST_F(FMDatabaseAsyncQueueTest, BlocksRunOffTheMainThreadInSubmissionOrder) {
  createTable();
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::atomic<bool> onMain{false};
  std::atomic<int> answered{0};
  for (int i = 0; i < 50; ++i) {
    // `i` is captured by value because the loop has usually moved on by the time the block runs;
    // the rest is shared by reference and outlives the wait for all 50 answers.
    queue_->inDatabase([&, i](FMDatabase* db) {
      if (platform::RunLoop::isMainThread()) onMain = true;
      order.push_back(i);  // only the queue's thread touches these
      threads.push_back(std::this_thread::get_id());
      db->executeUpdate("insert into t (id, v) values (?, ?)", {platform::Value(i), platform::Value("x")});
      // The answer goes back to the main queue by the block's own means.
      platform::DispatchQueue::main()->async([&] { ++answered; });
    });
  }
  ASSERT_TRUE(runUntil([&] { return answered == 50; }));
  EXPECT_FALSE(onMain);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  for (auto id : threads) EXPECT_EQ(id, threads[0]);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_EQ(queryInt("select count(*) from t"), 50);
  // The reads closed their result sets, so no open-result-set warning was logged either.
  EXPECT_TRUE(logLines().empty());
}

TEST_F(FMDatabaseAsyncQueueTest, SubmittingNeverWaitsForTheBlock) {
  std::promise<void> gate;
  // A shared future can be copied, which the std::function holding the block requires of its
  // captures; a plain std::future can only be moved.
  auto opened = gate.get_future().share();
  std::atomic<bool> ran{false};
  queue_->inDatabase([opened](FMDatabase*) { opened.wait(); });
  queue_->inTransaction([&](FMDatabase*, bool*) { ran = true; });
  queue_->close();
  EXPECT_FALSE(ran);  // all three calls returned while the first block still waits
  gate.set_value();
  // The queued close() has dropped the connection by now, so the block this submits also reopens
  // the file.
  waitForQueue(*queue_);
  EXPECT_TRUE(ran);
}

TEST_F(FMDatabaseAsyncQueueTest, PlainBlockSeesWorkCommittedByAnEarlierTransaction) {
  std::vector<std::string> trace;
  // The handler appends on the queue's thread without a lock; queryInt() below waits for a later
  // block, so the vector is read only after those writes.
  queue_->inDatabase([&](FMDatabase* db) { db->setTraceHandler([&](const std::string& s) { trace.push_back(s); }); });
  queue_->inTransaction([](FMDatabase* db, bool*) {
    db->executeUpdate("create table t (id integer primary key, v text)");
    db->executeUpdate("insert into t (v) values ('a'), ('b')");
  });
  EXPECT_EQ(queryInt("select count(*) from t"), 2);
  // The order is begin, create, insert, commit, so the commit sits at index 3; the count query
  // adds its own text after them, hence "at least".
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[0], "begin exclusive transaction");
  EXPECT_EQ(trace[3], "commit transaction");
}

TEST_F(FMDatabaseAsyncQueueTest, RollbackFlagUndoesTheTransaction) {
  createTable();
  std::vector<std::string> trace;
  queue_->inDatabase([&](FMDatabase* db) { db->setTraceHandler([&](const std::string& s) { trace.push_back(s); }); });
  std::promise<std::optional<DatabaseError>> outcome;
  queue_->inDeferredTransaction(
      [](FMDatabase* db, bool* rollback) {
        db->executeUpdate("insert into t (v) values ('gone')");
        *rollback = true;
      },
      [&](const std::optional<DatabaseError>& error) { outcome.set_value(error); });
  // The completion runs after the rollback, so this wait also covers the trace entries: begin at
  // 0, insert at 1, rollback at 2.
  EXPECT_FALSE(outcome.get_future().get().has_value());  // a rollback that was asked for is no failure
  EXPECT_EQ(queryInt("select count(*) from t"), 0);
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0], "begin deferred transaction");
  EXPECT_EQ(trace[2], "rollback transaction");
}

TEST_F(FMDatabaseAsyncQueueTest, FailedBeginIsReportedAndTheBlockGetsNoDatabase) {
  createTable();
  // With no busy wait the begin fails at once instead of retrying for the default 2 seconds.
  queue_->inDatabase([](FMDatabase* db) { db->setMaxBusyRetryTimeInterval(0); });
  // The table must exist before the other connection takes its exclusive lock, or creating it
  // could be the step that fails.
  waitForQueue(*queue_);
  // Another connection to the same file holds the write lock.
  FMDatabase other(path_);
  ASSERT_TRUE(other.open());
  ASSERT_TRUE(other.beginTransaction());

  std::promise<std::optional<DatabaseError>> outcome;
  std::atomic<bool> called{false};
  // Starts true, so a false afterwards shows that the block ran and was handed null.
  std::atomic<bool> gotDatabase{true};
  queue_->inTransaction(
      [&](FMDatabase* db, bool*) {
        called = true;
        gotDatabase = db != nullptr;
      },
      [&](const std::optional<DatabaseError>& error) { outcome.set_value(error); });
  auto error = outcome.get_future().get();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, SQLITE_BUSY);
  // Safe to read here, since the block runs before the completion that set the outcome.
  EXPECT_TRUE(called);
  EXPECT_FALSE(gotDatabase);
  ASSERT_TRUE(other.rollback());
}

TEST_F(FMDatabaseAsyncQueueTest, FailedCommitIsReportedAndRolledBack) {
  queue_->inDatabase([](FMDatabase* db) {
    ASSERT_TRUE(db->executeStatements(
        "pragma foreign_keys = on;"
        "create table parent (id integer primary key);"
        "create table child (id integer primary key, parent integer references parent(id)"
        " deferrable initially deferred);"));
  });
  std::promise<std::optional<DatabaseError>> outcome;
  // Parent 99 does not exist: the insert succeeds, the commit fails with SQLITE_CONSTRAINT, and
  // the queue then rolls back the transaction that is still open.
  queue_->inTransaction(
      [](FMDatabase* db, bool*) { ASSERT_TRUE(db->executeUpdate("insert into child values (1, 99)")); },
      [&](const std::optional<DatabaseError>& error) { outcome.set_value(error); });
  auto error = outcome.get_future().get();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, SQLITE_CONSTRAINT);
  // The connection is not left inside the failed transaction.
  std::promise<bool> stillInTransaction;
  queue_->inDatabase([&](FMDatabase* db) { stillInTransaction.set_value(db->inTransaction()); });
  EXPECT_FALSE(stillInTransaction.get_future().get());
  EXPECT_EQ(queryInt("select count(*) from child"), 0);
}

TEST_F(FMDatabaseAsyncQueueTest, FailedRollbackIsReported) {
  createTable();
  std::promise<std::optional<DatabaseError>> outcome;
  // The block commits and then asks for a rollback, so the queue's rollback finds no transaction.
  // That error reaches the completion, and the committed row stays, which gives the count of 1
  // below.
  queue_->inTransaction(
      [](FMDatabase* db, bool* rollback) {
        db->executeUpdate("insert into t (v) values ('kept')");
        db->commit();  // the block ends the transaction itself
        *rollback = true;
      },
      [&](const std::optional<DatabaseError>& error) { outcome.set_value(error); });
  auto error = outcome.get_future().get();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->message.find("no transaction is active"), std::string::npos);
  EXPECT_EQ(queryInt("select count(*) from t"), 1);
}

TEST_F(FMDatabaseAsyncQueueTest, OpenResultSetAfterAPlainBlockIsWarnedOnceAndLeftOpen) {
  createTable();
  queue_->inDatabase([](FMDatabase* db) { db->executeUpdate("insert into t (v) values ('a'), ('b')"); });
  // Held outside the blocks so the result set outlives the first one; it is still used only on the
  // queue's thread.
  std::shared_ptr<FMResultSet> kept;
  queue_->inDatabase([&](FMDatabase* db) {
    kept = db->executeQuery("select v from t order by id");
    kept->next();
  });
  // The next block finds the result set where the first one left it.
  std::promise<std::string> second;
  queue_->inDatabase([&](FMDatabase*) {
    // The first block stopped on row "a", so this step moves to "b".
    kept->next();
    second.set_value(kept->stringForColumn("v"));
    kept->close();
  });
  EXPECT_EQ(second.get_future().get(), "b");
  // The answer is set before the second block closes the result set and before the queue checks
  // for open ones. Waiting for one more block makes sure that check is over before the log is
  // read.
  waitForQueue(*queue_);
  auto lines = logLines();
  // One line comes from the first block; the second closes the result set before its own check and
  // adds none.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("at least one open result set"), std::string::npos);
}

TEST_F(FMDatabaseAsyncQueueTest, CloseThenTheNextBlockReopensTheSameFile) {
  createTable();
  queue_->inDatabase([](FMDatabase* db) { db->executeUpdate("insert into t (v) values ('a')"); });
  std::promise<FMDatabase*> before;
  queue_->inDatabase([&](FMDatabase* db) { before.set_value(db); });
  auto* first = before.get_future().get();
  // From here `first` may point to a destroyed connection, so it is only compared with null and
  // not used.
  queue_->close();
  std::promise<std::pair<bool, std::string>> after;
  queue_->inDatabase([&](FMDatabase* db) { after.set_value({db && db->isOpen(), db ? db->databasePath() : ""}); });
  auto [open, path] = after.get_future().get();
  EXPECT_NE(first, nullptr);
  EXPECT_TRUE(open);
  EXPECT_EQ(path, path_);
  EXPECT_EQ(queryInt("select count(*) from t"), 1);
}

TEST_F(FMDatabaseAsyncQueueTest, CreationInAMissingDirectoryGivesNoQueue) {
  // SQLite creates a missing file but not missing directories, so the open fails.
  const std::string bad = platform::Paths::join(home(), "missing/dir/x.db");
  EXPECT_EQ(FMDatabaseAsyncQueue::databaseQueueWithPath(bad), nullptr);
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Could not create database queue for path " + bad);
}

TEST_F(FMDatabaseAsyncQueueTest, FailedReopenRunsBlocksWithoutADatabase) {
  // Does not disturb the connection already open; the close() that follows makes the next block
  // open this path and fail.
  queue_->setPath(platform::Paths::join(home(), "missing/dir/x.db"));
  queue_->close();
  std::promise<bool> gotDatabase;
  queue_->inDatabase([&](FMDatabase* db) { gotDatabase.set_value(db != nullptr); });
  EXPECT_FALSE(gotDatabase.get_future().get());

  std::promise<std::optional<DatabaseError>> outcome;
  std::atomic<bool> called{false};
  // Becomes true only if the block ran and got null, so one flag checks both.
  queue_->inTransaction([&](FMDatabase* db, bool*) { called = db == nullptr; },
                        [&](const std::optional<DatabaseError>& error) { outcome.set_value(error); });
  EXPECT_TRUE(outcome.get_future().get().has_value());
  EXPECT_TRUE(called);

  bool savePointCalled = false;
  auto error = queue_->inSavePoint([&](FMDatabase*, bool*) { savePointCalled = true; });
  EXPECT_FALSE(savePointCalled);
  EXPECT_TRUE(error.has_value());  // a save point that never started is reported
  auto lines = logLines();
  // Each of the three calls asks for the database once and logs one failed reopen: the plain
  // block, the transaction and the save point. The transaction hands its block null directly,
  // without a second attempt.
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_NE(line.find("could not reopen"), std::string::npos) << line;

  // Back at a good path, the next block opens the database again.
  queue_->setPath(path_);
  std::promise<bool> reopened;
  queue_->inDatabase([&](FMDatabase* db) { reopened.set_value(db && db->isOpen()); });
  EXPECT_TRUE(reopened.get_future().get());
}

TEST_F(FMDatabaseAsyncQueueTest, SavePointsWaitAndAreNamedByOneProcessWideCounter) {
  createTable();
  auto other = FMDatabaseAsyncQueue::databaseQueueWithPath(platform::Paths::join(home(), "other.db"));
  ASSERT_NE(other, nullptr);
  std::vector<std::string> trace;
  // The two queues run on different threads and share one trace, so the handler needs a lock.
  std::mutex traceMutex;
  auto record = [&](const std::string& sql) {
    std::lock_guard<std::mutex> lock(traceMutex);
    // Matches the start and the release texts alike and drops the insert, which leaves two entries
    // for each save point.
    if (sql.find("savepoint") != std::string::npos) trace.push_back(sql);
  };
  queue_->inDatabase([&](FMDatabase* db) { db->setTraceHandler(record); });
  other->inDatabase([&](FMDatabase* db) { db->setTraceHandler(record); });

  bool ran = false;
  auto error = queue_->inSavePoint([&](FMDatabase* db, bool*) {
    ran = !platform::RunLoop::isMainThread();
    db->executeUpdate("insert into t (v) values ('kept')");
  });
  EXPECT_TRUE(ran);  // the caller waited for its block, which ran on the queue
  EXPECT_FALSE(error.has_value());
  EXPECT_FALSE(other->inSavePoint([](FMDatabase*, bool*) {}).has_value());

  // Both save point calls have returned, so no thread is still adding to the trace.
  ASSERT_EQ(trace.size(), 4u);
  ASSERT_EQ(trace[0].rfind("savepoint 'savePoint", 0), 0u) << trace[0];
  // The text before the number, "savepoint 'savePoint", is 20 characters long, and stol stops at
  // the closing quote: "savepoint 'savePoint7';" gives 7. The number depends on the save points
  // already made in this process, so the test checks only that the second queue's is one higher.
  const long n = std::stol(trace[0].substr(20));
  EXPECT_EQ(trace[0], "savepoint 'savePoint" + std::to_string(n) + "';");
  EXPECT_EQ(trace[1], "release savepoint 'savePoint" + std::to_string(n) + "';");
  EXPECT_EQ(trace[2], "savepoint 'savePoint" + std::to_string(n + 1) + "';");
  EXPECT_EQ(trace[3], "release savepoint 'savePoint" + std::to_string(n + 1) + "';");
  EXPECT_EQ(queryInt("select count(*) from t"), 1);
}

TEST_F(FMDatabaseAsyncQueueTest, RolledBackSavePointLeavesNoOpenTransaction) {
  createTable();
  std::vector<std::string> trace;
  queue_->inDatabase([&](FMDatabase* db) {
    db->setTraceHandler([&](const std::string& s) {
      if (s.find("savepoint") != std::string::npos) trace.push_back(s);
    });
  });
  auto error = queue_->inSavePoint([](FMDatabase* db, bool* rollback) {
    db->executeUpdate("insert into t (v) values ('gone')");
    *rollback = true;
  });
  EXPECT_FALSE(error.has_value());
  // Start, rollback to the save point, release. Without the release, the transaction that the save
  // point opened would go on and keep the write lock.
  ASSERT_EQ(trace.size(), 3u);
  // rfind() with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(trace[1].rfind("rollback transaction to savepoint 'savePoint", 0), 0u) << trace[1];
  EXPECT_EQ(trace[2].rfind("release savepoint 'savePoint", 0), 0u) << trace[2];
  EXPECT_EQ(queryInt("select count(*) from t"), 0);
  // The write lock is free: another connection can write at once.
  FMDatabase other(path_);
  ASSERT_TRUE(other.open());
  // A lock still held would make the insert below fail at once instead of being waited out.
  other.setMaxBusyRetryTimeInterval(0);
  EXPECT_TRUE(other.executeUpdate("insert into t (v) values ('other')"));
}

TEST_F(FMDatabaseAsyncQueueTest, SavePointInsideABlockOfTheSameQueueRunsInline) {
  createTable();
  std::promise<std::optional<DatabaseError>> outcome;
  // The save point is requested from inside a running block; waiting for the queue there would
  // wait for the block itself and hang, so this test finishes only if it runs inline.
  queue_->inDatabase([&](FMDatabase*) {
    outcome.set_value(queue_->inSavePoint(
        [](FMDatabase* db, bool*) { db->executeUpdate("insert into t (v) values ('nested')"); }));
  });
  EXPECT_FALSE(outcome.get_future().get().has_value());
  EXPECT_EQ(queryInt("select count(*) from t"), 1);
}

TEST_F(FMDatabaseAsyncQueueTest, QueueLetGoOfEarlyRunsEveryPendingBlockThenCloses) {
  createTable();
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  std::vector<int> order;
  std::atomic<bool> last{false};
  // Watches the queue's lifetime without extending it.
  std::weak_ptr<FMDatabaseAsyncQueue> weak = queue_;
  // Holds the queue here, so the ten blocks are still pending when the fixture lets go of its
  // reference.
  queue_->inDatabase([opened](FMDatabase*) { opened.wait(); });
  for (int i = 0; i < 10; ++i)
    queue_->inDatabase([&, i](FMDatabase* db) {
      order.push_back(i);
      db->executeUpdate("insert into t (id) values (?)", {platform::Value(i)});
      if (i == 9) last = true;
    });
  queue_.reset();
  EXPECT_FALSE(weak.expired());  // pending blocks hold it
  gate.set_value();
  // `last` is set inside the tenth block, while that block still holds the queue; waiting for
  // expiry as well covers the release of the final reference.
  ASSERT_TRUE(runUntil([&] { return last.load() && weak.expired(); }));
  ASSERT_EQ(order.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  // Every write reached the file and the connection is gone: an exclusive lock is free.
  FMDatabase check(path_);
  ASSERT_TRUE(check.open());
  // If the old connection still held a lock, the exclusive begin would fail at once.
  check.setMaxBusyRetryTimeInterval(0);
  EXPECT_TRUE(check.beginTransaction());
  auto rs = check.executeQuery("select count(*) from t");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(rs->intForColumnIndex(0), 10);
  rs->close();
  EXPECT_TRUE(check.commit());
}

TEST_F(FMDatabaseAsyncQueueTest, EachQueueHasItsOwnLabelAndPathProperty) {
  auto other = FMDatabaseAsyncQueue::databaseQueueWithPath(path_);
  ASSERT_NE(other, nullptr);
  // Both queues have the same path and class name; the object's address in the label tells them
  // apart.
  EXPECT_NE(other->queueLabel(), queue_->queueLabel());
  EXPECT_EQ(queue_->queueLabel().rfind("kivo.db.<FMDatabaseAsyncQueue: ", 0), 0u) << queue_->queueLabel();
  EXPECT_EQ(queue_->path(), path_);
}

}  // namespace

// ---- Waiting reads

TEST_F(FMDatabaseAsyncQueueTest, WaitingBlockRunsOnTheCallerWhenIdleAndAfterEarlierBlocksWhenNot) {
  createTable();
  waitForQueue(*queue_);
  // Idle: the block runs at once on the calling thread.
  std::thread::id ranOn;
  queue_->inDatabaseAndWait([&](FMDatabase* db) {
    ranOn = std::this_thread::get_id();
    ASSERT_TRUE(db && db->executeUpdate("insert into t (id, v) values (1, 'idle')"));
  });
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // Busy: it waits for the blocks queued before it, and sees their work.
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  queue_->inDatabase([opened](FMDatabase*) { opened.wait(); });
  queue_->inTransaction([](FMDatabase* db, bool*) {
    ASSERT_TRUE(db->executeUpdate("insert into t (id, v) values (2, 'queued')"));
  });
  // Opening the gate from another thread lets that happen while this one is already blocked in the
  // waiting call below. Whichever comes first, the count must include row 1 from the idle part and
  // row 2 from the queued transaction.
  std::thread release([&] { gate.set_value(); });
  int64_t seen = -1;
  queue_->inDatabaseAndWait([&](FMDatabase* db) {
    auto rs = db->executeQuery("select count(*) from t");
    seen = rs && rs->next() ? rs->longLongIntForColumnIndex(0) : -1;
    if (rs) rs->close();
  });
  release.join();
  EXPECT_EQ(seen, 2);

  // Inside a waiting block, nested waits and save points run inline.
  std::optional<DatabaseError> savePoint = DatabaseError{};
  queue_->inDatabaseAndWait([&](FMDatabase*) {
    queue_->inDatabaseAndWait(
        [](FMDatabase* db) { db->executeUpdate("insert into t (id, v) values (3, 'nested')"); });
    savePoint = queue_->inSavePoint(
        [](FMDatabase* db, bool*) { db->executeUpdate("insert into t (id, v) values (4, 'save point')"); });
  });
  EXPECT_FALSE(savePoint.has_value());
  // Rows 1 to 4: idle, queued, nested and save point.
  EXPECT_EQ(queryInt("select count(*) from t"), 4);
  EXPECT_TRUE(logLines().empty());
}

TEST_F(FMDatabaseAsyncQueueTest, QueuedBlocksNeverRunBesideAWaitingBlock) {
  createTable();
  waitForQueue(*queue_);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto enter = [&] {
    // fetch_add() returns the count before adding, so a block that enters alone sees 0; one that
    // enters beside another sees 1 and sets the flag. The yield widens the window in which an
    // overlap would show.
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    inside.fetch_sub(1);
  };
  std::atomic<int> ran{0};
  for (int round = 0; round < 200; ++round) {
    queue_->inDatabase([&](FMDatabase*) {
      enter();
      ++ran;
    });
    // Submitted right after a queued block, this one may wait on the queue or find it already idle
    // and run on this thread. Repeating it 200 times gives both paths a chance to meet the queue's
    // thread.
    queue_->inDatabaseAndWait([&](FMDatabase*) { enter(); });
  }
  // The queued blocks refer to local variables, so they must finish before the test returns; `ran`
  // counts only them, which makes 200.
  waitForQueue(*queue_);
  EXPECT_EQ(ran.load(), 200);
  EXPECT_FALSE(overlapped);
}
