#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpMultipartPost.h"
#include "utils/http/HttpPost.h"
#include "utils/http/HttpUtils.h"
#include "testing/fixture/LogCapture.h"

namespace {

using kivotest::HttpResponse;
using platform::Value;

struct Outcome {
  int calls = 0;
  HttpResponseOpt response;
  HttpDataOpt data;
  HttpErrorOpt error;
  std::string body() const { return data ? std::string(data->begin(), data->end()) : std::string(); }
};

class Recorder : public HttpGetDelegate, public HttpPostDelegate, public HttpMultipartPostDelegate {
 public:
  void onHttpGetResponse(const HttpResponseOpt& r, const HttpDataOpt& d, const HttpErrorOpt& e) override {
    keep(r, d, e);
  }
  void onHttpPostResponse(const HttpResponseOpt& r, const HttpDataOpt& d, const HttpErrorOpt& e) override {
    keep(r, d, e);
  }
  void onHttpMultipartPostResponse(const HttpResponseOpt& r, const HttpDataOpt& d,
                                   const HttpErrorOpt& e) override {
    keep(r, d, e);
  }
  Outcome last;

 private:
  void keep(const HttpResponseOpt& r, const HttpDataOpt& d, const HttpErrorOpt& e) {
    ++last.calls;
    last.response = r;
    last.data = d;
    last.error = e;
  }
};

class HttpRequestsTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer_.start());
  }
  void TearDown() override {
    peer_.stop();
    HttpUtils::setRequestTimeoutInterval(30);
    HttpUtils::setMaximumResponseSize(64u * 1024 * 1024);
    KivoTest::TearDown();
  }
  std::string url(const std::string& path) const { return peer_.baseUrl() + path; }
  std::string deadUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + path;
  }

  kivotest::HttpPeer peer_;
  kivotest::LogCapture log_;
  Recorder recorder_;
};

TEST_F(HttpRequestsTest, GetReportsDataAndTheHttpResponse) {
  peer_.respond("/a", HttpResponse::text(200, "hello"));
  HttpGet get;
  get.setDelegate(&recorder_);
  get.getForUrl(url("/a"), {{"q", Value("x y")}, {"n", Value(5)}});
  ASSERT_EQ(recorder_.last.calls, 1);
  EXPECT_EQ(recorder_.last.body(), "hello");
  ASSERT_TRUE(recorder_.last.response);
  EXPECT_EQ(recorder_.last.response->statusCode, 200);
  EXPECT_EQ(recorder_.last.response->header("content-type"), "text/plain");
  EXPECT_FALSE(recorder_.last.error);
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/a?n=5&q=x%20y");
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(HttpRequestsTest, ErrorStatusIsAnOutcomeWithData) {
  peer_.respond("/missing", HttpResponse::text(404, "no such thing"));
  HttpResponseOpt response;
  HttpErrorOpt error;
  HttpGet get;
  const auto data = get.getForUrl(url("/missing"), &response, &error);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "no such thing");
  EXPECT_EQ(response->statusCode, 404);
  EXPECT_FALSE(error);
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(HttpRequestsTest, EmptyBodyIsDataNotFailure) {
  peer_.respond("/empty", HttpResponse::text(204, ""));
  HttpGet get;
  get.setDelegate(&recorder_);
  get.getForUrl(url("/empty"));
  ASSERT_TRUE(recorder_.last.data);
  EXPECT_TRUE(recorder_.last.data->empty());
}

TEST_F(HttpRequestsTest, FailedTransferLogsOneLineWithoutTheQuery) {
  HttpGet get;
  get.setDelegate(&recorder_);
  const std::string dead = deadUrl("/x");
  get.getForUrl(dead + "?token=secret");
  ASSERT_EQ(recorder_.last.calls, 1);
  EXPECT_FALSE(recorder_.last.data);
  EXPECT_FALSE(recorder_.last.response);
  ASSERT_TRUE(recorder_.last.error);
  EXPECT_EQ(recorder_.last.error->domain, kHttpURLErrorDomain);
  EXPECT_EQ(recorder_.last.error->code, -1004);
  const auto lines = log_->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("-[HttpGet getForUrl:response:error:] [" + dead +
                          "]:[Error Domain=NSURLErrorDomain Code=-1004"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
}

TEST_F(HttpRequestsTest, RefusedAddressesFail) {
  for (const std::string bad : {"file:///etc/hostname", "not a url", "", "gopher://127.0.0.1/"}) {
    HttpResponseOpt response;
    HttpErrorOpt error;
    HttpGet get;
    EXPECT_FALSE(get.getForUrl(bad, &response, &error)) << bad;
    EXPECT_TRUE(error) << bad;
  }
}

TEST_F(HttpRequestsTest, RedirectsAreFollowedOnlyToHttp) {
  HttpResponse moved = HttpResponse::text(302, "");
  moved.headers = {{"Location", "/target"}};
  peer_.respond("/moved", moved);
  peer_.respond("/target", HttpResponse::text(200, "arrived"));
  HttpResponse toFile = HttpResponse::text(302, "");
  toFile.headers = {{"Location", "file:///etc/hostname"}};
  peer_.respond("/to-file", toFile);
  HttpResponseOpt response;
  HttpErrorOpt error;
  HttpGet get;
  auto data = get.getForUrl(url("/moved"), &response, &error);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "arrived");
  EXPECT_EQ(response->url, url("/target"));
  EXPECT_FALSE(get.getForUrl(url("/to-file"), &response, &error));
  EXPECT_TRUE(error);
}

TEST_F(HttpRequestsTest, BodyCutShortIsAFailureWithTheResponse) {
  HttpResponse cut = HttpResponse::text(200, std::string(4000, 'x'));
  cut.closeMidBody = true;
  peer_.respond("/cut", cut);
  HttpGet get;
  get.setDelegate(&recorder_);
  get.getForUrl(url("/cut"));
  EXPECT_FALSE(recorder_.last.data);
  ASSERT_TRUE(recorder_.last.response);
  EXPECT_EQ(recorder_.last.response->statusCode, 200);
  EXPECT_EQ(recorder_.last.error->code, -1005);
}

TEST_F(HttpRequestsTest, ChunkedAnswersArriveWhole) {
  HttpResponse chunked = HttpResponse::text(200, std::string(1000, 'c'));
  chunked.chunkSize = 100;
  peer_.respond("/chunked", chunked);
  HttpGet get;
  get.setDelegate(&recorder_);
  get.getForUrl(url("/chunked"));
  EXPECT_EQ(recorder_.last.body(), std::string(1000, 'c'));
}

TEST_F(HttpRequestsTest, OversizedAnswerFails) {
  HttpUtils::setMaximumResponseSize(1000);
  peer_.respond("/big", HttpResponse::text(200, std::string(5000, 'b')));
  peer_.respond("/fits", HttpResponse::text(200, std::string(1000, 'f')));
  HttpGet get;
  get.setDelegate(&recorder_);
  get.getForUrl(url("/big"));
  EXPECT_FALSE(recorder_.last.data);
  EXPECT_TRUE(recorder_.last.error);
  get.getForUrl(url("/fits"));
  EXPECT_EQ(recorder_.last.body().size(), 1000u);
}

TEST_F(HttpRequestsTest, IdleServerTimesOut) {
  HttpUtils::setRequestTimeoutInterval(0.2);
  HttpResponse stall;
  stall.stall = true;
  peer_.respond("/stall", stall);
  const auto start = std::chrono::steady_clock::now();
  HttpResponseOpt response;
  HttpErrorOpt error;
  HttpGet get;
  EXPECT_FALSE(get.getForUrl(url("/stall"), &response, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, -1001);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(HttpRequestsTest, AddressListStopsAtTheFirstAnswer) {
  peer_.respond("/b", HttpResponse::text(500, "from b"));
  peer_.respond("/c", HttpResponse::text(200, "from c"));
  HttpGet get;
  get.setDelegate(&recorder_);
  get.getForAnyOneInUrlList({deadUrl("/a"), url("/b"), url("/c")}, {{"k", Value("v")}});
  ASSERT_EQ(recorder_.last.calls, 1);
  EXPECT_EQ(recorder_.last.body(), "from b");
  EXPECT_EQ(recorder_.last.response->statusCode, 500);
  EXPECT_EQ(peer_.requests().at(0).target, "/b?k=v");
  EXPECT_EQ(peer_.requestCount(), 1u);
  EXPECT_EQ(log_->lines().size(), 1u);  // the dead address
}

TEST_F(HttpRequestsTest, AddressListWithoutAnswerTellsNobody) {
  HttpGet get;
  get.setDelegate(&recorder_);
  get.getForAnyOneInUrlList({deadUrl("/a"), deadUrl("/b")});
  get.getForAnyOneInUrlList({});
  EXPECT_EQ(recorder_.last.calls, 0);
  EXPECT_EQ(log_->lines().size(), 2u);
}

TEST_F(HttpRequestsTest, PostSendsTheBodyAsGiven) {
  peer_.respond("/post", HttpResponse::text(200, "ok"));
  HttpPost post;
  post.setDelegate(&recorder_);
  post.postToUrlPostData(url("/post"), {'a', 0, 'b'});
  EXPECT_EQ(recorder_.last.body(), "ok");
  post.postToUrlParams(url("/post"), {{"text", Value("a&b c")}, {"n", Value(7)}});
  post.postToUrlPostData(url("/post"), {});
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, std::string("a\0b", 3));
  EXPECT_EQ(requests[1].body, "n=7&text=a%26b%20c");
  EXPECT_EQ(requests[1].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].body, "");
}

TEST_F(HttpRequestsTest, FailedPostLogsOneLine) {
  HttpResponseOpt response;
  HttpErrorOpt error;
  HttpPost post;
  EXPECT_FALSE(post.postToUrl(deadUrl("/p"), {1}, &response, &error));
  ASSERT_EQ(log_->lines().size(), 1u);
  EXPECT_NE(log_->lines()[0].find("-[HttpPost postToUrl:postData:response:error:]"), std::string::npos);
}

TEST_F(HttpRequestsTest, MultipartPostReachesThePeer) {
  const std::string file = home() + "/photo.jpg";
  ASSERT_TRUE(platform::writeFileAtomically(file, "JPEGDATA"));
  peer_.respond("/upload", HttpResponse::json(R"({"code":0})"));
  HttpMultipartPost post;
  post.setDelegate(&recorder_);
  post.addPart(Value("jpg"), "types");
  post.addPart(Value(640), "size");
  post.addFilePart(file, "photo", std::string("image/jpeg"));
  post.postToUrl(url("/upload"));
  EXPECT_EQ(recorder_.last.body(), R"({"code":0})");
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("content-type"), "multipart/form-data; boundary=--boundary_split_20130620");
  ASSERT_EQ(requests[0].parts.size(), 3u);
  EXPECT_EQ(requests[0].parts[0].name, "size");
  EXPECT_EQ(requests[0].parts[0].body, "640");
  EXPECT_EQ(requests[0].parts[1].name, "types");
  EXPECT_EQ(requests[0].parts[2].filename, "photo.jpg");
  EXPECT_EQ(requests[0].parts[2].contentType, "image/jpeg");
  EXPECT_EQ(requests[0].parts[2].body, "JPEGDATA");
}

TEST_F(HttpRequestsTest, FailedMultipartPostTellsTheDelegateWithoutALogLine) {
  HttpMultipartPost post;
  post.setDelegate(&recorder_);
  post.postToUrl(deadUrl("/upload"));
  EXPECT_EQ(recorder_.last.calls, 1);
  EXPECT_TRUE(recorder_.last.error);
  EXPECT_TRUE(log_->lines().empty());
}

}  // namespace
