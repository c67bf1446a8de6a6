// The URL loader against the loopback HTTP peer: answers with their status and body, the failures of the
// transport, the refused schemes, completions on the main loop and loads cancelled with their loader.
#include "platform/net/UrlLoader.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/net/UrlError.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"

namespace platform {
namespace {

using kivotest::HttpResponse;

class UrlLoaderTest : public kivotest::KivoTest {
 protected:
  // Either ASSERT only leaves this function, but gtest then skips the test body, so the tests can
  // rely on a listening peer.
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
  }
  // The loader goes first: its outstanding loads are cancelled while the fixture and the peer are
  // still there, so no completion can write into a dead `results`.
  void TearDown() override {
    loader.reset();
    KivoTest::TearDown();
    peer.stop();
  }

  struct Result {
    UrlLoadResponse response;
    std::optional<Error> error;
    // Recorded inside the completion, since the thread can't be told afterwards.
    bool onMainThread = false;
  };

  // Starts a GET; its result lands in `results`.
  void get(const std::string& url) {
    loader->get(url, [this](const UrlLoadResponse& response, const std::optional<Error>& error) {
      results.push_back({response, error, RunLoop::isMainThread()});
    });
  }
  // Runs one GET to its end and returns a reference into `results`. The next loadOne clears that
  // vector, so the reference holds only until then.
  const Result& loadOne(const std::string& url) {
    results.clear();
    get(url);
    EXPECT_TRUE(results.empty());  // never called from inside get
    EXPECT_TRUE(runUntil([&] { return !results.empty(); }));
    // at() throws when runUntil gave up with no result, so the failed wait doesn't go on to read
    // an empty vector.
    return results.at(0);
  }

  kivotest::HttpPeer peer;
  std::unique_ptr<UrlLoader> loader = std::make_unique<UrlLoader>();
  std::vector<Result> results;
};

TEST_F(UrlLoaderTest, AnAnswerArrivesOnTheMainLoopWithItsStatusAndBody) {
  peer.respond("/data", HttpResponse::text(200, "payload"));
  peer.respond("/missing", HttpResponse::text(404, "not here"));
  // The 302 leads to /data, so the loader should report 200 and "payload" and not the redirect
  // itself.
  peer.respond("/moved", [] {
    HttpResponse r = HttpResponse::text(302, "");
    r.headers.emplace_back("Location", "/data");
    return r;
  }());
  struct Case {
    const char* path;
    int status;
    const char* body;
  };
  for (const Case& c : {Case{"/data?x=1&t=7", 200, "payload"}, Case{"/missing", 404, "not here"},
                        Case{"/moved", 200, "payload"}}) {
    SCOPED_TRACE(c.path);
    const Result& r = loadOne(peer.baseUrl() + c.path);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.onMainThread);
    EXPECT_EQ(c.status, r.response.statusCode);
    EXPECT_EQ(c.body, r.response.body);
  }
  // The first request is the one for "/data?x=1&t=7": the peer matched it by the path /data and
  // kept "x=1&t=7" apart as the query.
  EXPECT_EQ("x=1&t=7", peer.requests().front().query);
  EXPECT_EQ(0u, loader->outstanding());
}

TEST_F(UrlLoaderTest, TransportFailuresAndOtherSchemesAreErrors) {
  peer.respond("/drop", [] {
    HttpResponse r;
    r.drop = true;
    return r;
  }());
  peer.respond("/tofile", [] {
    HttpResponse r = HttpResponse::text(302, "");
    r.headers.emplace_back("Location", "file:///etc/passwd");
    return r;
  }());
  // 4096 bytes against the limit of 1024 set below, so the load must fail although the peer
  // answers 200.
  peer.respond("/big", HttpResponse::text(200, std::string(4096, 'x')));
  loader->setMaximumBodySize(1024);
  struct Case {
    std::string url;
    int code;
  };
  // The first two cases fail in the transport, the next three on their scheme, the last on its
  // size. /tofile starts as http and turns to another scheme only in its redirect.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/x", kUrlErrorCannotConnectToHost},
      {peer.baseUrl() + "/drop", kUrlErrorNetworkConnectionLost},
      {"file:///etc/passwd", kUrlErrorUnsupportedUrl},
      {"ftp://127.0.0.1/x", kUrlErrorUnsupportedUrl},
      {peer.baseUrl() + "/tofile", kUrlErrorUnsupportedUrl},
      {peer.baseUrl() + "/big", kUrlErrorDataLengthExceedsMaximum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Result& r = loadOne(c.url);
    // An ASSERT, because the lines below dereference the error.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(kUrlErrorDomain, r.error->domain);
    EXPECT_EQ(c.code, r.error->code);
    EXPECT_FALSE(r.error->description.empty());
    EXPECT_TRUE(r.onMainThread);
    // An error comes with no part of the body, even for /big, where bytes did arrive.
    EXPECT_TRUE(r.response.body.empty());
  }
}

TEST_F(UrlLoaderTest, AStalledAnswerTimesOut) {
  peer.respond("/stall", [] {
    HttpResponse r;
    r.stall = true;
    return r;
  }());
  // 0.2 seconds keeps the test short; the peer never finishes the answer, so only the time-out can
  // end this load.
  loader->setTimeoutInterval(0.2);
  const Result& r = loadOne(peer.baseUrl() + "/stall");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(kUrlErrorTimedOut, r.error->code);
}

TEST_F(UrlLoaderTest, LoadsOutstandingAtDestructionAreAbortedAndNeverComplete) {
  peer.respond("/stall", [] {
    HttpResponse r;
    r.stall = true;
    return r;
  }());
  peer.respond("/data", HttpResponse::text(200, "late"));
  // Long enough that the time-out can't be what ends the stalled loads within the 15 seconds
  // checked below.
  loader->setTimeoutInterval(30);
  get(peer.baseUrl() + "/stall");
  get(peer.baseUrl() + "/stall");
  // Both stalled requests have reached the peer, so the destruction below meets transfers that are
  // really waiting for an answer.
  ASSERT_TRUE(peer.waitForRequests(2));
  get(peer.baseUrl() + "/data");  // may be answered on a worker before the loader goes
  // An answered load still counts here: it leaves the set on the main loop, which has not run
  // since the last get.
  EXPECT_EQ(3u, loader->outstanding());
  const auto start = std::chrono::steady_clock::now();
  loader.reset();
  // The stalled transfers end long before their time-out (the queues drain), and no completion comes, not
  // even the answered one's.
  DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(results.empty());
}

// The completion runs while its own loader is being destroyed, and the stalled load started before
// it must end without a completion.
TEST_F(UrlLoaderTest, ACompletionMayDestroyItsLoaderWhichCancelsTheRest) {
  peer.respond("/data", HttpResponse::text(200, "payload"));
  peer.respond("/stall", [] {
    HttpResponse r;
    r.stall = true;
    return r;
  }());
  get(peer.baseUrl() + "/stall");
  loader->get(peer.baseUrl() + "/data", [this](const UrlLoadResponse& response, const std::optional<Error>&) {
    // Here the thread is not checked; `true` only fills the field.
    results.push_back({response, std::nullopt, true});
    loader.reset();
  });
  // The loader pointer is the signal, as it becomes null only inside the completion.
  ASSERT_TRUE(runUntil([&] { return !loader; }));
  DispatchQueue::drainAll();
  runUntilIdle();
  // One result means the stalled load, cancelled by the reset, never reported.
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ("payload", results[0].response.body);
}

TEST_F(UrlLoaderTest, APostSendsItsBodyWithItsTypeAndFollowsARedirectWithAGet) {
  peer.route("POST", "/take", [](const kivotest::HttpRequest& r) { return HttpResponse::text(201, "took " + r.body); });
  peer.route("POST", "/elsewhere", [](const kivotest::HttpRequest&) {
    HttpResponse r = HttpResponse::text(303, "");
    r.headers.emplace_back("Location", "/take-get");
    return r;
  });
  peer.respond("/take-get", HttpResponse::text(200, "got"));
  // The length 4 is given because the literal holds a zero byte: without it the string would stop
  // after "a". The zero and the 0xff show that the body is sent by its size and not as text.
  std::string binary("a\0b\xff", 4);
  results.clear();
  loader->post(peer.baseUrl() + "/take?to=1", binary, "application/octet-stream",
               [this](const UrlLoadResponse& response, const std::optional<Error>& error) {
                 results.push_back({response, error, RunLoop::isMainThread()});
               });
  ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
  EXPECT_FALSE(results[0].error);
  EXPECT_EQ(201, results[0].response.statusCode);
  EXPECT_EQ("took " + binary, results[0].response.body);
  // A copy of the first request, which is the POST to /take.
  const kivotest::HttpRequest sent = peer.requests().at(0);
  EXPECT_EQ("POST", sent.method);
  EXPECT_EQ("application/octet-stream", sent.header("content-type"));
  EXPECT_EQ(binary, sent.body);

  results.clear();
  loader->post(peer.baseUrl() + "/elsewhere", "x=1", "application/x-www-form-urlencoded",
               [this](const UrlLoadResponse& response, const std::optional<Error>& error) {
                 results.push_back({response, error, RunLoop::isMainThread()});
               });
  ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
  EXPECT_EQ(200, results[0].response.statusCode);
  EXPECT_EQ("got", results[0].response.body);
  // The last request is the one after the 303. The POST to /elsewhere comes just before it.
  EXPECT_EQ("GET", peer.requests().back().method);
}

}  // namespace
}  // namespace platform
