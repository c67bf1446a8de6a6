/*
 * Keeps the plug-in state on the main thread: the directory, the message list, and the newest
 * outline and unread count of each plug-in. Requests go out through the web client, whose answers
 * come back to the delegate callbacks at the end; these update the state, write to the store where
 * needed and post notifications. A directory answer first merges what the store knows into memory
 * and then starts a self-repeating poll for each subscribed plug-in. Results of asynchronous work
 * are taken in only while the model still exists.
 */
#include "service/plugin/PluginModel.h"

#include <algorithm>

#include <filesystem>
#include <system_error>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainReleased.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/http/HTTPCore.h"
#include "utils/files/FileUtils.h"

using platform::Value;

namespace {

void post(const char* name, std::shared_ptr<platform::Object> sender = nullptr, Value userInfo = Value()) {
  platform::NotificationCenter::defaultCenter().post(name, std::move(sender), std::move(userInfo));
}

// The records are shared and not copied, so whoever receives the notification holds the same
// objects as the model and has to cast each element back to its record type.
template <class Record>
Value objectList(const std::vector<std::shared_ptr<Record>>& records) {
  Value::Array list;
  for (const auto& r : records) list.emplace_back(std::static_pointer_cast<platform::Object>(r));
  return Value(std::move(list));
}

}  // namespace

// Wraps a callback so that it holds the model weakly. The lock keeps the model alive while the
// body runs; if the model is already gone the body is skipped, and a caller's callback inside it
// is not called. It needs a model owned by a shared_ptr, so it cannot be used in the constructor.
template <class... Args, class Body>
std::function<void(Args...)> PluginModel::whileAlive(Body body) {
  std::weak_ptr<platform::Object> weak = weak_from_this();
  return [weak, body = std::move(body)](Args... args) {
    if (auto self = std::static_pointer_cast<PluginModel>(weak.lock())) body(*self, std::move(args)...);
  };
}

PluginModel::PluginModel()
    : pluginCore_(std::make_unique<PluginCore>(HTTPCore::sharedObject())),
      pluginStorage_(std::make_unique<PluginStorage>()) {
  pluginCore_->setUid(AuthModel::sharedObject().myUid());
  // The client keeps a plain pointer to the model, which holds because the model owns the client.
  pluginCore_->setDelegate(this);
}

PluginModel::~PluginModel() {
  // A step left pending would reach a model that is gone.
  platform::RunLoop::main().cancelPerforms(this);
}

// The order matters: the store gets the uid before its database is opened, and the message list is
// read once the opening has called back. The caller's callback runs last, when the list is in
// place.
void PluginModel::initModelWithCallBack(platform::Block callback) {
  platform::assertMainThread();
  pluginStorage_->setUid(AuthModel::sharedObject().myUid());
  auto loaded = whileAlive<Outlines>([callback](PluginModel& self, Outlines list) {
    self.pluginMessageList_ = std::move(list);
    if (callback) callback();
  });
  pluginStorage_->initDatabase(whileAlive<>([loaded](PluginModel& self) {
    self.pluginStorage_->loadPluginMessageListWithCallback(loaded);
  }));
}

// Stops the polls too, since they wait as delayed calls of this object. Requests already sent are
// still answered, and the next directory answer starts the polls again.
void PluginModel::cancelPendingCalls() { platform::RunLoop::main().cancelPerforms(this); }

// --- Requests ---

void PluginModel::queryPluginList() { pluginCore_->queryPluginList(); }
void PluginModel::setSubscribe(int64_t appId, int type) { pluginCore_->setSubscribe(appId, type); }
void PluginModel::queryLatestOutlineItem(int64_t appId) { pluginCore_->queryLatestItem(appId); }
void PluginModel::queryOutLineList(int64_t appId, int64_t startContentId, uint32_t count) {
  platform::assertMainThread();
  pluginCore_->queryOutLineList(appId, startContentId, count);
}
void PluginModel::queryContentList(int64_t contentId, int64_t startItemId, uint32_t count) {
  platform::assertMainThread();
  pluginCore_->queryContent(contentId, startItemId, count);
}

// Reads the local store and sends no request; the result goes to the given callback, whereas
// queryOutLineList reports through a notification.
void PluginModel::loadOutlineList(int64_t appId, int64_t startContentId, bool includeStart, int32_t count,
                                  std::function<void(Outlines)> callback) {
  platform::assertMainThread();
  pluginStorage_->loadOutlineList(appId, startContentId, includeStart, count, std::move(callback));
}

void PluginModel::loadContentList(int64_t contentId, int64_t startItemId, int32_t count,
                                  std::function<void(Items)> callback) {
  platform::assertMainThread();
  pluginStorage_->loadContentList(contentId, startItemId, count, std::move(callback));
}

// --- Queries ---

std::shared_ptr<PluginItem> PluginModel::getPluginItem(int64_t appId) const {
  platform::assertMainThread();
  // Records without an appId are passed over, so they cannot be found by any id.
  for (const auto& item : pluginList_)
    if (item->appId() && *item->appId() == appId) return item;
  return nullptr;
}

std::shared_ptr<PluginOutlineItem> PluginModel::getLtestOutlineItem(int64_t appId) const {
  platform::assertMainThread();
  auto it = latestOutlineDic_.find(appId);
  return it == latestOutlineDic_.end() ? nullptr : it->second;
}

uint32_t PluginModel::getUnreadMessageCount(int64_t appId) const {
  platform::assertMainThread();
  auto it = unreadMessageCountDic_.find(appId);
  return it == unreadMessageCountDic_.end() ? 0 : static_cast<uint32_t>(it->second);
}

uint32_t PluginModel::pluginUnreadMessageCount() const {
  platform::assertMainThread();
  uint32_t total = 0;
  // Sums over the plug-ins with a count entry: with 2 unread for 7 and 1 for 9 the total is 3.
  for (const auto& [appId, count] : unreadMessageCountDic_) total += static_cast<uint32_t>(count);
  return total;
}

// --- Changes ---

void PluginModel::markOutlineItemAsReadStateForAppId(int64_t appId) {
  platform::assertMainThread();
  auto it = unreadMessageCountDic_.find(appId);
  // With nothing unread there is no store write and no notification, so this may be called each
  // time a screen is shown.
  if (it == unreadMessageCountDic_.end() || it->second <= 0) return;
  it->second = 0;
  pluginStorage_->markMessageStateToReadStateForAppId(appId, nullptr);
  post(kPluginMessageCountChangedNotification);
}

void PluginModel::removeMessageListItem(int64_t appId) {
  platform::assertMainThread();
  for (auto it = pluginMessageList_.begin(); it != pluginMessageList_.end(); ++it) {
    if ((*it)->appId() && *(*it)->appId() == appId) {
      // Erasing invalidates the iterator, so the loop is left at once; the list holds at most one
      // entry per plug-in taken in. The newest outline stays known, so a poll that answers the
      // same outline again does not bring the entry back.
      pluginMessageList_.erase(it);
      pluginStorage_->savePluginMessageList(pluginMessageList_);
      return;
    }
  }
}

void PluginModel::increaseUnreadMessageCountForAppid(int64_t appId) {
  platform::assertMainThread();
  // A plug-in without an entry starts from 0. No notification is posted here; that is left to the
  // caller.
  ++unreadMessageCountDic_[appId];
}

std::string PluginModel::imageDirectoryForAppId(int64_t appId) {
  // An empty root gives an empty path, which clearAppData reports as a failure. Otherwise the
  // result ends in a slash, so that a file name can be appended.
  const std::string root = FileUtils::getLocalDirectoryWithName(kPluginDirectoryName);
  if (root.empty()) return {};
  return root + std::to_string(static_cast<uint32_t>(appId)) + "/";
}

// Works in two stages: the pictures are removed on a background queue, then the store is cleared
// from the main thread. If the first fails, the store is left alone and the callback gets false,
// so the caller can try again. The notification is posted after full success.
void PluginModel::clearAppData(int64_t appId, std::function<void(bool)> callback) {
  platform::assertMainThread();
  // Worked out before the switch of queue, so the background step needs nothing from the model.
  const std::string directory = imageDirectoryForAppId(appId);
  auto removed = whileAlive<bool>([appId, callback](PluginModel& self, bool ok) {
    if (!ok) {
      if (callback) callback(false);
      return;
    }
    self.pluginStorage_->clearAllDataWithAppId(appId, [callback] {
      if (callback) callback(true);
      post(kPluginItemDataClearNotification);
    });
  });
  // The answer keeps the caller's block, and with it perhaps a screen: let go on the main thread.
  platform::DispatchQueue::global()->async([directory, removed = platform::MainReleased(std::move(removed))] {
    // A plug-in that never cached a picture has no directory: there is nothing to remove, which is done.
    std::error_code error;
    // An empty path means there is no root directory; it counts as failed and is not passed to
    // remove_all.
    bool ok = !directory.empty();
    if (ok) std::filesystem::remove_all(directory, error);
    if (error) {
      logError("PluginModel::clearAppData", "failed to remove %s: %s", directory.c_str(), error.message().c_str());
      ok = false;
    }
    platform::DispatchQueue::main()->async([removed, ok] { (*removed)(ok); });
  });
}

// An absent, zero or negative interval falls back to the default, since a delay of 0 would make
// the poll repeat without pause. An interval of 300 is used as it is.
int64_t PluginModel::pollInterval(const std::optional<int64_t>& interval) {
  return interval && *interval > 0 ? *interval : kPluginDefaultPollInterval;
}

void PluginModel::scheduleQueryLatestOutline(int64_t appId) {
  platform::assertMainThread();
  const auto item = getPluginItem(appId);
  // Checked at every round, so a poll ends by itself once the plug-in has left the directory or is
  // no longer subscribed.
  if (!item || !item->isScribed()) return;
  queryLatestOutlineItem(appId);
  logInfo("PluginModel::scheduleQueryLatestOutline", "scheduleQueryLatestOutline ==> %d",
          static_cast<int>(item->interval().value_or(0)));
  // The next round is timed from the sending of this request and does not wait for its answer, so
  // a failed request does not end the polling. The selector name is what lets a new directory
  // answer cancel the waiting rounds.
  platform::RunLoop::main().performAfter(
      this, platform::Selector(kScheduleQueryLatestOutlineSelector, [this, appId] { scheduleQueryLatestOutline(appId); }),
      static_cast<double>(pollInterval(item->interval())));
}

// --- Answers of the web service ---

void PluginModel::onQueriedPluginList(const Plugins& plugins) {
  platform::assertMainThread();
  pluginList_ = plugins;
  PluginStorage::AppIds appIds;
  for (const auto& item : pluginList_)
    if (item->appId()) appIds.push_back(*item->appId());
  pluginStorage_->loadUnreadMessageCountWithAppIds(
      appIds, whileAlive<PluginStorage::Counts>([appIds](PluginModel& self, PluginStorage::Counts counts) {
        // An outline taken in while the store was read is counted already: the larger count stands.
        for (const auto& [appId, count] : self.unreadMessageCountDic_) {
          // Plug-ins missing from the new directory are skipped, so their counts drop out when the
          // map is replaced. For the others, 2 in the store and 3 in memory gives 3.
          if (std::find(appIds.begin(), appIds.end(), appId) == appIds.end()) continue;
          auto& stored = counts[appId];
          stored = std::max(stored, count);
        }
        self.unreadMessageCountDic_ = std::move(counts);
        post(kPluginMessageCountChangedNotification);
      }));
  pluginStorage_->loadLatestOutlineList(
      appIds, whileAlive<PluginStorage::OutlineDic>([appIds](PluginModel& self, PluginStorage::OutlineDic outlines) {
        // An outline taken in while the store was read is newer than the stored one: it stays, or the same
        // outline answered again would count as new a second time.
        for (const auto& [appId, outline] : self.latestOutlineDic_) {
          if (std::find(appIds.begin(), appIds.end(), appId) == appIds.end()) continue;
          auto& stored = outlines[appId];
          if (!stored || (outline && outline->contentId().value_or(0) > stored->contentId().value_or(0)))
            stored = outline;
        }
        // The polls start after this map is filled. If they began earlier, the first answer would
        // be compared with id 0, and an outline already known to the store would count as unread
        // again.
        self.latestOutlineDic_ = std::move(outlines);
        // A directory answered again starts the polls afresh instead of adding a second round.
        platform::RunLoop::main().cancelPerforms(&self, kScheduleQueryLatestOutlineSelector);
        // The loop runs over a copy, so it stays valid whatever the scheduling sets off.
        const Plugins plugins = self.pluginList_;
        for (const auto& item : plugins)
          if (item->appId()) self.scheduleQueryLatestOutline(*item->appId());
      }));
}

void PluginModel::onQueriedLatestOutlineItem(const std::shared_ptr<PluginOutlineItem>& outline) {
  platform::assertMainThread();
  if (!outline || !outline->appId()) return;
  const int64_t appId = *outline->appId();
  const auto known = getLtestOutlineItem(appId);
  const int64_t knownId = known ? known->contentId().value_or(0) : 0;
  // Most polls answer an outline that is already known, and they end here. With 101 known, 100 and
  // 101 are dropped and 102 is taken. An outline without a content id reads as 0 and is dropped as
  // well.
  if (outline->contentId().value_or(0) <= knownId) return;

  // A plug-in has one entry in the message list. The old one is taken out and the new one
  // appended, so the plug-in heard from last stands at the end.
  for (auto it = pluginMessageList_.begin(); it != pluginMessageList_.end(); ++it) {
    if ((*it)->appId() && *(*it)->appId() == appId) {
      pluginMessageList_.erase(it);
      break;
    }
  }
  pluginMessageList_.push_back(outline);
  latestOutlineDic_[appId] = outline;
  increaseUnreadMessageCountForAppid(appId);
  pluginStorage_->saveOutlineItems({outline});
  pluginStorage_->savePluginMessageList(pluginMessageList_);
  pluginStorage_->saveLatestOutlines(latestOutlineDic_, nullptr);
  post(kLatestPluginChangedNotification, shared_from_this());
}

void PluginModel::onQueriedOutLineList(const Outlines& outlines, int64_t) {
  platform::assertMainThread();
  Value info;
  info.set(kOutlineChangedListKey, objectList(outlines));
  // An empty page is posted too, so an observer waiting for older outlines learns that the answer
  // has come.
  post(kOutlineListChangedNotification, nullptr, std::move(info));
}

void PluginModel::onQueriedContent(const std::shared_ptr<PluginAppContent>& content) {
  platform::assertMainThread();
  const Items items = content->pluginAppItems();
  // The notification waits until the store has saved the items, so an observer that reads the
  // content from the store finds them there.
  pluginStorage_->saveContentList(items, content->contentId().value_or(0), whileAlive<>([items](PluginModel&) {
    Value info;
    info.set(kContentItemChangeListKey, objectList(items));
    post(kContentsChangedNotification, nullptr, std::move(info));
  }));
}

void PluginModel::onQueriedSubscribed(int64_t appId, int64_t scribeType, int64_t resCode) {
  platform::assertMainThread();
  const auto item = getPluginItem(appId);
  if (!item) return;
  // Only the service's success changes the state: a refused change leaves the plug-in as it was.
  if (resCode == 1) item->setScribe(scribeType);
  // Posted for a refused change as well, so a screen can fall back to the real state, which it
  // reads from the item: after a refused 1, an unsubscribed plug-in still says unsubscribed.
  Value info;
  info.set(kPluginItemKey, Value(std::static_pointer_cast<platform::Object>(item)));
  post(kPluginSubscribeChangedNotification, nullptr, std::move(info));
}
