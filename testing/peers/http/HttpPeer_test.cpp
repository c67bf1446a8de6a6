// Exercises the loopback HTTP server with libcurl as an independent client.
#include "testing/peers/http/HttpPeer.h"

#include <gtest/gtest.h>

#include "testing/peers/http/CurlFetch.h"

using kivotest::HttpPeer;
using kivotest::HttpRequest;
using kivotest::HttpResponse;

namespace {

using Result = kivotest::CurlResult;

Result fetch(const std::string& url, const std::function<void(CURL*)>& setup = {}) {
  return kivotest::curlFetch(url, setup);
}

class HttpPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer.start()); }
  HttpPeer peer;
};

}  // namespace

TEST_F(HttpPeerTest, RecordsQueryAndAnswersScriptedRoute) {
  peer.route("GET", "/list", [](const HttpRequest& r) {
    return HttpResponse::json("{\"id\":\"" + r.queryParams.at("id") + "\"}");
  });
  auto r = fetch(peer.baseUrl() + "/list?id=a%20b&x=1");
  EXPECT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"id\":\"a b\"}");
  auto reqs = peer.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].query, "id=a%20b&x=1");
  EXPECT_EQ(reqs[0].queryParams.at("x"), "1");
  EXPECT_EQ(fetch(peer.baseUrl() + "/nothing").status, 404);
}

TEST_F(HttpPeerTest, ParsesMultipartUpload) {
  peer.respond("/up", HttpResponse::json("{}"));
  curl_mime* mime = nullptr;
  auto r = fetch(peer.baseUrl() + "/up", [&mime](CURL* c) {
    mime = curl_mime_init(c);
    curl_mimepart* f = curl_mime_addpart(mime);
    curl_mime_name(f, "uid");
    curl_mime_data(f, "42", CURL_ZERO_TERMINATED);
    curl_mimepart* file = curl_mime_addpart(mime);
    curl_mime_name(file, "file");
    curl_mime_filename(file, "a.jpg");
    curl_mime_type(file, "image/jpeg");
    std::string blob(100000, '\xAB');
    curl_mime_data(file, blob.data(), blob.size());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  });
  curl_mime_free(mime);
  EXPECT_EQ(r.code, CURLE_OK);
  auto reqs = peer.requests();
  ASSERT_EQ(reqs.size(), 1u);
  ASSERT_EQ(reqs[0].parts.size(), 2u);
  EXPECT_EQ(reqs[0].parts[0].name, "uid");
  EXPECT_EQ(reqs[0].parts[0].body, "42");
  EXPECT_EQ(reqs[0].parts[1].filename, "a.jpg");
  EXPECT_EQ(reqs[0].parts[1].contentType, "image/jpeg");
  EXPECT_EQ(reqs[0].parts[1].body, std::string(100000, '\xAB'));
}

TEST_F(HttpPeerTest, ChunkedAnswerAndChunkedUpload) {
  HttpResponse slow = HttpResponse::text(200, std::string(1000, 'z'));
  slow.chunkSize = 100;
  slow.chunkDelayMs = 1;
  peer.respond("/slow", slow);
  curl_slist* headers = curl_slist_append(nullptr, "Transfer-Encoding: chunked");
  auto r = fetch(peer.baseUrl() + "/slow", [headers](CURL* c) {
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "hello");
  });
  curl_slist_free_all(headers);
  EXPECT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.body, std::string(1000, 'z'));
  auto reqs = peer.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_TRUE(reqs[0].chunked);
  EXPECT_EQ(reqs[0].body, "hello");
}

TEST_F(HttpPeerTest, CloseMidBodyAndStallAreFailuresForTheClient) {
  HttpResponse cut = HttpResponse::text(200, std::string(1000, 'x'));
  cut.closeMidBody = true;
  peer.respond("/cut", cut);
  HttpResponse stall;
  stall.stall = true;
  peer.respond("/stall", stall);
  EXPECT_EQ(fetch(peer.baseUrl() + "/cut").code, CURLE_PARTIAL_FILE);
  auto r = fetch(peer.baseUrl() + "/stall", [](CURL* c) { curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 200L); });
  EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(HttpPeerParse, MultipartToleratesGarbage) {
  const std::string ct = "multipart/form-data; boundary=XyZ";
  for (const char* body : {"", "--XyZ", "--XyZ\r\n", "--XyZ\r\nA: b\r\n\r\nno end", "junk--XyZ--"})
    EXPECT_TRUE(HttpPeer::parseMultipart(ct, body).empty()) << body;
  auto parts = HttpPeer::parseMultipart(ct, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ--\r\n");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "a");
  EXPECT_EQ(parts[0].body, "1");
}

TEST_F(HttpPeerTest, ResourceAnswersConditionalRequestsWith304) {
  peer.serveResource("/r", kivotest::HttpResource{"hello", "text/plain", "\"v1\"", "Tue, 01 Jan 2030 00:00:00 GMT"});
  curl_slist* etag = curl_slist_append(nullptr, "If-None-Match: \"v1\"");
  curl_slist* stale = curl_slist_append(nullptr, "If-None-Match: \"v0\"");
  curl_slist* date = curl_slist_append(nullptr, "If-Modified-Since: Tue, 01 Jan 2030 00:00:00 GMT");
  auto plain = fetch(peer.baseUrl() + "/r");
  auto byTag = fetch(peer.baseUrl() + "/r", [etag](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPHEADER, etag); });
  auto byStaleTag = fetch(peer.baseUrl() + "/r", [stale](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPHEADER, stale); });
  auto byDate = fetch(peer.baseUrl() + "/r", [date](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPHEADER, date); });
  for (auto* l : {etag, stale, date}) curl_slist_free_all(l);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, "hello");
  EXPECT_EQ(byTag.status, 304);
  EXPECT_EQ(byTag.body, "");
  EXPECT_EQ(byStaleTag.status, 200);
  EXPECT_EQ(byDate.status, 304);
}

TEST_F(HttpPeerTest, ResourceAnswersRanges) {
  kivotest::HttpResource resource;
  resource.body = "0123456789";
  peer.serveResource("/r", resource);
  struct Case {
    const char* range;
    long status;
    const char* body;
  } cases[] = {{"4-", 206, "456789"}, {"2-4", 206, "234"}, {"8-20", 206, "89"}, {"10-", 416, ""}, {"x-1", 200, "0123456789"}};
  for (const auto& c : cases) {
    auto r = fetch(peer.baseUrl() + "/r", [&](CURL* h) { curl_easy_setopt(h, CURLOPT_RANGE, c.range); });
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.body, c.body) << c.range;
  }
}

TEST_F(HttpPeerTest, ScriptedAnswersGoInTurnAndTheLastRepeats) {
  peer.script("GET", "/s", {HttpResponse::json("{\"n\":1}"), HttpResponse::text(503, "busy")});
  EXPECT_EQ(fetch(peer.baseUrl() + "/s").body, "{\"n\":1}");
  EXPECT_EQ(fetch(peer.baseUrl() + "/s").status, 503);
  EXPECT_EQ(fetch(peer.baseUrl() + "/s").status, 503);
}

TEST_F(HttpPeerTest, GatedAnswerWaitsForItsGate) {
  HttpResponse held = HttpResponse::text(200, "late");
  held.gate = "g";
  peer.respond("/held", held);
  auto quick = fetch(peer.baseUrl() + "/held", [](CURL* c) { curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 100L); });
  EXPECT_EQ(quick.code, CURLE_OPERATION_TIMEDOUT);
  peer.openGate("g");
  EXPECT_EQ(fetch(peer.baseUrl() + "/held").body, "late");
}

// The port stays refused while a server of a test beside it asks for it: the peer gets no other port.
TEST(HttpPeerPorts, RefusedPortStaysRefusedWhileAnotherServerAsksForIt) {
  const uint16_t port = HttpPeer::refusedPort();
  const auto refused = [port] {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    const CURLcode code = curl_easy_perform(c);
    curl_easy_cleanup(c);
    return code == CURLE_COULDNT_CONNECT;
  };
  EXPECT_TRUE(refused());
  HttpPeer beside;
  EXPECT_FALSE(beside.start(port));
  EXPECT_TRUE(refused());
  EXPECT_EQ(HttpPeer::refusedPort(), port);
}
