// The Last-Modified / ETag cache of conditional requests, against the loopback HTTP peer.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "service/http/HTTPCore.h"
#include "testing/support/service/http/HTTPTestSupport.h"
#include "utils/database/FMDatabaseAsyncQueue.h"

using platform::Value;

namespace {

// Compared as plain text in these tests: a repeated request must carry exactly this string in
// If-Modified-Since.
constexpr const char* kDate = "Wed, 01 Jan 2025 00:00:00 GMT";

// Drives whole GETs through `core` against `peer` and then looks from two sides: the headers the
// peer received and the rows left in the cache database.
class HTTPCoreCacheTest : public httptest::HTTPCoreTest {
 protected:
  // Only starts the request; the outcome arrives later as a notification, so a test follows this
  // with completion(n) before it looks at the peer or the table. The context and the user task key
  // are left as empty Values.
  std::optional<uint32_t> conditionalGet(const std::string& url, bool handle304 = true,
                                         const HTTPCore::ProxyList& proxies = std::nullopt) {
    return core->sendGetRequestWithURLShouldHandle304ContextProxiesTryURLAtLastUserTaskKeyNow(
        url, handle304, Value(), proxies, false, Value(), false);
  }
  // Runs until n completions of plain GETs were posted; answers the last one's user info.
  Value completion(size_t n) {
    // n counts from the start of the test, not from this call: a second GET is awaited with 2. A
    // wait that runs out fails the expectation but does not end the function, so the size is
    // checked again before indexing.
    EXPECT_TRUE(runUntil([&] { return notes.count(kHTTPCoreNotificationSendGetRequestCompleted) >= n; }));
    auto all = notes.named(kHTTPCoreNotificationSendGetRequestCompleted);
    return all.size() >= n ? all[n - 1].userInfo : Value();
  }
  // The cache's rows, url -> (lastModified, eTag) with NULL shown as "<null>".
  std::map<std::string, std::pair<std::string, std::string>> rows() {
    // The block hands its map over through the promise. Waiting on the future before returning
    // keeps `answer`, which the block captures by reference, alive until the block has used it.
    std::promise<std::map<std::string, std::pair<std::string, std::string>>> answer;
    core->cacheDbQueue()->inDatabase([&](FMDatabase* db) {
      std::map<std::string, std::pair<std::string, std::string>> out;
      auto rs = db->executeQuery("SELECT url, lastModified, eTag FROM URLModifiedInfoTable");
      while (rs && rs->next()) {
        auto text = [&](int i) {
          // SQL NULL and an empty string are told apart here because the tests cover both: a
          // validator stored as NULL, and one stored as "".
          return rs->columnIndexIsNull(i) ? std::string("<null>") : rs->stringForColumnIndex(i);
        };
        out[rs->stringForColumnIndex(0)] = {text(1), text(2)};
      }
      answer.set_value(out);
    });
    return answer.get_future().get();
  }
  // Tests pass an empty etag or lastModified for a resource that should lack that validator.
  void serve(const std::string& path, const std::string& etag, const std::string& lastModified) {
    kivotest::HttpResource r;
    r.body = "resource body";
    r.etag = etag;
    r.lastModified = lastModified;
    peer.serveResource(path, r);
  }
};

TEST_F(HTTPCoreCacheTest, ASecondConditionalGetSendsTheValidatorsAndEndsIn304) {
  // The first exchange finds no row, so it goes out without validators and brings the body. The
  // row it leaves behind is what the second exchange is built from.
  serve("/r", "\"v1\"", kDate);
  const std::string url = peer.baseUrl() + "/r";
  ASSERT_TRUE(conditionalGet(url));
  Value first = completion(1);
  EXPECT_FALSE(HTTPCoreError::fromUserInfo(first));
  EXPECT_EQ(first[kHTTPCoreKeyReceivedData].asBytes(),
            platform::Bytes({'r', 'e', 's', 'o', 'u', 'r', 'c', 'e', ' ', 'b', 'o', 'd', 'y'}));
  EXPECT_EQ(peer.requests()[0].header("if-none-match"), "");
  EXPECT_EQ(peer.requests()[0].header("if-modified-since"), "");

  ASSERT_TRUE(conditionalGet(url));
  Value second = completion(2);
  EXPECT_EQ(peer.requests()[1].header("if-none-match"), "\"v1\"");
  EXPECT_EQ(peer.requests()[1].header("if-modified-since"), kDate);
  // A 304 comes back as an error in the completion's user info, with no received data, although to
  // the caller it means "unchanged".
  auto error = HTTPCoreError::fromUserInfo(second);
  EXPECT_TRUE(HTTPCore::is304Error(error));
  EXPECT_FALSE(second.has(kHTTPCoreKeyReceivedData));
  EXPECT_EQ(rows().at(url),
            std::make_pair(std::string(kDate), std::string("\"v1\"")));  // the 304 left the row
}

TEST_F(HTTPCoreCacheTest, AnETagAloneIsStoredWithANullDateAndSentAlone) {
  serve("/e", "\"tag\"", "");
  const std::string url = peer.baseUrl() + "/e";
  ASSERT_TRUE(conditionalGet(url));
  completion(1);
  // The missing date is stored as NULL, not as "", and the next request then carries If-None-Match
  // alone.
  EXPECT_EQ(rows().at(url), std::make_pair(std::string("<null>"), std::string("\"tag\"")));
  ASSERT_TRUE(conditionalGet(url));
  completion(2);
  EXPECT_EQ(peer.requests()[1].header("if-none-match"), "\"tag\"");
  EXPECT_EQ(peer.requests()[1].header("if-modified-since"), "");
}

TEST_F(HTTPCoreCacheTest, AStoredEmptyValueSendsNoHeader) {
  serve("/z", "", "");
  const std::string url = peer.baseUrl() + "/z";
  // The row is planted by hand to get an empty lastModified next to a real tag. The write has to
  // be in place before the GET below looks the URL up.
  core->cacheDbQueue()->inDatabase([url](FMDatabase* db) {
    db->executeUpdate("REPLACE INTO URLModifiedInfoTable (url,lastModified,eTag) VALUES (?,?,?)",
                      {url, "", "\"t\""});
  });
  ASSERT_TRUE(conditionalGet(url));
  completion(1);
  EXPECT_EQ(peer.requests()[0].header("if-modified-since"), "");
  EXPECT_EQ(peer.requests()[0].header("if-none-match"), "\"t\"");
}

TEST_F(HTTPCoreCacheTest, EachProxyPrefixHasItsOwnRow) {
  // Both prefixes serve the same tag on purpose: if the rows were shared, the second request would
  // carry "a", so its empty If-None-Match proves they are separate.
  serve("/p1", "\"a\"", kDate);
  serve("/p2", "\"a\"", kDate);
  const std::string resource = "http://origin.example/pic.jpg";
  ASSERT_TRUE(conditionalGet(resource, true, std::vector<std::string>{peer.baseUrl() + "/p1?u="}));
  completion(1);
  ASSERT_TRUE(conditionalGet(resource, true, std::vector<std::string>{peer.baseUrl() + "/p2?u="}));
  completion(2);
  EXPECT_EQ(peer.requests()[1].header("if-none-match"), "");  // the other prefix knew nothing yet
  // The peer answers with the decoded query value, whereas the cache key checked below keeps the
  // percent-encoded form, prefix included.
  EXPECT_EQ(peer.requests()[0].queryParams.at("u"), resource);
  auto stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored.count(peer.baseUrl() + "/p1?u=http%3A%2F%2Forigin.example%2Fpic.jpg"));
  EXPECT_TRUE(stored.count(peer.baseUrl() + "/p2?u=http%3A%2F%2Forigin.example%2Fpic.jpg"));
}

TEST_F(HTTPCoreCacheTest, FailuresAndUnconditionalRequestsStoreNothing) {
  serve("/plain", "\"a\"", kDate);
  // Two separate reasons for storing nothing are tried: /plain answers with good validators but
  // 304 handling is off, and /missing has it on but answers 404, even though that answer carries
  // an ETag.
  kivotest::HttpResponse missing = kivotest::HttpResponse::text(404, "no");
  missing.headers.emplace_back("ETag", "\"gone\"");
  peer.respond("/missing", missing);
  ASSERT_TRUE(conditionalGet(peer.baseUrl() + "/plain", false));
  ASSERT_TRUE(conditionalGet(peer.baseUrl() + "/missing", true));
  // Both GETs are already under way, so waiting for a total of two works in whichever order they
  // finish.
  completion(2);
  EXPECT_TRUE(rows().empty());
}

TEST_F(HTTPCoreCacheTest, ClearCacheEmptiesTheTableAndTheFileLivesInItsFolder) {
  serve("/r", "\"v1\"", kDate);
  ASSERT_TRUE(conditionalGet(peer.baseUrl() + "/r"));
  completion(1);
  // Shows that there was a row to remove; without it the empty table after clearCache would prove
  // nothing.
  EXPECT_EQ(rows().size(), 1u);
  core->clearCache();
  EXPECT_TRUE(rows().empty());
  // Clearing removes the rows, yet the database file is still found afterwards.
  EXPECT_TRUE(std::filesystem::exists(HTTPCore::cacheDirectoryPath() + "/cache.db"));
  EXPECT_EQ(std::filesystem::path(HTTPCore::cacheDirectoryPath()).filename(), "com.kivo.mobile.httpcore");
}

TEST_F(HTTPCoreCacheTest, A304FileDownloadLeavesTheFileAsItWas) {
  serve("/f", "\"v1\"", "");
  const std::string path = home() + "/f";
  // The same call is made twice. The first stores the tag with the download, and the second is
  // answered with 304 because of it.
  auto get = [&] {
    return core->downloadFileWithURLShouldHandle304RangeSavePathContextProxiesTryURLAtLastUserTaskKeyNow(
        peer.baseUrl() + "/f", true, HTTPByteRange{}, path, Value(), std::nullopt, false, Value(), false);
  };
  ASSERT_TRUE(get());
  ASSERT_TRUE(runUntil([&] { return notes.count(kHTTPCoreNotificationDownloadFileCompleted) == 1; }));
  EXPECT_EQ(readFile(path), "resource body");
  // The local edit works as a marker: had the 304 rewritten or removed the file, this text would
  // be gone at the end.
  writeFile("f", "edited locally");
  ASSERT_TRUE(get());
  ASSERT_TRUE(runUntil([&] { return notes.count(kHTTPCoreNotificationDownloadFileCompleted) == 2; }));
  EXPECT_TRUE(HTTPCore::is304Error(
      HTTPCoreError::fromUserInfo(notes.named(kHTTPCoreNotificationDownloadFileCompleted)[1].userInfo)));
  EXPECT_EQ(readFile(path), "edited locally");
}

// Domain and code must both match: 304 under kURLErrorDomain is refused, as is 404 under the
// status domain, and no error at all counts as "not a 304".
TEST(HTTPCoreCache, Is304ErrorOnlyForTheStatusDomain) {
  EXPECT_FALSE(HTTPCore::is304Error(std::nullopt));
  EXPECT_TRUE(HTTPCore::is304Error(platform::Error(kURLFetcherStatusDomain, 304, "")));
  EXPECT_FALSE(HTTPCore::is304Error(platform::Error(kURLFetcherStatusDomain, 404, "")));
  EXPECT_FALSE(HTTPCore::is304Error(platform::Error(kURLErrorDomain, 304, "")));
}

}  // namespace
