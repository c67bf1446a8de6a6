/*
 * Runs the SQLite wrapper against real database files in a temporary home and checks what it
 * answers through its own calls. The fixture gives a test an open database with one empty table,
 * so the cases don't depend on each other's rows. Values go in through bound arguments, named
 * parameters or a held prepared statement, and come back through result sets that borrow
 * statements from the database's cache. Several cases hinge on that borrowing: a statement is free
 * for reuse only once its result set has closed or its prepared update has left scope. The rest
 * cover failures, transactions, closing order and damaged files.
 */
#include "utils/database/FMDatabase.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <random>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "utils/database/FMStatement.h"
#include "utils/values/PropertyDict.h"

namespace {

using platform::Value;

// A record whose property names equal its columns.
struct FavouriteChannel {
  int64_t identifier = 0;
  std::string name;
  double score = 0;
  bool pinned = false;
  platform::Bytes logo;
  Value note;  // absent until set

  static const platform::PropertyList& properties() {
    static const platform::PropertyList list = platform::PropertyList::of<FavouriteChannel>()
                                                   .add("identifier", &FavouriteChannel::identifier)
                                                   .add("name", &FavouriteChannel::name)
                                                   .add("score", &FavouriteChannel::score)
                                                   .add("pinned", &FavouriteChannel::pinned)
                                                   .add("logo", &FavouriteChannel::logo)
                                                   .add("note", &FavouriteChannel::note);
    return list;
  }
};

// The database file lives under the fixture's home directory, so the base SetUp has to run before
// the path is built, and the database has to be gone before the base TearDown.
class FMDatabaseTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    path_ = platform::Paths::join(home(), "test.db");
    db_ = std::make_unique<FMDatabase>(path_);
    ASSERT_TRUE(db_->open());
    ASSERT_TRUE(db_->executeUpdate("pragma synchronous = off"));  // no durability needed here
    ASSERT_TRUE(db_->executeStatements(
        "create table favourite (identifier integer primary key, name text, score real, pinned integer,"
        " logo blob, note text);"));
  }
  void TearDown() override {
    // Destroying the database first ends its use of the file while the home directory is still
    // there. A test that already dropped it, as one below does, leaves a null pointer here and the
    // reset does nothing.
    db_.reset();
    KivoTest::TearDown();
  }
  // A table name can't be a bound parameter, so it is joined into the text. The single row is read
  // without stepping past it; the result set closes when it goes out of scope, which frees the
  // statement.
  int count(const std::string& table) {
    auto rs = db_->executeQuery("select count(*) from " + table);
    EXPECT_TRUE(rs && rs->next());
    return rs ? rs->intForColumnIndex(0) : -1;
  }
  std::string path_;
  std::unique_ptr<FMDatabase> db_;
};

TEST_F(FMDatabaseTest, PositionalArgumentsRoundTripEveryKind) {
  // Quotes, a semicolon, a comment marker and non-ASCII bytes would each change or break the
  // statement if the text were pasted into the SQL.
  const std::string name = "it's \"quoted\"; drop table favourite; --\xe4\xb8\xad";
  ASSERT_TRUE(db_->executeUpdate("insert into favourite values (?, ?, ?, ?, ?, ?)",
                                 {Value(int64_t{1} << 40), Value(name), Value(2.5), Value(true),
                                  Value(platform::Bytes{0, 1, 0xFF}), Value::null()}));
  // 1 << 40 is 1099511627776, too large for 32 bits, so an id narrowed to int anywhere along the
  // way would fail here. The integer primary key is the row id, hence the same number.
  EXPECT_EQ(db_->lastInsertRowId(), int64_t{1} << 40);
  EXPECT_EQ(db_->changes(), 1);
  auto rs = db_->executeQuery("select * from favourite where identifier = ?", {Value(int64_t{1} << 40)});
  ASSERT_TRUE(rs);
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->longLongIntForColumn("identifier"), int64_t{1} << 40);
  EXPECT_EQ(rs->stringForColumn("name"), name);
  EXPECT_DOUBLE_EQ(rs->doubleForColumn("score"), 2.5);
  EXPECT_TRUE(rs->boolForColumn("pinned"));
  EXPECT_EQ(rs->dataForColumn("logo"), (platform::Bytes{0, 1, 0xFF}));
  EXPECT_TRUE(rs->columnIsNull("note"));
  // Reading NULL as text gives the same answer as reading an empty text; only columnIsNull or the
  // object form tells them apart.
  EXPECT_EQ(rs->stringForColumn("note"), "");
  EXPECT_EQ(rs->objectForColumnName("note"), Value::null());
  EXPECT_EQ(rs->objectForColumnName("score"), Value(2.5));
  EXPECT_EQ(rs->objectForColumnIndex(0), Value(int64_t{1} << 40));
  // The query matches one row, so this second step reaches the end, and that closes the result set
  // without a call to close().
  EXPECT_FALSE(rs->next());
  EXPECT_TRUE(rs->isClosed());
  EXPECT_EQ(count("favourite"), 1);  // the text was bound, never run
}

TEST_F(FMDatabaseTest, EmptyBytesStayABlobAndEmptyTextStaysText) {
  ASSERT_TRUE(db_->executeUpdate("insert into favourite (identifier, name, logo) values (1, ?, ?)",
                                 {Value(""), Value(platform::Bytes{})}));
  // The types are asked of SQLite itself, because stringForColumn and dataForColumn answer empty
  // for NULL as well and would hide a value stored as NULL.
  auto rs = db_->executeQuery("select typeof(name), typeof(logo) from favourite");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(rs->stringForColumnIndex(0), "text");
  EXPECT_EQ(rs->stringForColumnIndex(1), "blob");
}

TEST_F(FMDatabaseTest, NamedParametersBindFromAPropertyDictionary) {
  FavouriteChannel in;
  in.identifier = 77;
  in.name = "Lobby";
  in.score = 9.5;
  in.pinned = true;
  in.logo = {1, 2, 3};
  ASSERT_TRUE(db_->executeUpdateWithParameterDictionary(
      "insert into favourite values (:identifier, :name, :score, :pinned, :logo, :note)", getPropertyDict(in)));

  // Binding walks the statement's parameters rather than the dictionary, so the entry with no
  // matching parameter is ignored instead of failing the query.
  auto rs = db_->executeQueryWithParameterDictionary("select * from favourite where identifier = :identifier",
                                                     {{"identifier", Value(77)}, {"unused", Value("x")}});
  ASSERT_TRUE(rs && rs->next());
  FavouriteChannel out;
  // The dictionary is keyed by column name, which is why "select *" is enough to fill the record.
  FavouriteChannel::properties().fromDictionary(&out, rs->resultDictionary());
  EXPECT_EQ(out.identifier, 77);
  EXPECT_EQ(out.name, "Lobby");
  EXPECT_EQ(out.score, 9.5);
  EXPECT_TRUE(out.pinned);
  EXPECT_EQ(out.logo, (platform::Bytes{1, 2, 3}));
  EXPECT_TRUE(out.note.isNone());  // an absent property binds NULL
}

TEST_F(FMDatabaseTest, ColumnsAreFoundByNameCaseInsensitively) {
  ASSERT_TRUE(db_->executeUpdate("insert into favourite (identifier, name) values (5, 'five')"));
  // The alias gives the column a mixed-case name, so the lookups below can't succeed by exact
  // match.
  auto rs = db_->executeQuery("select identifier as Id, name from favourite");
  ASSERT_TRUE(rs);
  // The column is known before the first step, but there is no current row, so the read answers 0
  // and not 5.
  EXPECT_EQ(rs->intForColumn("id"), 0);  // no row yet
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->columnCount(), 2);
  EXPECT_EQ(rs->columnIndexForName("ID"), 0);
  EXPECT_EQ(rs->columnIndexForName("NAME"), 1);
  EXPECT_EQ(rs->columnNameForIndex(0), "Id");
  EXPECT_EQ(rs->intForColumn("iD"), 5);
  // Unknown names and indexes answer defaults.
  EXPECT_EQ(rs->columnIndexForName("missing"), -1);
  EXPECT_EQ(rs->intForColumn("missing"), 0);
  // With two columns the valid indexes are 0 and 1; 7, -1, 2 and 9 probe both sides of that range,
  // with 2 as the first one past it.
  EXPECT_EQ(rs->stringForColumnIndex(7), "");
  EXPECT_TRUE(rs->dataForColumnIndex(-1).empty());
  EXPECT_TRUE(rs->objectForColumnIndex(2).isNone());
  EXPECT_EQ(rs->columnNameForIndex(9), "");
}

TEST_F(FMDatabaseTest, StatementsAreReusedAndStartFreshEachTime) {
  const std::string insert = "insert into favourite (identifier, name, note) values (:identifier, :name, :note)";
  ASSERT_TRUE(db_->executeUpdateWithParameterDictionary(insert, {{"identifier", Value(1)}, {"name", Value("a")},
                                                                 {"note", Value("n")}}));
  // The count already includes statements kept since SetUp, so the checks below compare against
  // this number instead of a fixed one.
  const size_t cached = db_->cachedStatementCount();
  // The second use binds no note: it must be NULL again, not the note of the first use.
  ASSERT_TRUE(db_->executeUpdateWithParameterDictionary(insert, {{"identifier", Value(2)}, {"name", Value("b")}}));
  EXPECT_EQ(db_->cachedStatementCount(), cached);
  const std::string select = "select name, note from favourite where identifier = ?";
  // Both rounds use the same text, so together they add one statement to the cache, which gives
  // cached + 1 after the loop.
  for (int round = 0; round < 2; ++round) {
    auto rs = db_->executeQuery(select, {Value(2)});
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumn("name"), "b");
    EXPECT_TRUE(rs->columnIsNull("note"));
    EXPECT_FALSE(rs->next());  // runs past the end: the statement goes back to the cache
  }
  EXPECT_EQ(db_->cachedStatementCount(), cached + 1);

  // A statement still read by an open result set is not handed out again: the same text runs beside it.
  auto outer = db_->executeQuery(select, {Value(1)});
  ASSERT_TRUE(outer && outer->next());
  auto inner = db_->executeQuery(select, {Value(2)});
  ASSERT_TRUE(inner && inner->next());
  EXPECT_EQ(inner->stringForColumn("name"), "b");
  EXPECT_EQ(outer->stringForColumn("name"), "a");
  EXPECT_EQ(outer->stringForColumn("note"), "n");
  inner->close();
  outer->close();

  // A failing bind or step leaves the statement ready for the next use.
  EXPECT_FALSE(db_->executeUpdate("insert into favourite (identifier) values (?)", {}));
  EXPECT_FALSE(db_->executeUpdate("insert into favourite (identifier) values (?)", {Value(1)}));  // taken
  EXPECT_TRUE(db_->executeUpdate("insert into favourite (identifier) values (?)", {Value(3)}));
  // Rows 1, 2 and 3; neither failed insert left one behind.
  EXPECT_EQ(count("favourite"), 3);
}

TEST_F(FMDatabaseTest, CachedStatementsFollowSchemaChangesAndTheCacheStaysBounded) {
  // Asks for the column count without calling next(), so the answer comes from the statement as it
  // was handed out.
  auto columns = [&] {
    auto rs = db_->executeQuery("select * from favourite");
    return rs ? rs->columnCount() : -1;
  };
  EXPECT_EQ(columns(), 6);
  // SQLite prepares an outdated statement anew when it is stepped, and columns() takes no step. An
  // answer of 7 therefore shows that the kept six-column statement does not speak for the changed
  // table.
  ASSERT_TRUE(db_->executeUpdate("alter table favourite add column extra text"));
  EXPECT_EQ(columns(), 7);
  // A table is dropped although statements over it are kept.
  ASSERT_TRUE(db_->executeUpdate("create table scratch (x)"));
  ASSERT_TRUE(db_->executeUpdate("insert into scratch values (?)", {Value(1)}));
  ASSERT_TRUE(db_->executeUpdate("drop table scratch"));
  // The same text succeeded a moment ago and may have been kept; with the table gone it has to
  // fail rather than run from the cache.
  EXPECT_FALSE(db_->executeUpdate("insert into scratch values (?)", {Value(1)}));

  // The 300 texts all differ, so none can reuse another's statement. The equality after the loop
  // needs a limit that these and the statements kept before can fill; raising the limit well
  // beyond 300 means raising this count too.
  for (int i = 0; i < 300; ++i) {
    auto rs = db_->executeQuery("select " + std::to_string(i));
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->intForColumnIndex(0), i);
  }
  EXPECT_EQ(db_->cachedStatementCount(), FMDatabase::kMaxCachedStatements);
  db_->clearCachedStatements();
  EXPECT_EQ(db_->cachedStatementCount(), 0u);
  // A query after clearing has to prepare its statement again, which shows that the connection
  // still works with an empty cache.
  EXPECT_EQ(columns(), 7);
  EXPECT_TRUE(db_->close());  // nothing keeps the connection open
}

TEST_F(FMDatabaseTest, FailuresAnswerFalseWithTheError) {
  struct Case {
    std::string sql;
    std::vector<Value> args;
    int code;
    std::string text;
  };
  // Each case gives the expected code and a fragment of the message, so wording around the
  // fragment may change. The first two fail on the argument count, and the misspelt keyword is the
  // input of the syntax error case, so it must stay misspelt.
  const Case cases[] = {
      {"insert into favourite (identifier) values (?)", {}, SQLITE_RANGE, "bind count"},
      {"insert into favourite (identifier) values (?)", {Value(1), Value(2)}, SQLITE_RANGE, "bind count"},
      {"insert into nowhere values (1)", {}, SQLITE_ERROR, "no such table"},
      {"inesrt into favourite values (1)", {}, SQLITE_ERROR, "syntax error"},
      {"insert into favourite (identifier) values (?)", {Value(Value::Array{})}, SQLITE_MISMATCH, "cannot bind"},
      {"", {}, SQLITE_MISUSE, "empty"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(db_->executeUpdate(c.sql, c.args)) << c.sql;
    EXPECT_TRUE(db_->hadError());
    EXPECT_EQ(db_->lastErrorCode(), c.code) << c.sql;
    EXPECT_NE(db_->lastErrorMessage().find(c.text), std::string::npos) << db_->lastErrorMessage();
    // The same input goes through the query path as well, which reports failure as a null result
    // set instead of false. The error checks above come first because this call may replace the
    // stored error.
    EXPECT_EQ(db_->executeQuery(c.sql, c.args), nullptr) << c.sql;
  }
  // A success has to clear the error left by the last case; otherwise hadError() would describe an
  // older call.
  ASSERT_TRUE(db_->executeUpdate("insert into favourite (identifier) values (1)"));
  EXPECT_FALSE(db_->hadError());
  EXPECT_FALSE(db_->executeUpdate("insert into favourite (identifier) values (1)"));
  EXPECT_EQ(db_->lastErrorCode(), SQLITE_CONSTRAINT);
  EXPECT_FALSE(db_->hasOpenResultSets());
}

TEST_F(FMDatabaseTest, OpenResultSetsAreTrackedAndClosedWithTheDatabase) {
  ASSERT_TRUE(db_->executeUpdate("insert into favourite (identifier) values (1), (2)"));
  auto a = db_->executeQuery("select identifier from favourite order by identifier");
  auto b = db_->executeQuery("select identifier from favourite");
  EXPECT_TRUE(db_->hasOpenResultSets());
  ASSERT_TRUE(a->next());
  EXPECT_EQ(a->intForColumnIndex(0), 1);
  // Result set a is still open, so the next check must stay true: the database has to forget only
  // the one that was dropped.
  b.reset();  // dropping a result set closes it
  EXPECT_TRUE(db_->hasOpenResultSets());
  // Closing the database reaches the result set that is still on a row. Its reads then answer
  // defaults, 0 here where the same column gave 1 before.
  EXPECT_TRUE(db_->close());
  EXPECT_FALSE(db_->hasOpenResultSets());
  EXPECT_TRUE(a->isClosed());
  EXPECT_FALSE(a->next());
  EXPECT_EQ(a->intForColumnIndex(0), 0);

  // A closed database refuses the update with an error code instead of opening itself. Row 3 is
  // therefore missing after the reopen, and the count stays 2.
  EXPECT_FALSE(db_->executeUpdate("insert into favourite (identifier) values (3)"));
  EXPECT_EQ(db_->lastErrorCode(), SQLITE_MISUSE);
  EXPECT_TRUE(db_->open());
  EXPECT_EQ(count("favourite"), 2);
}

TEST_F(FMDatabaseTest, ResultSetOutlivingItsDatabaseIsHarmless) {
  auto rs = db_->executeQuery("select 1");
  // The result set holds a plain pointer to its database, which has to be cleared during this
  // destruction. Otherwise closing rs at the end of the test would call into a destroyed object.
  db_.reset();
  EXPECT_TRUE(rs->isClosed());
  EXPECT_FALSE(rs->next());
}

TEST_F(FMDatabaseTest, TransactionsAndSavePointsUseTheirStatements) {
  std::vector<std::string> trace;
  // The handler keeps a reference to the local vector, while the database lives on until TearDown.
  db_->setTraceHandler([&](const std::string& sql) { trace.push_back(sql); });
  EXPECT_TRUE(db_->beginTransaction());
  EXPECT_TRUE(db_->inTransaction());
  EXPECT_TRUE(db_->executeUpdate("insert into favourite (identifier) values (1)"));
  EXPECT_TRUE(db_->rollback());
  EXPECT_FALSE(db_->inTransaction());
  EXPECT_TRUE(db_->beginDeferredTransaction());
  EXPECT_TRUE(db_->executeUpdate("insert into favourite (identifier) values (2)"));
  EXPECT_TRUE(db_->commit());
  DatabaseError error;
  // The quote in the name has to be doubled inside the SQL literal, so it's becomes 'it''s' in the
  // trace below. The same name must reach all three calls or SQLite won't find the savepoint.
  EXPECT_TRUE(db_->startSavePointWithName("it's", &error));
  EXPECT_TRUE(db_->executeUpdate("insert into favourite (identifier) values (3)"));
  EXPECT_TRUE(db_->rollbackToSavePointWithName("it's", &error));
  // Rolling back to a savepoint undoes its changes but leaves it on the stack; releasing it ends
  // it, and with no transaction around it that also ends the implicit one.
  EXPECT_TRUE(db_->releaseSavePointWithName("it's", &error));
  // Detached before count() runs, so that its select does not end up in the compared trace, and
  // before the vector goes out of scope.
  db_->setTraceHandler(nullptr);
  // Row 1 was rolled back, row 2 committed and row 3 undone by the savepoint, so one row is left.
  EXPECT_EQ(count("favourite"), 1);
  const std::vector<std::string> expected = {
      "begin exclusive transaction",
      "insert into favourite (identifier) values (1)",
      "rollback transaction",
      "begin deferred transaction",
      "insert into favourite (identifier) values (2)",
      "commit transaction",
      "savepoint 'it''s';",
      "insert into favourite (identifier) values (3)",
      "rollback transaction to savepoint 'it''s';",
      "release savepoint 'it''s';",
  };
  EXPECT_EQ(trace, expected);

  // The transaction above has already ended, so SQLite itself rejects this commit.
  EXPECT_FALSE(db_->commit());
  EXPECT_NE(db_->lastErrorMessage().find("no transaction is active"), std::string::npos);
  EXPECT_FALSE(db_->releaseSavePointWithName("unknown", &error));
  EXPECT_EQ(error.code, SQLITE_ERROR);
  EXPECT_NE(error.message.find("no such savepoint"), std::string::npos);
}

TEST_F(FMDatabaseTest, UserVersionIsKept) {
  EXPECT_EQ(db_->userVersion(), 0);
  EXPECT_TRUE(db_->setUserVersion(7));
  // Closing and reopening shows that the number comes from the file and not from a member of the
  // object.
  db_->close();
  ASSERT_TRUE(db_->open());
  EXPECT_EQ(db_->userVersion(), 7);
}

TEST_F(FMDatabaseTest, OpenFailsInAMissingDirectory) {
  // SQLite creates a missing file but not the directories above it, so the open itself fails.
  FMDatabase db(platform::Paths::join(home(), "no/such/dir/x.db"));
  EXPECT_FALSE(db.open());
  EXPECT_EQ(db.lastErrorCode(), SQLITE_CANTOPEN);
  EXPECT_FALSE(db.isOpen());
}

TEST_F(FMDatabaseTest, DamagedFilesFailQueriesWithoutCrashing) {
  // A real file with a few pages of rows, then every truncation and many byte-level corruptions of it.
  ASSERT_TRUE(db_->executeStatements("create index byname on favourite(name);"));
  ASSERT_TRUE(db_->beginTransaction());
  // One transaction around the inserts avoids a commit per row. The 300 rows and the index must
  // span more than one page, which the size check below confirms.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(db_->executeUpdate("insert into favourite (identifier, name, score) values (?, ?, ?)",
                                   {Value(i), Value("channel " + std::to_string(i * 7919)), Value(i / 3.0)}));
  ASSERT_TRUE(db_->commit());
  // Closed before the file is read, so the bytes taken as the golden copy are those of a database
  // no longer in use.
  db_->close();
  std::string golden;
  ASSERT_TRUE(platform::readFile(path_, &golden));
  ASSERT_GT(golden.size(), 8000u);

  const std::string damaged = platform::Paths::join(home(), "damaged.db");
  // There is no check on the rows or on the error: a failed open, a null result set and a partial
  // read are all accepted, and the test is that none of them crashes. The filter and order on name
  // let SQLite walk the index as well as the table.
  auto readAll = [&](const std::string& contents) {
    ASSERT_TRUE(platform::writeFileAtomically(damaged, contents));
    FMDatabase db(damaged);
    if (!db.open()) return;
    if (auto rs = db.executeQuery("select * from favourite where name >= ? order by name", {Value("channel")})) {
      while (rs->next()) (void)rs->stringForColumn("name");
    }
  };
  // Cuts at page boundaries and inside the header and pages.
  for (size_t n : {size_t{0}, size_t{1}, size_t{50}, size_t{99}, size_t{100}, size_t{101}})
    readAll(golden.substr(0, n));
  // 509 does not divide the 4096-byte steps used below, so the cuts land at shifting offsets: the
  // ninth is at 4581, which is 485 bytes past 4096.
  for (size_t n = 509; n < golden.size(); n += 509) readAll(golden.substr(0, n));
  for (size_t page = 4096; page < golden.size(); page += 4096) {
    readAll(golden.substr(0, page - 1));
    readAll(golden.substr(0, page));
  }
  // The fixed seed damages the same bytes on each run, so a crash can be repeated. Each copy
  // starts from the golden file, so damage doesn't add up between rounds.
  std::mt19937 rng(3);
  for (int i = 0; i < 150; ++i) {
    std::string copy = golden;
    for (int k = 0; k < 8; ++k) copy[rng() % copy.size()] = static_cast<char>(rng());
    readAll(copy);
  }
  readAll("this is not a database, just some text that is long enough to look like a header......");
  FMDatabase garbage(damaged);
  // Opening succeeds because SQLite does not read the header until it needs the content; the error
  // appears with the first query.
  ASSERT_TRUE(garbage.open());
  EXPECT_EQ(garbage.executeQuery("select * from favourite"), nullptr);
  EXPECT_EQ(garbage.lastErrorCode(), SQLITE_NOTADB);
}

}  // namespace

// Covers the path that binds typed values straight into a held statement, without wrapping them in
// Value first.
TEST_F(FMDatabaseTest, PreparedUpdatesBindTypedValuesAndRunRepeatedly) {
  const std::string insert = "insert into favourite (identifier, name, score, note) values (?, ?, ?, ?)";
  {
    auto update = db_->prepareUpdate(insert);
    ASSERT_TRUE(update);
    for (int i = 1; i <= 3; ++i) {
      FMStatement& s = update.statement();
      const std::optional<std::string> note = i == 2 ? std::nullopt : std::optional<std::string>("n");
      // The binds are evaluated before run() is entered, and its argument is false as soon as one
      // of them fails. Round 2 binds score 1.0 and a NULL note, the row that is read back below.
      ASSERT_TRUE(update.run(s.bindInt64(1, i) && s.bindText(2, "name" + std::to_string(i)) &&
                             s.bindDouble(3, i * 0.5) && s.bindOptionalText(4, note)));
    }
    // A failing step answers false with the error, and the statement stays usable.
    FMStatement& s = update.statement();
    EXPECT_FALSE(update.run(s.bindInt64(1, 1) && s.bindNull(2) && s.bindNull(3) && s.bindNull(4)));
    EXPECT_NE(db_->lastErrorCode(), SQLITE_OK);
    // The statement has four parameters, so binding number 9 fails and run() has to answer false.
    EXPECT_FALSE(update.run(s.bindInt64(9, 1)));  // no such parameter
    EXPECT_TRUE(update.run(s.bindInt64(1, 4) && s.bindNull(2) && s.bindOptionalInt(3, std::optional<int>()) &&
                           s.bindNull(4)));
  }
  // Rows 1 to 4; the duplicate and the failed bind added nothing.
  EXPECT_EQ(count("favourite"), 4);
  auto rs = db_->executeQuery("select name, score, note from favourite where identifier = 2");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(rs->stringForColumn("name"), "name2");
  EXPECT_DOUBLE_EQ(rs->doubleForColumn("score"), 1.0);
  EXPECT_TRUE(rs->columnIsNull("note"));
  rs->close();
  // The held statement went back to the cache: the same text runs through the boxed path too.
  const size_t cached = db_->cachedStatementCount();
  EXPECT_TRUE(db_->executeUpdate(insert, {Value(5), Value("e"), Value(1.5), Value()}));
  EXPECT_EQ(db_->cachedStatementCount(), cached);
  EXPECT_FALSE(db_->prepareUpdate("insert into nowhere values (?)"));
}
