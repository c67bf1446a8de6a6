// The task queues of HTTPCore against the loopback HTTP peer: priorities, "now", duplicates, cancelling.
#include "service/http/HTTPCore.h"

#include <gtest/gtest.h>

#include "testing/support/service/http/HTTPTestSupport.h"

using platform::Value;

namespace {

class HTTPCoreQueueTest : public httptest::HTTPCoreTest {
 protected:
  void SetUp() override {
    HTTPCoreTest::SetUp();
    peer.setDefault([](const kivotest::HttpRequest& r) { return kivotest::HttpResponse::text(200, r.path); });
    hold("/g1");
    hold("/g2");
  }
  // Fills both transfer slots with held answers (task ids 1 and 2, keys "g1" and "g2").
  void fillSlots() {
    ASSERT_TRUE(core->addTask(getTask("/g1", "", Value("g1")), 0, false));
    ASSERT_TRUE(core->addTask(getTask("/g2", "", Value("g2")), 0, false));
    ASSERT_TRUE(runUntil([&] { return peer.requestCount() == 2; }));
  }
  size_t completions() const { return notes.count(kHTTPCoreNotificationSendGetRequestCompleted); }
  size_t running() { return core->coreEngine().taskCount(); }
};

TEST_F(HTTPCoreQueueTest, TwoRunAtOnceAndTheThirdWaitsForAnEnd) {
  fillSlots();
  auto third = core->addTask(getTask("/third"), 0, false);
  ASSERT_TRUE(third);
  EXPECT_EQ(core->normalTaskQueue().size(), 1u);
  EXPECT_EQ(core->taskCount(), 3u);  // one waiting, two running
  runUntilIdle();
  EXPECT_EQ(core->normalTaskQueue().size(), 1u);
  EXPECT_EQ(running(), 2u);

  // When the end of a transfer is posted, the next waiting task has already begun.
  size_t waitingAtCompletion = 99;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kHTTPCoreNotificationSendGetRequestCompleted, [&](const platform::Notification&) {
        if (waitingAtCompletion == 99) waitingAtCompletion = core->normalTaskQueue().size();
      });
  peer.openGate("/g1");
  ASSERT_TRUE(runUntil([&] { return completions() == 2; }));
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_EQ(waitingAtCompletion, 0u);
  ASSERT_EQ(requestedPaths().size(), 3u);
  EXPECT_EQ(requestedPaths()[2], "/third");
  EXPECT_EQ(core->taskCount(), 1u);  // /g2 still held
}

TEST_F(HTTPCoreQueueTest, ATaskAddedWhileAnEndIsPostedBeginsInTheFreedSlot) {
  fillSlots();
  // Whoever hears of the end asks again at once, as a list that refreshes on its answer does.
  bool added = false;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kHTTPCoreNotificationSendGetRequestCompleted, [&](const platform::Notification&) {
        if (!added) added = core->addTask(getTask("/again"), 0, false).has_value();
      });
  peer.openGate("/g1");
  ASSERT_TRUE(runUntil([&] { return completions() == 1; }));
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  ASSERT_TRUE(added);
  // The ended transfer's slot is free: the new task runs beside the held one instead of waiting for it.
  ASSERT_TRUE(runUntil([&] { return completions() == 2; }));
  ASSERT_EQ(requestedPaths().size(), 3u);
  EXPECT_EQ(requestedPaths()[2], "/again");
  EXPECT_EQ(core->normalTaskQueue().size(), 0u);
  EXPECT_EQ(core->taskCount(), 1u);  // /g2 still held
}

TEST_F(HTTPCoreQueueTest, PriorityThenNowOrderTheWaitingTasks) {
  core->setMaxConcurrentTaskCount(1);
  ASSERT_TRUE(core->addTask(getTask("/g1"), 0, false));
  ASSERT_TRUE(runUntil([&] { return peer.requestCount() == 1; }));
  ASSERT_TRUE(core->addTask(getTask("/normal-a"), 0, false));
  ASSERT_TRUE(core->addTask(getTask("/high"), 4, false));
  ASSERT_TRUE(core->addTask(getTask("/verylow"), -8, false));
  ASSERT_TRUE(core->addTask(getTask("/normal-b"), 0, false));
  ASSERT_TRUE(core->addTask(getTask("/low"), -4, false));
  ASSERT_TRUE(core->addTask(getTask("/veryhigh"), 8, false));
  ASSERT_TRUE(core->addTask(getTask("/now-1"), -8, true));  // "now" ignores the priority given
  ASSERT_TRUE(core->addTask(getTask("/now-2"), 0, true));
  EXPECT_FALSE(core->addTask(getTask("/odd"), 3, false));  // no queue for 3: refused, no id
  EXPECT_EQ(core->taskQueueByPriority(3), nullptr);
  EXPECT_EQ(core->veryHighTaskQueue().size(), 3u);
  EXPECT_EQ(core->normalTaskQueue().size(), 2u);

  peer.openGate("/g1");
  ASSERT_TRUE(runUntil([&] { return completions() == 9; }));
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/g1", "/now-2", "/now-1", "/veryhigh", "/high",
                                                        "/normal-a", "/normal-b", "/low", "/verylow"}));
  EXPECT_EQ(core->taskCount(), 0u);
}

TEST_F(HTTPCoreQueueTest, EnumerationOrderAndPop) {
  core->setMaxConcurrentTaskCount(1);
  ASSERT_TRUE(core->addTask(getTask("/g1"), 0, false));
  ASSERT_TRUE(core->addTask(getTask("/g2"), 0, false));  // waits
  ASSERT_TRUE(core->addTask(getTask("/a"), 4, false));
  ASSERT_TRUE(core->addTask(getTask("/b"), -4, false));
  auto order = [&](unsigned options) {
    std::vector<std::string> urls;
    core->enumerateTasksWithOptions(options, [&](HTTPCoreTask& t, bool*, bool*) {
      urls.push_back((*t.userData())[kHTTPCoreKeyDownloadURL].asString().substr(peer.baseUrl().size()));
    });
    return urls;
  };
  EXPECT_EQ(order(0), (std::vector<std::string>{"/b", "/g2", "/a"}));
  EXPECT_EQ(order(HTTPCore::kEnumerateFromHighestPriority), (std::vector<std::string>{"/a", "/g2", "/b"}));
  // Removing goes on with the task that moved into its place; stopping ends the visit.
  core->enumerateTasksWithOptions(0, [&](HTTPCoreTask& t, bool* stop, bool* remove) {
    *remove = (*t.userData())[kHTTPCoreKeyDownloadURL].asString().find("/g2") != std::string::npos;
    *stop = *remove;
  });
  EXPECT_EQ(order(0), (std::vector<std::string>{"/b", "/a"}));
  auto popped = core->popTask();
  ASSERT_TRUE(popped);
  EXPECT_EQ((*popped->userData())[kHTTPCoreKeyDownloadURL].asString(), peer.baseUrl() + "/a");
  EXPECT_EQ(order(0), (std::vector<std::string>{"/b"}));
}

TEST_F(HTTPCoreQueueTest, AWaitingDownloadOfTheSameAddressIsRefused) {
  fillSlots();
  auto first = core->downloadFileWithURL(peer.baseUrl() + "/x", HTTPByteRange{}, home() + "/x1", Value(),
                                         std::nullopt, false, Value(), false);
  ASSERT_TRUE(first);
  EXPECT_FALSE(core->downloadFileWithURL(peer.baseUrl() + "/x", HTTPByteRange{}, home() + "/x2", Value(),
                                         std::nullopt, false, Value(), false));  // the path is not compared
  EXPECT_FALSE(
      core->sendGetRequestWithURL(peer.baseUrl() + "/x", Value(), std::nullopt, false, Value(), false));
  // Uploads are never duplicates.
  EXPECT_TRUE(core->sendPostRequestWithURLContextDataTaskNameUserTaskKeyNow(
      peer.baseUrl() + "/p", Value(), platform::Bytes{1}, "Post", Value(), false));
  EXPECT_TRUE(core->sendPostRequestWithURLContextDataTaskNameUserTaskKeyNow(
      peer.baseUrl() + "/p", Value(), platform::Bytes{1}, "Post", Value(), false));
  EXPECT_EQ(notes.notes.size(), 0u);  // nothing is posted for a refused task
  peer.openGate("/g1");
  ASSERT_TRUE(runUntil([&] { return requestedPaths().size() >= 3; }));
  // Once the first has left the queue, the same download is accepted again.
  EXPECT_TRUE(
      core->sendGetRequestWithURL(peer.baseUrl() + "/x", Value(), std::nullopt, false, Value(), false));
}

TEST_F(HTTPCoreQueueTest, AFileDownloadIdenticalToARunningOneEndsWithAnError) {
  hold("/x");
  const std::string path = home() + "/x";
  auto running = core->downloadFileWithURL(peer.baseUrl() + "/x", HTTPByteRange{}, path, Value(),
                                           std::nullopt, false, Value(), false);
  ASSERT_TRUE(running);
  ASSERT_TRUE(core->addTask(getTask("/g1"), 0, false));
  ASSERT_TRUE(runUntil([&] { return peer.requestCount() == 2; }));
  auto twin = core->downloadFileWithURL(peer.baseUrl() + "/x", HTTPByteRange{}, path, Value(), std::nullopt,
                                        false, Value(), false);
  ASSERT_TRUE(twin);  // accepted: the first is running, not waiting
  ASSERT_TRUE(core->addTask(getTask("/after"), 0, false));
  peer.openGate("/g1");  // a slot frees: the twin cannot begin, so the next task is tried at once
  ASSERT_TRUE(runUntil(
      [&] { return notes.count(kHTTPCoreNotificationDownloadFileCompleted) == 1 && completions() == 2; }));
  auto failed = notes.first(kHTTPCoreNotificationDownloadFileCompleted);
  EXPECT_EQ(taskIdOf(failed), *twin);
  auto error = HTTPCoreError::fromUserInfo(failed);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, kHTTPCoreErrorDomain);
  EXPECT_EQ(error->code, HTTPCoreErrorCannotStart);
  ASSERT_EQ(requestedPaths().size(), 3u);
  EXPECT_EQ(requestedPaths()[2], "/after");
  peer.openGate("/x");
  ASSERT_TRUE(runUntil([&] { return notes.count(kHTTPCoreNotificationDownloadFileCompleted) == 2; }));
  EXPECT_EQ(readFile(path), "held");
}

TEST_F(HTTPCoreQueueTest, ATaskThatCannotBeginEndsAfterItsCallerHasTheId) {
  // An upload with neither file, nor fields, nor body cannot begin.
  auto userData = core->userDataWithFetcherContextType(HTTPCoreFetcherContextTypeSendPostRequest,
                                                       HTTPCoreTaskTypeUpload, Value("mine"));
  (*userData)[kHTTPCoreKeyUploadURL] = peer.baseUrl() + "/post";
  (*userData)[kHTTPCoreKeyTaskName] = "Empty";
  auto id =
      core->addTask(std::make_shared<HTTPCoreUploadTask>(&core->coreEngine(), nullptr, userData), 0, false);
  ASSERT_TRUE(id);
  EXPECT_FALSE(notes.has("kHTTPCoreNotificationEmptyCompleted"));  // not inside addTask
  runUntilIdle();
  Value info = notes.first("kHTTPCoreNotificationEmptyCompleted");
  EXPECT_EQ(taskIdOf(info), *id);
  EXPECT_EQ(info[kHTTPCoreKeyUserTaskKey], Value("mine"));
  ASSERT_TRUE(HTTPCoreError::fromUserInfo(info));
  EXPECT_EQ(HTTPCoreError::fromUserInfo(info)->code, HTTPCoreErrorCannotStart);
  EXPECT_EQ(core->taskCount(), 0u);
  EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(HTTPCoreQueueTest, TaskIdsCountUpAndWrapToOne) {
  EXPECT_EQ(core->runningNextTaskId(), 1u);
  EXPECT_EQ(core->runningNextTaskId(), 2u);
  core->setNextTaskId(UINT32_MAX);
  EXPECT_EQ(core->runningNextTaskId(), UINT32_MAX);
  EXPECT_EQ(core->runningNextTaskId(), 1u);
  EXPECT_FALSE(core->setMaxConcurrentTaskCount(0));
  EXPECT_EQ(core->maxConcurrentTaskCount(), 2u);
}

TEST_F(HTTPCoreQueueTest, CancellingAWaitingTaskIsSilentAndStartsNothing) {
  fillSlots();
  auto waiting = core->addTask(getTask("/w"), 0, false);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(core->taskCount(), 3u);
  core->cancelTaskWithUid(*waiting);
  EXPECT_EQ(core->taskCount(), 2u);
  ASSERT_TRUE(core->addTask(getTask("/w2"), 0, false));
  core->cancelTaskWithUid(4242);  // unknown while two run: nothing starts
  core->cancelTaskWithUid(std::nullopt);
  runUntilIdle();
  EXPECT_EQ(core->normalTaskQueue().size(), 1u);
  EXPECT_EQ(running(), 2u);
  EXPECT_TRUE(notes.notes.empty());
}

// Every way of cancelling a running transfer stops it without a completion; all but cancelAll hand its slot
// to the next waiting task.
struct RunningCancel {
  const char* name;
  std::function<void(HTTPCore&)> cancel;  // cancels /g1, task id 1, key "g1"
  bool startsNext;
};

class HTTPCoreRunningCancelTest : public HTTPCoreQueueTest,
                                  public ::testing::WithParamInterface<RunningCancel> {};

TEST_P(HTTPCoreRunningCancelTest, PostsNoCompletion) {
  fillSlots();
  auto next = core->addTask(getTask("/next"), 0, false);
  ASSERT_TRUE(next);
  GetParam().cancel(*core);
  EXPECT_TRUE(notes.notes.empty());
  if (!GetParam().startsNext) {
    EXPECT_EQ(core->taskCount(), 0u);
    runUntilIdle();
    EXPECT_TRUE(notes.notes.empty());
    return;
  }
  EXPECT_TRUE(core->normalTaskQueue().empty());
  EXPECT_EQ(running(), 2u);  // /g2 and /next
  ASSERT_TRUE(runUntil([&] { return completions() == 1; }));
  EXPECT_EQ(requestedPaths().back(), "/next");
  EXPECT_EQ(taskIdOf(notes.first(kHTTPCoreNotificationSendGetRequestCompleted)), *next);
  // The stopped transfer stays silent even once its answer is let go.
  peer.openGate("/g1");
  peer.openGate("/g2");
  ASSERT_TRUE(runUntil([&] { return completions() == 2; }));
  EXPECT_EQ(taskIdOf(notes.named(kHTTPCoreNotificationSendGetRequestCompleted)[1].userInfo), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, HTTPCoreRunningCancelTest,
    ::testing::Values(
        RunningCancel{"ById", [](HTTPCore& c) { c.cancelTaskWithUid(1u); }, true},
        RunningCancel{"ByIds",
                      [](HTTPCore& c) {
                        c.cancelTasksWithUids(std::vector<uint32_t>{1u, 4242u});
                      },
                      true},
        RunningCancel{"ByKey", [](HTTPCore& c) { c.cancelTaskWithUserKey(Value("g1")); }, true},
        RunningCancel{"ByKeys",
                      [](HTTPCore& c) { c.cancelTasksWithUserKeys(std::vector<Value>{Value("g1")}); }, true},
        RunningCancel{"All", [](HTTPCore& c) { c.cancelAll(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPCoreQueueTest, UserKeysCancelTheFirstMatchEach) {
  fillSlots();
  ASSERT_TRUE(core->addTask(getTask("/k1", "", Value("key")), 0, false));
  ASSERT_TRUE(core->addTask(getTask("/k2", "", Value("key")), 0, false));
  ASSERT_TRUE(core->addTask(getTask("/k3", "", Value("key")), 0, false));
  core->cancelTaskWithUserKey(Value("key"));
  EXPECT_EQ(core->normalTaskQueue().size(), 2u);
  core->cancelTasksWithUserKeys(std::vector<Value>{Value("key"), Value("key")});
  EXPECT_TRUE(core->normalTaskQueue().empty());
  core->cancelTaskWithUserKey(Value());  // no key: nothing
  core->cancelTasksWithUserKeys(std::vector<Value>{});
  core->cancelTasksWithUserKeys(std::nullopt);
  core->cancelTasksWithUids(std::vector<uint32_t>{});
  core->cancelTasksWithUids(std::nullopt);
  EXPECT_TRUE(notes.notes.empty());
  EXPECT_EQ(core->taskCount(), 2u);
}

TEST_F(HTTPCoreQueueTest, CancelByIdsTakesWaitingThenRunning) {
  fillSlots();
  auto w = core->addTask(getTask("/w"), 0, false);
  auto w2 = core->addTask(getTask("/w2"), 0, false);
  core->cancelTasksWithUids(std::vector<uint32_t>{*w, 2u});  // one waiting, one running (/g2)
  EXPECT_TRUE(notes.notes.empty());
  EXPECT_TRUE(core->normalTaskQueue().empty());  // /w removed, /w2 took the free slot
  ASSERT_TRUE(runUntil([&] { return completions() == 1; }));
  EXPECT_EQ(taskIdOf(notes.first(kHTTPCoreNotificationSendGetRequestCompleted)), *w2);
}

TEST_F(HTTPCoreQueueTest, SharedObjectUsesTheSharedAccountStorage) {
  HTTPCore& shared = HTTPCore::sharedObject();
  EXPECT_EQ(&shared, &HTTPCore::sharedObject());
  EXPECT_EQ(shared.coreStorage(), storage);
  EXPECT_EQ(shared.maxConcurrentTaskCount(), 2u);
  EXPECT_EQ(shared.nextTaskId(), 1u);
}

}  // namespace
