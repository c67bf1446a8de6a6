#include "utils/http/HttpQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/fixture/LogCapture.h"

namespace {

using kivotest::HttpResponse;

// Holds the peer's answers to a path until released.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return opened_ > 0; });
    if (opened_ > 0) --opened_;
  }
  void release(int n = 1) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      opened_ += n;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int opened_ = 0;
};

struct Finished {
  bool called = false;
  bool onMainThread = false;
  HttpResponseOpt response;
  HttpDataOpt data;
  HttpErrorOpt error;
};

class HttpQueueTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer_.start());
    peer_.route("*", "/held", [this](const kivotest::HttpRequest& r) {
      gate_.wait();
      return HttpResponse::text(200, "held " + r.queryParams.at("n"));
    });
    peer_.respond("/missing", HttpResponse::text(404, "not here"));
  }
  void TearDown() override {
    gate_.release(100);
    peer_.stop();
    KivoTest::TearDown();
  }

  HttpFinishBlock recordInto(Finished& f) {
    return [&f](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt& error) {
      f.called = true;
      f.onMainThread = platform::RunLoop::isMainThread();
      f.response = response;
      f.data = data;
      f.error = error;
    };
  }
  void addHeld(int n, Finished& f) {
    const std::string url = peer_.baseUrl() + "/held?n=" + std::to_string(n);
    HttpQueue::sharedObject().addGetTask([url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
                                         recordInto(f));
  }
  // Nothing more arrives at the peer for a little while.
  bool staysAt(size_t count) {
    return !peer_.waitForRequests(count + 1, 100) && peer_.requestCount() == count;
  }

  kivotest::HttpPeer peer_;
  Gate gate_;
  kivotest::LogCapture log_;
};

TEST_F(HttpQueueTest, AtMostTwoTasksRunAndTheThirdTakesTheFreedPlace) {
  EXPECT_EQ(HttpQueue::sharedObject().maxConcurrentTaskCount(), 2u);
  Finished f1, f2, f3;
  addHeld(1, f1);
  addHeld(2, f2);
  addHeld(3, f3);
  ASSERT_TRUE(peer_.waitForRequests(2));
  EXPECT_TRUE(staysAt(2));
  gate_.release();
  ASSERT_TRUE(runUntil([&] { return f1.called || f2.called; }));
  ASSERT_TRUE(peer_.waitForRequests(3));
  EXPECT_EQ(peer_.requests()[2].queryParams.at("n"), "3");
  gate_.release(2);
  ASSERT_TRUE(runUntil([&] { return f1.called && f2.called && f3.called; }));
  for (Finished* f : {&f1, &f2, &f3}) {
    EXPECT_TRUE(f->onMainThread);
    EXPECT_FALSE(f->error);
    ASSERT_TRUE(f->response);
    EXPECT_EQ(f->response->statusCode, 200);
  }
  EXPECT_EQ(std::string(f3.data->begin(), f3.data->end()), "held 3");
}

TEST_F(HttpQueueTest, ErrorStatusReachesTheFinishBlockWithItsBody) {
  Finished f;
  const std::string url = peer_.baseUrl() + "/missing";
  HttpQueue::sharedObject().addGetTask([url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
                                       recordInto(f));
  ASSERT_TRUE(runUntil([&] { return f.called; }));
  EXPECT_EQ(f.response->statusCode, 404);
  EXPECT_EQ(std::string(f.data->begin(), f.data->end()), "not here");
  EXPECT_FALSE(f.error);
}

TEST_F(HttpQueueTest, BlockThatIssuesNoRequestEndsWithCodeMinusOneAndFreesItsPlace) {
  Finished held1, held2, idle, after;
  addHeld(1, held1);
  HttpQueue::sharedObject().addGetTask([](const std::shared_ptr<HttpGet>&) {}, recordInto(idle));
  addHeld(2, held2);
  ASSERT_TRUE(runUntil([&] { return idle.called; }));
  EXPECT_FALSE(idle.response);
  EXPECT_FALSE(idle.data);
  ASSERT_TRUE(idle.error);
  EXPECT_EQ(idle.error->domain, "forgot to start http request?");
  EXPECT_EQ(idle.error->code, -1);
  ASSERT_TRUE(peer_.waitForRequests(2));  // the second held task took the place
  addHeld(3, after);
  EXPECT_TRUE(staysAt(2));
  gate_.release(3);
  ASSERT_TRUE(runUntil([&] { return held1.called && held2.called && after.called; }));
}

TEST_F(HttpQueueTest, TaskCancelledBeforeItStartsEndsWithCodeMinusTwo) {
  Finished held1, held2, cancelled, next;
  addHeld(1, held1);
  addHeld(2, held2);
  auto task = HttpQueue::sharedObject().addGetTask(
      [](const std::shared_ptr<HttpGet>& get) { get->getForUrl("http://127.0.0.1:1/never"); },
      recordInto(cancelled));
  addHeld(4, next);
  ASSERT_TRUE(peer_.waitForRequests(2));
  task->cancel();
  EXPECT_TRUE(task->isCancelled());
  gate_.release(3);
  ASSERT_TRUE(runUntil([&] { return held1.called && held2.called && cancelled.called && next.called; }));
  ASSERT_TRUE(cancelled.error);
  EXPECT_EQ(cancelled.error->domain, "http task was cancelled");
  EXPECT_EQ(cancelled.error->code, -2);
  EXPECT_FALSE(cancelled.data);
  EXPECT_EQ(peer_.requestCount(), 3u);
  EXPECT_TRUE(log_->lines().empty()) << "the cancelled request was never sent";
}

TEST_F(HttpQueueTest, AddressListWithoutAnswerEndsWithCodeMinusOne) {
  Finished f;
  HttpQueue::sharedObject().addGetTask(
      [](const std::shared_ptr<HttpGet>& get) {
        get->getForAnyOneInUrlList({"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"});
      },
      recordInto(f));
  ASSERT_TRUE(runUntil([&] { return f.called; }));
  EXPECT_EQ(f.error->code, -1);
  EXPECT_EQ(f.error->domain, "forgot to start http request?");
}

TEST_F(HttpQueueTest, BlockIssuingTwoRequestsFinishesOnce) {
  Finished f, later1, later2;
  int calls = 0;
  const std::string url = peer_.baseUrl() + "/missing";
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) {
        get->getForUrl(url);
        get->getForUrl(url);
      },
      [&](const HttpResponseOpt&, const HttpDataOpt&, const HttpErrorOpt&) { ++calls; });
  ASSERT_TRUE(runUntil([&] { return calls == 1 && peer_.requestCount() == 2; }));
  // Finishing once keeps the running count right (a second finish would wrap it): two more tasks run.
  addHeld(1, later1);
  addHeld(2, later2);
  ASSERT_TRUE(peer_.waitForRequests(4));
  gate_.release(2);
  ASSERT_TRUE(runUntil([&] { return later1.called && later2.called; }));
  runFor(0.1);
  EXPECT_EQ(calls, 1);
}

TEST_F(HttpQueueTest, PostAndMultipartTasks) {
  peer_.respond("/form", HttpResponse::text(200, "form ok"));
  Finished post, multipart;
  const std::string base = peer_.baseUrl();
  HttpQueue::sharedObject().addPostTask(
      [base](const std::shared_ptr<HttpPost>& p) {
        p->postToUrlParams(base + "/form", {{"a", platform::Value("1")}});
      },
      recordInto(post));
  HttpQueue::sharedObject().addMultipartPostTask(
      [base](const std::shared_ptr<HttpMultipartPost>& p) {
        p->addPart(platform::Value("v"), "k");
        p->postToUrl(base + "/form");
      },
      recordInto(multipart));
  ASSERT_TRUE(runUntil([&] { return post.called && multipart.called; }));
  EXPECT_EQ(std::string(post.data->begin(), post.data->end()), "form ok");
  EXPECT_EQ(multipart.response->statusCode, 200);
  ASSERT_EQ(peer_.requestCount(), 2u);
}

TEST_F(HttpQueueTest, TaskClearsItselfAsTheRequestsDelegate) {
  auto get = std::make_shared<HttpGet>();
  {
    auto task = std::make_shared<HttpTask>(get, HttpGetBlock(), HttpFinishBlock());
    EXPECT_EQ(get->delegate(), task.get());
  }
  EXPECT_EQ(get->delegate(), nullptr);
}

TEST_F(HttpQueueTest, AFinishBlockIsLetGoOnTheMainThreadWhenItsTaskEndsOnTheWorker) {
  // What a finish block keeps (a model, a screen) notes where it is destroyed: 1 on the main thread.
  class Kept {
   public:
    explicit Kept(std::atomic<int>* death) : death_(death) {}
    ~Kept() { *death_ = platform::RunLoop::isMainThread() ? 1 : 2; }

   private:
    std::atomic<int>* death_;
  };
  std::atomic<int> death{0};
  auto kept = std::make_shared<Kept>(&death);
  bool finished = false;
  auto task = std::make_shared<HttpTask>(
      std::make_shared<HttpGet>(), HttpGetBlock(),
      [kept, &finished](const HttpResponseOpt&, const HttpDataOpt&, const HttpErrorOpt&) { finished = true; });
  kept.reset();
  // The worker runs the task and stays its last owner until the finish block has run.
  std::promise<void> seen;
  std::thread worker([task = std::move(task), seen = seen.get_future()]() mutable {
    task->start();
    seen.wait();
  });
  const bool ran = runUntil([&] { return finished; });
  seen.set_value();
  worker.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(death.load(), 0);
  runUntilIdle();
  EXPECT_EQ(death.load(), 1);
}

}  // namespace
