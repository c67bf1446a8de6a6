#pragma once
// The plug-in web service client under the plug-in model: directory, subscription, newest outline, outline
// page and content page requests as GET tasks of the HTTP transfer service, their answers checked and parsed.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/plugin/PluginCoreDelegate.h"
#include "service/plugin/PluginRecords.h"

class HTTPCore;

// The HTTP task name of every plug-in request.
inline constexpr const char* kPluginRequestTaskName = "requestPluginTask";
// The path words of the requests, which are also their contexts.
inline constexpr const char* kPluginPathList = "list";
inline constexpr const char* kPluginPathManage = "manage";
inline constexpr const char* kPluginPathMessage = "message";
inline constexpr const char* kPluginPathOutline = "outline";
inline constexpr const char* kPluginPathContent = "content";
// The error of a body that is not JSON.
inline constexpr const char* kPluginJsonParseErrorDomain = "json format parse error!";
inline constexpr int64_t kPluginJsonParseErrorCode = 888;

// The client of the plug-in web service. Each request is one GET task at the head of the HTTP core's
// queue under the task name "requestPluginTask", with its path word as context; the HTTP core drops a
// request whose address is already queued or running. Every completion is checked (a transfer error or a
// body that is not JSON ends it silently), then routed by its context to the delegate with the records
// built from the body. The service knows the user by the uid in the query. Main thread only; requests in
// flight when the client goes answer to nobody.
class PluginCore : public platform::Object {
 public:
  // `httpCore` carries every request and outlives the client.
  explicit PluginCore(HTTPCore& httpCore);
  ~PluginCore() override;
  PluginCore(const PluginCore&) = delete;
  PluginCore& operator=(const PluginCore&) = delete;
  std::string className() const override { return "PluginCore"; }

  uint32_t uid() const { return uid_; }
  void setUid(uint32_t uid) { uid_ = uid; }
  PluginCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(PluginCoreDelegate* delegate) { delegate_ = delegate; }

  void queryPluginList();
  // type 1 enables the plug-in, 0 stops it.
  void setSubscribe(int64_t appId, int type);
  void queryLatestItem(int64_t appId);
  void queryOutLineList(int64_t appId, int64_t startContentId, uint32_t count);
  // startItemId -1 asks for the first page of the content.
  void queryContent(int64_t contentId, int64_t startItemId, uint32_t count);

  // The checked answer of one completion: its error, or the parsed body.
  static std::shared_ptr<ResData> handleRequestError(const platform::Notification& notification);
  // The HTTP core's completion of a plug-in request.
  void onRequestFinished(const platform::Notification& notification);

 private:
  std::string url(const char* path, const std::string& query) const;
  void send(const std::string& url, const char* context, const platform::Value& userTaskKey);

  uint32_t uid_ = 0;
  PluginCoreDelegate* delegate_ = nullptr;
  HTTPCore* httpCore_;
};
