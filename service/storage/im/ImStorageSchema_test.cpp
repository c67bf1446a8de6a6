/*
 * Opens the IM store on files in different states and checks what the opening leaves behind: the
 * version, the tables, the indexes and the rows. The SQL texts stack: each one starts from the
 * file the previous one made and ends by setting user_version, so joining them gives a file of the
 * wanted version. A test usually writes such a file with exec, opens the store, and compares the
 * migration report with the file itself. Where the store was already open, drain comes before the
 * file is changed by hand. The last tests cover the shared store per user and the local message
 * ids taken up from the file.
 */
#include <filesystem>

#include "service/storage/im/ImStorageRows.h"
#include "service/types/im/LocalMessageId.h"
#include "testing/support/service/storage/im/ImStorageTestSupport.h"
#include "utils/files/FileUtils.h"

namespace {

// Files as earlier releases left them.
const char* const kVersion1Schema = R"sql(
CREATE TABLE Users (uid INTEGER NOT NULL PRIMARY KEY, nickname TEXT NULL, imid INTEGER NULL, experience INTEGER NULL,
  remark TEXT NULL, signature TEXT NULL, gender INTEGER NULL, birthday TIMESTAMP NULL, area INTEGER NULL,
  province INTEGER NULL, city INTEGER NULL, self_intro TEXT NULL, portrait_url TEXT NULL, vip_grade INTEGER NULL,
  vip_type INTEGER NULL, timestamp INTEGER NULL, flowerCount INTEGER NULL, fansCount INTEGER NULL);
CREATE TABLE Buddies (uid INTEGER NOT NULL PRIMARY KEY, group_id INTEGER NULL);
CREATE TABLE BuddyGroups (gid INTEGER NOT NULL PRIMARY KEY, name TEXT NULL);
CREATE TABLE ImMessages (peer_id INTEGER DEFAULT '0' NOT NULL, msg_id INTEGER DEFAULT '0' NOT NULL,
  msg_direction INTEGER NULL, msg_type INTEGER NULL, msg_sub_type INTEGER NULL, msg_state INTEGER NULL,
  msg_flag INTEGER NULL, msg_text TEXT NULL, msg_uuid TEXT NULL, send_time TIMESTAMP NULL,
  recv_time TIMESTAMP NOT NULL, PRIMARY KEY (peer_id, msg_id));
CREATE TABLE ImMsgAttachments (msg_id INTEGER NOT NULL, peer_id INTEGER NOT NULL, location INTEGER NULL,
  length INTEGER NULL, type INTEGER NULL, state INTEGER NULL, remote_url TEXT NOT NULL, local_file TEXT NULL,
  PRIMARY KEY (peer_id, msg_id, remote_url));
CREATE TABLE BuddyRequests (peer_id INTEGER NOT NULL, direction INTEGER NOT NULL, state INTEGER NOT NULL,
  type INTEGER NOT NULL, verification_msg TEXT NULL, invitation_code TEXT NULL, request_time TIMESTAMP NULL,
  read_status INTEGER DEFAULT '0' NOT NULL, PRIMARY KEY (peer_id, direction));
CREATE TABLE IF NOT EXISTS QunJoinRequests (qun_id INTEGER NOT NULL, requestor_id INTEGER NOT NULL, msg TEXT NULL,
  request_time TIMESTAMP NOT NULL, status INTEGER NOT NULL, PRIMARY KEY (qun_id, requestor_id));
CREATE TABLE IF NOT EXISTS QunInfos (qun_id INTEGER NOT NULL PRIMARY KEY, parent_id INTEGER NULL, name TEXT NULL,
  icon_url TEXT NULL, announcement TEXT NULL, total_memeber_count INTEGER NULL, flag INTEGER NULL,
  last_msg_time TIMESTAMP NULL, unread_msg_count INTEGER NULL);
CREATE TABLE IF NOT EXISTS QunMsgAttachments (msg_id BIGINT NOT NULL, qun_id INTEGER NOT NULL,
  location INTEGER NOT NULL, length INTEGER NOT NULL, type INTEGER NULL, state INTEGER NULL,
  remote_url TEXT NOT NULL, PRIMARY KEY (qun_id, msg_id, location));
CREATE TABLE IF NOT EXISTS QunMessages (qun_id INTEGER DEFAULT '0' NOT NULL, msg_id BIGINT NOT NULL,
  state INTEGER NOT NULL, sender_uid INTEGER NOT NULL, sender_name TEXT NULL, send_time TIMESTAMP NULL,
  msg_text TEXT NOT NULL, retry_count INTEGER NULL, PRIMARY KEY (qun_id, msg_id, sender_uid));
INSERT INTO Users (uid, nickname, timestamp) VALUES (11, 'eleven', 1000);
INSERT INTO ImMessages VALUES (11, 500, -1, 1, 100, 100, 0, 'hello', 'u-500', 1000.5, 1001.25);
INSERT INTO ImMessages VALUES (11, 501, 1, 1, 100, 202, 0, 'reply', NULL, 1002, 1002);
INSERT INTO ImMsgAttachments VALUES (500, 11, 0, 10, 1, 103, 'http://pic/1', '/tmp/none.jpg');
INSERT INTO QunInfos (qun_id, name) VALUES (77, 'group');
PRAGMA user_version = 1;
)sql";

// Runs on top of the version 1 text. ImMessages still has its old key here, peer and id without
// the direction.
const char* const kVersion2Additions = R"sql(
CREATE TABLE IF NOT EXISTS ImGallery (uid INTEGER DEFAULT '0' NOT NULL, pic_id INTEGER NOT NULL, url TEXT NOT NULL,
  type INTEGER DEFAULT '0', size INTEGER NOT NULL, PRIMARY KEY (uid, pic_id, size));
CREATE TABLE UserGenerateStoredData (uid INTEGER NOT NULL PRIMARY KEY, data TEXT NULL, type INTEGER NULL);
CREATE TABLE QunMsgBubbleData (msg_id BIGINT NOT NULL PRIMARY KEY, data TEXT NULL);
CREATE TABLE ImMsgBubbleData (msg_id INTEGER NOT NULL PRIMARY KEY, peer_id INTEGER DEFAULT '0' NOT NULL,
  data TEXT NULL);
INSERT INTO ImGallery VALUES (11, 7, 'http://gallery/7', 1, 0);
INSERT INTO ImMsgBubbleData VALUES (500, 11, 'bubble');
PRAGMA user_version = 2;
)sql";

// The release every user has: the messages rebuilt with the direction in their key, as its step 3 left them.
const char* const kVersion3Rebuild = R"sql(
CREATE TABLE ImMessages1 (peer_id INTEGER DEFAULT '0' NOT NULL, msg_id INTEGER DEFAULT '0' NOT NULL,
  msg_direction INTEGER DEFAULT '-1' NOT NULL, msg_type INTEGER NULL, msg_sub_type INTEGER NULL,
  msg_state INTEGER NULL, msg_flag INTEGER NULL, msg_text TEXT NULL, msg_uuid TEXT NULL, send_time TIMESTAMP NULL,
  recv_time TIMESTAMP NOT NULL, PRIMARY KEY (peer_id, msg_id, msg_direction));
INSERT INTO ImMessages1 SELECT * FROM ImMessages;
DROP TABLE ImMessages;
ALTER TABLE ImMessages1 RENAME TO ImMessages;
PRAGMA user_version = 3;
)sql";

// The index names just peer_id, yet it gives the rows in taken order: SQLite ends each index entry
// with the rowid, so the entries of one peer are already sorted by it.
const char* const kPagesIndex = "CREATE INDEX ImMessagesInTakenOrder ON ImMessages (peer_id);";

// Sorted by name and compared as a whole list, so a table left over fails a test as surely as a
// missing one.
const std::vector<std::string> kAllTables = {"Buddies",
                                             "BuddyGroups",
                                             "BuddyRequests",
                                             "ImGallery",
                                             "ImMessages",
                                             "ImMsgAttachments",
                                             "ImMsgBubbleData",
                                             "QunInfos",
                                             "QunJoinRequests",
                                             "QunMessages",
                                             "QunMsgAttachments",
                                             "QunMsgBubbleData",
                                             "UserGenerateStoredData",
                                             "Users"};

class ImStorageSchemaTest : public ImStorageTest {
 protected:
  // Both directions of one peer and id can be stored: the key holds the direction.
  void expectDirectionInKey() {
    // Under the key of versions 1 and 2 the second message would collide with the first. The call
    // adds two rows to ImMessages, so a test must count its own rows before it.
    EXPECT_TRUE(saveMessages({message(90, 1, 1, 10), message(90, 1, -1, 10)}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages WHERE peer_id = 90 AND msg_id = 1"), 2);
  }
  // A conversation's page reads its rows through the index of the peer's messages in the order taken in.
  void expectPagesInTakenOrderIndexed() {
    std::string plan;
    // EXPLAIN QUERY PLAN only describes how SQLite would run the query, so peer 90 needs no rows.
    // The query has the shape of a page: older than a given rowid, newest first.
    for (auto& r : rows("EXPLAIN QUERY PLAN SELECT msg_id FROM ImMessages WHERE (peer_id = 90 AND rowid < 9) "
                        "ORDER BY rowid DESC LIMIT 20"))
      plan += r["detail"].asString() + ";";
    EXPECT_NE(plan.find("ImMessagesInTakenOrder"), std::string::npos) << plan;
    // A temporary B-tree would mean that SQLite collects and sorts the peer's rows before it can
    // apply the LIMIT.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
  // The ids of stamped messages ahead of a second are read through their own index, not the whole table.
  void expectStampedIdsIndexed() {
    // Both forms of the query are checked, since each is planned on its own. The bounded one takes
    // a second argument, the first id no longer wanted.
    for (bool bounded : {false, true}) {
      std::string plan;
      for (auto& r : rows("EXPLAIN QUERY PLAN " + imstorage::stampedIdsQuery(bounded),
                          bounded ? std::vector<platform::Value>{5, 9} : std::vector<platform::Value>{5}))
        plan += r["detail"].asString() + ";";
      // The match is on the exact words: an index widened to cover the query would be reported as
      // USING COVERING INDEX and fail here.
      EXPECT_NE(plan.find("USING INDEX ImMessagesStampedIds"), std::string::npos) << plan;
      // Here the temporary B-tree would come from DISTINCT; an index that delivers the ids in
      // order makes equal ones neighbours, and none is needed.
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
  }
  // Every table's text and row count: what an opening must leave alone.
  std::vector<std::string> snapshot() {
    // Indexes are listed too, by name and text, but rows are counted for tables only. The count
    // does not show a changed value in a row that stays.
    std::vector<std::string> out;
    for (auto& r : rows("SELECT name, sql FROM sqlite_master ORDER BY name")) {
      std::string line = r["name"].asString() + "|" + r["sql"].asString();
      if (r["sql"].asString().rfind("CREATE TABLE", 0) == 0)
        line += "|" + std::to_string(count("SELECT COUNT(*) FROM " + r["name"].asString()));
      out.push_back(line);
    }
    return out;
  }
  // Leaves a file at version 5 with one message in it. The drain lets the store's queued work
  // finish before a test alters the file with exec.
  void makeCurrentFile() {
    open();
    saveMessages({message(11, 500, -1, 1000)});
    drain();
  }
};

TEST_F(ImStorageSchemaTest, NewFileGetsTheWholeSchemaInOneOpening) {
  const auto report = open().migrationReport();
  EXPECT_EQ(report.outcome, MigrationOutcome::Migrated);
  // SQLite reports user_version 0 for a file that never set it, so a new file migrates from 0 and
  // runs each step.
  EXPECT_EQ(report.fromVersion, 0);
  EXPECT_EQ(report.stepsRun, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(fileVersion(), 5);
  EXPECT_EQ(tables(), kAllTables);  // fourteen, no ImMessages1 left behind
  expectDirectionInKey();
  expectPagesInTakenOrderIndexed();
  expectStampedIdsIndexed();
}

TEST_F(ImStorageSchemaTest, MigratesFromEveryOlderVersionKeepingTheRows) {
  // The steps expected are those above the file's version: a file at 2 runs 3, 4 and 5.
  struct Case {
    const char* name;
    std::string sql;
    std::vector<int> steps;
  };
  const std::string version2 = std::string(kVersion1Schema) + kVersion2Additions;
  const std::string version3 = version2 + kVersion3Rebuild;
  const Case cases[] = {
      {"version 1", kVersion1Schema, {2, 3, 4, 5}},
      {"version 2", version2, {3, 4, 5}},
      {"version 3", version3, {4, 5}},
      // A file of that version that has the pages' index already: the step keeps it and goes on.
      {"version 3 with the pages' index", version3 + kPagesIndex, {4, 5}},
      {"version 4", version3 + kPagesIndex + "PRAGMA user_version = 4;", {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its file from nothing; the plain CREATE TABLE statements would fail on the
    // tables of the case before.
    std::filesystem::remove(path_);
    exec(c.sql);
    const auto report = open().migrationReport();
    EXPECT_EQ(report.outcome, MigrationOutcome::Migrated);
    EXPECT_EQ(report.stepsRun, c.steps);
    EXPECT_EQ(fileVersion(), 5);
    EXPECT_EQ(tables(), kAllTables);
    expectPagesInTakenOrderIndexed();
    expectStampedIdsIndexed();
    // Ordered by id, message 500 comes first and 501 second. The rebuild moves the rows to a new
    // table, so the values are checked column by column: a shift between columns would keep the
    // count and still lose the data.
    auto messages = rows("SELECT * FROM ImMessages ORDER BY msg_id");
    ASSERT_EQ(messages.size(), 2u);
    auto first = messages[0];
    EXPECT_EQ(first["msg_direction"], platform::Value(-1));
    EXPECT_EQ(first["msg_state"], platform::Value(100));
    EXPECT_EQ(first["msg_text"], platform::Value("hello"));
    EXPECT_EQ(first["msg_uuid"], platform::Value("u-500"));
    EXPECT_EQ(first["send_time"], platform::Value(1000.5));
    EXPECT_EQ(first["recv_time"], platform::Value(1001.25));
    EXPECT_EQ(messages[1]["msg_direction"], platform::Value(1));
    // A NULL uuid must stay NULL and not turn into an empty text.
    EXPECT_TRUE(messages[1]["msg_uuid"].isNull());
    EXPECT_EQ(count("SELECT COUNT(*) FROM ImMsgAttachments"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Users"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QunInfos"), 1);
    // Comes after the counts, because it stores two more messages.
    expectDirectionInKey();
    // The fixture is taken down and set up by hand, so the next case starts with a fresh one. The
    // SetUp after the last case is matched by the TearDown that GoogleTest runs itself.
    TearDown();
    SetUp();
  }
}

// Version 2 allows NULL in msg_direction, while the rebuilt table declares it NOT NULL. The
// column's default of -1 does not help, since a default applies to a column left out of the INSERT
// and not to a NULL copied into it. The copy has to supply the -1 itself.
TEST_F(ImStorageSchemaTest, MessageWithoutDirectionIsCopiedAsIncoming) {
  // Such a row would otherwise fail the copy at every opening and keep the file at version 2 for good.
  exec(std::string(kVersion1Schema) + kVersion2Additions +
       "INSERT INTO ImMessages (peer_id, msg_id, msg_text, recv_time) VALUES (12, 9, 'old', 5);");
  EXPECT_EQ(open().migrationReport().outcome, MigrationOutcome::Migrated);
  EXPECT_EQ(count("SELECT msg_direction FROM ImMessages WHERE peer_id = 12 AND msg_id = 9"), -1);
}

TEST_F(ImStorageSchemaTest, FailingStepRollsTheOpeningBackAndTheNextOpeningRetries) {
  // A file at version 1 that already holds a table of version 2: step 2 fails at its second statement.
  exec(std::string(kVersion1Schema) + "CREATE TABLE UserGenerateStoredData (x INTEGER);");
  // Taken with the stray table in place, so the comparison after the failure expects that table to
  // remain as well.
  const auto before = snapshot();
  const auto report = open().migrationReport();
  EXPECT_EQ(report.outcome, MigrationOutcome::StepFailed);
  EXPECT_EQ(report.failedStep, 2);
  // The list names the steps that were started, so the failed one is in it.
  EXPECT_EQ(report.stepsRun, std::vector<int>{2});  // step 3 never started
  EXPECT_EQ(report.version, 1);
  EXPECT_EQ(fileVersion(), 1);
  EXPECT_EQ(snapshot(), before);  // not even the gallery table of the failed step remains
  EXPECT_TRUE(log().contains("Failed to create table UserGenerateStoredData, error:"));
  EXPECT_TRUE(log().contains("Failed to upgrade the private db storage to version 2"));

  // The store still answers; its next opening, once the stray table is gone, runs steps 2 to 5.
  auto users = awaitOne<ImStorage::UserInfoList>([&](auto cb) { store().queryUserInfos({11}, cb); });
  // User 11 comes from the version 1 text: the old file can still be read after the failed
  // migration.
  EXPECT_EQ(users.size(), 1u);
  drain();
  exec("DROP TABLE UserGenerateStoredData;");
  const auto retry = open().migrationReport();
  EXPECT_EQ(retry.outcome, MigrationOutcome::Migrated);
  EXPECT_EQ(retry.stepsRun, (std::vector<int>{2, 3, 4, 5}));
  // Messages 500 and 501 of the version 1 text came through both the failed opening and the retry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 2);
}

// The stray ImMessages1 takes the name that step 3 needs for its rebuilt table, so the step stops
// before the old messages are dropped. The file stays at version 2, and the equal snapshot shows
// both the messages and the stray table still there.
TEST_F(ImStorageSchemaTest, FailingLastStepLeavesTheMessagesAsTheyWere) {
  exec(std::string(kVersion1Schema) + kVersion2Additions + "CREATE TABLE ImMessages1 (x INTEGER);");
  const auto before = snapshot();
  const auto report = open().migrationReport();
  EXPECT_EQ(report.outcome, MigrationOutcome::StepFailed);
  EXPECT_EQ(report.failedStep, 3);
  EXPECT_EQ(fileVersion(), 2);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(log().contains("Failed to create table ImMessages1, error:"));
}

// The version is already 5, so no step runs; the gallery is replaced by a repair apart from the
// steps. What marks it as old is its shape, without the size column. Its row is given up and not
// converted, while the message stays.
TEST_F(ImStorageSchemaTest, CurrentFileWithOldGalleryGetsAnEmptyNewOne) {
  makeCurrentFile();
  exec(
      "DROP TABLE ImGallery; CREATE TABLE ImGallery (uid INTEGER, pic_id INTEGER, url TEXT);"
      "INSERT INTO ImGallery VALUES (1, 2, 'u');");
  const auto report = open().migrationReport();
  EXPECT_EQ(report.outcome, MigrationOutcome::Current);
  EXPECT_TRUE(report.stepsRun.empty());
  EXPECT_EQ(fileVersion(), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImGallery"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('ImGallery') WHERE name = 'size'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 1);
}

// The missing group tables are added beside those that exist: the group stored here must survive,
// which it would not if QunInfos were made anew.
TEST_F(ImStorageSchemaTest, CurrentFileWithoutGroupMessagesGetsTheGroupTables) {
  makeCurrentFile();
  exec(
      "DROP TABLE QunMessages; DROP TABLE QunMsgAttachments; INSERT INTO QunInfos (qun_id, name) VALUES (5, "
      "'g');");
  open();
  EXPECT_EQ(tables(), kAllTables);
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunInfos"), 1);
  EXPECT_EQ(fileVersion(), 5);
}

TEST_F(ImStorageSchemaTest, CompleteCurrentFileIsLeftAlone) {
  makeCurrentFile();
  // This row fits the current gallery. Were the gallery replaced here as an old one is, its count
  // in the snapshot would fall from 1 to 0.
  exec("INSERT INTO ImGallery VALUES (1, 2, 'u', 1, 0);");
  const auto before = snapshot();
  EXPECT_EQ(open().migrationReport().outcome, MigrationOutcome::Current);
  EXPECT_EQ(snapshot(), before);
}

// Version 6 is above the highest step, so nothing is migrated and the number is kept, though the
// report still says Current. The repairs of missing tables do not depend on the version being
// exactly 5.
TEST_F(ImStorageSchemaTest, NewerFileIsNeverDowngradedButStillRepaired) {
  makeCurrentFile();
  exec("PRAGMA user_version = 6; DROP TABLE ImGallery; DROP TABLE QunMessages;");
  const auto report = open().migrationReport();
  EXPECT_EQ(report.outcome, MigrationOutcome::Current);
  EXPECT_TRUE(report.stepsRun.empty());
  EXPECT_EQ(fileVersion(), 6);
  EXPECT_EQ(tables(), kAllTables);
}

TEST_F(ImStorageSchemaTest, StoreOfEachUserHasItsOwnFile) {
  std::filesystem::create_directories(FileUtils::getLocalDirectory(kLocalDirectoryDbs));
  auto first = ImStorage::sharedObjectForUid(7);
  EXPECT_EQ(first->path(), FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "7.db");
  // Asking again for the same user gives the same store; asking for another one replaces it.
  EXPECT_EQ(ImStorage::sharedObjectForUid(7), first);
  auto second = ImStorage::sharedObjectForUid(8);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->path(), FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "8.db");
  // Neither store is certain to have finished migrating when it is returned, so the test runs
  // until both reports say so.
  EXPECT_TRUE(runUntil(
      [&] { return second->migrationReport().succeeded() && first->migrationReport().succeeded(); }));

  // Back to user 7: the rebuilt store reads what the old one was still writing.
  first->saveUserInfos({user(70)->baseInfo(), user(71)->baseInfo()});
  // Nothing waits for the save just handed to the old store, so both users can be found only if
  // the new store's query comes after that write. The test still holds the old store, so the two
  // pointers compared below belong to two living objects.
  auto again = ImStorage::sharedObjectForUid(7);
  EXPECT_NE(again, first);
  const auto users = awaitOne<ImStorage::UserInfoList>([&](auto cb) { again->queryUserInfos({70, 71}, cb); });
  EXPECT_EQ(users.size(), 2u);
}

TEST_F(ImStorageSchemaTest, NobodySignedInOpensTheFileOfUserZero) {
  std::filesystem::create_directories(FileUtils::getLocalDirectory(kLocalDirectoryDbs));
  auto store = ImStorage::sharedObject();
  EXPECT_EQ(store->path(), FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "0.db");
  // The second call must find the store of user 0 again, as for a user who is signed in.
  EXPECT_EQ(ImStorage::sharedObject(), store);
  EXPECT_TRUE(runUntil([&] { return store->migrationReport().succeeded(); }));
}

TEST_F(ImStorageSchemaTest, LocalIdsContinueAfterThoseOfTheFile) {
  const uint32_t now = static_cast<uint32_t>(clock().nowSeconds());
  open();
  auto local = message(3, now + 5, 1, 10);  // five messages created within the last second before a restart
  // An incoming message carries an id that is not one of this user's stamps. Its id is the higher
  // of the two on purpose: had it been counted, the next local id would be now + 51 and not now +
  // 6.
  auto received = message(3, now + 50, -1, 10);
  received->setMsgUuid("from-service");
  EXPECT_TRUE(saveMessages({local, received}));
  // Both messages must be in the file before the counter is reset, since the next opening takes
  // the ids from there.
  drain();
  // Stands for the restart: the counter in memory is forgotten, and what the file holds has to
  // bring it back.
  LocalMessageId::reset();
  open();
  drain();  // the stored ids are read by the block queued after the migration
  EXPECT_EQ(LocalMessageId::next(), now + 6);
}

}  // namespace
