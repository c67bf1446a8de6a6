#pragma once
// The plug-in model of the signed-in account behind the plug-in manager, outline and content screens and the
// messages list: the directory and subscriptions, the polled newest outlines and the unread counts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Object.h"
#include "service/plugin/PluginCore.h"
#include "service/plugin/PluginStorage.h"

inline constexpr const char* kPluginMessageCountChangedNotification = "PluginMessageCountChanged";
inline constexpr const char* kLatestPluginChangedNotification = "latestPluginChanged";
inline constexpr const char* kOutlineListChangedNotification = "outlineListChanged";
inline constexpr const char* kOutlineChangedListKey = "outlineChangedListKey";
inline constexpr const char* kContentsChangedNotification = "contentsChanged";
inline constexpr const char* kContentItemChangeListKey = "contentItemChangeList";
inline constexpr const char* kPluginSubscribeChangedNotification = "pluginSubscribeChanged";
inline constexpr const char* kPluginItemKey = "kPluginItemKey";
inline constexpr const char* kPluginItemDataClearNotification = "PluginItemDataClearNotification";

// The name of the delayed poll steps the model schedules on itself on the main run loop.
inline constexpr const char* kScheduleQueryLatestOutlineSelector = "scheduleQueryLatestOutline:";
// The poll period of a plug-in whose interval is absent, zero or negative, in seconds.
inline constexpr int64_t kPluginDefaultPollInterval = 60;

// The plug-in facade of one signed-in account: the directory with each plug-in's subscription state, the
// newest outline of each plug-in, the plug-in message list (one newest outline per plug-in) and the unread
// counts. It polls each enabled plug-in's newest outline at the plug-in's interval, takes newer outlines
// in, forwards page requests and reports every change as a notification. Main thread only.
//
// Life, as the application's root drives it (make it with std::make_shared: the store's callbacks reach it
// through a weak reference and answer nobody once it is gone):
//   after an account login   make a new model; cancel the replaced one's pending calls, then drop it;
//                            initModelWithCallBack with a callback that calls queryPluginList
//   at logout                cancelPendingCalls, then drop the model
// The poll steps are delayed performs aimed at the model object, so RunLoop::cancelPerforms(model) cancels
// them too; dropping the model also cancels them.
class PluginModel : public platform::Object, private PluginCoreDelegate {
 public:
  using Plugins = std::vector<std::shared_ptr<PluginItem>>;
  using Outlines = PluginStorage::Outlines;
  using Items = PluginStorage::Items;

  // The client for the signed-in user over the shared HTTP core, and an unopened store.
  PluginModel();
  ~PluginModel() override;
  PluginModel(const PluginModel&) = delete;
  PluginModel& operator=(const PluginModel&) = delete;
  std::string className() const override { return "PluginModel"; }

  // Opens the signed-in user's store and loads the stored message list, then calls the callback.
  void initModelWithCallBack(platform::Block callback);
  // Cancels every pending poll step: the polls end until the next directory answer.
  void cancelPendingCalls();

  const Plugins& pluginList() const { return pluginList_; }
  const Outlines& pluginMessageList() const { return pluginMessageList_; }
  PluginCore& pluginCore() { return *pluginCore_; }
  PluginStorage& pluginStorage() { return *pluginStorage_; }

  // --- Requests ---
  void queryPluginList();
  // type 1 enables the plug-in, 0 stops it.
  void setSubscribe(int64_t appId, int type);
  void queryLatestOutlineItem(int64_t appId);
  void queryOutLineList(int64_t appId, int64_t startContentId, uint32_t count);
  void queryContentList(int64_t contentId, int64_t startItemId, uint32_t count);

  // --- Reads of the store ---
  void loadOutlineList(int64_t appId, int64_t startContentId, bool includeStart, int32_t count,
                       std::function<void(Outlines)> callback);
  void loadContentList(int64_t contentId, int64_t startItemId, int32_t count,
                       std::function<void(Items)> callback);

  // --- Queries ---
  std::shared_ptr<PluginItem> getPluginItem(int64_t appId) const;
  std::shared_ptr<PluginOutlineItem> getLtestOutlineItem(int64_t appId) const;
  uint32_t getUnreadMessageCount(int64_t appId) const;
  // Every count held, enabled plug-ins or not.
  uint32_t pluginUnreadMessageCount() const;

  // --- Changes ---
  void markOutlineItemAsReadStateForAppId(int64_t appId);
  void removeMessageListItem(int64_t appId);
  void increaseUnreadMessageCountForAppid(int64_t appId);
  // Removes the plug-in's cached pictures, then its stored outlines; the callback says whether it did.
  void clearAppData(int64_t appId, std::function<void(bool)> callback);
  // One step of a plug-in's latest-outline poll.
  void scheduleQueryLatestOutline(int64_t appId);

  // The poll period used for a plug-in's interval.
  static int64_t pollInterval(const std::optional<int64_t>& interval);
  // The directory of a plug-in's cached pictures; empty when the cache directory cannot be found.
  static std::string imageDirectoryForAppId(int64_t appId);

 private:
  void onQueriedPluginList(const Plugins& plugins) override;
  void onQueriedLatestOutlineItem(const std::shared_ptr<PluginOutlineItem>& outline) override;
  void onQueriedOutLineList(const Outlines& outlines, int64_t appId) override;
  void onQueriedContent(const std::shared_ptr<PluginAppContent>& content) override;
  void onQueriedSubscribed(int64_t appId, int64_t scribeType, int64_t resCode) override;

  // A callback that reaches the model only while it lives.
  template <class... Args, class Body>
  std::function<void(Args...)> whileAlive(Body body);

  Plugins pluginList_;
  Outlines pluginMessageList_;
  std::map<int64_t, std::shared_ptr<PluginOutlineItem>> latestOutlineDic_;
  std::map<int64_t, int64_t> unreadMessageCountDic_;
  std::unique_ptr<PluginCore> pluginCore_;
  std::unique_ptr<PluginStorage> pluginStorage_;
};
