/*
 * Sends the plug-in queries through the shared HTTP core and turns their answers into delegate
 * calls. Each request carries its path as the context, and the single completion observer uses
 * that path to choose how to read the JSON. What the delegate needs but the handler does not take
 * from the body, such as the app id, travels with the request as its user task key. Queries and
 * answers both belong to the main thread.
 */
#include "service/plugin/PluginCore.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/plugin/PluginConfig.h"
#include "utils/values/NSDictionaryUtils.h"

using platform::Value;

PluginCore::PluginCore(HTTPCore& httpCore) : httpCore_(&httpCore) {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(kPluginRequestTaskName),
      [this](const platform::Notification& n) { onRequestFinished(n); });
}

// The observer captures this object's bare pointer, so it must be gone from the notification
// centre before the object is.
PluginCore::~PluginCore() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// The configuration is read for each request, so a changed address applies from the next one. The
// query is appended without encoding, which holds as long as callers pass only numbers, as they do
// here.
std::string PluginCore::url(const char* path, const std::string& query) const {
  return PluginConfig::current().baseUrl + "/" + path + "?" + query;
}

void PluginCore::send(const std::string& address, const char* context, const Value& userTaskKey) {
  const auto taskId = httpCore_->sendGetRequestWithURLContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
      address, Value(context), std::string(kPluginRequestTaskName), std::nullopt, false, userTaskKey, true);
  // Without a task id the request was not queued and gets no answer of its own; the caller is not
  // told, only the log is.
  if (!taskId) logInfo("PluginCore::send", "not queued, the same request is under way: %s", address.c_str());
}

void PluginCore::queryPluginList() {
  platform::assertMainThread();
  send(url(kPluginPathList, "uid=" + std::to_string(uid_)), kPluginPathList, Value());
}

void PluginCore::setSubscribe(int64_t appId, int type) {
  platform::assertMainThread();
  // The completion handler reads the app id and the subscribe type back from this key, so the
  // names must match those used there.
  Value key;
  key.set("appId", appId);
  key.set("subscribeType", type);
  send(url(kPluginPathManage, "uid=" + std::to_string(uid_) + "&appId=" + std::to_string(appId) +
                                  "&subscribe=" + std::to_string(type)),
       kPluginPathManage, key);
}

void PluginCore::queryLatestItem(int64_t appId) {
  platform::assertMainThread();
  send(url(kPluginPathMessage, "appId=" + std::to_string(appId)), kPluginPathMessage, Value());
}

void PluginCore::queryOutLineList(int64_t appId, int64_t startContentId, uint32_t count) {
  platform::assertMainThread();
  // The app id goes along as the task key because the delegate receives it together with the
  // outlines.
  send(url(kPluginPathOutline, "appId=" + std::to_string(appId) + "&contentId=" +
                                   std::to_string(startContentId) + "&count=" + std::to_string(count)),
       kPluginPathOutline, Value(appId));
}

void PluginCore::queryContent(int64_t contentId, int64_t startItemId, uint32_t count) {
  platform::assertMainThread();
  send(url(kPluginPathContent, "contentId=" + std::to_string(contentId) + "&itemId=" +
                                   std::to_string(startItemId) + "&count=" + std::to_string(count) + "&all=0"),
       kPluginPathContent, Value());
}

// Returns a result that is never null and holds either an error or the parsed JSON. A transport
// error is checked first, so the body is not read after one.
std::shared_ptr<ResData> PluginCore::handleRequestError(const platform::Notification& notification) {
  auto result = std::make_shared<ResData>();
  if (auto error = HTTPCoreError::fromUserInfo(notification.userInfo)) {
    result->setError(*error);
    return result;
  }
  const Value& body = notification.userInfo[kHTTPCoreKeyReceivedData];
  std::optional<Value> json;
  if (body.isBytes()) json = Value::fromJson(std::string(body.asBytes().begin(), body.asBytes().end()));
  // A body that is not bytes, does not parse or is a bare JSON null ends in the same parse error,
  // so callers never meet a null document.
  if (!json || json->isNoneOrNull()) {
    result->setError(platform::Error(kPluginJsonParseErrorDomain, kPluginJsonParseErrorCode, ""));
    return result;
  }
  result->setJsonObjects(std::move(*json));
  return result;
}

void PluginCore::onRequestFinished(const platform::Notification& notification) {
  platform::assertMainThread();
  const auto result = handleRequestError(notification);
  // Failed requests stop here, and the delegate hears nothing of them.
  if (result->error()) return;
  const Value& context = notification.userInfo[kHTTPCoreKeyContext];
  if (!context.isString() || !delegate_) return;
  const std::string& path = context.asString();
  const Value& json = result->jsonObjects();

  if (path == kPluginPathList) {
    PluginCoreDelegate::Plugins plugins;
    const Value data = NSDictionaryUtils::arraySafeGet(json, "data");
    for (const Value& entry : data.asArray())
      plugins.push_back(PluginItem::fromJson(entry));
    // An empty plug-in list is not reported, so the delegate can't take silence as a sign that the
    // request is still running.
    if (!plugins.empty()) delegate_->onQueriedPluginList(plugins);
  } else if (path == kPluginPathMessage) {
    const Value data = NSDictionaryUtils::dictionarySafeGet(json, "data");
    if (!data.isNone()) delegate_->onQueriedLatestOutlineItem(PluginOutlineItem::fromJson(data));
  } else if (path == kPluginPathOutline) {
    const Value outlines =
        NSDictionaryUtils::arraySafeGet(NSDictionaryUtils::dictionarySafeGet(json, "data"), "outlines");
    // A missing outlines array is dropped, but an empty one is still delivered, unlike an empty
    // plug-in list.
    if (outlines.isNone()) return;
    PluginCoreDelegate::Outlines list;
    for (const Value& element : outlines.asArray()) list.push_back(PluginOutlineItem::fromJson(element));
    delegate_->onQueriedOutLineList(list, notification.userInfo[kHTTPCoreKeyUserTaskKey].asInt());
  } else if (path == kPluginPathContent) {
    const Value data = NSDictionaryUtils::dictionarySafeGet(json, "data");
    if (!data.isNone()) delegate_->onQueriedContent(PluginAppContent::fromJson(data));
  } else if (path == kPluginPathManage) {
    const Value& key = notification.userInfo[kHTTPCoreKeyUserTaskKey];
    // Reported whatever the service's code says, so the delegate has to check the code before it
    // treats the change as made.
    delegate_->onQueriedSubscribed(key["appId"].asInt(), key["subscribeType"].asInt(),
                                   NSDictionaryUtils::numberSafeGet(json, "code").asInt());
  }
}
