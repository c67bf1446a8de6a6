/*
 * Stores categories, live shows and programmes in SQLite tables and hands them back as records. A
 * save first turns the caller's records into rows, then queues a transaction that clears the old
 * list and inserts the new one, or only inserts when it appends. A query waits for its block on
 * the database queue and maps each row to a record by column position. Several lists share
 * live_list and program_list, told apart by uid, isHot, cateId and liveType, so a list's query and
 * its delete must keep the same filter. The CREATE statements, the insert rows and the readers all
 * depend on one column order.
 */
#include "service/storage/live/LivePublicStorage.h"

#include "platform/core/Log.h"
#include "service/storage/base/StorageValues.h"
#include "utils/database/FMResultSet.h"
#include "utils/files/FileUtils.h"

using platform::Value;

namespace {

// cateId is the primary key, so OR REPLACE lets a repeated category overwrite its earlier row: if
// id 11 comes at positions 1 and 4, one row remains, with categoryIndex 4. A NULL parentId,
// parentLevel or liveCount becomes the column default 0, which is how SQLite resolves NOT NULL
// under REPLACE.
const char* const kInsertCategory =
    "INSERT OR REPLACE INTO live_category             (cateId, cateName, parentId, parentLevel, cateIcon, "
    "liveCount, "
    "categoryIndex)             VALUES (?, ?, ?, ?, ?, ?, ?)";
// The id column is left out, so SQLite numbers the rows as they are inserted, and no unique key is
// left for OR REPLACE to act on: the same liveId can be stored twice. A NULL cateId has no default
// to fall back on, so that insert fails.
const char* const kInsertLive =
    "INSERT OR REPLACE INTO live_list         (uid, isHot,         sid, subSid, channelName, thumb, liveId,  "
    "       "
    "liveName, liveTime, users, limited, isRecommend, start, cateId)         VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, "
    "?, ?, ?)";
// The first two placeholders are uid, then liveType, the order in which programRows fills them.
// kDeletePrograms takes the same pair the other way round.
const char* const kInsertProgram =
    "INSERT OR REPLACE INTO program_list         (uid, liveType, aid,         sid, subSid, name, thumb, "
    "start, "
    "reserveCount,        users, info, status, reserved)         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)";
const char* const kDeleteCategories = "DELETE FROM live_category";
// Looks at the hot mark alone, so it also removes hot rows that saveLives added under a user id.
const char* const kDeleteHottest = "DELETE FROM live_list WHERE isHot=1";
// A category's own list: the rows of that category that are neither hottest-list nor a user's rows.
const char* const kDeleteCategoryLives = "DELETE FROM live_list WHERE cateId = ? AND isHot=0 AND uid=0";
// Matches on uid alone, whatever the hot mark. The hottest and category saves store their rows
// with uid 0, so a user's list needs a nonzero uid to stay apart from them.
const char* const kDeleteMyLives = "DELETE FROM live_list WHERE uid = ?";
const char* const kDeletePrograms = "DELETE FROM program_list WHERE liveType = ? AND uid = ?";

const char* const kClearCategoryFailure = "Failed to clear live_category, error:";
// Shared by the deletes of hottest, category and user lists; the caller's name logged with it
// tells which one failed.
const char* const kClearLivesFailure = "Failed to clear hottest live, error:";
const char* const kClearProgramsFailure = "Failed to clear program_list, error:";

using Rows = std::vector<std::vector<Value>>;

SchemaPlan livePlan() {
  SchemaPlan plan;
  plan.storeName = "public";
  plan.newestVersion = LivePublicStorage::kSchemaVersion;
  // Below version 1 the cache is rebuilt from nothing; the version is recorded only over tables that exist.
  plan.upgradeToVersion = [](FMDatabase& db, int version) {
    // Version 1 is the only step known here. Raising kSchemaVersion needs a branch for the new
    // number, or the step for it answers false.
    if (version != 1) return false;
    // The drops report nothing back; the result of creating the tables alone decides the step. The
    // order matters because the CREATE statements have no IF NOT EXISTS and fail over a table that
    // is still there.
    LivePublicStorage::deleteLiveTable(db);
    return LivePublicStorage::createLiveTable(db);
  };
  return plan;
}

// Gives an empty path when the directory is unknown. The file name is joined without a separator,
// so the directory string has to end in one.
std::string defaultPath() {
  const std::string directory = FileUtils::getLocalDirectory(kLocalDirectoryDbs);
  if (directory.empty()) {
    logError("initDatabase", "get the live database path error!");
    return {};
  }
  return directory + "live.db";
}

// Runs one statement and, on failure, logs the given text followed by SQLite's message. It never
// touches the transaction; the caller turns a false result into a roll-back.
bool run(FMDatabase& db, const char* caller, const char* failureText, const std::string& sql,
         const std::vector<Value>& arguments = {}) {
  if (db.executeUpdate(sql, arguments)) return true;
  logError(caller, "%s%s", failureText, db.lastErrorMessage().c_str());
  return false;
}

// Inserts every row; a refused row is logged and marks the transaction for roll-back, the others are
// still tried (so every refused row is logged).
bool insertAll(FMDatabase& db, const char* caller, const char* failureText, const char* sql,
               const Rows& rows) {
  bool ok = true;
  // run stands left of && on purpose: with the operands swapped, the first refusal would
  // short-circuit the rest and later refused rows would go unlogged. An empty list gives true.
  for (const auto& row : rows) ok = run(db, caller, failureText, sql, row) && ok;
  return ok;
}

// The values follow the column list of kInsertLive one by one. They are bound by position, so a
// new column has to be added at the same place in both.
std::vector<Value> liveRow(const LiveInfo& l, int64_t uid, bool hot) {
  return {uid,
          hot ? 1 : 0,
          bindValue(l.sid()),
          bindValue(l.subSid()),
          bindValue(l.channelName()),
          bindValue(l.thumb()),
          bindValue(l.liveId()),
          bindValue(l.liveName()),
          bindValue(l.liveTime()),
          bindValue(l.users()),
          bindValue(l.limit()),
          bindValue(l.isRecommend()),
          bindValue(l.start()),
          bindValue(l.cateId())};
}

// Null entries are dropped here, so a null pointer in the caller's list neither fails the save nor
// leaves a gap.
Rows liveRows(const LivePublicStorage::LiveList& lives, int64_t uid, bool hot) {
  Rows rows;
  for (const auto& l : lives)
    if (l) rows.push_back(liveRow(*l, uid, hot));
  return rows;
}

// Stamps every row with the list's uid and type; the programme records themselves supply neither.
// uid goes first, to match kInsertProgram.
Rows programRows(const LivePublicStorage::ProgramList& programs, int64_t type, int64_t uid) {
  Rows rows;
  for (const auto& p : programs) {
    if (!p) continue;
    rows.push_back({uid, type, bindValue(p->aid()), bindValue(p->sid()), bindValue(p->subSid()),
                    bindValue(p->name()), bindValue(p->thumb()), bindValue(p->start()),
                    bindValue(p->reserveCount()), bindValue(p->users()), bindValue(p->info()),
                    bindValue(p->status()), bindValue(p->reserved())});
  }
  return rows;
}

// Reads columns 0 to 5. categoryIndex, column 6, serves only for sorting, and the sub-categories
// are left for queryCategory to attach.
std::shared_ptr<LiveCategory> readCategory(const FMResultSet& rs) {
  auto c = std::make_shared<LiveCategory>();
  c->setCateId(numberForColumnIndex(rs, 0));
  c->setCateName(textForColumnIndex(rs, 1));
  c->setParentId(numberForColumnIndex(rs, 2));
  c->setParentLevel(numberForColumnIndex(rs, 3));
  c->setCateIcon(textForColumnIndex(rs, 4));
  c->setLiveCount(numberForColumnIndex(rs, 5));
  return c;
}

// Runs a query and turns each row into a record through `read`. The SELECTs use *, so `read` must
// match the table's column order as created.
template <class Record>
std::vector<std::shared_ptr<Record>> readRows(FMDatabase& db, const char* sql,
                                              const std::vector<Value>& arguments,
                                              std::shared_ptr<Record> (*read)(const FMResultSet&)) {
  std::vector<std::shared_ptr<Record>> list;
  auto rs = db.executeQuery(sql, arguments);
  // A failed query gives the same empty list as a query without matches; the caller can't tell
  // them apart.
  if (!rs) return list;
  while (rs->next()) list.push_back(read(*rs));
  rs->close();
  return list;
}

}  // namespace

LivePublicStorage::LivePublicStorage() : LivePublicStorage(defaultPath()) {}

LivePublicStorage::LivePublicStorage(const std::string& path) : BaseStorage(path, livePlan()) {}

void LivePublicStorage::deleteLiveTable(FMDatabase& db) {
  // Each drop is tried on its own and a failure only leaves a log line, so one missing table
  // doesn't keep the others from being dropped. The log line carries this method's name, which the
  // tests count.
  for (const char* sql : {"DROP TABLE live_category", "DROP TABLE live_list", "DROP TABLE program_list",
                          "DROP TABLE follow_list"})
    if (!db.executeUpdate(sql)) logError(__func__, "%s", "");
}

// The column order is a contract with readCategory, readLiveInfo and readProgramInfo, which use
// fixed positions: add new columns at the end or renumber the readers. The AUTOINCREMENT id keeps
// growing, so ORDER BY id returns rows in the order they were saved. cateId in live_list is NOT
// NULL without a default, which is what refuses a show that has no category.
bool LivePublicStorage::createLiveTable(FMDatabase& db) {
  return runSchemaStatements(db, __func__,
                             {{"CREATE TABLE live_category(    cateId INTEGER NOT NULL PRIMARY KEY,    "
                               "cateName TEXT,    parentId INTEGER "
                               "DEFAULT '0' NOT NULL,    parentLevel INTEGER DEFAULT '0' NOT NULL,    "
                               "cateIcon TEXT,    liveCount INTEGER "
                               "DEFAULT '0' NOT NULL,    categoryIndex INTEGER)",
                               "Failed to create table live_category, error:"},
                              {"CREATE TABLE live_list(    id INTEGER PRIMARY KEY AUTOINCREMENT,    uid "
                               "INTEGER DEFAULT '0' NOT NULL,    "
                               "isHot INTEGER,    sid INTEGER,    subSid INTEGER,    channelName TEXT,    "
                               "thumb TEXT,    liveId INTEGER,    "
                               "liveName TEXT,    liveTime INTEGER,    users INTEGER,    limited INTEGER,    "
                               "isRecommend INTEGER,    start "
                               "INTEGER,    cateId INTEGER NOT NULL)",
                               "Failed to create table live_list, error:"},
                              {"CREATE TABLE program_list(    id INTEGER PRIMARY KEY AUTOINCREMENT,    uid "
                               "INTEGER DEFAULT '0' NOT NULL,    "
                               "liveType INTEGER NOT NULL,    aid INTEGER,    sid INTEGER,    subSid "
                               "INTEGER,    name TEXT,    thumb TEXT,    "
                               "start INTEGER,    reserveCount INTEGER,    users INTEGER,    info TEXT,    "
                               "status INTEGER,    reserved "
                               "INTEGER)",
                               "Failed to create table program_list, error:"},
                              {"CREATE TABLE follow_list(    id INTEGER PRIMARY KEY AUTOINCREMENT,    uid "
                               "INTEGER DEFAULT '0' NOT NULL,    "
                               "follow_uid INTEGER DEFAULT '0' NOT NULL,    follow_nick TEXT,    follow_icon "
                               "TEXT,    follow_program_count "
                               "INTEGER DEFAULT '0')",
                               "Failed to create table follow_list, error:"}});
}

// Starts at column 3 because 0 to 2 hold id, uid and isHot, which tell the lists apart and are not
// copied to the record. Fields without a column, such as the record URL, stay unset.
std::shared_ptr<LiveInfo> LivePublicStorage::readLiveInfo(const FMResultSet& rs) {
  auto l = std::make_shared<LiveInfo>();
  l->setSid(numberForColumnIndex(rs, 3));
  l->setSubSid(numberForColumnIndex(rs, 4));
  l->setChannelName(textForColumnIndex(rs, 5));
  l->setThumb(textForColumnIndex(rs, 6));
  l->setLiveId(numberForColumnIndex(rs, 7));
  l->setLiveName(textForColumnIndex(rs, 8));
  l->setLiveTime(numberForColumnIndex(rs, 9));
  l->setUsers(numberForColumnIndex(rs, 10));
  l->setLimit(numberForColumnIndex(rs, 11));
  l->setIsRecommend(numberForColumnIndex(rs, 12));
  l->setStart(numberForColumnIndex(rs, 13));
  l->setCateId(numberForColumnIndex(rs, 14));
  return l;
}

// Columns 0 to 2 are id, uid and liveType; the caller already knows the last two from its own
// query, so reading starts with aid at 3.
std::shared_ptr<ProgramInfo> LivePublicStorage::readProgramInfo(const FMResultSet& rs) {
  auto p = std::make_shared<ProgramInfo>();
  p->setAid(numberForColumnIndex(rs, 3));
  p->setSid(numberForColumnIndex(rs, 4));
  p->setSubSid(numberForColumnIndex(rs, 5));
  p->setName(textForColumnIndex(rs, 6));
  p->setThumb(textForColumnIndex(rs, 7));
  p->setStart(numberForColumnIndex(rs, 8));
  p->setReserveCount(numberForColumnIndex(rs, 9));
  p->setUsers(numberForColumnIndex(rs, 10));
  p->setInfo(textForColumnIndex(rs, 11));
  p->setStatus(numberForColumnIndex(rs, 12));
  p->setReserved(numberForColumnIndex(rs, 13));
  return p;
}

// Categories

LivePublicStorage::CategoryList LivePublicStorage::queryCategory() const {
  return readAndWait<CategoryList>([](FMDatabase& db) {
    CategoryList list;
    auto rs = db.executeQuery("SELECT * FROM live_category order by categoryIndex asc");
    if (!rs) return list;
    // Visits every row, sub-categories too, so a sub-category is returned twice: once as an entry
    // of its own and once, as a separate object, inside its parent.
    while (rs->next()) {
      auto category = readCategory(*rs);
      // Runs a second query while the outer one is still open. For a category with id 1 it picks
      // the rows with parentLevel 1 and parentId 1. A sub-category saved with another parentLevel
      // still appears in the outer list but is attached to no parent. The attached records get no
      // sub-categories of their own.
      category->setSubCates(
          readRows<LiveCategory>(db, "SELECT * FROM live_category WHERE parentLevel=? AND parentId = ?",
                                 {1, bindValue(category->cateId())}, readCategory));
      list.push_back(std::move(category));
    }
    rs->close();
    return list;
  });
}

void LivePublicStorage::saveCategory(const CategoryList& categories) const {
  // The tree, depth first: each top category, then its sub-categories; the position is categoryIndex.
  Rows rows;
  auto add = [&rows](const LiveCategory& c) {
    // rows.size() is read before the row is added, so it equals the number of rows already there:
    // a tree of A with A1 and A2, then B, gets 0, 1, 2, 3.
    rows.push_back({bindValue(c.cateId()), bindValue(c.cateName()), bindValue(c.parentId()),
                    bindValue(c.parentLevel()), bindValue(c.cateIcon()), bindValue(c.liveCount()),
                    static_cast<int64_t>(rows.size())});
  };
  for (const auto& top : categories) {
    if (!top) continue;
    add(*top);
    // Goes one level down only; sub-categories of a sub-category are not stored.
    for (const auto& sub : top->subCates())
      if (sub) add(*sub);
  }
  // Taken outside the lambda, because inside it __func__ would name the lambda's call operator.
  // The string is static, so the pointer is still valid when the queued block runs later.
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, rows = std::move(rows)](FMDatabase& db, bool* rollback) {
    if (!run(db, op, kClearCategoryFailure, kDeleteCategories)) {
      *rollback = true;
      return;
    }
    // Stops at the first refused row, unlike insertAll, since the roll-back undoes the delete and
    // the earlier inserts anyway. With no rows the transaction just empties the table.
    for (const auto& row : rows) {
      if (!run(db, op, "Failed to insert data to live_category, error:", kInsertCategory, row)) {
        *rollback = true;
        return;
      }
    }
  });
}

void LivePublicStorage::deleteCategory() const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op](FMDatabase& db, bool* rollback) {
    *rollback = !run(db, op, kClearCategoryFailure, kDeleteCategories);
  });
}

// Shows

void LivePublicStorage::replaceLives(const char* caller, std::string deleteSql,
                                     std::vector<Value> deleteArguments, const LiveList& lives, int64_t uid,
                                     bool hot) const {
  // The rows are built here, before the block is queued, so the block owns all it needs and never
  // reads the caller's list. `caller` must be a string that outlives the call, such as a __func__.
  perform(StorageBlock::Transaction, [caller, deleteSql = std::move(deleteSql),
                                      deleteArguments = std::move(deleteArguments),
                                      rows = liveRows(lives, uid, hot)](FMDatabase& db, bool* rollback) {
    // If the old list can't be cleared, nothing is inserted; otherwise old and new rows could end
    // up side by side.
    if (!run(db, caller, kClearLivesFailure, deleteSql, deleteArguments)) {
      *rollback = true;
      return;
    }
    *rollback = !insertAll(db, caller, "Failed to insert data to live_list, error:", kInsertLive, rows);
  });
}

LivePublicStorage::LiveList LivePublicStorage::queryHottestLives() const {
  return readAndWait<LiveList>([](FMDatabase& db) {
    return readRows<LiveInfo>(db, "SELECT * FROM live_list WHERE isHot=1 ORDER BY id", {}, readLiveInfo);
  });
}

// Stores with uid 0 and the hot mark set, which keeps these rows out of every category list even
// when they carry that category's cateId.
void LivePublicStorage::saveHottestLives(const LiveList& lives) const {
  replaceLives(__func__, kDeleteHottest, {}, lives, 0, true);
}

void LivePublicStorage::deleteHottestLives() const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op](FMDatabase& db, bool* rollback) {
    *rollback = !run(db, op, kClearLivesFailure, kDeleteHottest);
  });
}

// The filter repeats the one in kDeleteCategoryLives. If they differed, a replacing save could
// leave rows behind that this query still returns.
LivePublicStorage::LiveList LivePublicStorage::queryCategoryLives(int64_t cateId) const {
  return readAndWait<LiveList>([cateId](FMDatabase& db) {
    return readRows<LiveInfo>(db,
                              "SELECT * FROM live_list WHERE cateId = ? AND isHot=0 AND uid=0 ORDER BY id",
                              {cateId}, readLiveInfo);
  });
}

// cateId only selects the rows to clear. Each show is stored under its own cateId, so one that
// carries 8 in a save for 7 would turn up in the list of category 8.
void LivePublicStorage::saveCategoryLives(const LiveList& lives, int64_t cateId) const {
  replaceLives(__func__, kDeleteCategoryLives, {cateId}, lives, 0, false);
}

void LivePublicStorage::deleteCategoryLives(int64_t cateId) const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, cateId](FMDatabase& db, bool* rollback) {
    *rollback = !run(db, op, kClearLivesFailure, kDeleteCategoryLives, {cateId});
  });
}

LivePublicStorage::LiveList LivePublicStorage::queryMyLives(int64_t uid) const {
  return readAndWait<LiveList>([uid](FMDatabase& db) {
    return readRows<LiveInfo>(db, "SELECT * FROM live_list WHERE uid=? ORDER BY id", {uid}, readLiveInfo);
  });
}

// uid is used twice: to clear the user's old rows and to stamp the new ones.
void LivePublicStorage::saveMyLives(const LiveList& lives, int64_t uid) const {
  replaceLives(__func__, kDeleteMyLives, {uid}, lives, uid, false);
}

void LivePublicStorage::deleteMyLives(int64_t uid) const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, uid](FMDatabase& db, bool* rollback) {
    *rollback = !run(db, op, kClearLivesFailure, kDeleteMyLives, {uid});
  });
}

// Deletes nothing, so new rows get higher ids and follow those already in the list. Saving the
// same show again adds a second row.
void LivePublicStorage::saveLives(const LiveList& lives, int64_t uid, bool hot) const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, rows = liveRows(lives, uid, hot)](FMDatabase& db, bool* rollback) {
    *rollback = !insertAll(db, op, "Failed to insert data to live_list, error:", kInsertLive, rows);
  });
}

// Programmes

void LivePublicStorage::replacePrograms(const char* caller, const ProgramList& programs, int64_t type,
                                        int64_t uid) const {
  perform(StorageBlock::Transaction, [caller, type, uid, rows = programRows(programs, type, uid)](
                                         FMDatabase& db, bool* rollback) {
    // The arguments follow the WHERE clause, liveType before uid. Both are plain integers, so a
    // swapped pair would compile and clear a different list.
    if (!run(db, caller, kClearProgramsFailure, kDeletePrograms, {type, uid})) {
      *rollback = true;
      return;
    }
    *rollback = !insertAll(db, caller, "Failed to insert data to program_list, error:", kInsertProgram, rows);
  });
}

// Both type and uid must match, so two users' lists of the same type never mix.
LivePublicStorage::ProgramList LivePublicStorage::queryProgramByType(int64_t type, int64_t uid) const {
  return readAndWait<ProgramList>([type, uid](FMDatabase& db) {
    return readRows<ProgramInfo>(db, "SELECT * FROM program_list WHERE liveType = ? AND uid = ? ORDER BY id",
                                 {type, uid}, readProgramInfo);
  });
}

void LivePublicStorage::saveProgrames(const ProgramList& programs, int64_t type, int64_t uid) const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, rows = programRows(programs, type, uid)](FMDatabase& db,
                                                                                   bool* rollback) {
    *rollback = !insertAll(db, op, "Failed to insert data to program_list, error:", kInsertProgram, rows);
  });
}

void LivePublicStorage::deleteProgramByType(int64_t type, int64_t uid) const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, type, uid](FMDatabase& db, bool* rollback) {
    *rollback = !run(db, op, kClearProgramsFailure, kDeletePrograms, {type, uid});
  });
}

// Preview programmes belong to no user and are filed under uid 0; its save and delete use the same
// pair.
LivePublicStorage::ProgramList LivePublicStorage::queryPreviewProgram() const {
  return queryProgramByType(kPreviewProgramType, 0);
}

void LivePublicStorage::savePreviewProgram(const ProgramList& programs) const {
  replacePrograms(__func__, programs, kPreviewProgramType, 0);
}

void LivePublicStorage::deletePreviewProgram() const { deleteProgramByType(kPreviewProgramType, 0); }

LivePublicStorage::ProgramList LivePublicStorage::queryMySubscribeProgram(int64_t uid) const {
  return queryProgramByType(kSubscribedProgramType, uid);
}

// Replaces this user's list alone. saveProgrames with the same type and uid would append to it
// instead.
void LivePublicStorage::saveMySubscribeProgram(const ProgramList& programs, int64_t uid) const {
  replacePrograms(__func__, programs, kSubscribedProgramType, uid);
}

void LivePublicStorage::deleteMySubscribeProgram(int64_t uid) const {
  deleteProgramByType(kSubscribedProgramType, uid);
}
