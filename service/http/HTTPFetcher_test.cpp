#include "service/http/HTTPFetcher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "service/http/HTTPFetcherService.h"
#include "testing/support/service/http/HTTPTestSupport.h"

using kivotest::HttpResponse;

namespace {

struct Recorder : URLFetcherDelegate, HTTPFetcherStreamProtocol {
  void fetcherFinished(URLFetcher&, const std::optional<platform::Bytes>& d,
                       const std::optional<platform::Error>& e) override {
    ++calls;
    data = d;
    error = e;
  }
  void onPerReceivedData(const platform::Bytes& chunk, HTTPFetcher&) override {
    chunks.emplace_back(chunk.begin(), chunk.end());
  }
  int calls = 0;
  std::optional<platform::Bytes> data;
  std::optional<platform::Error> error;
  std::vector<std::string> chunks;
};

struct CountingDelegate : HTTPFetcherStreamFileHandleProtocol {
  void onPerReceivedData(const platform::Bytes& data, HTTPFetcherStreamFileHandle&) override {
    seen += data.size();
  }
  size_t seen = 0;
};

TEST(HTTPFetcherStreamFileHandle, CountsAndHandsOnWithoutStoring) {
  CountingDelegate delegate;
  HTTPFetcherStreamFileHandle handle(&delegate);
  handle.writeData(platform::Bytes(100, 1));
  handle.writeData(platform::Bytes(50, 2));
  EXPECT_EQ(delegate.seen, 150u);
  EXPECT_EQ(handle.offsetInFile(), 150u);
  EXPECT_EQ(handle.seekToEndOfFile(), 150u);
  handle.seekToFileOffset(200);  // beyond the length: nothing moves
  EXPECT_EQ(handle.offsetInFile(), 150u);
  handle.seekToFileOffset(20);
  EXPECT_EQ(handle.offsetInFile(), 20u);
  handle.truncateFileAtOffset(10);
  EXPECT_EQ(handle.offsetInFile(), 10u);
  EXPECT_EQ(handle.seekToEndOfFile(), 10u);
  handle.truncateFileAtOffset(0);
  EXPECT_EQ(handle.offsetInFile(), 0u);
  EXPECT_EQ(handle.seekToEndOfFile(), 0u);
}

class HTTPFetcherTest : public httptest::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    service = std::make_unique<HTTPFetcherService>();
    HttpResponse held = HttpResponse::text(200, "file body");
    held.gate = "held";
    peer.respond("/file", held);
  }
  void TearDown() override {
    service.reset();
    HTTPTest::TearDown();
  }
  std::shared_ptr<HTTPFetcher> download(const std::string& path) {
    URLRequest request(peer.baseUrl() + "/file");
    request.timeoutInterval = 5.0;
    auto f = service->httpFetcherWithRequest(request);
    f->setDownloadPath(path);
    return f;
  }
  std::unique_ptr<HTTPFetcherService> service;
};

TEST_F(HTTPFetcherTest, EveryFetcherOfTheServiceIsAnHTTPFetcher) {
  EXPECT_NE(std::dynamic_pointer_cast<HTTPFetcher>(service->fetcherWithURLString(peer.baseUrl())), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<HTTPFetcher>(service->fetcherWithRequest(URLRequest(peer.baseUrl()))),
            nullptr);
}

TEST_F(HTTPFetcherTest, IdentityNamesPathAndURLOrTheObject) {
  auto a = download(home() + "/a");
  auto b = download(home() + "/a");
  EXPECT_EQ(a->identity(), "[HTTPFetcher]path:" + home() + "/a url:" + peer.baseUrl() + "/file");
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  auto m1 = service->httpFetcherWithRequest(URLRequest(peer.baseUrl() + "/file"));
  auto m2 = service->httpFetcherWithRequest(URLRequest(peer.baseUrl() + "/file"));
  EXPECT_EQ(m1->identity().rfind("[HTTPFetcher]self:", 0), 0u);
  EXPECT_FALSE(m1->isEqual(*m2));
}

TEST_F(HTTPFetcherTest, ASecondIdenticalFileDownloadIsRefusedWhileTheFirstRuns) {
  Recorder first, refused, otherPath, afterwards;
  auto a = download(home() + "/a");
  ASSERT_TRUE(a->beginFetchWithDelegate(&first));
  auto dup = download(home() + "/a");
  EXPECT_FALSE(dup->beginFetchWithDelegate(&refused));
  EXPECT_EQ(refused.calls, 0);  // refused silently
  EXPECT_FALSE(dup->isFetching());
  EXPECT_EQ(service->fetcherSet().size(), 1u);  // stopping the refused one left the running one registered
  auto other = download(home() + "/b");
  EXPECT_TRUE(other->beginFetchWithDelegate(&otherPath));
  EXPECT_EQ(service->fetcherSet().size(), 2u);

  peer.openGate("held");
  ASSERT_TRUE(runUntil([&] { return first.calls == 1 && otherPath.calls == 1; }));
  EXPECT_FALSE(first.error);
  EXPECT_EQ(readFile(home() + "/a"), "file body");
  EXPECT_TRUE(service->fetcherSet().empty());
  auto again = download(home() + "/a");
  EXPECT_TRUE(again->beginFetchWithDelegate(&afterwards));
  ASSERT_TRUE(runUntil([&] { return afterwards.calls == 1; }));
}

TEST_F(HTTPFetcherTest, InMemoryFetchesOfOneURLBothBegin) {
  peer.openGate("held");
  Recorder r1, r2;
  auto m1 = service->httpFetcherWithRequest(URLRequest(peer.baseUrl() + "/file"));
  auto m2 = service->httpFetcherWithRequest(URLRequest(peer.baseUrl() + "/file"));
  EXPECT_TRUE(m1->beginFetchWithDelegate(&r1));
  EXPECT_TRUE(m2->beginFetchWithDelegate(&r2));
  ASSERT_TRUE(runUntil([&] { return r1.calls == 1 && r2.calls == 1; }));
  EXPECT_EQ(std::string(r2.data->begin(), r2.data->end()), "file body");
}

TEST_F(HTTPFetcherTest, StreamModeHandsTheBodyOnInChunksAndWritesNothing) {
  HttpResponse slow = HttpResponse::text(200, std::string(1000, 'q'));
  slow.chunkSize = 100;
  slow.chunkDelayMs = 2;
  peer.respond("/stream", slow);
  auto f = service->httpFetcherWithRequest(URLRequest(peer.baseUrl() + "/stream"));
  f->setDownloadPath(home() + "/never");
  f->setStreamModeEnabled(true);
  Recorder r;
  ASSERT_TRUE(f->beginFetchWithDelegate(&r));
  ASSERT_TRUE(runUntil([&] { return r.calls == 1; }));
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(r.data);  // no body at the end
  EXPECT_GE(r.chunks.size(), 2u);
  std::string all;
  for (const auto& c : r.chunks) all += c;
  EXPECT_EQ(all, std::string(1000, 'q'));
  EXPECT_FALSE(std::filesystem::exists(home() + "/never"));
  EXPECT_EQ(f->downloadFileHandle()->seekToEndOfFile(), 1000u);
}

TEST_F(HTTPFetcherTest, EnumerationVisitsDelayedThenRunningAndCanStop) {
  service->setMaxRunningFetchersPerHost(1);
  Recorder r1, r2;
  auto a = download(home() + "/a");
  auto b = download(home() + "/b");
  ASSERT_TRUE(a->beginFetchWithDelegate(&r1));
  ASSERT_TRUE(b->beginFetchWithDelegate(&r2));
  std::vector<HTTPFetcher*> order;
  service->enumerateFetchersUsingBlock([&](HTTPFetcher& f, bool*) { order.push_back(&f); });
  EXPECT_EQ(order, (std::vector<HTTPFetcher*>{b.get(), a.get()}));
  order.clear();
  service->enumerateFetchersUsingBlock([&](HTTPFetcher& f, bool* stop) {
    order.push_back(&f);
    *stop = true;
  });
  EXPECT_EQ(order.size(), 1u);
  EXPECT_EQ(service->taskCount(), 2u);
}

}  // namespace
