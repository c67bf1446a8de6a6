#pragma once
// The plug-in store of one signed-in user, an SQLite file of its own: the outline history with its unread
// counts, each plug-in's newest outline, the message list's plug-in rows and content page items.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Object.h"
#include "service/plugin/PluginRecords.h"

class FMDatabase;
class FMDatabaseAsyncQueue;

// The schema version of the plug-in store kept in "PRAGMA user_version". A file at the previous version or
// lower (a new file is at 0) is rebuilt empty; a file at this version or higher is used as it is.
inline constexpr int kPluginDatabaseVersion = 201310171;

// One signed-in user's plug-in data in an SQLite file of its own ("<uid>_plugin.db" in the database
// directory): every newer outline received (the message history, where unread counts are counted), the
// newest outline of each plug-in, the plug-in rows of the user's message list and the items of content
// pages. Every operation returns at once and runs later on the file's serial database queue, in its own
// transaction, in call order; its callback runs on the main queue. Lists and dictionaries handed in are
// copied at the call, so the caller may go on changing its own. Failures are logged with the database's
// last error and otherwise not reported: callbacks still run with what was read.
class PluginStorage : public platform::Object {
 public:
  using Outlines = std::vector<std::shared_ptr<PluginOutlineItem>>;
  using OutlineDic = std::map<int64_t, std::shared_ptr<PluginOutlineItem>>;
  using Items = std::vector<std::shared_ptr<PluginContentItem>>;
  using Counts = std::map<int64_t, int64_t>;
  using AppIds = std::vector<int64_t>;

  PluginStorage() = default;
  ~PluginStorage() override;
  PluginStorage(const PluginStorage&) = delete;
  PluginStorage& operator=(const PluginStorage&) = delete;
  std::string className() const override { return "PluginStorage"; }

  uint32_t uid() const { return uid_; }
  void setUid(uint32_t uid) { uid_ = uid; }

  // Empty when the cache directory cannot be found.
  std::string getDatabasePath() const;
  // Opens the user's file and applies the version rule; the callback runs once that is done, and never
  // when there is no path. Every other operation needs this call first.
  void initDatabase(platform::Block callback);

  // Stops at the first outline that cannot be stored (one without content item or content id).
  void saveOutlineItems(const Outlines& items);
  // The plug-in's outlines from a content id down (the start included or not), newest first.
  void loadOutlineList(int64_t appId, int64_t startContentId, bool includeStart, int32_t count,
                       std::function<void(Outlines)> callback);
  void saveContentList(const Items& items, int64_t contentId, platform::Block finishCallback);
  // One item on a database already open on the queue; false for no item or a failed insert.
  static bool saveContentItem(const std::shared_ptr<PluginContentItem>& item, FMDatabase* db,
                              int64_t contentId);
  // A content's items in ascending item id, after the start item id (-1: from the first).
  void loadContentList(int64_t contentId, int64_t startItemId, int32_t count,
                       std::function<void(Items)> callback);
  void loadPluginMessageListWithCallback(std::function<void(Outlines)> callback);
  // Rewrites the message list as a whole.
  void savePluginMessageList(const Outlines& items);
  // Rewrites the newest outlines as a whole; the callback is skipped when the old rows cannot be removed.
  void saveLatestOutlines(const OutlineDic& outlines, platform::Block callback);
  void loadLatestOutlineList(const AppIds& appIds, std::function<void(OutlineDic)> callback);
  // The unread outlines of each plug-in asked for.
  void loadUnreadMessageCountWithAppIds(const AppIds& appIds, std::function<void(Counts)> finishCallback);
  void markMessageStateToReadStateForAppId(int64_t appId, platform::Block finishCallback);
  // Removes the plug-in's outlines and their contents; its newest outline and message row stay.
  void clearAllDataWithAppId(int64_t appId, platform::Block finishCallback);

  // The steps of a rebuild, inside the opening transaction.
  static void deleteTables(FMDatabase& db);
  static void createTables(FMDatabase& db);
  static bool createOutlineTableFor(const std::string& table, FMDatabase& db);

 private:
  // Runs `work` in a transaction of its own, then `done` on the main queue.
  void inTransaction(const char* caller, std::function<void(FMDatabase& db)> work, platform::Block done);

  std::shared_ptr<FMDatabaseAsyncQueue> dbQueue_;
  uint32_t uid_ = 0;
};
