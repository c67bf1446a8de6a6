/*
 * Keeps one user's private data in a SQLite file: channel facts, search history, sub-channel
 * passwords and VIP faces. One slot hands out the store and builds it for a uid, with the schema
 * steps from privatePlan. The query and write methods pass blocks to the base class's query, save
 * or perform, so their SQL sits in lambdas that receive the database as a parameter. Favourites,
 * guilds and recent visits are flags on shared channel_info rows, so writers that may add a
 * channel first check for its row, and leaving a list clears a flag instead of deleting the row.
 */
#include "service/storage/channel/PrivateStorage.h"

#include "platform/core/Log.h"
#include "service/account/core/AuthModel.h"
#include "service/types/channel/ChannelBaseInfo.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "service/storage/base/PerUserStore.h"
#include "service/storage/base/StorageValues.h"
#include "utils/database/FMResultSet.h"
#include "utils/files/FileUtils.h"

using platform::Value;

namespace {

// A file already at version 1 or above doesn't run this list again, so a later change to these
// tables needs a step of its own. The statements have no IF NOT EXISTS: a table that is already
// there fails its statement and with it the whole step. In channel_info the columns an insert
// leaves out start as NULL, which the is_...=1 filters of the queries treat as not in the list.
const std::vector<SchemaStatement>& version1Statements() {
  static const std::vector<SchemaStatement> statements = {
      {"CREATE TABLE TopRankPos (categaryId INTEGER  NOT NULL PRIMARY KEY, categaryCount INTEGER  NOT "
       "NULL,myPos INTEGER NOT NULL,readTimeStamp INTEGER NOT NULL)",
       "Failed to create table TopRankPos, error:"},
      {"CREATE TABLE QunJoinRequests ( qun_id INTEGER NOT NULL, requestor_id INTEGER NOT NULL, msg TEXT "
       "NULL, request_time TIMESTAMP NOT NULL, status INTEGER NOT NULL, PRIMARY KEY(qun_id, requestor_id))",
       "Failed to create table QunJoinRequests, error:"},
      {"CREATE TABLE QunInfos (                             qun_id INTEGER  NOT NULL PRIMARY KEY,            "
       "                 parent_id INTEGER NULL,                             name TEXT NULL,                 "
       "            icon_url TEXT NULL,                             announcement TEXT NULL,                  "
       "           total_memeber_count INTEGER NULL,                             flag INTEGER NULL,          "
       "                   last_msg_time TIMESTAMP NULL,                             unread_msg_count "
       "INTEGER NULL)",
       "Failed to create table QunInfos, error:"},
      {"CREATE TABLE QunMsgAttachments (                             msg_id BIGINT  NOT NULL,                "
       "             qun_id INTEGER  NOT NULL,                             location INTEGER  NOT NULL,       "
       "                      length INTEGER NOT NULL,                             type INTEGER  NULL,       "
       "                      state INTEGER  NULL,                             remote_url TEXT  NOT NULL,    "
       "                         PRIMARY KEY (qun_id, msg_id, location))",
       "Failed to create table QunMsgAttachments, error:"},
      {"CREATE TABLE QunMessages (                             qun_id INTEGER DEFAULT '0' NOT NULL,          "
       "                   msg_id BIGINT NOT NULL,                             state INTEGER NOT NULL,       "
       "                      sender_uid INTEGER NOT NULL,                             sender_name TEXT "
       "NULL,                             send_time TIMESTAMP  NULL,                             msg_text "
       "TEXT  NOT NULL,                             retry_count INTEGER  NULL,                             "
       "PRIMARY KEY (qun_id, msg_id, sender_uid))",
       "Failed to create table QunMessages, error:"},
      {"CREATE TABLE karaok_music_search_history(    key_string text primary key)",
       "Failed to create table karaok_music_search_history, error:"},
      {"CREATE TABLE favorite_list(sid INTEGER PRIMARY KEY, asid INTEGER, desc TEXT, url TEXT)",
       "Failed to create table favorite_list, error:"},
      {"CREATE TABLE guild_list(sid INTEGER PRIMARY KEY, asid INTEGER, desc TEXT, role INTEGER, contribution "
       "INTEGER)",
       "Failed to create table guild_list, error:"},
      {"CREATE TABLE  search_channels(sid INTEGER PRIMARY KEY, searchCount INTEGER, updateTime INTEGER)",
       "Failed to create table search_channels, error:"},
      {"CREATE TABLE  channel_search_keywords(keywords TEXT PRIMARY KEY, timestamp INTEGER)", ""},
      {"CREATE TABLE channel_history(uid int, sid int, joinCount int, updateTime int, primary key(uid, sid))",
       "Failed to create table channel_history, error:"},
      {"CREATE TABLE channel_info(sid int PRIMARY KEY, asid int, desc TEXT, iconurl TEXT, role int, "
       "contribution int,joinCount int, updateTime int,     count int,is_favorite int,is_guild int,is_recent "
       "int)",
       ""},
  };
  return statements;
}

// Every column but lock is NOT NULL, so a face with another field absent is refused on insert.
// There is no primary key: key_in_database is only the value that deletes match on, and the table
// accepts the same face twice.
const std::vector<SchemaStatement>& version2Statements() {
  static const std::vector<SchemaStatement> statements = {
      {"CREATE TABLE vipface_info (     key_in_database TEXT NOT NULL,     face_id TEXT NOT NULL,     pack "
       "TEXT NOT NULL,     key TEXT NOT NULL,     desc TEXT NOT NULL,     group_info TEXT NOT NULL,     "
       "version TEXT NOT NULL,     lock TEXT)",
       "Failed to create table vipface_info, error:"},
  };
  return statements;
}

// subchannel_id is not a key, so nothing in the table stops a second row for the same sub-channel.
// The INTEGER type of the password column is why passwordValue binds bytes and not text.
const std::vector<SchemaStatement>& version3Statements() {
  static const std::vector<SchemaStatement> statements = {
      {"CREATE TABLE subchannel_password (     subchannel_id INTEGER DEFAULT '0',     password INTEGER "
       "DEFAULT '0')",
       "Failed to create table subchannel_password, error:"},
  };
  return statements;
}

// Ties the step numbers that runMigration counts through to the static upgrade methods. Raising
// kSchemaVersion needs a matching case in the switch, because the newest version and the steps are
// kept in two places.
SchemaPlan privatePlan() {
  SchemaPlan plan;
  plan.storeName = "private";
  plan.newestVersion = PrivateStorage::kSchemaVersion;
  plan.upgradeToVersion = [](FMDatabase& db, int version) {
    switch (version) {
      case 1:
        return PrivateStorage::upgradeToVersion1(db);
      case 2:
        return PrivateStorage::upgradeToVersion2(db);
      case 3:
        return PrivateStorage::upgradeToVersion3(db);
      default:
        // A number without a case counts as a failed step, so the migration ends with StepFailed
        // and the version is not recorded.
        return false;
    }
  };
  return plan;
}

// Created on first use, which C++ makes thread-safe, and kept in static storage as PerUserStore
// asks, since its registered reset holds a pointer to the slot.
PerUserStore<PrivateStorage>& slot() {
  static PerUserStore<PrivateStorage> s("PrivateStorage");
  return s;
}

// Which columns of a channel_info row a query turns into fields.
enum class ChannelFields { Favorite, Guild, Full };

// Favorite adds the icon to the id, short id and name; Guild adds role and contribution; Full adds
// icon, role, count and the guild and favourite flags. Fields outside the chosen set stay absent
// even when the row holds a value, so a screen that needs another field needs a change here and
// not in the SQL, which selects all columns.
std::shared_ptr<MyChannelInfo> readChannel(const FMResultSet& rs, ChannelFields fields) {
  auto info = std::make_shared<MyChannelInfo>();
  // A NULL number arrives as 0, not as absent: a channel first stored by a visit has no short id
  // in its row and reads back with asid 0.
  info->setSid(intColumn(rs, "sid"));
  info->setAsid(intColumn(rs, "asid"));
  info->setDesc(textColumn(rs, "desc"));
  if (fields != ChannelFields::Guild) info->setIconUrl(textColumn(rs, "iconurl"));
  if (fields != ChannelFields::Favorite) {
    info->setRole(intColumn(rs, "role"));
  }
  if (fields == ChannelFields::Guild) info->setContribution(intColumn(rs, "contribution"));
  if (fields == ChannelFields::Full) {
    info->setCount(intColumn(rs, "count"));
    info->setIsGuild(intColumn(rs, "is_guild"));
    info->setIsFavorite(intColumn(rs, "is_favorite"));
  }
  return info;
}

// Builds the reading block for the channel queries. The returned function owns its copy of the
// SQL, because it may run after the method that asked for it has returned. Rows come back in the
// order the statement gives them.
std::function<PrivateStorage::ChannelList(FMDatabase&)> channelQuery(std::string sql, ChannelFields fields) {
  return [sql = std::move(sql), fields](FMDatabase& db) {
    PrivateStorage::ChannelList list;
    auto rs = db.executeQuery(sql);
    // A failed query gives an empty list, which the callback can't tell from a query without rows.
    if (!rs) return list;
    while (rs->next()) list.push_back(readChannel(*rs, fields));
    rs->close();
    return list;
  };
}

// Takes the first column of each row, so the SQL has to select the wanted text first.
std::function<std::vector<std::string>(FMDatabase&)> textQuery(std::string sql) {
  return [sql = std::move(sql)](FMDatabase& db) {
    std::vector<std::string> texts;
    auto rs = db.executeQuery(sql);
    if (!rs) return texts;
    while (rs->next()) texts.push_back(rs->stringForColumnIndex(0));
    rs->close();
    return texts;
  };
}

// Decides between update and insert for the channel writers. It has to run in the same block as
// the write that follows, so that the answer still holds when that write runs.
bool channelExists(FMDatabase& db, int32_t sid) {
  return rowExists(db, "SELECT sid FROM channel_info WHERE sid=?", {sid});
}

// Runs one update; on failure logs `failureText` with the database's last error.
bool update(FMDatabase& db, const char* caller, const char* failureText, const std::string& sql,
            const std::vector<Value>& arguments = {}) {
  // Success means the statement ran, not that it changed something: an UPDATE or DELETE that
  // matches no row also answers true.
  if (db.executeUpdate(sql, arguments)) return true;
  logError(caller, "%s%s", failureText, db.lastErrorMessage().c_str());
  return false;
}

// Sub-channel passwords go in as bytes: the column's integer affinity would turn a password of digits into
// a number and drop its leading zeros. Bytes are kept as given and read back as the same text.
Value passwordValue(const std::optional<std::string>& password) {
  // An absent password binds NULL and is read back as absent.
  if (!password) return Value();
  return Value(platform::Bytes(password->begin(), password->end()));
}

}  // namespace

PrivateStorage::PrivateStorage(const std::string& path) : BaseStorage(path, privatePlan()) {}

// The uid is asked for inside the slot, under its lock, so the comparison and the replacement use
// the same answer. After a change of user the first call here builds the store over the new user's
// file.
std::shared_ptr<PrivateStorage> PrivateStorage::sharedObject() {
  return slot().storeFor(
      [] { return AuthModel::sharedObject().myUid(); },
      [](uint32_t uid) { return std::make_shared<PrivateStorage>(FileUtils::getPrivateDatabaseName(uid)); });
}

// Shares the slot with sharedObject. Asking for uid 7 while user 5 is signed in replaces the store
// of 5, and the next sharedObject call replaces it again; whoever still holds the earlier pointer
// keeps that object alive.
std::shared_ptr<PrivateStorage> PrivateStorage::sharedObjectForUid(uint32_t uid) {
  return slot().storeFor(
      [uid] { return uid; },
      [](uint32_t u) { return std::make_shared<PrivateStorage>(FileUtils::getPrivateDatabaseName(u)); });
}

// Only empties the slot. The next request builds a new store, while existing holders keep the old
// one.
void PrivateStorage::resetSharedObject() { slot().reset(); }

bool PrivateStorage::upgradeToVersion1(FMDatabase& db) {
  // __func__ puts the step's own name into the log line of a failing statement.
  return runSchemaStatements(db, __func__, version1Statements());
}

bool PrivateStorage::upgradeToVersion2(FMDatabase& db) {
  return runSchemaStatements(db, __func__, version2Statements());
}

bool PrivateStorage::upgradeToVersion3(FMDatabase& db) {
  return runSchemaStatements(db, __func__, version3Statements());
}

// Karaoke search keys

void PrivateStorage::queryMusicSearchHistoryWithCallbackBlock(TextsCallback callback) const {
  query<std::vector<std::string>>(textQuery("SELECT key_string FROM karaok_music_search_history"),
                                  std::move(callback));
}

void PrivateStorage::addMusicSearchHistory(const std::string& key, ResultCallback callback) const {
  // Taken outside the lambda, where __func__ would name the lambda's operator() in the log. The
  // pointer stays valid for a block that runs later, because __func__ is a static array. The other
  // methods do the same.
  const char* op = __func__;
  save(
      StorageBlock::Transaction,
      [op, key](FMDatabase& db, bool* rollback) {
        // key_string is the primary key, so a term that is already stored makes the insert fail:
        // the old row stays, the rollback flag is set and the block answers false.
        const bool ok = update(db, op, "Failed to insert data to karaok_music_search_history, error:",
                               "INSERT INTO karaok_music_search_history(key_string) VALUES (?)", {key});
        *rollback = !ok;
        return ok;
      },
      std::move(callback));
}

void PrivateStorage::clearMusicSearchHistoryWithCallbackBlock(ResultCallback callback) const {
  const char* op = __func__;
  save(
      StorageBlock::Transaction,
      [op](FMDatabase& db, bool* rollback) {
        // Clearing a table that is already empty still succeeds.
        const bool ok = update(db, op, "Failed to DELETE data in karaok_music_search_history, error:",
                               "DELETE FROM karaok_music_search_history");
        *rollback = !ok;
        return ok;
      },
      std::move(callback));
}

// Favourites and guilds

void PrivateStorage::queryFavoritesWithCallbackBlock(ChannelListCallback callback) const {
  query<ChannelList>(channelQuery("SELECT * FROM channel_info where is_favorite=1", ChannelFields::Favorite),
                     std::move(callback));
}

void PrivateStorage::clearFavoritesWithCallbackBlock(ResultCallback callback) const {
  const char* op = __func__;
  save(
      StorageBlock::Transaction,
      [op](FMDatabase& db, bool*) {
        // Only the flag goes. The rows keep name, icon and role, and a channel that is also a
        // guild or a recent visit stays in those lists.
        return update(db, op, "Failed to DELETE data in favorite_list, error:",
                      "UPDATE channel_info SET is_favorite=0");
      },
      std::move(callback));
}

void PrivateStorage::saveFavorites(ChannelList channels, ListSaveCallback callback) const {
  const char* op = __func__;
  // The given list replaces the stored one: the first block takes the flag off every row and the
  // second sets it again for one channel. With 1 and 2 stored and 2 and 3 given, 1 loses its flag,
  // 2 gets it back and 3 is added or flagged.
  saveList<MyChannelInfo>(
      std::move(channels),
      [op](FMDatabase& db) {
        update(db, op,
               "Failed to DELETE data in favorite_list, error:", "UPDATE channel_info SET is_favorite=0");
      },
      [op](FMDatabase& db, const MyChannelInfo& c) {
        // A known channel takes only the icon and the flag from the given object, so its stored
        // name and short id survive. An absent icon is written as NULL over the stored one.
        if (channelExists(db, c.sid().value_or(0)))
          return update(db, op, "Failed to update data to channel_info, error:",
                        "update channel_info set iconurl=?,is_favorite=1 where sid=?",
                        {bindValue(c.iconUrl()), bindValue(c.sid())});
        // Only a new row takes the name and short id from the favourite.
        return update(db, op, "Failed to insert data to channel_info, error:",
                      "INSERT INTO channel_info(sid, asid, desc, iconurl,is_favorite) values(?, ?, ?, ?,1)",
                      {bindValue(c.sid()), bindValue(c.asid()), bindValue(c.desc()), bindValue(c.iconUrl())});
      },
      ListSaveAnswer::Given, std::move(callback));
}

void PrivateStorage::queryGuildsWithCallbackBlock(ChannelListCallback callback) const {
  query<ChannelList>(channelQuery("SELECT * FROM channel_info where is_guild=1", ChannelFields::Guild),
                     std::move(callback));
}

void PrivateStorage::clearGuildsWithCallbackBlock(ResultCallback callback) const {
  const char* op = __func__;
  save(
      StorageBlock::Transaction,
      [op](FMDatabase& db, bool*) {
        // Leaves role and contribution in the rows, unlike the clearing step of saveGuilds, which
        // also sets role to 0.
        return update(db, op, "Failed to DELETE data in channel_info guild_list, error:",
                      "UPDATE channel_info set is_guild = 0");
      },
      std::move(callback));
}

void PrivateStorage::saveGuilds(ChannelList channels, ListSaveCallback callback) const {
  const char* op = __func__;
  // Works like saveFavorites, but on the guild flag and with more columns taken from the given
  // object.
  saveList<MyChannelInfo>(
      std::move(channels),
      [op](FMDatabase& db) {
        // The role is reset with the flag because queryMyChannelWithCallbackBlock sorts by it: a
        // former guild that is still a favourite would otherwise keep its old place near the top.
        // Guilds in the new list get their role back from the next block.
        update(db, op, "Failed to DELETE data in channel_info guild_list, error:",
               "UPDATE channel_info set is_guild = 0,role = 0");
      },
      [op](FMDatabase& db, const MyChannelInfo& c) {
        // For a known channel the guild data wins over what is stored: name, short id, icon, role
        // and contribution are all overwritten, with NULL where the given field is absent. The
        // favourite and recent flags are not touched.
        if (channelExists(db, c.sid().value_or(0)))
          return update(db, op, "Failed to update data to channel_info, error:",
                        "update channel_info set role=?, contribution=?, iconurl=?, desc=?, asid=?, "
                        "is_guild=1 where sid=?",
                        {bindValue(c.role()), bindValue(c.contribution()), bindValue(c.iconUrl()),
                         bindValue(c.desc()), bindValue(c.asid()), bindValue(c.sid())});
        return update(db, op, "Failed to insert data to channel_info, error:",
                      "INSERT INTO channel_info(sid, asid, desc, role, contribution, iconurl, is_guild) "
                      "values(?,?,?,?,?,?,1)",
                      {bindValue(c.sid()), bindValue(c.asid()), bindValue(c.desc()), bindValue(c.role()),
                       bindValue(c.contribution()), bindValue(c.iconUrl())});
      },
      ListSaveAnswer::Given, std::move(callback));
}

// Searched channels and keywords

void PrivateStorage::querySearchChannelHisWithCallbackBlock(
    std::function<void(std::vector<int32_t>)> callback,
    std::shared_ptr<platform::DispatchQueue> queue) const {
  query<std::vector<int32_t>>(
      [](FMDatabase& db) {
        std::vector<int32_t> sids;
        // updateTime is the time of the first search, so the four channels are those most recently
        // searched for the first time. One first searched at 100 and again at 500 still sorts as
        // 100.
        auto rs = db.executeQuery("SELECT sid FROM search_channels order by updateTime desc limit 4");
        if (!rs) return sids;
        while (rs->next()) sids.push_back(rs->intForColumnIndex(0));
        rs->close();
        return sids;
      },
      std::move(callback), std::move(queue));
}

void PrivateStorage::deleteSearchChannelHistoryBySid(int32_t sid) const {
  const char* op = __func__;
  // The row carries the count and the time, so a search after the deletion starts again at count 0
  // with a new time.
  perform(StorageBlock::Transaction, [op, sid](FMDatabase& db, bool*) {
    update(db, op,
           "Failed to DELETE data in search_channels, error:", "DELETE FROM search_channels where sid=?",
           {sid});
  });
}

void PrivateStorage::addSearchChannelHistoryBySid(int32_t sid) const {
  // Read at the call, so a wait before the block runs doesn't shift the recorded time.
  const int32_t now = storageCurrentTime();
  // The insert doubles as the existence test, since sid is the primary key. The first search
  // stores count 0 and the second fails the insert and raises it to 1, so the count is the number
  // of repeats. The failed insert is expected here and therefore isn't logged.
  perform(StorageBlock::Transaction, [sid, now](FMDatabase& db, bool*) {
    // A channel searched again keeps the time of its first search.
    if (!db.executeUpdate("INSERT INTO search_channels (sid, searchCount, updateTime) VALUES (?,0,?)",
                          {sid, now}))
      db.executeUpdate("UPDATE search_channels SET searchCount=searchCount + 1 where sid=?", {sid});
  });
}

void PrivateStorage::querySearchChannelKeywordsWithCallbackBlock(
    TextsCallback callback, std::shared_ptr<platform::DispatchQueue> queue) const {
  // The limit only bounds what is read; older keywords stay in the table and show up again when
  // newer ones are deleted.
  query<std::vector<std::string>>(
      textQuery("SELECT keywords FROM channel_search_keywords ORDER BY timestamp DESC limit 20"),
      std::move(callback), std::move(queue));
}

void PrivateStorage::deleteSearchChannelKeywords(const std::string& keywords) const {
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, keywords](FMDatabase& db, bool*) {
    update(db, op, "Failed to DELETE channel_search_keywords keywords , error:",
           "DELETE FROM channel_search_keywords where keywords=?", {keywords});
  });
}

void PrivateStorage::addSearchChannelKeywords(const std::string& keywords) const {
  const char* op = __func__;
  const int32_t now = storageCurrentTime();
  // Replacing the row renews its timestamp, so a repeated keyword moves to the front of the list.
  // Searched channels differ: they keep their first time.
  perform(StorageBlock::Transaction, [op, keywords, now](FMDatabase& db, bool*) {
    update(db, op, "Failed to ADD channel_search_keywords keywords , error:",
           "INSERT OR REPLACE INTO channel_search_keywords (keywords, timestamp) VALUES (?,?)",
           {keywords, now});
  });
}

// Recently visited channels

void PrivateStorage::removeChannelHistoryWithCallBack(ResultCallback callback, int32_t sid) const {
  const char* op = __func__;
  save(
      StorageBlock::Plain,
      [op, sid](FMDatabase& db, bool*) {
        // Only the flag is cleared, so the visit count survives: a channel with joinCount 3 that
        // is removed and then visited again continues at 4.
        return update(db, op, "Failed to update channel_history, error:",
                      "update channel_info set is_recent = 0 where sid = ?", {sid});
      },
      std::move(callback));
}

void PrivateStorage::addChannelHistory(int32_t sid) const {
  const char* op = __func__;
  // The visit time is taken here and not in the block, so the order of the recent list follows the
  // calls.
  const int32_t now = storageCurrentTime();
  perform(StorageBlock::Plain, [op, sid, now](FMDatabase& db, bool*) {
    // A channel not stored yet gets a row with just its id, a count of 1, the time and the flag.
    // Its name and short id stay NULL until another writer, such as saveChannelInfoByBaseInfo,
    // fills them in.
    if (channelExists(db, sid))
      update(db, op, "Failed to update channel_history, error:",
             "update channel_info set joinCount = joinCount + 1, is_recent = 1, updateTime = ? where sid = ?",
             {now, sid});
    else
      update(db, op, "Failed to insert channel_history, error:",
             "insert into channel_info(sid, joinCount, updateTime,is_recent) values (?, ?, ?, 1)",
             {sid, 1, now});
  });
}

void PrivateStorage::queryRecentChannelWithCallbackBlock(ChannelListCallback callback) const {
  // Shows the four latest visits. Older ones keep their flag and move up when a newer one is
  // removed from the list.
  query<ChannelList>(
      channelQuery("SELECT * FROM channel_info where is_recent=1 order by updateTime desc limit 4",
                   ChannelFields::Full),
      std::move(callback));
}

// Channel facts

void PrivateStorage::saveChannelInfoArrayBySearch(
    const std::vector<std::shared_ptr<ChannelSearchInfo>>& channels) const {
  // A plain copy of the four fields the block needs. The block then holds no reference to the
  // caller's search results, so changing those objects after the call doesn't affect what is
  // written.
  struct Row {
    int32_t sid;
    int32_t asid;
    std::optional<std::string> name, url;
  };
  std::vector<Row> rows;
  // Null entries are skipped, and the order of the others is kept.
  for (const auto& c : channels)
    if (c)
      rows.push_back({static_cast<int32_t>(c->sid()), static_cast<int32_t>(c->asid()), c->name(), c->url()});
  const char* op = __func__;
  perform(StorageBlock::Plain, [op, rows = std::move(rows)](FMDatabase& db, bool*) {
    for (const auto& r : rows) {
      // For a known channel only the icon is refreshed; the name and short id of a search result
      // are used just for new rows. SQLite ignores case in column names, so iconUrl here is the
      // iconurl column of the table.
      if (channelExists(db, r.sid))
        update(db, op,
               "Failed to update channel_info, error:", "update channel_info set iconUrl = ? where sid = ?",
               {bindValue(r.url), r.sid});
      else
        update(db, op, "Failed to update channel_info, error:",
               "insert into channel_info(sid, asid, desc, count, iconUrl) values (?, ?, ?, 0, ?)",
               {r.sid, r.asid, bindValue(r.name), bindValue(r.url)});
    }
  });
}

// Only updates: for a channel without a row nothing is stored and nothing is logged, because an
// UPDATE that matches no row is not an error. An absent url clears the stored icon.
void PrivateStorage::saveChannelUrl(const std::optional<std::string>& url, int32_t sid) const {
  const char* op = __func__;
  perform(StorageBlock::Plain, [op, url, sid](FMDatabase& db, bool*) {
    update(db, op,
           "Failed to update channel_info, error:", "update channel_info set iconUrl = ? where sid = ?",
           {bindValue(url), sid});
  });
}

void PrivateStorage::saveChannelInfoByBaseInfo(const std::shared_ptr<ChannelBaseInfo>& info,
                                               int32_t asid) const {
  // Without info there is no channel id to store under, so no block is queued.
  if (!info) return;
  // The fields are read now and captured by value, so the block doesn't keep or read the info
  // object later.
  const int32_t sid = static_cast<int32_t>(info->sid());
  const int32_t count = static_cast<int32_t>(info->count());
  const std::optional<std::string> name = info->name();
  const char* op = __func__;
  perform(StorageBlock::Plain, [op, sid, count, name, asid](FMDatabase& db, bool*) {
    // An existing row takes the new count, short id and name but keeps its icon, role and list
    // flags. A new row belongs to no list until a list save or a visit flags it.
    if (channelExists(db, sid))
      update(db, op, "Failed to update channel_info, error:",
             "update channel_info set count = ?,asid = ?, desc = ? where sid = ?",
             {count, asid, bindValue(name), sid});
    else
      update(db, op, "Failed to insert channel_info, error:",
             "insert into channel_info(sid, asid, desc, count) values (?, ?, ?, ?)",
             {sid, asid, bindValue(name), count});
  });
}

// Refreshes counts only. Channels without a row are not added, and an empty list returns before
// any block is queued.
void PrivateStorage::updateChannelOnlineCountByMyChannelList(const ChannelList& channels) const {
  if (channels.empty()) return;
  // Ids and counts are copied out of the shared objects, so the block works on the values as they
  // were at the call.
  std::vector<std::pair<std::optional<int32_t>, std::optional<int32_t>>> rows;  // (sid, count)
  for (const auto& c : channels)
    if (c) rows.emplace_back(c->sid(), c->count());
  const char* op = __func__;
  perform(StorageBlock::Transaction, [op, rows = std::move(rows)](FMDatabase& db, bool*) {
    for (const auto& [sid, count] : rows) {
      // A failing row is logged with its channel id and the loop goes on, so one bad row doesn't
      // keep the others from being updated. An absent count is written as NULL, which later reads
      // as 0.
      if (!db.executeUpdate("update channel_info set count = ? where sid = ?",
                            {bindValue(count), bindValue(sid)}))
        logError(op, "Failed to update channel(%d) online count, error:%s", sid.value_or(0),
                 db.lastErrorMessage().c_str());
    }
  });
}

void PrivateStorage::queryMyChannelWithCallbackBlock(ChannelListCallback callback) const {
  // A channel that is both guild and favourite comes back once, since both flags sit on one row.
  // Higher roles come first, and within a role the channels that aren't favourites: a guild with
  // role 200, then a favourite guild with role 200, then a plain favourite with role 0. SQLite
  // sorts NULL as the smallest value, so a row without a role comes last.
  query<ChannelList>(
      channelQuery("SELECT * FROM channel_info where is_guild=1 or is_favorite=1 order by role DESC, "
                   "is_favorite ASC",
                   ChannelFields::Full),
      std::move(callback));
}

// Sub-channel passwords

void PrivateStorage::querySubChannelPasswordWithCallbackBlock(
    std::function<void(std::vector<std::shared_ptr<ChannelIdPassword>>)> callback) const {
  query<std::vector<std::shared_ptr<ChannelIdPassword>>>(
      [](FMDatabase& db) {
        std::vector<std::shared_ptr<ChannelIdPassword>> list;
        // There is no ORDER BY, so callers can't rely on the order of the entries, and a
        // sub-channel with two rows appears twice.
        auto rs = db.executeQuery("select * from subchannel_password");
        if (!rs) return list;
        while (rs->next()) {
          auto p = std::make_shared<ChannelIdPassword>();
          p->setSid(rs->intForColumn("subchannel_id"));
          // The bytes written by passwordValue come back here as text, so a password such as
          // "0042" keeps its leading zeros.
          p->setPassword(textColumn(*rs, "password"));
          list.push_back(std::move(p));
        }
        rs->close();
        return list;
      },
      std::move(callback));
}

// Appends a row without looking for an existing one. Use setSubChannelPassword to change a
// password that is already remembered.
void PrivateStorage::addSubChannelPassword(const ChannelIdPassword& password) const {
  const char* op = __func__;
  // Follows the order of the placeholders: id first, then password. setSubChannelPassword needs
  // them the other way round.
  std::vector<Value> arguments = {password.sid(), passwordValue(password.password())};
  perform(StorageBlock::Plain, [op, arguments = std::move(arguments)](FMDatabase& db, bool*) {
    update(db, op, "Failed to insert data to subchannel_password, error:",
           "INSERT INTO subchannel_password         (subchannel_id, password)         VALUES (?, ?)",
           arguments);
  });
}

// Changes each row stored for the id, and writes nothing when there is none; that case isn't
// logged, as the statement itself succeeds. A new sub-channel has to go through
// addSubChannelPassword.
void PrivateStorage::setSubChannelPassword(const ChannelIdPassword& password) const {
  const char* op = __func__;
  std::vector<Value> arguments = {passwordValue(password.password()), password.sid()};
  perform(StorageBlock::Plain, [op, arguments = std::move(arguments)](FMDatabase& db, bool*) {
    update(db, op, "Failed to update data to subchannel_password, error:",
           "update subchannel_password set password = ? where subchannel_id = ?", arguments);
  });
}

// Downloaded VIP faces

void PrivateStorage::addDownloadedVipFaceInfo(const VipFace& face) const {
  const char* op = __func__;
  // The order has to match the column list of the INSERT below, as the values are bound by
  // position; group goes into group_info. An absent field binds NULL, which the table accepts only
  // for lock, so a face that lacks another one is logged as a failure and not stored.
  std::vector<Value> arguments = {bindValue(face.keyInDatabase()), bindValue(face.faceId()),
                                  bindValue(face.pack()),          bindValue(face.key()),
                                  bindValue(face.desc()),          bindValue(face.group()),
                                  bindValue(face.version()),       bindValue(face.lock())};
  perform(StorageBlock::Plain, [op, arguments = std::move(arguments)](FMDatabase& db, bool*) {
    update(db, op, "Failed to insert data to vipface_info, error:",
           "INSERT INTO vipface_info         (key_in_database, face_id,         pack, key, desc, group_info, "
           "version,"
           "         lock)         VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           arguments);
  });
}

void PrivateStorage::deleteDownloadedVipFaceInfo(const VipFace& face) const {
  const char* op = __func__;
  // Removes every row with this key. An absent key binds NULL, and "= NULL" matches no row in SQL,
  // so nothing is deleted then.
  Value key = bindValue(face.keyInDatabase());
  perform(StorageBlock::Plain, [op, key](FMDatabase& db, bool*) {
    update(db, op, "Failed to delete data from vipface_info, error:",
           "DELETE FROM vipface_info where key_in_database = ?", {key});
  });
}

void PrivateStorage::queryDownloadedVipFaceInfoWithCallbackBlock(
    std::function<void(std::vector<std::shared_ptr<VipFace>>)> callback) const {
  query<std::vector<std::shared_ptr<VipFace>>>(
      [](FMDatabase& db) {
        std::vector<std::shared_ptr<VipFace>> faces;
        auto rs = db.executeQuery("select * from vipface_info");
        if (!rs) return faces;
        // Columns are read by name, so their order in the table doesn't matter; a new face field
        // needs a column, a line here and a place in the INSERT of addDownloadedVipFaceInfo.
        while (rs->next()) {
          auto f = std::make_shared<VipFace>();
          f->setKeyInDatabase(textColumn(*rs, "key_in_database"));
          f->setFaceId(textColumn(*rs, "face_id"));
          f->setPack(textColumn(*rs, "pack"));
          f->setKey(textColumn(*rs, "key"));
          f->setDesc(textColumn(*rs, "desc"));
          f->setGroup(textColumn(*rs, "group_info"));
          f->setVersion(textColumn(*rs, "version"));
          f->setLock(textColumn(*rs, "lock"));
          faces.push_back(std::move(f));
        }
        rs->close();
        return faces;
      },
      std::move(callback));
}
