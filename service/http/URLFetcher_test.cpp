// The fetcher layer against the loopback HTTP peer, over real sockets, on the main run loop.
#include "service/http/URLFetcher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "service/http/URLFetcherService.h"
#include "testing/support/service/http/HTTPTestSupport.h"
#include "testing/tls/TestAuthority.h"

using kivotest::HttpRequest;
using kivotest::HttpResponse;

namespace {

// Records what the delegate is told. The call count lets a test tell a fetch that ended once from
// one that ended silently, which data and error alone could not show.
struct Finish : URLFetcherDelegate {
  void fetcherFinished(URLFetcher&, const std::optional<platform::Bytes>& d,
                       const std::optional<platform::Error>& e) override {
    ++calls;
    data = d;
    error = e;
  }
  int calls = 0;
  std::optional<platform::Bytes> data;
  std::optional<platform::Error> error;
  std::string text() const { return data ? std::string(data->begin(), data->end()) : "<none>"; }
};

class URLFetcherTest : public httptest::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    service = std::make_unique<URLFetcherService>();
    // The idle limit is real time: long enough for a loaded machine, short enough for a failed test to end.
    service->setDefaultTimeoutInterval(5);
  }
  // The service goes before the base fixture is torn down, the reverse of SetUp(), so its fetchers
  // never outlive what the base class provides.
  void TearDown() override {
    service.reset();
    HTTPTest::TearDown();
  }
  // True once the delegate was called, whether the fetch succeeded or failed, so each test still
  // has to check the error itself.
  bool finished(const Finish& f) {
    return runTransfersUntil([&] { return f.calls > 0; });
  }
  std::unique_ptr<URLFetcherService> service;
};

TEST_F(URLFetcherTest, GetKeepsTheBodyInMemoryWithHeadersAndProgress) {
  HttpResponse r = HttpResponse::text(200, std::string(3000, 'b'));
  r.headers.emplace_back("X-Answer", "42");
  // The 3000 bytes go out in pieces of 1000, which gives the progress block something to report
  // before the end.
  r.chunkSize = 1000;
  r.chunkDelayMs = 2;
  peer.respond("/get", r);
  auto f = service->fetcherWithURLString(peer.baseUrl() + "/get");
  f->mutableRequest().setValue("yes", "X-Asked");
  std::vector<uint64_t> progress;
  f->setReceivedDataBlock(
      [&](URLFetcher& fetcher, const platform::Bytes&) { progress.push_back(fetcher.downloadedLength()); });
  Finish done;
  ASSERT_TRUE(f->beginFetchWithDelegate(&done));
  EXPECT_TRUE(f->isFetching());
  ASSERT_TRUE(finished(done));
  EXPECT_EQ(done.calls, 1);
  EXPECT_FALSE(done.error);
  EXPECT_EQ(done.text(), std::string(3000, 'b'));
  EXPECT_EQ(f->response().statusCode, 200);
  // The peer sent "X-Answer"; asking for it in lower case shows that the lookup ignores case.
  EXPECT_EQ(f->response().valueForHTTPHeaderField("x-answer"), "42");
  EXPECT_EQ(f->response().expectedContentLength, -1);  // chunked: no length announced
  ASSERT_FALSE(progress.empty());
  // Only the last value is pinned, since the transport may split or merge the peer's pieces on the
  // way.
  EXPECT_EQ(progress.back(), 3000u);
  EXPECT_FALSE(f->isFetching());
  // The count covers running and delayed fetchers, so zero means the ended fetch was taken off
  // both lists.
  EXPECT_EQ(service->numberOfFetchers(), 0u);
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].method, "GET");
  EXPECT_EQ(peer.requests()[0].header("x-asked"), "yes");
}

TEST_F(URLFetcherTest, RepeatedFieldsAreJoinedAndARedirectKeepsOnlyTheFinalFields) {
  HttpResponse moved = HttpResponse::text(302, "");
  // The relative address has to be resolved against the first URL, which the check of the
  // response's url below confirms.
  moved.headers.emplace_back("Location", "/final");
  moved.headers.emplace_back("X-Hop", "first");
  peer.respond("/moved", moved);
  HttpResponse final = HttpResponse::text(200, "here");
  final.headers.emplace_back("Set-Cookie", "a=1");
  // The name differs from the field before it only in case, so both values must end up in one
  // field, in order of arrival: "a=1, b=2".
  final.headers.emplace_back("set-cookie", "b=2");
  final.headers.emplace_back("X-Empty", "");
  final.headers.emplace_back("X-Spaced", "  v  ");
  peer.respond("/final", final);
  auto f = service->fetcherWithURLString(peer.baseUrl() + "/moved");
  Finish done;
  ASSERT_TRUE(f->beginFetchWithDelegate(&done));
  ASSERT_TRUE(finished(done));
  EXPECT_EQ(done.text(), "here");
  EXPECT_EQ(f->response().statusCode, 200);
  EXPECT_EQ(f->response().url, peer.baseUrl() + "/final");
  EXPECT_EQ(f->response().valueForHTTPHeaderField("Set-Cookie"), "a=1, b=2");
  EXPECT_EQ(f->response().valueForHTTPHeaderField("X-Empty"), "");
  EXPECT_EQ(f->response().valueForHTTPHeaderField("x-spaced"), "v");
  // A field of the redirect itself must be absent (nullopt), which differs from X-Empty, a field
  // that is present with an empty value.
  EXPECT_EQ(f->response().valueForHTTPHeaderField("X-Hop"), std::nullopt);
  EXPECT_EQ(f->response().expectedContentLength, 4);
}

TEST_F(URLFetcherTest, DownloadPathIsWrittenOnlyBySuccess) {
  peer.respond("/ok", HttpResponse::text(200, "fresh"));
  peer.respond("/gone", HttpResponse::text(404, "not here"));
  // The old content makes a failed fetch visible: had the 404 body or an empty file replaced it,
  // the comparison with "old" would fail.
  const std::string path = writeFile("target", "old");

  auto bad = service->fetcherWithURLString(peer.baseUrl() + "/gone");
  bad->setDownloadPath(path);
  Finish badDone;
  ASSERT_TRUE(bad->beginFetchWithDelegate(&badDone));
  ASSERT_TRUE(finished(badDone));
  ASSERT_TRUE(badDone.error);
  EXPECT_EQ(badDone.error->domain, kURLFetcherStatusDomain);
  EXPECT_EQ(badDone.error->code, 404);
  // An HTTP error status hands over no data, and the body "not here" does not reach the download
  // path either.
  EXPECT_FALSE(badDone.data);
  EXPECT_EQ(readFile(path), "old");

  auto good = service->fetcherWithURLString(peer.baseUrl() + "/ok");
  good->setDownloadPath(path);
  Finish goodDone;
  ASSERT_TRUE(good->beginFetchWithDelegate(&goodDone));
  ASSERT_TRUE(finished(goodDone));
  EXPECT_FALSE(goodDone.error);
  EXPECT_FALSE(goodDone.data);  // the body went into the file
  EXPECT_EQ(readFile(path), "fresh");
  // No side file named after the target with ".download" added may remain once the fetch
  // succeeded.
  EXPECT_FALSE(std::filesystem::exists(path + ".download"));

  auto unwritable = service->fetcherWithURLString(peer.baseUrl() + "/ok");
  // The parent directory does not exist. The fetch still begins, and the failure reaches the
  // delegate as an error although the peer would answer 200.
  unwritable->setDownloadPath(home() + "/no/such/dir/file");
  Finish unwritableDone;
  ASSERT_TRUE(unwritable->beginFetchWithDelegate(&unwritableDone));
  ASSERT_TRUE(finished(unwritableDone));
  ASSERT_TRUE(unwritableDone.error);
  EXPECT_EQ(unwritableDone.error->code, URLErrorCannotCreateFile);
}

TEST_F(URLFetcherTest, TransportFailuresMapToURLErrors) {
  HttpResponse stall;
  stall.stall = true;
  peer.respond("/stall", stall);
  HttpResponse cut = HttpResponse::text(200, std::string(4000, 'c'));
  // The connection ends before the 4000 announced bytes are through, so the 200 status alone must
  // not make the fetch a success.
  cut.closeMidBody = true;
  peer.respond("/cut", cut);
  struct Case {
    std::string url;
    int64_t code;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/",
       URLErrorCannotConnectToHost},
      {peer.baseUrl() + "/stall", URLErrorTimedOut},
      {peer.baseUrl() + "/cut", URLErrorNetworkConnectionLost},
      {"ftp://127.0.0.1/x", URLErrorUnsupportedURL},
  };
  for (const auto& c : cases) {
    auto f = service->fetcherWithURLString(c.url);
    // Only the stalled case gets a short idle limit. The others keep the service's 5 seconds, so a
    // slow machine does not turn their errors into time-outs.
    if (c.code == URLErrorTimedOut) f->mutableRequest().timeoutInterval = 0.3;
    Finish done;
    // Every case here begins, even the ftp address, and fails later through the delegate. A URL
    // that does not parse is refused at the start instead, as a later test shows.
    ASSERT_TRUE(f->beginFetchWithDelegate(&done)) << c.url;
    ASSERT_TRUE(finished(done)) << c.url;
    ASSERT_TRUE(done.error) << c.url;
    EXPECT_EQ(done.error->domain, kURLErrorDomain) << c.url;
    EXPECT_EQ(done.error->code, c.code) << c.url;
    EXPECT_FALSE(done.data) << c.url;
  }
}

TEST_F(URLFetcherTest, HttpsPeersAreReachedOnlyWithTheirAuthorityAmongTheTrustedRoots) {
  kivotest::TestAuthority authority;
  const auto identity = authority.issueLoopbackIdentity();
  kivotest::HttpPeer tls;
  ASSERT_TRUE(tls.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
  ASSERT_TRUE(tls.start());
  tls.respond("/secure", HttpResponse::text(200, "secret"));
  const std::string roots = platform::Paths::join(home(), "roots.pem");
  ASSERT_TRUE(authority.writeCertificate(roots));
  // The round without trust has to come first: the peer's request count adds up over both rounds,
  // so after a trusted fetch the check for 0 requests could not hold.
  for (bool trusted : {false, true}) {
    // The configuration is replaced before the round's fetcher is made, so the fetch runs under
    // the roots of its own round.
    platform::Configuration::sharedObject().setRoot(
        trusted ? platform::Value(platform::Value::Dictionary{
                      {"tls", platform::Value::Dictionary{{"trustedRoots", platform::Value::Array{roots}}}}})
                : platform::Value(platform::Value::Dictionary{}));
    auto f = service->fetcherWithURLString(tls.baseUrl() + "/secure");
    Finish done;
    ASSERT_TRUE(f->beginFetchWithDelegate(&done));
    ASSERT_TRUE(finished(done));
    if (trusted) {
      EXPECT_FALSE(done.error);
      EXPECT_EQ("secret", done.text());
    } else {
      ASSERT_TRUE(done.error);
      EXPECT_EQ(kURLErrorDomain, done.error->domain);
      // The handshake has to fail before the request is sent, so the peer must not have seen the
      // path or the header fields.
      EXPECT_EQ(0u, tls.requestCount());
    }
  }
  tls.stop();
}

TEST_F(URLFetcherTest, AURLThatDoesNotParseNeverBegins) {
  auto f = service->fetcherWithURLString("not a url");
  Finish done;
  EXPECT_FALSE(f->beginFetchWithDelegate(&done));
  // The run loop has not been turned since the fetch was begun, so the delegate was called from
  // inside beginFetchWithDelegate(), before it returned false.
  EXPECT_EQ(done.calls, 1);
  ASSERT_TRUE(done.error);
  EXPECT_EQ(done.error->code, URLErrorBadURL);
  EXPECT_EQ(service->numberOfFetchers(), 0u);
}

TEST_F(URLFetcherTest, PostStreamSendsTheWholeBodyAndReportsSentBytes) {
  peer.respond("/up", HttpResponse::text(200, "thanks"));
  const std::string body(200000, 'u');
  auto f = service->fetcherWithURLString(peer.baseUrl() + "/up");
  f->setPostStream(
      [&body]() -> std::unique_ptr<InputStream> {
        // Reads the body through a reference, so the string must outlive the fetch. Each call of
        // the surrounding block makes a stream that starts again at offset 0.
        struct Raw : InputStream {
          explicit Raw(const std::string& b) : b(b) {}
          int64_t read(uint8_t* out, size_t n) override {
            // Cuts the request to what is left. With at = 199000 and n = 4096 it copies 1000
            // bytes; the next read has nothing left and returns 0, the end of the stream.
            n = std::min(n, b.size() - at);
            std::copy(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n), out);
            at += n;
            return static_cast<int64_t>(n);
          }
          const std::string& b;
          size_t at = 0;
        };
        return std::make_unique<Raw>(body);
      },
      body.size());
  int64_t lastTotal = 0, sumSent = 0, expected = 0;
  f->setSentDataBlock([&](URLFetcher&, int64_t sent, int64_t total, int64_t exp) {
    // Adding up the single steps and keeping the latest running total checks both arguments
    // against each other: each must come to 200000.
    sumSent += sent;
    lastTotal = total;
    expected = exp;
  });
  Finish done;
  ASSERT_TRUE(f->beginFetchWithDelegate(&done));
  ASSERT_TRUE(finished(done));
  EXPECT_FALSE(done.error);
  EXPECT_EQ(done.text(), "thanks");
  ASSERT_EQ(peer.requests().size(), 1u);
  // The test never sets a method; the body alone makes the request a POST.
  EXPECT_EQ(peer.requests()[0].method, "POST");
  EXPECT_EQ(peer.requests()[0].body, body);
  // With an Expect field the client could hold the body back until the peer sent an interim
  // answer.
  EXPECT_EQ(peer.requests()[0].header("expect"), "");
  EXPECT_EQ(lastTotal, 200000);
  EXPECT_EQ(sumSent, 200000);
  EXPECT_EQ(expected, 200000);
}

TEST_F(URLFetcherTest, RetryAsksTheBlockAndSendsAgainToTheURLItSet) {
  peer.respond("/second", HttpResponse::text(200, "second"));
  auto f = service->fetcherWithURLString(
      "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/");
  f->setRetryEnabled(true);
  f->setPostData(platform::Bytes{'h', 'i'});
  std::vector<std::pair<bool, int64_t>> asked;
  f->setRetryBlock([&](URLFetcher& fetcher, bool suggestion, const platform::Error& error) {
    asked.emplace_back(suggestion, error.code);
    // The new address is set before the block returns true, so the next attempt goes to the peer
    // instead of the refusing port.
    fetcher.mutableRequest().url = peer.baseUrl() + "/second";
    return true;
  });
  Finish done;
  ASSERT_TRUE(f->beginFetchWithDelegate(&done));
  // This waits for the block and not for the delegate, because a failure that will be retried is
  // not reported as the end of the fetch.
  ASSERT_TRUE(runUntil([&] { return !asked.empty(); }));
  EXPECT_EQ(done.calls, 0);
  EXPECT_EQ(service->numberOfFetchers(), 1u);  // still running while it waits to retry
  runFor(1.0);                                 // the first retry waits a second of clock time
  ASSERT_TRUE(finished(done));
  EXPECT_FALSE(done.error);
  EXPECT_EQ(done.text(), "second");
  ASSERT_EQ(asked.size(), 1u);
  // The first value is the fetcher's own suggestion: it proposes a retry after a refused
  // connection.
  EXPECT_EQ(asked[0], std::make_pair(true, static_cast<int64_t>(URLErrorCannotConnectToHost)));
  EXPECT_EQ(f->retryCount(), 1u);
  // The first attempt never reached the peer, so one request is all it sees, and that one must
  // carry the whole body again.
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].body, "hi");
}

TEST_F(URLFetcherTest, RetriesStopOnceTheWaitWouldPassTheMaximum) {
  auto f = service->fetcherWithURLString(
      "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/");
  f->setRetryEnabled(true);
  f->setMaxRetryInterval(4);  // waits of 1, 2 and 4 seconds, then no more
  int asked = 0;
  // The comma expression counts the call and then returns true, so the block itself never ends the
  // retries.
  f->setRetryBlock([&](URLFetcher&, bool, const platform::Error&) { return ++asked, true; });
  Finish done;
  ASSERT_TRUE(f->beginFetchWithDelegate(&done));
  ASSERT_TRUE(finished(done));
  // Four attempts fail. The first three ask the block and wait 1, 2 and 4 seconds; after the
  // fourth the next wait would pass the maximum of 4, so the fetch ends without asking.
  EXPECT_EQ(asked, 3);
  ASSERT_TRUE(done.error);
  EXPECT_EQ(done.error->code, URLErrorCannotConnectToHost);
}

TEST_F(URLFetcherTest, StoppingFromACallbackEndsTheFetchSilently) {
  HttpResponse slow = HttpResponse::text(200, std::string(5000, 's'));
  // Ten pieces of 500 bytes with pauses between them leave most of the answer unsent when the
  // first piece stops the fetch.
  slow.chunkSize = 500;
  slow.chunkDelayMs = 2;
  peer.respond("/slow", slow);
  auto f = service->fetcherWithURLString(peer.baseUrl() + "/slow");
  int chunks = 0;
  f->setReceivedDataBlock([&](URLFetcher& fetcher, const platform::Bytes&) {
    ++chunks;
    fetcher.stopFetching();
  });
  Finish done;
  ASSERT_TRUE(f->beginFetchWithDelegate(&done));
  ASSERT_TRUE(runUntil([&] { return chunks > 0; }));
  // The stop drops the connection, so the peer's next chunk fails and it gives the connection up; a fetch
  // left running would read the whole answer on a connection kept open instead.
  ASSERT_TRUE(runUntil([&] { return peer.closedConnections() == 1; }));
  // One more turn of the loop lets a callback that was already queued run, so that it would show
  // up in the counts below.
  runFor(0);
  EXPECT_EQ(chunks, 1);
  EXPECT_EQ(done.calls, 0);
  EXPECT_FALSE(f->isFetching());
  EXPECT_EQ(service->numberOfFetchers(), 0u);
}

TEST_F(URLFetcherTest, FetchesBeyondTheHostLimitWaitAndBeginLater) {
  service->setMaxRunningFetchersPerHost(1);
  HttpResponse held = HttpResponse::text(200, "first");
  // The peer holds this answer back until openGate("first"), which keeps the only running place of
  // the host taken for as long as the test needs.
  held.gate = "first";
  peer.respond("/first", held);
  peer.respond("/second", HttpResponse::text(200, "second"));
  auto first = service->fetcherWithURLString(peer.baseUrl() + "/first");
  auto second = service->fetcherWithURLString(peer.baseUrl() + "/second");
  first->mutableRequest().timeoutInterval = 5;
  Finish firstDone, secondDone;
  ASSERT_TRUE(first->beginFetchWithDelegate(&firstDone));
  // Beginning succeeds for a fetch that has to wait too; only the lists of the service tell the
  // two apart.
  ASSERT_TRUE(second->beginFetchWithDelegate(&secondDone));
  EXPECT_EQ(service->runningFetchersByHost().at("127.0.0.1").size(), 1u);
  EXPECT_EQ(service->delayedFetchersByHost().at("127.0.0.1").size(), 1u);
  EXPECT_EQ(service->numberOfFetchers(), 2u);
  ASSERT_TRUE(runUntil([&] { return peer.requestCount() == 1; }));
  // A fetch of another host, begun only now, is answered in full: a wrongly begun second fetch would have
  // sent its request before this one was even made.
  auto other = service->fetcherWithURLString("http://localhost:" + std::to_string(peer.port()) + "/other");
  Finish otherDone;
  peer.respond("/other", HttpResponse::text(200, "other"));
  ASSERT_TRUE(other->beginFetchWithDelegate(&otherDone));
  ASSERT_TRUE(runUntil([&] { return otherDone.calls > 0; }));
  EXPECT_EQ(otherDone.text(), "other");
  // The two requests are the held first one and this one; the delayed fetch has sent nothing.
  EXPECT_EQ(peer.requestCount(), 2u);
  EXPECT_EQ(secondDone.calls, 0);
  // Letting the first fetch end frees its place, and that is what starts the second.
  peer.openGate("first");
  ASSERT_TRUE(finished(secondDone));
  EXPECT_EQ(firstDone.text(), "first");
  EXPECT_EQ(secondDone.text(), "second");
}

}  // namespace

namespace {

TEST(URLFetcherHeaderLines, GoldenLinesAndEveryPrefix) {
  const std::vector<std::string> golden = {"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 4096-4999/5000\r\n",
                                           "ETag: \"v1\"\r\n", "X-Empty:\r\n", "\r\n"};
  URLResponse response;
  // All lines go into one response, in the order in which a transfer would deliver them.
  for (const auto& line : golden) URLFetcher::applyHeaderLine(response, line.data(), line.size());
  EXPECT_EQ(response.statusCode, 206);
  EXPECT_EQ(response.valueForHTTPHeaderField("content-range"), "bytes 4096-4999/5000");
  EXPECT_EQ(response.valueForHTTPHeaderField("ETag"), "\"v1\"");
  EXPECT_EQ(response.valueForHTTPHeaderField("X-Empty"), "");
  for (const auto& line : golden) {
    for (size_t n = 0; n <= line.size(); ++n) {
      URLResponse partial;
      // The bytes after the first n are still in memory, so the passed size, and not a terminator,
      // has to end the line.
      URLFetcher::applyHeaderLine(partial, line.data(), n);
      // Each prefix gets a fresh response, so one line can add one field at the most, wherever it
      // is cut.
      EXPECT_LE(partial.headers.fields().size(), 1u);
      EXPECT_GE(partial.statusCode, 0);
      EXPECT_LE(partial.statusCode, 999);
    }
  }
}

TEST(URLFetcherHeaderLines, GeneratedLinesNeverBreakTheResponse) {
  // A fixed seed gives the same lines in every run, so a failure can be repeated. The unsigned
  // arithmetic wraps around, which is well defined.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal. Made from a plain C string, the text would end
  // at the zero byte and lose the last two characters.
  const std::string alphabet = "HTTP/1. 0123456789:;\r\n\t\"abcXY-\x00\xff"s;
  ASSERT_EQ(alphabet.back(), '\xff');
  // One response takes all the lines, so each line also meets the state that earlier ones left
  // behind.
  URLResponse response;
  for (int i = 0; i < 100000; ++i) {
    std::string line;
    const size_t length = next() % 24;
    for (size_t k = 0; k < length; ++k) line += alphabet[next() % alphabet.size()];
    if (next() % 4 == 0) line = "HTTP/1.1 " + line;
    URLFetcher::applyHeaderLine(response, line.data(), line.size());
    // An assertion that ends the test at the first bad line avoids a flood of messages from the
    // remaining rounds.
    ASSERT_GE(response.statusCode, 0);
    ASSERT_LE(response.statusCode, 999);
    // Every lookup by name walks the whole list, so clearing it now and then keeps the loop fast.
    if (response.headers.fields().size() > 64) response.headers.clear();
  }
}

}  // namespace
