#pragma once
// The application's HTTP transfer service: portraits, IM attachments, albums, group pictures, files and
// streams are queued by priority, run a few at a time and reported to the models through notifications.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "service/http/HTTPCoreEngine.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/http/HTTPCoreTask.h"

class AuthStorage;
class CoreStorage;
class FMDatabaseAsyncQueue;
class ImMsgAttachment;
class RemoteFile;
class UserInfo;

// A byte range of a resource: from `location`, `length` bytes (0: to the end).
struct HTTPByteRange {
  uint32_t location = 0;
  uint32_t length = 0;
};

// The HTTP transfer service of the application. Models hand it typed downloads and uploads; it keeps the
// waiting tasks in five queues by priority, runs at most maxConcurrentTaskCount transfers, refuses a download
// already waiting, retries failed uploads over the proxy lists of the login results, keeps the Last-Modified
// and ETag validators of conditional requests, and reports every transfer only through notifications named
// "kHTTPCoreNotification..." whose user info holds the task's keys. Main thread only.
class HTTPCore : public platform::Object, public HTTPCoreEngineDelegateProtocol {
 public:
  using TaskId = std::optional<uint32_t>;
  using TaskQueue = std::deque<std::shared_ptr<HTTPCoreTask>>;
  using TaskBlock = std::function<void(HTTPCoreTask& task, bool* stop, bool* remove)>;
  using ProxyList = std::optional<std::vector<std::string>>;
  // Option bit of enumerateTasksWithOptions: visit from the very-high queue down.
  static constexpr unsigned kEnumerateFromHighestPriority = 1;

  static HTTPCore& sharedObject();
  static void resetSharedObject();

  HTTPCore() : HTTPCore(nullptr) {}
  explicit HTTPCore(const std::shared_ptr<CoreStorage>& storage);
  ~HTTPCore() override;
  HTTPCore(const HTTPCore&) = delete;
  HTTPCore& operator=(const HTTPCore&) = delete;
  std::string className() const override { return "HTTPCore"; }

  void setStorage(const std::shared_ptr<CoreStorage>& storage) { coreStorage_ = storage; }
  std::shared_ptr<CoreStorage> coreStorage() const { return coreStorage_.lock(); }

  // --- Queues and scheduling ---
  // The task's id, or nullopt when it was refused (a duplicate, or an unsupported priority).
  TaskId addTask(const std::shared_ptr<HTTPCoreTask>& task, int32_t priority, bool toHead);
  // The queue of -8, -4, 0, 4 or 8; nullptr for any other priority.
  TaskQueue* taskQueueByPriority(int32_t priority);
  std::shared_ptr<HTTPCoreTask> popTask();
  // Starts the next waiting task that begins; a task that cannot begin ends with a completion carrying an
  // error (kHTTPCoreErrorDomain, HTTPCoreErrorCannotStart), posted on the next turn of the main loop. Answers
  // the task started, or nullptr.
  std::shared_ptr<HTTPCoreTask> startNextTask();
  uint32_t runningNextTaskId();
  void enumerateTasksWithOptions(unsigned options, const TaskBlock& block);
  bool isDuplicatedTask(const HTTPCoreTask& task);
  // Cancelling removes a waiting task or stops a running one, without any notification; after a running
  // one was looked for, the next waiting task starts when a transfer slot is free. Each id or key cancels
  // the first task that carries it, waiting tasks (from the very-low queue up) before running ones.
  // cancelAll empties the queues and stops every transfer, and starts nothing.
  void cancelTaskWithUid(std::optional<uint32_t> uid);
  void cancelTasksWithUids(const std::optional<std::vector<uint32_t>>& uids);
  void cancelTaskWithUserKey(const platform::Value& userKey);
  void cancelTasksWithUserKeys(const std::optional<std::vector<platform::Value>>& userKeys);
  void cancelAll();
  // Waiting tasks plus delayed and running transfers.
  uint32_t taskCount();
  uint32_t maxConcurrentTaskCount() const { return maxConcurrentTaskCount_; }
  // 0 is refused (false) and the value stays.
  bool setMaxConcurrentTaskCount(uint32_t count);
  HTTPCoreUserData userDataWithFetcherContextType(HTTPCoreFetcherContextType kind, HTTPCoreTaskType taskType,
                                                  const platform::Value& userTaskKey);

  HTTPCoreEngine& coreEngine() { return *coreEngine_; }
  uint32_t nextTaskId() const { return nextTaskId_; }
  void setNextTaskId(uint32_t id) { nextTaskId_ = id ? id : 1; }
  const TaskQueue& veryLowTaskQueue() const { return veryLowTaskQueue_; }
  const TaskQueue& lowTaskQueue() const { return lowTaskQueue_; }
  const TaskQueue& normalTaskQueue() const { return normalTaskQueue_; }
  const TaskQueue& highTaskQueue() const { return highTaskQueue_; }
  const TaskQueue& veryHighTaskQueue() const { return veryHighTaskQueue_; }
  const std::shared_ptr<FMDatabaseAsyncQueue>& cacheDbQueue() const { return cacheDbQueue_; }

  // --- Response cache ---
  void clearCache();
  static bool is304Error(const std::optional<platform::Error>& error);
  // The cache folder and file.
  static std::string cacheDirectoryPath();

  // --- Notifications and proxy retry ---
  static std::string completedNotificationNameWithTaskName(const std::string& taskName);
  static std::string progressNotificationNameWithTaskName(const std::string& taskName);
  static std::string receivedDataChunkNotificationNameWithTaskName(const std::string& taskName);
  // The fetcher's user data without the service's own keys.
  platform::Value::Dictionary notificationDataWithFetcher(URLFetcher& fetcher);
  static bool isProxyUnavailableError(const platform::Error& error);
  // downloader:willRetry:forError:retryProxyCount: and uploader:willRetry:forError:retryProxyCount:
  bool downloader(HTTPFetcher& fetcher, bool willRetry, const platform::Error& error,
                  uint32_t retryProxyCount);
  bool uploader(HTTPFetcher& fetcher, bool willRetry, const platform::Error& error, uint32_t retryProxyCount);
  // proxyIn:AtIndex:
  static std::optional<std::string> proxyIn(const ProxyList& list, uint32_t index);
  std::optional<std::string> imageDownloadProxyAtIndex(uint32_t index);
  std::optional<std::string> imageUploadProxyAtIndex(uint32_t index);
  std::optional<std::string> voiceDownloadProxyAtIndex(uint32_t index);
  std::optional<std::string> voiceUploadProxyAtIndex(uint32_t index);
  std::optional<std::string> pictureDownloadProxyAtIndex(uint32_t index);
  std::optional<std::string> pictureUploadProxyAtIndex(uint32_t index);
  std::optional<std::string> recordDownloadProxyAtIndex(uint32_t index);
  std::optional<std::string> recordUploadProxyAtIndex(uint32_t index);
  std::optional<std::string> portraitDownloadProxyAtIndex(uint32_t index);
  std::optional<std::string> portraitUploadProxyAtIndex(uint32_t index);
  // The element followed by "?vfc=".
  std::optional<std::string> vipEmotionDownloadProxyAtIndex(uint32_t index);

  void onFetcherFinishedWithDataError(HTTPFetcher& fetcher, const std::optional<platform::Bytes>& data,
                                      const std::optional<platform::Error>& error) override;
  void onFetcherReceivedDataLengthExpectedDataLength(HTTPFetcher& fetcher, uint64_t received,
                                                     int64_t expected) override;
  void onFetcher(HTTPFetcher& fetcher, int32_t bytesSent, int32_t totalBytesWritten,
                 int32_t totalBytesExpectedToWrite) override;
  void onFetcher(HTTPFetcher& fetcher, const platform::Bytes& chunk) override;
  bool fetcher(HTTPFetcher& fetcher, bool willRetry, const platform::Error& error) override;

  // --- Typed transfers: addresses ---
  std::string URLStringForUploadingPortrait();
  // Empty for a text shorter than 32 characters.
  static std::string baseURLStringForImMessageAttachmentWithMd5Hex(const std::string& md5Hex);
  static std::string URLStringForUploadingImMessageImageWithMd5Hex(const std::string& md5Hex);
  static std::string URLStringForUploadingImMessageVoiceWithMd5Hex(const std::string& md5Hex);
  static std::string URLStringForUploadedImMessageAttatchmentWithPrefix(const std::string& prefix,
                                                                        const std::string& md5Hex,
                                                                        const std::string& fileName);
  static std::string URLStringForUploadedImMessageImageWithMd5Hex(const std::string& md5Hex,
                                                                  const std::string& fileName);
  static std::string URLStringForUploadedImMessageVoiceWithMd5Hex(const std::string& md5Hex,
                                                                  const std::string& fileName);
  static bool isImageDownloadProxyRequired(const std::optional<std::string>& address);
  static std::string channelCategoryListURLString();
  static std::string channelCategoryDetailURLString(uint32_t categoryId);

  // --- Typed transfers: operations. Each answers the task id, or nullopt when nothing was queued. ---
  TaskId downloadPortrait(const std::shared_ptr<RemoteFile>& portrait, const std::shared_ptr<UserInfo>& user,
                          const platform::Value& userTaskKey, bool now);
  TaskId downloadVipEmotion(const std::shared_ptr<RemoteFile>& file, const platform::Value& userTaskKey,
                            bool now);
  TaskId downloadImMsgAttachment(const std::shared_ptr<ImMsgAttachment>& attachment,
                                 const platform::Value& userTaskKey, bool now);
  TaskId downloadAlbumWithSavePath(const std::string& path, std::optional<int64_t> pictureId,
                                   int32_t albumSize, const std::shared_ptr<UserInfo>& user,
                                   const platform::Value& userTaskKey, bool now);
  TaskId downloadQunLogoImage(const std::shared_ptr<RemoteFile>& file, const platform::Value& userTaskKey,
                              bool now);
  TaskId downloadQunMsgImage(const std::shared_ptr<RemoteFile>& file, const platform::Value& userTaskKey,
                             bool now);
  TaskId downloadChannelLogoImage(const std::shared_ptr<RemoteFile>& file, const platform::Value& userTaskKey,
                                  bool now);
  TaskId downloadChannelCategory(const std::optional<std::string>& lastModified,
                                 const platform::Value& userTaskKey, bool now);
  TaskId downloadChannelCategoryDetail(uint32_t categoryId, const platform::Value& userTaskKey, bool now);
  TaskId downloadSingerCardImage(const std::shared_ptr<RemoteFile>& file, const platform::Value& userTaskKey,
                                 bool now);

  // sendGetRequestWithURL:context:proxies:tryURLAtLast:userTaskKey:now:
  TaskId sendGetRequestWithURL(const std::string& url, const platform::Value& context,
                               const ProxyList& proxies, bool tryURLAtLast,
                               const platform::Value& userTaskKey, bool now);
  TaskId sendGetRequestWithURLContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
      const std::string& url, const platform::Value& context, const std::optional<std::string>& taskName,
      const ProxyList& proxies, bool tryURLAtLast, const platform::Value& userTaskKey, bool now);
  TaskId sendGetRequestWithURLShouldHandle304ContextProxiesTryURLAtLastUserTaskKeyNow(
      const std::string& url, bool shouldHandle304, const platform::Value& context, const ProxyList& proxies,
      bool tryURLAtLast, const platform::Value& userTaskKey, bool now);
  // sendGetRequestWithURL:shouldHandle304:context:taskName:proxies:tryURLAtLast:userTaskKey:now:
  TaskId sendGetRequestWithURL(const std::string& url, bool shouldHandle304, const platform::Value& context,
                               const std::optional<std::string>& taskName, const ProxyList& proxies,
                               bool tryURLAtLast, const platform::Value& userTaskKey, bool now);

  // downloadFileWithURL:range:savePath:context:proxies:tryURLAtLast:userTaskKey:now:
  TaskId downloadFileWithURL(const std::string& url, HTTPByteRange range, const std::string& savePath,
                             const platform::Value& context, const ProxyList& proxies, bool tryURLAtLast,
                             const platform::Value& userTaskKey, bool now);
  TaskId downloadFileWithURLRangeSavePathContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
      const std::string& url, HTTPByteRange range, const std::string& savePath,
      const platform::Value& context, const std::optional<std::string>& taskName, const ProxyList& proxies,
      bool tryURLAtLast, const platform::Value& userTaskKey, bool now);
  TaskId downloadFileWithURLShouldHandle304RangeSavePathContextProxiesTryURLAtLastUserTaskKeyNow(
      const std::string& url, bool shouldHandle304, HTTPByteRange range, const std::string& savePath,
      const platform::Value& context, const ProxyList& proxies, bool tryURLAtLast,
      const platform::Value& userTaskKey, bool now);
  // downloadFileWithURL:shouldHandle304:range:savePath:context:taskName:proxies:tryURLAtLast:userTaskKey:now:
  TaskId downloadFileWithURL(const std::string& url, bool shouldHandle304, HTTPByteRange range,
                             const std::string& savePath, const platform::Value& context,
                             const std::optional<std::string>& taskName, const ProxyList& proxies,
                             bool tryURLAtLast, const platform::Value& userTaskKey, bool now);

  // downloadStreamWithURL:range:context:proxies:tryURLAtLast:userTaskKey:now:
  TaskId downloadStreamWithURL(const std::string& url, HTTPByteRange range, const platform::Value& context,
                               const ProxyList& proxies, bool tryURLAtLast,
                               const platform::Value& userTaskKey, bool now);
  // downloadStreamWithURL:range:context:taskName:proxies:tryURLAtLast:userTaskKey:now:
  TaskId downloadStreamWithURL(const std::string& url, HTTPByteRange range, const platform::Value& context,
                               const std::optional<std::string>& taskName, const ProxyList& proxies,
                               bool tryURLAtLast, const platform::Value& userTaskKey, bool now);
  // A recording from startOffset to its end, through the record download proxies of the login results.
  TaskId downloadSocAudioStream(const std::string& url, uint32_t startOffset, const platform::Value& context,
                                const platform::Value& userTaskKey, bool now);
  TaskId downloadSocAudioStream(const std::string& url, uint32_t startOffset, const platform::Value& context,
                                const std::optional<std::string>& taskName,
                                const platform::Value& userTaskKey, bool now);

  TaskId uploadPortraitAtPath(const std::string& path, const platform::Value& userTaskKey, bool now);
  TaskId uploadImMsgAttachment(const std::shared_ptr<ImMsgAttachment>& attachment,
                               const platform::Value& userTaskKey, bool now);
  TaskId uploadAlbumAtPath(const std::string& path, std::optional<int64_t> pictureId,
                           const platform::Value& userTaskKey, bool now);
  TaskId uploadQunMsgImage(const std::shared_ptr<RemoteFile>& file, const platform::Value& userTaskKey,
                           bool now);
  // sendPostRequestWithURL:context:formData:taskName:userTaskKey:now: (fields in the given order)
  TaskId sendPostRequestWithURLContextFormDataTaskNameUserTaskKeyNow(
      const std::string& url, const platform::Value& context,
      const std::vector<std::pair<std::string, std::string>>& formData,
      const std::optional<std::string>& taskName, const platform::Value& userTaskKey, bool now);
  // sendPostRequestWithURL:context:data:taskName:userTaskKey:now:
  TaskId sendPostRequestWithURLContextDataTaskNameUserTaskKeyNow(
      const std::string& url, const platform::Value& context, const platform::Bytes& data,
      const std::optional<std::string>& taskName, const platform::Value& userTaskKey, bool now);

  // The identity fields "uid", "passport", "password" and "cookie" (Base64) of the signed-in account. They
  // are secrets: never logged.
  void fillAuthFormDataForUploadTask(HTTPCoreUploadTask& task);
  static void fillImageFormDataWithX(int32_t x, int32_t y, uint32_t width, uint32_t height,
                                     uint32_t zoomWidth, uint32_t zoomHeight, HTTPCoreUploadTask& task);

 private:
  void openCache();
  void storeValidators(URLFetcher& fetcher);
  std::vector<TaskQueue*> queuesInOrder(bool fromHighest);
  std::shared_ptr<AuthStorage> authStorage();
  void post(const std::string& name, platform::Value::Dictionary info);
  platform::Value::Dictionary notificationData(const platform::Value::Dictionary& userData) const;
  // The completion name of a task's kind; empty (after reporting the programming error) when it has none.
  std::string completedNotificationName(const platform::Value::Dictionary& userData) const;
  void postFailure(const platform::Value::Dictionary& userData, const platform::Error& error);
  // Walks the waiting tasks, then the running transfers, removing or stopping each one that `take` claims,
  // until `allTaken`; then fills a free transfer slot.
  void cancelMatching(const std::function<bool(const platform::Value::Dictionary&)>& take,
                      const std::function<bool()>& allTaken);
  void cancelIds(std::vector<uint32_t> uids);
  void cancelKeys(std::vector<platform::Value> userKeys);
  bool startsAnother();
  std::shared_ptr<HTTPCoreDownloadTask> downloadTask(HTTPCoreUserData userData);
  std::shared_ptr<HTTPCoreUploadTask> uploadTask(HTTPCoreUserData userData);
  TaskId queue(const std::shared_ptr<HTTPCoreTask>& task, bool now) { return addTask(task, 0, now); }
  TaskId downloadGeneric(HTTPCoreFetcherContextType kind, const std::string& url, bool shouldHandle304,
                         const std::optional<HTTPByteRange>& range,
                         const std::optional<std::string>& savePath, const platform::Value& context,
                         const std::optional<std::string>& taskName, const ProxyList& proxies,
                         bool tryURLAtLast, const platform::Value& userTaskKey, bool now);
  TaskId downloadRemoteFile(HTTPCoreFetcherContextType kind, const std::shared_ptr<RemoteFile>& file,
                            const platform::Value& userTaskKey, bool now);

  uint32_t maxConcurrentTaskCount_ = 2;
  // Transfers whose end is being posted: the fetcher service still counts them until the posting returns,
  // but their slots are free for a task added by whoever hears of the end.
  uint32_t endingTransfers_ = 0;
  std::unique_ptr<HTTPCoreEngine> coreEngine_;
  std::weak_ptr<CoreStorage> coreStorage_;
  uint32_t nextTaskId_ = 1;
  TaskQueue veryLowTaskQueue_;
  TaskQueue lowTaskQueue_;
  TaskQueue normalTaskQueue_;
  TaskQueue highTaskQueue_;
  TaskQueue veryHighTaskQueue_;
  std::shared_ptr<FMDatabaseAsyncQueue> cacheDbQueue_;
  std::shared_ptr<HTTPCoreEngineDelegateReference> delegateReference_;
};
