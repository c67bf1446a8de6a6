#include "service/plugin/PluginStorage.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainReleased.h"
#include "service/storage/base/StorageValues.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMDatabaseAsyncQueue.h"
#include "utils/database/FMResultSet.h"
#include "utils/files/FileUtils.h"

using platform::Value;

namespace {

constexpr const char* kOutlineItemTable = "outline_item_table";
constexpr const char* kLatestOutlineTable = "latest_outline_table";
constexpr const char* kPluginMessageTable = "plugin_message_table";

constexpr const char* kCreateContentItemTable =
    "CREATE TABLE content_item_table(    contentId INTEGER NOT NULL,    itemId INTEGER NOT NULL PRIMARY KEY,"
    "    preText TEXT,    imageUrl TEXT,    postText TEXT,    ding INTEGER)";
constexpr const char* kCreateContentTable =
    "CREATE TABLE content_table(    contentId INTEGER NOT NULL PRIMARY KEY,    title TEXT,    subTitle TEXT,"
    "    pubDate TEXT,    quantity INTEGER)";

constexpr const char* kInsertOutlineItem =
    "INSERT OR REPLACE INTO outline_item_table         (contentId, appId, title, articleType, quantity, "
    "pubDate,timestamp, itemId, preText, imageUrl, postText, ding, readState)        VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertPluginMessage =
    "INSERT OR REPLACE INTO plugin_message_table         (contentId, appId, title, articleType, quantity, "
    "pubDate, timestamp, itemId, preText, imageUrl, postText, ding, readState)        VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertLatestOutline =
    "INSERT OR REPLACE INTO latest_outline_table         (contentId, appId, title, articleType, quantity, "
    "pubDate, timestamp, itemId, preText, imageUrl, postText, ding, readState)        VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertContentItemOfList =
    "INSERT OR REPLACE INTO content_item_table             (contentId,itemId,preText,imageUrl,postText,ding) "
    "VALUES (?,?,?,?,?,?)";
constexpr const char* kInsertContentItem =
    "INSERT OR REPLACE INTO content_item_table     (contentId,itemId,preText,imageUrl,postText,ding) VALUES "
    "(?,?,?,?,?,?)";

// The outlines of a caller, copied so that the queue never reads what the caller goes on changing.
PluginStorage::Outlines snapshot(const PluginStorage::Outlines& items) {
  PluginStorage::Outlines copies;
  copies.reserve(items.size());
  for (const auto& item : items) copies.push_back(item ? item->copy() : nullptr);
  return copies;
}

std::vector<Value> outlineArguments(const PluginOutlineItem& item) {
  const PluginContentItem* content = item.contentItem().get();
  auto contentField = [&](auto get) { return content ? bindValue(get(*content)) : Value(); };
  return {bindValue(item.contentId()),
          bindValue(item.appId()),
          bindValue(item.title()),
          bindValue(item.articleType()),
          bindValue(item.quantity()),
          bindValue(item.pubDate()),
          Value(item.timestamp()),
          contentField([](const PluginContentItem& c) { return c.itemId(); }),
          contentField([](const PluginContentItem& c) { return c.preText(); }),
          contentField([](const PluginContentItem& c) { return c.imageUrl(); }),
          contentField([](const PluginContentItem& c) { return c.postText(); }),
          contentField([](const PluginContentItem& c) { return c.ding(); }),
          Value(item.readState())};
}

// A row of an outline-shaped table, by position.
std::shared_ptr<PluginOutlineItem> outlineFromRow(const FMResultSet& rs) {
  auto item = std::make_shared<PluginOutlineItem>();
  item->setContentId(numberForColumnIndex(rs, 0));
  item->setAppId(numberForColumnIndex(rs, 1));
  item->setTitle(textForColumnIndex(rs, 2));
  item->setArticleType(numberForColumnIndex(rs, 3));
  item->setQuantity(numberForColumnIndex(rs, 4));
  item->setPubDate(textForColumnIndex(rs, 5));
  item->setTimestamp(filterNullObjectForColumnIndex(rs, 6).asDouble());
  auto content = std::make_shared<PluginContentItem>();
  content->setItemId(numberForColumnIndex(rs, 7));
  content->setPreText(textForColumnIndex(rs, 8));
  content->setImageUrl(textForColumnIndex(rs, 9));
  content->setPostText(textForColumnIndex(rs, 10));
  content->setDing(numberForColumnIndex(rs, 11));
  item->setContentItem(std::move(content));
  item->setReadState(numberForColumnIndex(rs, 12).value_or(0));
  return item;
}

// A row of content_item_table, positions 1 to 5.
std::shared_ptr<PluginContentItem> contentItemFromRow(const FMResultSet& rs) {
  auto item = std::make_shared<PluginContentItem>();
  item->setItemId(numberForColumnIndex(rs, 1));
  item->setPreText(textForColumnIndex(rs, 2));
  item->setImageUrl(textForColumnIndex(rs, 3));
  item->setPostText(textForColumnIndex(rs, 4));
  item->setDing(numberForColumnIndex(rs, 5));
  return item;
}

PluginStorage::Outlines readOutlines(FMDatabase& db, const char* sql, const std::vector<Value>& arguments) {
  PluginStorage::Outlines items;
  auto rs = db.executeQuery(sql, arguments);
  while (rs && rs->next()) items.push_back(outlineFromRow(*rs));
  return items;
}

bool update(FMDatabase& db, const char* caller, const std::string& sql, const std::vector<Value>& arguments = {}) {
  if (db.executeUpdate(sql, arguments)) return true;
  logError(caller, "failed to run \"%s\", error:%s", sql.c_str(), db.lastErrorMessage().c_str());
  return false;
}

void onMain(platform::Block block) {
  if (block) platform::DispatchQueue::main()->async(std::move(block));
}

}  // namespace

PluginStorage::~PluginStorage() = default;

std::string PluginStorage::getDatabasePath() const {
  const std::string directory = FileUtils::getLocalDirectory(kLocalDirectoryDbs);
  if (directory.empty()) return {};
  return directory + std::to_string(uid_) + "_plugin.db";
}

void PluginStorage::inTransaction(const char* caller, std::function<void(FMDatabase& db)> work,
                                  platform::Block done) {
  if (!dbQueue_) {
    logError(caller, "the plugin database is not open");
    return;
  }
  dbQueue_->inTransaction(
      [work = std::move(work), caller](FMDatabase* db, bool*) {
        if (db)
          work(*db);
        else
          logError(caller, "the plugin database cannot be used");
      },
      // The answer keeps the caller's model or screen: let go on the main thread, also the copy kept here.
      [done = platform::MainReleased(std::move(done)), caller](const std::optional<DatabaseError>& error) {
        if (error) logError(caller, "the plugin database transaction failed, error:%s", error->message.c_str());
        onMain(*done);
      });
}

void PluginStorage::initDatabase(platform::Block callback) {
  const std::string path = getDatabasePath();
  if (path.empty()) {
    logError("PluginStorage::initDatabase", "get the plugin database path error!");
    return;
  }
  dbQueue_ = FMDatabaseAsyncQueue::databaseQueueWithPath(path);
  inTransaction(
      "PluginStorage::initDatabase",
      [](FMDatabase& db) {
        auto rs = db.executeQuery("PRAGMA user_version");
        if (!rs || !rs->next()) {
          logError("PluginStorage::initDatabase", "failed to read the plugin database version, error:%s",
                   db.lastErrorMessage().c_str());
          return;
        }
        const int64_t version = rs->longLongIntForColumnIndex(0);
        rs->close();
        if (version >= kPluginDatabaseVersion) return;
        deleteTables(db);
        createTables(db);
        update(db, "PluginStorage::initDatabase",
               "PRAGMA user_version = " + std::to_string(kPluginDatabaseVersion));
      },
      std::move(callback));
}

void PluginStorage::deleteTables(FMDatabase& db) {
  for (const char* table :
       {kOutlineItemTable, "content_item_table", "content_table", kLatestOutlineTable, kPluginMessageTable})
    update(db, "PluginStorage::deleteTables", std::string("DROP TABLE ") + table);
}

void PluginStorage::createTables(FMDatabase& db) {
  createOutlineTableFor(kOutlineItemTable, db);
  update(db, "PluginStorage::createTables", kCreateContentItemTable);
  update(db, "PluginStorage::createTables", kCreateContentTable);
  createOutlineTableFor(kLatestOutlineTable, db);
  createOutlineTableFor(kPluginMessageTable, db);
}

bool PluginStorage::createOutlineTableFor(const std::string& table, FMDatabase& db) {
  return update(db, "PluginStorage::createOutlineTableFor",
                "CREATE TABLE " + table +
                    "(    contentId INTEGER NOT NULL PRIMARY KEY,    appId INTEGER NOT NULL,    title TEXT,"
                    "    articleType INTEGER DEFAULT '0',    quantity INTEGER,    pubDate TEXT,    timestamp "
                    "INTEGER,    itemId INTEGER NOT NULL,    preText TEXT,    imageUrl TEXT,    postText TEXT,"
                    "    ding INTEGER,    readState INTEGER DEFAULT '0')");
}

void PluginStorage::saveOutlineItems(const Outlines& items) {
  inTransaction(
      "PluginStorage::saveOutlineItems",
      [items = snapshot(items)](FMDatabase& db) {
        for (const auto& item : items) {
          if (!item || !update(db, "PluginStorage::saveOutlineItems", kInsertOutlineItem, outlineArguments(*item)))
            break;
        }
      },
      nullptr);
}

void PluginStorage::loadOutlineList(int64_t appId, int64_t startContentId, bool includeStart, int32_t count,
                                    std::function<void(Outlines)> callback) {
  auto result = std::make_shared<Outlines>();
  inTransaction(
      "PluginStorage::loadOutlineList",
      [=](FMDatabase& db) {
        *result = readOutlines(
            db,
            includeStart ? "SELECT * FROM outline_item_table WHERE (appId = ? AND contentId <= ?) ORDER BY contentId "
                           "DESC LIMIT ?"
                         : "SELECT * FROM outline_item_table WHERE (appId = ? AND contentId < ?) ORDER BY contentId "
                           "DESC LIMIT ?",
            {Value(appId), Value(startContentId), Value(count)});
      },
      [result, callback = std::move(callback)] {
        if (callback) callback(*result);
      });
}

bool PluginStorage::saveContentItem(const std::shared_ptr<PluginContentItem>& item, FMDatabase* db,
                                    int64_t contentId) {
  if (!item || !db) return false;
  return db->executeUpdate(kInsertContentItem, {Value(contentId), bindValue(item->itemId()),
                                                bindValue(item->preText()), bindValue(item->imageUrl()),
                                                bindValue(item->postText()), bindValue(item->ding())});
}

void PluginStorage::saveContentList(const Items& items, int64_t contentId, platform::Block finishCallback) {
  Items copies;
  for (const auto& item : items) copies.push_back(item ? std::make_shared<PluginContentItem>(*item) : nullptr);
  inTransaction(
      "PluginStorage::saveContentList",
      [items = std::move(copies), contentId](FMDatabase& db) {
        for (const auto& item : items) {
          if (!item) continue;
          update(db, "PluginStorage::saveContentList", kInsertContentItemOfList,
                 {Value(contentId), bindValue(item->itemId()), bindValue(item->preText()),
                  bindValue(item->imageUrl()), bindValue(item->postText()), bindValue(item->ding())});
        }
      },
      std::move(finishCallback));
}

void PluginStorage::loadContentList(int64_t contentId, int64_t startItemId, int32_t count,
                                    std::function<void(Items)> callback) {
  auto result = std::make_shared<Items>();
  inTransaction(
      "PluginStorage::loadContentList",
      [=](FMDatabase& db) {
        auto rs = startItemId == -1
                      ? db.executeQuery("SELECT * FROM content_item_table WHERE contentId = ? ORDER BY itemId LIMIT ?",
                                        {Value(contentId), Value(count)})
                      : db.executeQuery("SELECT * FROM content_item_table WHERE (contentId = ? AND itemId > ? ) "
                                        "ORDER BY itemId LIMIT ?",
                                        {Value(contentId), Value(startItemId), Value(count)});
        while (rs && rs->next()) result->push_back(contentItemFromRow(*rs));
      },
      [result, callback = std::move(callback)] {
        if (callback) callback(*result);
      });
}

void PluginStorage::loadPluginMessageListWithCallback(std::function<void(Outlines)> callback) {
  auto result = std::make_shared<Outlines>();
  inTransaction(
      "PluginStorage::loadPluginMessageListWithCallback",
      [result](FMDatabase& db) { *result = readOutlines(db, "SELECT * FROM plugin_message_table", {}); },
      [result, callback = std::move(callback)] {
        if (callback) callback(*result);
      });
}

void PluginStorage::savePluginMessageList(const Outlines& items) {
  inTransaction(
      "PluginStorage::savePluginMessageList",
      [items = snapshot(items)](FMDatabase& db) {
        update(db, "PluginStorage::savePluginMessageList", "DELETE FROM plugin_message_table");
        for (const auto& item : items) {
          if (item) update(db, "PluginStorage::savePluginMessageList", kInsertPluginMessage, outlineArguments(*item));
        }
      },
      nullptr);
}

void PluginStorage::saveLatestOutlines(const OutlineDic& outlines, platform::Block callback) {
  OutlineDic copies;
  for (const auto& [appId, item] : outlines) copies[appId] = item ? item->copy() : nullptr;
  auto deleted = std::make_shared<bool>(false);
  inTransaction(
      "PluginStorage::saveLatestOutlines",
      [outlines = std::move(copies), deleted](FMDatabase& db) {
        *deleted = update(db, "PluginStorage::saveLatestOutlines", "DELETE FROM latest_outline_table");
        if (!*deleted) return;
        for (const auto& [appId, item] : outlines) {
          if (item) update(db, "PluginStorage::saveLatestOutlines", kInsertLatestOutline, outlineArguments(*item));
        }
      },
      [deleted, callback = std::move(callback)] {
        if (*deleted && callback) callback();
      });
}

void PluginStorage::loadLatestOutlineList(const AppIds& appIds, std::function<void(OutlineDic)> callback) {
  auto result = std::make_shared<OutlineDic>();
  inTransaction(
      "PluginStorage::loadLatestOutlineList",
      [appIds, result](FMDatabase& db) {
        for (int64_t appId : appIds) {
          for (auto& item : readOutlines(db, "SELECT * FROM latest_outline_table WHERE appId = ?", {Value(appId)}))
            (*result)[appId] = std::move(item);
        }
      },
      [result, callback = std::move(callback)] {
        if (callback) callback(*result);
      });
}

void PluginStorage::loadUnreadMessageCountWithAppIds(const AppIds& appIds,
                                                     std::function<void(Counts)> finishCallback) {
  auto result = std::make_shared<Counts>();
  inTransaction(
      "PluginStorage::loadUnreadMessageCountWithAppIds",
      [appIds, result](FMDatabase& db) {
        for (int64_t appId : appIds) {
          auto rs = db.executeQuery("SELECT COUNT(*) FROM outline_item_table WHERE appId = ? AND readState = 0",
                                    {Value(appId)});
          if (rs && rs->next()) (*result)[appId] = rs->longLongIntForColumnIndex(0);
        }
      },
      [result, callback = std::move(finishCallback)] {
        if (callback) callback(*result);
      });
}

void PluginStorage::markMessageStateToReadStateForAppId(int64_t appId, platform::Block finishCallback) {
  inTransaction(
      "PluginStorage::markMessageStateToReadStateForAppId",
      [appId](FMDatabase& db) {
        // The outcome is not consulted: an outline left unread is counted again at the next start.
        db.executeUpdate("UPDATE outline_item_table set readState = 1 WHERE (appId = ? AND readState = 0)",
                         {Value(appId)});
      },
      std::move(finishCallback));
}

void PluginStorage::clearAllDataWithAppId(int64_t appId, platform::Block finishCallback) {
  inTransaction(
      "PluginStorage::clearAllDataWithAppId",
      [appId](FMDatabase& db) {
        std::vector<int64_t> contentIds;
        auto rs = db.executeQuery("SELECT contentId FROM outline_item_table WHERE appId = ?", {Value(appId)});
        while (rs && rs->next()) contentIds.push_back(rs->longLongIntForColumnIndex(0));
        for (int64_t contentId : contentIds) {
          update(db, "PluginStorage::clearAllDataWithAppId", "DELETE FROM content_table WHERE contentId = ?",
                 {Value(contentId)});
          update(db, "PluginStorage::clearAllDataWithAppId", "DELETE FROM content_item_table WHERE contentId = ?",
                 {Value(contentId)});
        }
        update(db, "PluginStorage::clearAllDataWithAppId", "DELETE FROM outline_item_table WHERE appId = ?",
               {Value(appId)});
      },
      std::move(finishCallback));
}
