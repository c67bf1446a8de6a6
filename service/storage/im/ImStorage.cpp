/*
 * Opens a user's IM database and hands out the shared store for it. Construction passes a schema
 * plan to BaseStorage, then queues one block that moves the local id counter past the ids on disk
 * and restores the messages held in the reserve file. The schema steps build on each other: the
 * first creates the message table, the third rebuilds it under a wider key, and the last two index
 * the rebuilt table. The shared store sits in one per-user slot, which a hook registered with the
 * platform's singletons empties.
 */
#include "service/storage/im/ImStorage.h"

#include <atomic>

#include "platform/core/Clock.h"
#include "platform/core/Singletons.h"
#include "service/account/core/AuthModel.h"
#include "service/types/im/LocalMessageId.h"
#include "service/storage/base/PerUserStore.h"
#include "service/storage/im/ImStorageRows.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMResultSet.h"
#include "utils/files/FileUtils.h"

namespace {

// The group tables, created with the first version and again whenever a current file lacks them.
const SchemaStatement kQunTables[] = {
    {"CREATE TABLE IF NOT EXISTS QunJoinRequests (qun_id INTEGER NOT NULL, requestor_id INTEGER NOT NULL, "
     "msg TEXT NULL, request_time TIMESTAMP NOT NULL, status INTEGER NOT NULL, "
     "PRIMARY KEY (qun_id, requestor_id))",
     "Failed to create table QunJoinRequests, error:"},
    {"CREATE TABLE IF NOT EXISTS QunInfos (qun_id INTEGER NOT NULL PRIMARY KEY, parent_id INTEGER NULL, "
     "name TEXT NULL, icon_url TEXT NULL, announcement TEXT NULL, total_memeber_count INTEGER NULL, "
     "flag INTEGER NULL, last_msg_time TIMESTAMP NULL, unread_msg_count INTEGER NULL)",
     "Failed to create table QunInfos, error:"},
    {"CREATE TABLE IF NOT EXISTS QunMsgAttachments (msg_id BIGINT NOT NULL, qun_id INTEGER NOT NULL, "
     "location INTEGER NOT NULL, length INTEGER NOT NULL, type INTEGER NULL, state INTEGER NULL, "
     "remote_url TEXT NOT NULL, PRIMARY KEY (qun_id, msg_id, location))",
     "Failed to create table QunMsgAttachments, error:"},
    {"CREATE TABLE IF NOT EXISTS QunMessages (qun_id INTEGER DEFAULT '0' NOT NULL, msg_id BIGINT NOT NULL, "
     "state INTEGER NOT NULL, sender_uid INTEGER NOT NULL, sender_name TEXT NULL, send_time TIMESTAMP NULL, "
     "msg_text TEXT NOT NULL, retry_count INTEGER NULL, PRIMARY KEY (qun_id, msg_id, sender_uid))",
     "Failed to create table QunMessages, error:"},
};

// Used both by the second schema step and by the repair. The key includes size, so one picture can
// have a row per size: (7, 100, 1) and (7, 100, 2) stand side by side, while a second (7, 100, 1)
// collides.
const char* const kCreateGallery =
    "CREATE TABLE IF NOT EXISTS ImGallery (uid INTEGER DEFAULT '0' NOT NULL, pic_id INTEGER NOT NULL, "
    "url TEXT NOT NULL, type INTEGER DEFAULT '0', size INTEGER NOT NULL, PRIMARY KEY (uid, pic_id, size))";

// Built on the first call, so nothing here depends on the order in which static objects of
// different files are initialised.
PerUserStore<ImStorage>& slot() {
  static PerUserStore<ImStorage> s;
  return s;
}

// Makes local message ids handed out from now on larger than those this file already holds, so a message
// created right after a restart cannot take the id of one created just before it.
void noteStoredLocalIds(FMDatabase& db) {
  // Ids above this limit are ignored, so one stored id far ahead of the clock cannot drag the
  // counter along. With a clock at 1000 and a lead of 60, an id of 1060 still counts and 1061 does
  // not; the largest id within the limit is used instead.
  const int64_t newestPossible = platform::Clock::current().nowSeconds() + LocalMessageId::kMaxLeadSeconds;
  // One-to-one rows that carry a msg_uuid are left out; the group query has no such condition, so
  // each group row up to the limit counts, whoever sent it.
  for (const char* sql : {"SELECT MAX(msg_id) FROM ImMessages WHERE msg_uuid IS NULL AND msg_id <= ?",
                          "SELECT MAX(msg_id) FROM QunMessages WHERE msg_id <= ?"}) {
    auto rs = db.executeQuery(sql, {newestPossible});
    // MAX over no matching rows still yields one row, holding NULL. The null check keeps an empty
    // table from being noted as id 0, and a failed query skips its own table without stopping the
    // loop.
    if (rs && rs->next() && !rs->columnIndexIsNull(0))
      LocalMessageId::noteUsed(rs->longLongIntForColumnIndex(0));
    if (rs) rs->close();
  }
}

}  // namespace

SchemaPlan ImStorage::schemaPlan() {
  SchemaPlan plan;
  plan.storeName = "private";
  plan.newestVersion = kSchemaVersion;
  // Maps a version number to the step that reaches it. Raising kSchemaVersion needs a matching
  // case here, since a number without one reports failure.
  plan.upgradeToVersion = [](FMDatabase& db, int version) {
    switch (version) {
      case 1:
        return upgradeToVersion1(db);
      case 2:
        return upgradeToVersion2(db);
      case 3:
        return upgradeToVersion3(db);
      case 4:
        return upgradeToVersion4(db);
      case 5:
        return upgradeToVersion5(db);
      default:
        return false;
    }
  };
  plan.repairCurrent = &ImStorage::repairCurrentSchema;
  return plan;
}

ImStorage::ImStorage(const std::string& path) : BaseStorage(path, schemaPlan()) {
  // Without a queue kept_ stays null, which is why the destructor and keptMessageCount test it
  // before use.
  if (!queue()) return;
  kept_ = std::make_shared<ImKeptMessages>(queue(), &ImStorage::writeKeptMessageRows,
                                           &ImStorage::writeKeptQunRow,
                                           std::make_unique<ImKeptMessagesFile>(keptMessagesPath(path)));
  // The block holds its own reference to the kept messages and does not capture the store, so it
  // never touches the ImStorage object, whenever it runs.
  queue()->inDatabase([kept = kept_](FMDatabase* db) {
    if (!db) return;
    noteStoredLocalIds(*db);
    // Before anything else is read: what an earlier process kept while the disk was full is stored first.
    kept->restore(*db);
  });
}

// For "42.db" this gives "42.db.kept". The name must stay the same between runs, because the next
// store finds the messages left behind through it.
std::string ImStorage::keptMessagesPath(const std::string& path) { return path + ".kept"; }

ImStorage::~ImStorage() {
  // Runs before the members and the BaseStorage part are destroyed, so the base's queue still
  // exists while the last messages are written.
  if (kept_) kept_->flushAndWait();
}

std::shared_ptr<ImStorage> ImStorage::sharedObject() {
  return sharedObjectFor([] { return AuthModel::sharedObject().myUid(); });
}

// Shares its slot with sharedObject, so asking for another uid replaces the store in place;
// callers still holding the earlier pointer keep that store alive.
std::shared_ptr<ImStorage> ImStorage::sharedObjectForUid(uint32_t uid) {
  return sharedObjectFor([uid] { return uid; });
}

std::shared_ptr<ImStorage> ImStorage::sharedObjectFor(const std::function<uint32_t()>& currentUid) {
  static std::atomic<bool> registered{false};
  // exchange returns the previous value, so when several threads arrive first at once, exactly one
  // adds the hook.
  if (!registered.exchange(true))
    platform::Singletons::add("ImStorage", [] {
      // Cleared before the slot is emptied: a call landing between the two lines then registers
      // again. In the reverse order it could build a new store without registering a hook.
      registered.store(false);
      resetSharedObject();
    });
  return slot().storeFor(
      currentUid, [](uint32_t u) { return std::make_shared<ImStorage>(FileUtils::getImDatabaseName(u)); });
}

void ImStorage::resetSharedObject() { slot().reset(); }

// Plain CREATE TABLE fails on a table that already exists, unlike the group statements.
// upgradeToVersion3 copies ImMessages by column name, so the columns declared here and listed
// there must agree.
bool ImStorage::upgradeToVersion1(FMDatabase& db) {
  const bool created = runSchemaStatements(
      db, "ImStorage::upgradeToVersion1",
      {
          {"CREATE TABLE Users (uid INTEGER NOT NULL PRIMARY KEY, nickname TEXT NULL, imid INTEGER NULL, "
           "experience INTEGER NULL, remark TEXT NULL, signature TEXT NULL, gender INTEGER NULL, "
           "birthday TIMESTAMP NULL, area INTEGER NULL, province INTEGER NULL, city INTEGER NULL, "
           "self_intro TEXT NULL, portrait_url TEXT NULL, vip_grade INTEGER NULL, vip_type INTEGER NULL, "
           "timestamp INTEGER NULL, flowerCount INTEGER NULL, fansCount INTEGER NULL)",
           "Failed to create table Users, error:"},
          {"CREATE TABLE Buddies (uid INTEGER NOT NULL PRIMARY KEY, group_id INTEGER NULL)",
           "Failed to create table Buddies, error:"},
          {"CREATE TABLE BuddyGroups (gid INTEGER NOT NULL PRIMARY KEY, name TEXT NULL)",
           "Failed to create table BuddyGroups, error:"},
          {"CREATE TABLE ImMessages (peer_id INTEGER DEFAULT '0' NOT NULL, msg_id INTEGER DEFAULT '0' NOT "
           "NULL, "
           "msg_direction INTEGER NULL, msg_type INTEGER NULL, msg_sub_type INTEGER NULL, msg_state INTEGER "
           "NULL, "
           "msg_flag INTEGER NULL, msg_text TEXT NULL, msg_uuid TEXT NULL, send_time TIMESTAMP NULL, "
           "recv_time TIMESTAMP NOT NULL, PRIMARY KEY (peer_id, msg_id))",
           "Failed to create table ImMessages, error:"},
          {"CREATE TABLE ImMsgAttachments (msg_id INTEGER NOT NULL, peer_id INTEGER NOT NULL, location "
           "INTEGER NULL, "
           "length INTEGER NULL, type INTEGER NULL, state INTEGER NULL, remote_url TEXT NOT NULL, "
           "local_file TEXT NULL, PRIMARY KEY (peer_id, msg_id, remote_url))",
           "Failed to create table ImMsgAttachments, error:"},
          {"CREATE TABLE BuddyRequests (peer_id INTEGER NOT NULL, direction INTEGER NOT NULL, state INTEGER "
           "NOT NULL, "
           "type INTEGER NOT NULL, verification_msg TEXT NULL, invitation_code TEXT NULL, "
           "request_time TIMESTAMP NULL, read_status INTEGER DEFAULT '0' NOT NULL, PRIMARY KEY (peer_id, "
           "direction))",
           "Failed to create table BuddyRequests, error:"},
      });
  // The group tables are attempted only after the others succeeded, and the step succeeds only
  // when both parts did.
  return created && createQunTables(db);
}

// The gallery statement accepts a table that is already there and leaves its columns as they are;
// the other three statements fail on an existing table.
bool ImStorage::upgradeToVersion2(FMDatabase& db) {
  return runSchemaStatements(
      db, "ImStorage::upgradeToVersion2",
      {
          {kCreateGallery, "Failed to create table ImGallery, error:"},
          {"CREATE TABLE UserGenerateStoredData (uid INTEGER NOT NULL PRIMARY KEY, data TEXT NULL, type "
           "INTEGER NULL)",
           "Failed to create table UserGenerateStoredData, error:"},
          {"CREATE TABLE QunMsgBubbleData (msg_id BIGINT NOT NULL PRIMARY KEY, data TEXT NULL)",
           "Failed to create table QunMsgBubbleData, error:"},
          {"CREATE TABLE ImMsgBubbleData (msg_id INTEGER NOT NULL PRIMARY KEY, peer_id INTEGER DEFAULT '0' "
           "NOT NULL, "
           "data TEXT NULL)",
           ""},
      });
}

// SQLite cannot change a primary key in place, hence the new table, copy, drop and rename, in that
// order: the rows must be copied before the drop, and the name is free only after it. The old key
// was already unique on peer and id, so the copy cannot collide. Dropping a table also drops its
// indexes, so those on ImMessages have to be created after this step.
bool ImStorage::upgradeToVersion3(FMDatabase& db) {
  // The message key gains the direction, so a message and its reply with the same id can both be kept. A
  // copied row without a direction takes the new column's default (incoming) instead of failing the copy,
  // which would keep the file from ever reaching this version.
  return runSchemaStatements(
      db, "ImStorage::upgradeToVersion3",
      {
          {"CREATE TABLE ImMessages1 (peer_id INTEGER DEFAULT '0' NOT NULL, msg_id INTEGER DEFAULT '0' NOT "
           "NULL, "
           "msg_direction INTEGER DEFAULT '-1' NOT NULL, msg_type INTEGER NULL, msg_sub_type INTEGER NULL, "
           "msg_state INTEGER NULL, msg_flag INTEGER NULL, msg_text TEXT NULL, msg_uuid TEXT NULL, "
           "send_time TIMESTAMP NULL, recv_time TIMESTAMP NOT NULL, PRIMARY KEY (peer_id, msg_id, "
           "msg_direction))",
           "Failed to create table ImMessages1, error:"},
          {"Insert Into "
           "ImMessages1(peer_id,msg_id,msg_direction,msg_type,msg_sub_type,msg_state,msg_flag,msg_text,"
           "msg_uuid,send_time,recv_time) Select "
           "peer_id,msg_id,COALESCE(msg_direction,-1),msg_type,msg_sub_type,"
           "msg_state,msg_flag,msg_text,msg_uuid,send_time,recv_time From ImMessages",
           "Failed to insert table ImMessages1, error:"},
          {"Drop Table ImMessages", "Failed to drop table ImMessages, error:"},
          {"Alter Table ImMessages1 Rename To ImMessages", "Failed to rename table ImMessages1, error:"},
      });
}

bool ImStorage::upgradeToVersion4(FMDatabase& db) {
  // A peer's messages in the order they were taken in (an index's entries follow the row id within a key):
  // the conversation's pages read twenty of them, not the whole conversation. A file that has the index
  // already keeps it, so the step never fails on it.
  return runSchemaStatements(db, "ImStorage::upgradeToVersion4",
                             {{"CREATE INDEX IF NOT EXISTS ImMessagesInTakenOrder ON ImMessages (peer_id)",
                               "Failed to create index ImMessagesInTakenOrder, error:"}});
}

// SQLite uses a partial index only for a query whose own condition implies the index's, so readers
// must filter by the same kStampedMessages text. Changing that text does not alter an index
// already in a file, because IF NOT EXISTS keeps the old one.
bool ImStorage::upgradeToVersion5(FMDatabase& db) {
  // The ids the user's stamped messages took, in order: the ids in use from a second on are read at start
  // from the few rows ahead of it, not from the whole table.
  static const std::string create =
      std::string("CREATE INDEX IF NOT EXISTS ImMessagesStampedIds ON ImMessages (msg_id) WHERE ") +
      imstorage::kStampedMessages;
  // The statement holds a bare pointer into `create`, so the string has to outlive this call.
  return runSchemaStatements(db, "ImStorage::upgradeToVersion5",
                             {{create.c_str(), "Failed to create index ImMessagesStampedIds, error:"}});
}

// Can run on a file that has some of these tables: existing ones keep their rows and the absent
// ones are added.
bool ImStorage::createQunTables(FMDatabase& db) {
  return runSchemaStatements(db, "ImStorage::createQunTables",
                             std::vector<SchemaStatement>(std::begin(kQunTables), std::end(kQunTables)));
}

void ImStorage::repairCurrentSchema(FMDatabase& db) {
  // A gallery table from before the size column: rebuilt empty.
  bool rebuildGallery = false;
  if (auto rs = db.executeQuery("select sql from sqlite_master where tbl_name='ImGallery'")) {
    // Rebuilds when there is no entry at all or when the stored CREATE text lacks "size". The NULL
    // case matters because the index SQLite makes for a primary key is listed under the same
    // tbl_name without any sql text; such a row leaves the table alone.
    rebuildGallery = !rs->next() || (!rs->columnIndexIsNull(0) &&
                                     rs->stringForColumnIndex(0).find("size") == std::string::npos);
    // The result set must be closed before the drop below, since SQLite refuses to drop a table
    // while a read on the same connection is unfinished.
    rs->close();
  }
  if (rebuildGallery) {
    // When the table was missing altogether this drop fails; its result is not looked at, so the
    // create still runs.
    db.executeUpdate("drop table ImGallery");
    db.executeUpdate(kCreateGallery);
  }
  if (auto rs =
          db.executeQuery("SELECT COUNT(*) FROM sqlite_master where type='table' and name='QunMessages'")) {
    // COUNT(*) yields a row even when nothing matches, so 0 means the table is absent. QunMessages
    // alone decides: if it is there, none of the group statements run.
    const bool missing = rs->next() && rs->intForColumnIndex(0) == 0;
    rs->close();
    if (missing) createQunTables(db);
  }
}
