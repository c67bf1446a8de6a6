#include "service/http/HTTPCore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/types/account/CoreStorage.h"
#include "service/http/HTTPCoreSettings.h"
#include "utils/database/FMDatabaseAsyncQueue.h"

namespace {

// Plain: nothing built under it asks for the shared instance again (that would build without end).
platform::Mutex& sharedMutex() {
  static platform::Mutex m;
  return m;
}

std::shared_ptr<HTTPCore>& sharedSlot() {
  static std::shared_ptr<HTTPCore> slot;
  return slot;
}

// The task id a user data holds, if any.
std::optional<uint32_t> taskIdOf(const platform::Value::Dictionary& userData) {
  auto it = userData.find(kHTTPCoreKeyTaskId);
  if (it == userData.end() || !it->second.isNumber()) return std::nullopt;
  return static_cast<uint32_t>(it->second.asInt());
}

const platform::Value& userKeyOf(const platform::Value::Dictionary& userData) {
  static const platform::Value kNone;
  auto it = userData.find(kHTTPCoreKeyUserTaskKey);
  return it == userData.end() ? kNone : it->second;
}

}  // namespace

HTTPCore& HTTPCore::sharedObject() {
  platform::MutexLock lock(sharedMutex());
  auto& slot = sharedSlot();
  if (!slot) {
    auto storage = platform::SharedObject<CoreStorage>::shared("CoreStorage");
    slot = std::make_shared<HTTPCore>(storage);
    platform::Singletons::add("HTTPCore", [] { resetSharedObject(); });
  }
  return *slot;
}

void HTTPCore::resetSharedObject() {
  std::shared_ptr<HTTPCore> old;
  {
    platform::MutexLock lock(sharedMutex());
    old.swap(sharedSlot());
  }
}

HTTPCore::HTTPCore(const std::shared_ptr<CoreStorage>& storage)
    : coreEngine_(std::make_unique<HTTPCoreEngine>()),
      coreStorage_(storage),
      delegateReference_(std::make_shared<HTTPCoreEngineDelegateReference>(this)) {
  coreEngine_->httpFetcherService().setDefaultTimeoutInterval(HTTPCoreSettings::timeoutSeconds());
  openCache();
}

HTTPCore::~HTTPCore() {
  // Nobody is told: the service goes away with the process (or the test).
  veryLowTaskQueue_.clear();
  lowTaskQueue_.clear();
  normalTaskQueue_.clear();
  highTaskQueue_.clear();
  veryHighTaskQueue_.clear();
  coreEngine_->stopAllFetchers();
  if (cacheDbQueue_) cacheDbQueue_->close();
}

// --- Response cache ---

std::string HTTPCore::cacheDirectoryPath() {
  return platform::Paths::join(platform::Paths::cachesDirectory(), "com.kivo.mobile.httpcore");
}

void HTTPCore::openCache() {
  const std::string folder = cacheDirectoryPath();
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0755) != 0)
    logError("HTTPCore::openCache", "Failed create httpcore/cache.db with error: %s", std::strerror(errno));
  cacheDbQueue_ = FMDatabaseAsyncQueue::databaseQueueWithPath(platform::Paths::join(folder, "cache.db"));
  if (!cacheDbQueue_) return;
  cacheDbQueue_->inDatabase([](FMDatabase* db) {
    if (!db) return;
    db->executeUpdate(
        "CREATE TABLE IF NOT EXISTS URLModifiedInfoTable (url TEXT NOT NULL PRIMARY KEY, lastModified TEXT "
        "NULL, "
        "eTag TEXT NULL)");
  });
}

void HTTPCore::clearCache() {
  platform::assertMainThread();
  if (!cacheDbQueue_) return;
  cacheDbQueue_->inDatabase([](FMDatabase* db) {
    if (db) db->executeUpdate("DELETE FROM URLModifiedInfoTable");
  });
}

bool HTTPCore::is304Error(const std::optional<platform::Error>& error) {
  return error && error->domain == kURLFetcherStatusDomain && error->code == 304;
}

void HTTPCore::storeValidators(URLFetcher& fetcher) {
  const auto lastModified = fetcher.response().valueForHTTPHeaderField("Last-Modified");
  const auto eTag = fetcher.response().valueForHTTPHeaderField("ETag");
  if ((!lastModified && !eTag) || !cacheDbQueue_) return;
  const std::string url = fetcher.request().url;
  const platform::Value lm = lastModified ? platform::Value(*lastModified) : platform::Value::null();
  const platform::Value et = eTag ? platform::Value(*eTag) : platform::Value::null();
  cacheDbQueue_->inDatabase([url, lm, et](FMDatabase* db) {
    if (db)
      db->executeUpdate("REPLACE INTO URLModifiedInfoTable (url,lastModified,eTag) VALUES (?,?,?)",
                        {url, lm, et});
  });
}

// --- Queues ---

HTTPCore::TaskQueue* HTTPCore::taskQueueByPriority(int32_t priority) {
  platform::assertMainThread();
  switch (priority) {
    case -8:
      return &veryLowTaskQueue_;
    case -4:
      return &lowTaskQueue_;
    case 0:
      return &normalTaskQueue_;
    case 4:
      return &highTaskQueue_;
    case 8:
      return &veryHighTaskQueue_;
    default:
      logAssert("HTTPCore::taskQueueByPriority", "Unsupported priority %d", priority);
      return nullptr;
  }
}

std::vector<HTTPCore::TaskQueue*> HTTPCore::queuesInOrder(bool fromHighest) {
  if (fromHighest)
    return {&veryHighTaskQueue_, &highTaskQueue_, &normalTaskQueue_, &lowTaskQueue_, &veryLowTaskQueue_};
  return {&veryLowTaskQueue_, &lowTaskQueue_, &normalTaskQueue_, &highTaskQueue_, &veryHighTaskQueue_};
}

uint32_t HTTPCore::runningNextTaskId() {
  platform::assertMainThread();
  const uint32_t id = nextTaskId_;
  nextTaskId_ = nextTaskId_ == UINT32_MAX ? 1 : nextTaskId_ + 1;
  return id;
}

bool HTTPCore::startsAnother() {
  const uint32_t running = coreEngine_->taskCount();
  return (running > endingTransfers_ ? running - endingTransfers_ : 0) < maxConcurrentTaskCount_;
}

HTTPCore::TaskId HTTPCore::addTask(const std::shared_ptr<HTTPCoreTask>& task, int32_t priority, bool toHead) {
  platform::assertMainThread();
  if (!task) return std::nullopt;
  if (isDuplicatedTask(*task)) return std::nullopt;
  // A task with no queue would get an id and never run; refuse it instead.
  TaskQueue* queue = toHead ? &veryHighTaskQueue_ : taskQueueByPriority(priority);
  if (!queue) return std::nullopt;
  const uint32_t id = runningNextTaskId();
  (*task->userData())[kHTTPCoreKeyTaskId] = id;
  if (toHead)
    queue->push_front(task);
  else
    queue->push_back(task);
  if (startsAnother()) startNextTask();
  return id;
}

void HTTPCore::enumerateTasksWithOptions(unsigned options, const TaskBlock& block) {
  platform::assertMainThread();
  for (TaskQueue* queue : queuesInOrder(options & kEnumerateFromHighestPriority)) {
    for (size_t i = 0; i < queue->size();) {
      bool stop = false;
      bool remove = false;
      std::shared_ptr<HTTPCoreTask> task = (*queue)[i];
      block(*task, &stop, &remove);
      if (remove)
        queue->erase(queue->begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
      if (stop) return;
    }
  }
}

std::shared_ptr<HTTPCoreTask> HTTPCore::popTask() {
  platform::assertMainThread();
  for (TaskQueue* queue : queuesInOrder(true)) {
    if (queue->empty()) continue;
    auto task = queue->front();
    queue->pop_front();
    return task;
  }
  return nullptr;
}

std::shared_ptr<HTTPCoreTask> HTTPCore::startNextTask() {
  platform::assertMainThread();
  std::vector<platform::Value::Dictionary> failed;
  std::shared_ptr<HTTPCoreTask> started;
  while (auto task = popTask()) {
    if (task->start()) {
      started = task;
      break;
    }
    failed.push_back(*task->userData());
  }
  // A task that could not begin still ends, so whoever waits for it hears of it: on the next turn of the
  // loop, after the caller that added it has its id.
  if (!failed.empty()) {
    std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::RunLoop::main().post([weak, failed = std::move(failed)] {
      auto self = std::static_pointer_cast<HTTPCore>(weak.lock());
      if (!self) return;
      for (const auto& userData : failed)
        self->postFailure(userData, platform::Error(kHTTPCoreErrorDomain, HTTPCoreErrorCannotStart,
                                                    "the transfer could not begin"));
    });
  }
  return started;
}

bool HTTPCore::isDuplicatedTask(const HTTPCoreTask& task) {
  platform::assertMainThread();
  bool duplicated = false;
  enumerateTasksWithOptions(kEnumerateFromHighestPriority, [&](HTTPCoreTask& waiting, bool* stop, bool*) {
    if (task.isDuplicatedTask(waiting)) {
      duplicated = true;
      *stop = true;
    }
  });
  return duplicated;
}

void HTTPCore::cancelMatching(const std::function<bool(const platform::Value::Dictionary&)>& take,
                              const std::function<bool()>& allTaken) {
  enumerateTasksWithOptions(0, [&](HTTPCoreTask& task, bool* stop, bool* remove) {
    if (take(*task.userData())) *remove = true;
    if (allTaken()) *stop = true;
  });
  if (allTaken()) return;
  std::vector<std::shared_ptr<HTTPFetcher>> running;
  coreEngine_->httpFetcherService().enumerateFetchersUsingBlock([&](HTTPFetcher& f, bool* stop) {
    if (f.userData() && take(*f.userData()))
      running.push_back(std::static_pointer_cast<HTTPFetcher>(f.shared_from_this()));
    if (allTaken()) *stop = true;
  });
  // A stopped transfer posts no completion; its slot goes to the next waiting task.
  for (const auto& f : running) coreEngine_->stopFetcher(*f);
  if (startsAnother()) startNextTask();
}

namespace {

// The match rule of the cancellations: each wanted value claims the first task that carries it.
template <typename T>
class FirstOfEach {
 public:
  explicit FirstOfEach(std::vector<T> wanted) : wanted_(std::move(wanted)) {}
  bool take(const std::optional<T>& value) {
    if (!value) return false;
    auto it = std::find(wanted_.begin(), wanted_.end(), *value);
    if (it == wanted_.end()) return false;
    wanted_.erase(it);
    return true;
  }
  bool allTaken() const { return wanted_.empty(); }

 private:
  std::vector<T> wanted_;
};

std::optional<platform::Value> presentUserKeyOf(const platform::Value::Dictionary& userData) {
  const platform::Value& key = userKeyOf(userData);
  if (key.isNone()) return std::nullopt;
  return key;
}

}  // namespace

void HTTPCore::cancelIds(std::vector<uint32_t> uids) {
  FirstOfEach<uint32_t> rule(std::move(uids));
  cancelMatching([&](const platform::Value::Dictionary& userData) { return rule.take(taskIdOf(userData)); },
                 [&] { return rule.allTaken(); });
}

void HTTPCore::cancelKeys(std::vector<platform::Value> userKeys) {
  FirstOfEach<platform::Value> rule(std::move(userKeys));
  cancelMatching(
      [&](const platform::Value::Dictionary& userData) { return rule.take(presentUserKeyOf(userData)); },
      [&] { return rule.allTaken(); });
}

void HTTPCore::cancelTaskWithUid(std::optional<uint32_t> uid) {
  platform::assertMainThread();
  if (!uid) {
    logAssert("HTTPCore::cancelTaskWithUid", "uid should not be nil.");
    return;
  }
  cancelIds({*uid});
}

void HTTPCore::cancelTasksWithUids(const std::optional<std::vector<uint32_t>>& uids) {
  platform::assertMainThread();
  if (!uids) {
    logAssert("HTTPCore::cancelTasksWithUids", "uids should not be nil.");
    return;
  }
  if (uids->empty()) {
    logAssert("HTTPCore::cancelTasksWithUids", "uids should not be empty.");
    return;
  }
  cancelIds(*uids);
}

void HTTPCore::cancelTaskWithUserKey(const platform::Value& userKey) {
  platform::assertMainThread();
  if (userKey.isNone()) return;
  cancelKeys({userKey});
}

void HTTPCore::cancelTasksWithUserKeys(const std::optional<std::vector<platform::Value>>& userKeys) {
  platform::assertMainThread();
  if (!userKeys) {
    logAssert("HTTPCore::cancelTasksWithUserKeys", "userKeys should not be nil.");
    return;
  }
  if (userKeys->empty()) {
    logAssert("HTTPCore::cancelTasksWithUserKeys", "userKeys should not be empty.");
    return;
  }
  cancelKeys(*userKeys);
}

void HTTPCore::cancelAll() {
  platform::assertMainThread();
  for (TaskQueue* queue : queuesInOrder(false)) queue->clear();
  std::vector<std::shared_ptr<HTTPFetcher>> running;
  coreEngine_->httpFetcherService().enumerateFetchersUsingBlock([&](HTTPFetcher& f, bool*) {
    running.push_back(std::static_pointer_cast<HTTPFetcher>(f.shared_from_this()));
  });
  for (const auto& f : running) coreEngine_->stopFetcher(*f);
}

uint32_t HTTPCore::taskCount() {
  platform::assertMainThread();
  size_t waiting = 0;
  for (TaskQueue* queue : queuesInOrder(false)) waiting += queue->size();
  return static_cast<uint32_t>(waiting) + coreEngine_->taskCount();
}

bool HTTPCore::setMaxConcurrentTaskCount(uint32_t count) {
  platform::assertMainThread();
  if (count == 0) {
    logError("HTTPCore::setMaxConcurrentTaskCount", "maxConcurrentTaskCount should NOT be zero.");
    return false;
  }
  maxConcurrentTaskCount_ = count;
  return true;
}

HTTPCoreUserData HTTPCore::userDataWithFetcherContextType(HTTPCoreFetcherContextType kind,
                                                          HTTPCoreTaskType taskType,
                                                          const platform::Value& userTaskKey) {
  platform::assertMainThread();
  auto userData = std::make_shared<platform::Value::Dictionary>();
  (*userData)[kHTTPCoreEngineKeyDelegate] =
      platform::Value(std::static_pointer_cast<platform::Object>(delegateReference_));
  (*userData)[kHTTPCoreKeyFetchType] = static_cast<int>(kind);
  (*userData)[kHTTPCoreKeyTaskType] = static_cast<int>(taskType);
  if (!userTaskKey.isNone()) (*userData)[kHTTPCoreKeyUserTaskKey] = userTaskKey;
  return userData;
}

void HTTPCore::post(const std::string& name, platform::Value::Dictionary info) {
  platform::NotificationCenter::defaultCenter().post(name, weak_from_this().lock(),
                                                     platform::Value(std::move(info)));
}

std::shared_ptr<AuthStorage> HTTPCore::authStorage() {
  auto storage = coreStorage_.lock();
  return storage ? storage->authStorage() : nullptr;
}
