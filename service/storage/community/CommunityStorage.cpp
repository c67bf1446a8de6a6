/*
 * Keeps the community notices in one SQLite table and runs its statements as blocks handed to the
 * base store. The constructor passes a schema plan whose single step creates the table. The
 * writing methods copy what they need into a block and share one helper that logs a failure, so a
 * caller gets no result from them. The list query reads the rows and the unread count in one block
 * and passes both to the caller's callback in a second one.
 */
#include "service/storage/community/CommunityStorage.h"

#include "platform/core/Log.h"
#include "service/storage/base/StorageValues.h"
#include "utils/database/FMResultSet.h"

namespace {

// Raising kSchemaVersion needs a new branch in this lambda as well: it answers false for any
// version but 1, which reports the step as failed.
SchemaPlan communityPlan() {
  SchemaPlan plan;
  plan.storeName = "public";
  plan.newestVersion = CommunityStorage::kSchemaVersion;
  plan.upgradeToVersion = [](FMDatabase& db, int version) {
    return version == 1 && CommunityStorage::upgradeToVersion1(db);
  };
  return plan;
}

void update(FMDatabase& db, const char* caller, const char* failureText, const std::string& sql,
            const std::vector<platform::Value>& arguments = {}) {
  if (!db.executeUpdate(sql, arguments)) logError(caller, "%s%s", failureText, db.lastErrorMessage().c_str());
}

}  // namespace

std::shared_ptr<CommunityStorage> CommunityStorage::storageWithPath(const std::string& path) {
  auto store = std::make_shared<CommunityStorage>(path);
  return store->hasDatabase() ? store : nullptr;
}

CommunityStorage::CommunityStorage(const std::string& path) : BaseStorage(path, communityPlan()) {}

// The statement has no IF NOT EXISTS, so a table already present in a file of version 0 makes the
// step fail instead of being taken over with unknown columns.
bool CommunityStorage::upgradeToVersion1(FMDatabase& db) {
  return runSchemaStatements(db, __func__,
                             {{"CREATE TABLE community_message (     id INTEGER PRIMARY KEY,     title TEXT, "
                               "    content TEXT,     time "
                               "INTEGER DEFAULT '0',     read_status INTEGER DEFAULT '0',     deal_status "
                               "INTEGER DEFAULT '0',     reserve1 "
                               "INTEGER DEFAULT '0',     reserve2 INTEGER DEFAULT '0',     reserve3 TEXT,    "
                               "  message_type INTEGER DEFAULT "
                               "'0',     message_flag INTEGER DEFAULT '0')",
                               "Failed to create table community_message, error:"}});
}

void CommunityStorage::addCommunityMessage(const CommunityMessage& m) const {
  // Taken outside the lambda, where __func__ would name the lambda's operator() instead; the name
  // is a static array, so the block can still use it after this method has returned.
  const char* op = __func__;
  // The eleven values must stay in the order of the column list in the INSERT below, which differs
  // from the order in the table. An absent value is bound as NULL, and since its column is named
  // the DEFAULT '0' does not apply; for an absent id SQLite picks a free one itself.
  std::vector<platform::Value> arguments = {
      bindValue(m.messageid()),    bindValue(m.title()),       bindValue(m.content()),
      bindValue(m.time()),         bindValue(m.read_status()), bindValue(m.deal_status()),
      bindValue(m.reserve1()),     bindValue(m.reserve2()),    bindValue(m.reserve3()),
      bindValue(m.message_type()), bindValue(m.message_flag())};
  perform(StorageBlock::Plain, [op, arguments = std::move(arguments)](FMDatabase& db, bool*) {
    update(
        db, op, "Failed to insert data to community_message, error:",
        "INSERT INTO community_message         (id, title, content,         time, read_status, deal_status, "
        "reserve1, reserve2,         reserve3, message_type, message_flag)         VALUES (?, ?, ?, ?, ?, ?, "
        "?, "
        "?, ?, ?, ?)",
        arguments);
  });
}

// Just the id decides which row goes. An absent id is bound as NULL, and "id = NULL" matches no
// row.
void CommunityStorage::deleteCommunityMessage(const CommunityMessage& m) const {
  const char* op = __func__;
  platform::Value id = bindValue(m.messageid());
  perform(StorageBlock::Plain, [op, id](FMDatabase& db, bool*) {
    update(db, op, "Failed to delete data from community_message, error:",
           "DELETE FROM community_message where id = ?", {id});
  });
}

void CommunityStorage::setCommunityMessageRead() const {
  const char* op = __func__;
  perform(StorageBlock::Plain, [op](FMDatabase& db, bool*) {
    update(db, op, "Failed to update data to community_message, error:",
           "update community_message set read_status=1");
  });
}

void CommunityStorage::clearCommunityMessage() const {
  const char* op = __func__;
  perform(StorageBlock::Plain, [op](FMDatabase& db, bool*) {
    update(db, op, "Failed to delete community_message, error:", "DELETE FROM community_message");
  });
}

void CommunityStorage::queryCommunityMessageListWithCallbackBlock(
    std::function<void(MessageList, int32_t unread)> callback) const {
  if (!callback) return;
  using Answer = std::pair<MessageList, int32_t>;
  // Both reads share one block, so no write queued by this store falls between them and the count
  // fits the list.
  query<Answer>(
      [](FMDatabase& db) {
        // A query that gives no result set leaves its half of the answer as it starts here, an
        // empty list or 0.
        Answer answer{{}, 0};
        // SQLite sorts NULL before any number, so notices without a time come first; notices with
        // equal times have no fixed order.
        if (auto rs = db.executeQuery("select * from community_message order by time asc")) {
          while (rs->next()) {
            auto m = std::make_shared<CommunityMessage>();
            m->setMessageid(intColumn(*rs, "id"));
            m->setTitle(textColumn(*rs, "title"));
            m->setContent(textColumn(*rs, "content"));
            m->setTime(intColumn(*rs, "time"));
            m->setRead_status(intColumn(*rs, "read_status"));
            m->setDeal_status(intColumn(*rs, "deal_status"));
            m->setReserve1(intColumn(*rs, "reserve1"));
            m->setReserve2(intColumn(*rs, "reserve2"));
            m->setReserve3(textColumn(*rs, "reserve3"));
            m->setMessage_type(intColumn(*rs, "message_type"));
            m->setMessage_flag(intColumn(*rs, "message_flag"));
            answer.first.push_back(std::move(m));
          }
          rs->close();
        }
        if (auto rs = db.executeQuery("SELECT * FROM community_message WHERE read_status=0")) {
          while (rs->next()) ++answer.second;
          rs->close();
        }
        return answer;
      },
      [callback](Answer answer) { callback(std::move(answer.first), answer.second); });
}
