#include "service/storage/channel/PublicStorage.h"

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "service/storage/base/StorageValues.h"
#include "utils/database/FMResultSet.h"
#include "utils/files/FileUtils.h"
#include "utils/values/PropertyDict.h"

using platform::Value;

namespace {

const std::vector<SchemaStatement>& version1Statements() {
  static const std::vector<SchemaStatement> statements = {
      {"CREATE TABLE Accounts (                             uid INTEGER  NOT NULL PRIMARY KEY,               "
       "              username TEXT  NOT NULL,                             password TEXT  NOT NULL,          "
       "                   passport TEXT  NULL,                             portrait_url TEXT  NULL,         "
       "                    gender INTEGER  NULL,                             auto_login INTEGER DEFAULT '0' "
       "NOT NULL,                             need_set_pwd INTEGER DEFAULT '0' NOT NULL,                     "
       "        last_login_time TIMESTAMP  NOT NULL,                              is_phone_register INTEGER "
       "NULL,                             mobile TEXT NULL)",
       "Failed to create table Accounts, error:"},
      {"CREATE TABLE SingerPhotoes (                             uid INTEGER NOT NULL PRIMARY KEY,           "
       "                  url TEXT NOT NULL,                             valid_time TIMESTAMP NOT NULL)",
       "Failed to create table SingerPhotoes, error:"},
      {"CREATE TABLE SocList (     recording_id INTEGER  NOT NULL,     list_type INTEGER  NOT NULL,     "
       "sort_index INTEGER NOT NULL,    PRIMARY KEY (recording_id, list_type))",
       "Failed to create table SocList, error:"},
      {"CREATE TABLE SocRecording (     recording_id INTEGER  NOT NULL,     publisher_uid INTEGER  NOT NULL, "
       "    title TEXT  NULL,     sid INTEGER  NOT NULL,     tag_id INTEGER  NOT NULL,     recording_url "
       "TEXT  NULL,     create_time INTEGER  NOT NULL,     performer_card_url TEXT  NULL,     duration "
       "INTEGER  NOT NULL,     comment_count INTEGER NULL,     file_size INTEGER NULL,     "
       "orignal_comment_count INTEGER NULL,     PRIMARY KEY (recording_id))",
       "Failed to create table SocRecording, error:"},
      {"CREATE TABLE SocRecordingPerformer (     recording_id INTEGER  NOT NULL,     performer_uid INTEGER  "
       "NOT NULL,     sort_index INTEGER NOT  NULL,     PRIMARY KEY (recording_id,performer_uid))",
       "Failed to create table SocRecordingPerformer, error:"},
      {"CREATE TABLE SocComment (     comment_id INTEGER  NOT NULL,     creater_uid INTEGER  NOT NULL,     "
       "content TEXT  NULL,     refer_count INTEGER  NOT NULL,     create_time INTEGER  NOT NULL,     "
       "recording_id INTEGER  NOT NULL,     PRIMARY KEY (comment_id))",
       "Failed to create table SocComment, error:"},
      {"CREATE TABLE SocRecordingComment (     comment_id INTEGER  NOT NULL,     recording_id INTEGER  NOT "
       "NULL,     sort_index INTEGER  NOT NULL,     PRIMARY KEY (comment_id))",
       "Failed to create table SocRecordingComment, error:"},
      {"CREATE TABLE SocFriendRecordingComment (     uid INTEGER NOT NULL,     recording_id INTEGER  NOT "
       "NULL,     comment_id INTEGER  NOT NULL,     sort_index INTEGER  NOT NULL,     PRIMARY KEY "
       "(comment_id))",
       "Failed to create table SocFriendRecordingComment, error:"},
      {"CREATE TABLE SocFollowList (     uid INTEGER  NOT NULL,     follow_uid INTEGER  NOT NULL,     "
       "sort_index INTEGER NOT NULL,    status INTEGER NOT NULL,    PRIMARY KEY (uid,follow_uid))",
       "Failed to create table SocFollowList, error:"},
      {"CREATE TABLE SocRecommendStar (     star_uid INTEGER  NOT NULL,     description TEXT  NOT NULL,     "
       "sort_index INTEGER  NOT NULL,     is_same_guild INTEGER  NOT NULL,     PRIMARY KEY (star_uid))",
       "Failed to create table SocRecommendStar, error:"},
      {"CREATE TABLE SocHaibao (     name TEXT  NOT NULL,     url TEXT  NOT NULL,     pic TEXT  NOT NULL,    "
       " sort_index INTEGER  NOT NULL,     PRIMARY KEY (name))",
       "Failed to create table SocHaibao, error:"},
      {"CREATE TABLE SocPublishedRecording (     recording_id INTEGER  NOT NULL,     publisher_uid INTEGER  "
       "NOT NULL,     sort_index INTEGER NOT NULL,    PRIMARY KEY (recording_id))",
       "Failed to create table SocPublishedRecording, error:"},
      {"CREATE TABLE recommend_category_list(    identifier INTEGER primary key,    name TEXT,    iconUrl "
       "TEXT,    desc TEXT,    count INTEGER)",
       "Failed to create table recommend_category_list, error:"},
      {"CREATE TABLE recommend_channel_list(    sid INTEGER primary key,    asid INTETER,     nickName TEXT, "
       "   count INTEGER,     iconUrl TEXT,    categoryIdentifier INTEGER)",
       "Failed to create table recommend_channel_list, error:"},
      {"CREATE TABLE live_category(    cateId INTEGER NOT NULL PRIMARY KEY,    cateName TEXT,    parentId "
       "INTEGER DEFAULT '0' NOT NULL,    parentLevel INTEGER DEFAULT '0' NOT NULL,    cateIcon TEXT,    "
       "liveCount INTEGER DEFAULT '0' NOT NULL)",
       "Failed to create table live_category, error:"},
      {"CREATE TABLE live_list(    id INTEGER PRIMARY KEY AUTOINCREMENT,    uid INTEGER DEFAULT '0' NOT "
       "NULL,    isHot INTEGER,    sid INTEGER,    subSid INTEGER,    channelName TEXT,    thumb TEXT,    "
       "liveId INTEGER,    liveName TEXT,    liveTime INTEGER,    users INTEGER,    limited INTEGER,    "
       "isRecommend INTEGER,    start INTEGER,    cateId INTEGER NOT NULL)",
       "Failed to create table live_list, error:"},
      {"CREATE TABLE program_list(    id INTEGER PRIMARY KEY AUTOINCREMENT,    uid INTEGER DEFAULT '0' NOT "
       "NULL,    liveType INTEGER NOT NULL,    aid INTEGER,    sid INTEGER,    subSid INTEGER,    name TEXT, "
       "   thumb TEXT,    start INTEGER,    reserveCount INTEGER,    users INTEGER,    info TEXT,    status "
       "INTEGER,    reserved INTEGER)",
       "Failed to create table program_list, error:"},
      {"CREATE TABLE follow_list(    id INTEGER PRIMARY KEY AUTOINCREMENT,    uid INTEGER DEFAULT '0' NOT "
       "NULL,    follow_uid INTEGER DEFAULT '0' NOT NULL,    follow_nick TEXT,    follow_icon TEXT,    "
       "follow_program_count INTEGER DEFAULT '0')",
       "Failed to create table follow_list, error:"},
      {"CREATE TABLE channels(sid int primary key, asid int, title text, count int, iconUrl text)",
       "Failed to create table channels, error:"},
      {"CREATE TABLE t_weibo_account(type INTEGER PRIMARY KEY,public_info text,private_info text)",
       "Failed to create table t_weibo_account, error:"},
      {"CREATE TABLE community_message (     id INTEGER PRIMARY KEY,     title TEXT,     content TEXT,     "
       "time INTEGER DEFAULT '0',     read_status INTEGER DEFAULT '0',     deal_status INTEGER DEFAULT '0',  "
       "   reserve1 INTEGER DEFAULT '0',     reserve2 INTEGER DEFAULT '0',     reserve3 TEXT,      "
       "message_type INTEGER DEFAULT '0',     message_flag INTEGER DEFAULT '0')",
       "Failed to create table community_message, error:"},
  };
  return statements;
}

const std::vector<SchemaStatement>& version2Statements() {
  static const std::vector<SchemaStatement> statements = {
      {"CREATE TABLE channel_info(sid int PRIMARY KEY, asid int, desc TEXT, iconurl TEXT, updateTime int)",
       "Failed to create table channel_info, error:"},
      {"CREATE TABLE user_channels(uid int , sid, role int, contribution int,joinCount int, updateTime int,  "
       "   count int,is_favorite int,is_guild int,is_recent int)",
       "Failed to create table user_channels, error:"},
  };
  return statements;
}

const std::vector<SchemaStatement>& version3Statements() {
  static const std::vector<SchemaStatement> statements = {
      {"alter table live_category add column categoryIndex int",
       "add new index column to live_category failed: "},
  };
  return statements;
}

SchemaPlan publicPlan() {
  SchemaPlan plan;
  plan.storeName = "public";
  plan.newestVersion = PublicStorage::kSchemaVersion;
  plan.upgradeToVersion = [](FMDatabase& db, int version) {
    switch (version) {
      case 1:
        return PublicStorage::upgradeToVersion1(db);
      case 2:
        return PublicStorage::upgradeToVersion2(db);
      case 3:
        return PublicStorage::upgradeToVersion3(db);
      default:
        return false;
    }
  };
  return plan;
}

bool update(FMDatabase& db, const char* caller, const char* failureText, const std::string& sql,
            const std::vector<Value>& arguments = {}) {
  if (db.executeUpdate(sql, arguments)) return true;
  logError(caller, "%s%s", failureText, db.lastErrorMessage().c_str());
  return false;
}

// An insert whose named parameters all come from the record's present fields.
bool insertRecord(FMDatabase& db, const char* caller, const char* failureText, const std::string& sql,
                  const Value::Dictionary& fields) {
  std::string missing;
  if (executeUpdateWithRequiredParameters(db, sql, fields, &missing)) return true;
  if (!missing.empty())
    logError(caller, "%sno value for :%s", failureText, missing.c_str());
  else
    logError(caller, "%s%s", failureText, db.lastErrorMessage().c_str());
  return false;
}

std::vector<std::shared_ptr<RecommendCategoryInfo>> readCategories(FMDatabase& db) {
  std::vector<std::shared_ptr<RecommendCategoryInfo>> list;
  auto rs = db.executeQuery("SELECT * FROM recommend_category_list");
  if (!rs) return list;
  while (rs->next()) {
    auto c = std::make_shared<RecommendCategoryInfo>();
    c->setIdentifier(intColumn(*rs, "identifier"));
    c->setName(textColumn(*rs, "name"));
    c->setIconUrl(textColumn(*rs, "iconUrl"));
    c->setDesc(textColumn(*rs, "desc"));
    c->setCount(intColumn(*rs, "count"));
    list.push_back(std::move(c));
  }
  rs->close();
  return list;
}

// Stored values of user and category ids: user ids as their unsigned value, category ids as the 32-bit
// value their records carry.
Value userIdValue(uint32_t uid) { return Value(static_cast<int64_t>(uid)); }
Value categoryIdValue(uint32_t categoryId) { return Value(static_cast<int32_t>(categoryId)); }

}  // namespace

PublicStorage::PublicStorage() : PublicStorage(FileUtils::getPublicDatabaseName()) {}

PublicStorage::PublicStorage(const std::string& path) : BaseStorage(path, publicPlan()) {}

PublicStorage& PublicStorage::sharedObject() {
  return platform::SharedObject<PublicStorage>::get("PublicStorage");
}

void PublicStorage::resetSharedObject() { platform::SharedObject<PublicStorage>::reset(); }

bool PublicStorage::upgradeToVersion1(FMDatabase& db) {
  return runSchemaStatements(db, __func__, version1Statements());
}

bool PublicStorage::upgradeToVersion2(FMDatabase& db) {
  return runSchemaStatements(db, __func__, version2Statements());
}

bool PublicStorage::upgradeToVersion3(FMDatabase& db) {
  return runSchemaStatements(db, __func__, version3Statements());
}

// Singer photos

void PublicStorage::saveChannelSingerPhotoes(const PhotoMap& photos, uint32_t validLifeSpan) const {
  if (photos.empty()) return;
  const char* op = __func__;
  // The end of validity in seconds since 2001, cut to 32 bits unsigned.
  const uint32_t validTime = validLifeSpan + storageReferenceDateTime();
  perform(StorageBlock::Transaction, [op, photos, validTime](FMDatabase& db, bool*) {
    for (const auto& [uid, urls] : photos) {
      if (!db.executeUpdate("DELETE FROM SingerPhotoes WHERE uid=?", {userIdValue(uid)}))
        logError(op, "Failed to delete from SignerPhotoes for user:%u, error:%s", uid,
                 db.lastErrorMessage().c_str());
      for (const auto& url : urls) {
        if (!db.executeUpdate("INSERT INTO SingerPhotoes (uid, url, valid_time) VALUES(?,?,?)",
                              {userIdValue(uid), url, static_cast<int64_t>(validTime)}))
          logError(op, "Failed to insert into SignerPhotoes for user:%u, error:%s", uid,
                   db.lastErrorMessage().c_str());
      }
    }
  });
}

void PublicStorage::queryChannelSingerPhotoes(
    const std::vector<uint32_t>& uids,
    std::function<void(PhotoMap photos, std::vector<uint32_t> missing)> callback) const {
  if (!callback) return;
  using Answer = std::pair<PhotoMap, std::vector<uint32_t>>;
  query<Answer>(
      [uids](FMDatabase& db) {
        Answer answer;
        const uint32_t now = storageReferenceDateTime();
        for (uint32_t uid : uids) {
          std::vector<std::string> urls;
          auto rs = db.executeQuery("SELECT url FROM SingerPhotoes WHERE uid=? and valid_time > ?",
                                    {userIdValue(uid), static_cast<int64_t>(now)});
          if (rs) {
            while (rs->next()) urls.push_back(rs->stringForColumnIndex(0));
            rs->close();
          }
          if (urls.empty())
            answer.second.push_back(uid);
          else
            answer.first[uid] = std::move(urls);
        }
        return answer;
      },
      [callback](Answer answer) { callback(std::move(answer.first), std::move(answer.second)); });
}

// Recommended categories

void PublicStorage::queryRecommendCategoriesWithCallbackBlock(
    std::function<void(CategoryList)> callback) const {
  query<CategoryList>([](FMDatabase& db) { return readCategories(db); }, std::move(callback));
}

void PublicStorage::saveRecommendCategories(CategoryList categories,
                                            std::function<void(CategoryList, CategoryList)> callback) const {
  const char* op = __func__;
  saveList<RecommendCategoryInfo>(
      std::move(categories), nullptr,
      [op](FMDatabase& db, const RecommendCategoryInfo& c) {
        return insertRecord(db, op, "Failed to insert data to recommend_category_list, error:",
                            "INSERT INTO recommend_category_list(identifier, name, iconUrl, desc, count) "
                            "values(:identifier, :name, :iconUrl, :desc, :count)",
                            getPropertyDict(c));
      },
      ListSaveAnswer::Stored, std::move(callback));
}

void PublicStorage::clearRecommendCategoriesWithCallbackBlock(ResultCallback callback) const {
  const char* op = __func__;
  save(
      StorageBlock::Plain,
      [op](FMDatabase& db, bool*) {
        return update(
            db, op, "Failed to clear recommend_category_list, error:", "DELETE FROM recommend_category_list");
      },
      std::move(callback));
}

// Recommended channels

void PublicStorage::queryRecommendCategoryDetail(uint32_t categoryId,
                                                 std::function<void(RecommendChannelList)> callback) const {
  query<RecommendChannelList>(
      [categoryId](FMDatabase& db) {
        RecommendChannelList list;
        auto rs = db.executeQuery("SELECT * FROM recommend_channel_list where categoryIdentifier = ?",
                                  {categoryIdValue(categoryId)});
        if (!rs) return list;
        while (rs->next()) {
          auto c = std::make_shared<RecommendChannelInfo>();
          c->setSid(intColumn(*rs, "sid"));
          c->setAsid(intColumn(*rs, "asid"));
          c->setCount(intColumn(*rs, "count"));
          c->setCategoryIdentifier(intColumn(*rs, "categoryIdentifier"));
          c->setNickName(textColumn(*rs, "nickName"));
          c->setIconUrl(textColumn(*rs, "iconUrl"));
          list.push_back(std::move(c));
        }
        rs->close();
        return list;
      },
      std::move(callback));
}

void PublicStorage::clearRecommendCategoriesDetail(uint32_t categoryId, ResultCallback callback) const {
  const char* op = __func__;
  save(
      StorageBlock::Plain,
      [op, categoryId](FMDatabase& db, bool*) {
        return update(db, op, "Failed to clear recommend_channel_list, error:",
                      "DELETE FROM recommend_channel_list where categoryIdentifier = ?",
                      {categoryIdValue(categoryId)});
      },
      std::move(callback));
}

void PublicStorage::saveRecommendCategoryDetail(
    RecommendChannelList channels,
    std::function<void(RecommendChannelList, RecommendChannelList)> callback) const {
  const char* op = __func__;
  auto stored = std::make_shared<std::vector<uint32_t>>();  // the stored category ids, read first
  saveList<RecommendChannelInfo>(
      std::move(channels),
      [stored](FMDatabase& db) {
        for (const auto& c : readCategories(db))
          stored->push_back(static_cast<uint32_t>(c->identifier().value_or(0)));
      },
      [op, stored](FMDatabase& db, const RecommendChannelInfo& c) {
        const uint32_t category = static_cast<uint32_t>(c.categoryIdentifier().value_or(0));
        bool known = false;
        for (uint32_t id : *stored) known = known || id == category;
        if (!known) return false;  // reported failed, not logged
        return insertRecord(
            db, op, "Failed to insert data to recommend_channel_list, error:",
            "INSERT INTO recommend_channel_list(sid, asid, nickName, count, iconUrl, categoryIdentifier)"
            "                                                     VALUES(:sid, :asid, :nickName, "
            ":count, :iconUrl, :categoryIdentifier)",
            getPropertyDict(c));
      },
      ListSaveAnswer::Stored, std::move(callback));
}

// Last-queried marks

std::optional<platform::Date> PublicStorage::getRecommendCategoryDetailLastQueried(
    uint32_t categoryId) const {
  auto dict =
      platform::UserDefaults::standard().objectForKey(kUserDefaultRecommendCategoryDetailLastQueriedDict);
  if (!dict || !dict->isDictionary()) return std::nullopt;
  const Value& entry = (*dict)[std::to_string(categoryId)];
  if (!entry.isNumber()) return std::nullopt;
  return platform::Date::dateWithTimeIntervalSince1970(entry.asDouble());
}

void PublicStorage::setRecommendCategoryDetailLastQueried(uint32_t categoryId,
                                                          const platform::Date& date) const {
  auto& defaults = platform::UserDefaults::standard();
  auto stored = defaults.objectForKey(kUserDefaultRecommendCategoryDetailLastQueriedDict);
  Value dict = stored && stored->isDictionary() ? *stored : Value(Value::Dictionary());
  dict.set(std::to_string(categoryId), Value(date.timeIntervalSince1970()));
  defaults.setObject(kUserDefaultRecommendCategoryDetailLastQueriedDict, std::move(dict));
}

std::optional<Value> PublicStorage::getRecommendCategoryLastQueried() const {
  return platform::UserDefaults::standard().objectForKey(kUserDefaultRecommendCategoriesLastModified);
}

void PublicStorage::setRecommendCategoryLastQueried(const Value& mark) const {
  platform::UserDefaults::standard().setObject(kUserDefaultRecommendCategoriesLastModified, mark);
}

// Other users' channels

void PublicStorage::queryUserChannelWithCallback(uint32_t uid,
                                                 std::function<void(ChannelList)> callback) const {
  query<ChannelList>(
      [uid](FMDatabase& db) {
        ChannelList list;
        auto rs = db.executeQuery(
            "SELECT user_channels.sid as sid,asid,desc,role,count,is_guild,is_favorite,iconurl FROM "
            "user_channels "
            "left join channel_info on user_channels.sid = channel_info.sid where user_channels.uid=? and "
            "(user_channels.is_guild=1 or user_channels.is_favorite=1) order by role DESC, is_favorite ASC",
            {userIdValue(uid)});
        if (!rs) return list;
        while (rs->next()) {
          auto c = std::make_shared<MyChannelInfo>();
          c->setSid(intColumn(*rs, "sid"));
          c->setAsid(intColumn(*rs, "asid"));
          c->setRole(intColumn(*rs, "role"));
          c->setCount(intColumn(*rs, "count"));
          c->setIsGuild(intColumn(*rs, "is_guild"));
          c->setIsFavorite(intColumn(*rs, "is_favorite"));
          c->setDesc(textColumn(*rs, "desc"));
          c->setIconUrl(textColumn(*rs, "iconurl"));
          list.push_back(std::move(c));
        }
        rs->close();
        return list;
      },
      std::move(callback));
}

void PublicStorage::saveUserGuilds(uint32_t uid, ChannelList channels,
                                   std::function<void(ChannelList, ChannelList)> callback) const {
  const char* op = __func__;
  saveList<MyChannelInfo>(
      std::move(channels),
      [op, uid](FMDatabase& db) {
        update(db, op, "Failed to DELETE data in user_channels guild_list, error:",
               "UPDATE user_channels set is_guild = 0,role = 0 where uid = ?", {userIdValue(uid)});
      },
      [op, uid](FMDatabase& db, const MyChannelInfo& c) {
        // The channel's facts; a failure here is only logged.
        if (rowExists(db, "SELECT sid FROM channel_info WHERE sid=?", {bindValue(c.sid())}))
          update(db, op, "Failed to update data to channel_info, error:",
                 "update channel_info set desc=?,asid=? where sid=?",
                 {bindValue(c.desc()), bindValue(c.asid()), bindValue(c.sid())});
        else
          update(db, op, "Failed to insert data to channel_info, error:",
                 "INSERT INTO channel_info(sid, asid, desc) values(?,?,?)",
                 {bindValue(c.sid()), bindValue(c.asid()), bindValue(c.desc())});
        // The user's guild row decides the record's outcome.
        if (rowExists(db, "SELECT sid FROM user_channels WHERE sid=? and uid=?",
                      {bindValue(c.sid()), userIdValue(uid)}))
          return update(
              db, op, "Failed to update data to channel_info, error:",
              "update user_channels set role=?, contribution=?,is_guild=1 where sid=? and uid=?",
              {bindValue(c.role()), bindValue(c.contribution()), bindValue(c.sid()), userIdValue(uid)});
        return update(
            db, op, "Failed to insert data to channel_info, error:",
            "INSERT INTO user_channels(uid,sid,role, contribution,is_guild) values(?,?,?,?,1)",
            {userIdValue(uid), bindValue(c.sid()), bindValue(c.role()), bindValue(c.contribution())});
      },
      ListSaveAnswer::Given, std::move(callback));
}

// Channel facts

void PublicStorage::saveChannelUrl(const std::optional<std::string>& url, int32_t sid) const {
  const char* op = __func__;
  perform(StorageBlock::Plain, [op, url, sid](FMDatabase& db, bool*) {
    update(db, op,
           "Failed to update channel_info, error:", "update channel_info set iconUrl = ? where sid = ?",
           {bindValue(url), sid});
  });
}

void PublicStorage::saveChannelInfoArrayBySearch(
    const std::vector<std::shared_ptr<ChannelSearchInfo>>& channels) const {
  struct Row {
    int32_t sid;
    int32_t asid;
    std::optional<std::string> name, url;
  };
  std::vector<Row> rows;
  for (const auto& c : channels)
    if (c)
      rows.push_back({static_cast<int32_t>(c->sid()), static_cast<int32_t>(c->asid()), c->name(), c->url()});
  const char* op = __func__;
  perform(StorageBlock::Plain, [op, rows = std::move(rows)](FMDatabase& db, bool*) {
    for (const auto& r : rows) {
      if (rowExists(db, "SELECT sid FROM channel_info WHERE sid=?", {r.sid}))
        update(db, op,
               "Failed to update channel_info, error:", "update channel_info set iconUrl = ? where sid = ?",
               {bindValue(r.url), r.sid});
      else
        update(db, op, "Failed to update channel_info, error:",
               "INSERT INTO channel_info(sid, asid, desc, iconurl) values(?,?,?,?)",
               {r.sid, r.asid, bindValue(r.name), bindValue(r.url)});
    }
  });
}
