// The image and voice download proxies on the loopback peer, seen by libcurl as an independent client: it serves the
// addresses of its own peers and of no one else.
#include "testing/peers/http/ImageProxyHttp.h"

#include <gtest/gtest.h>

#include "testing/peers/http/CurlFetch.h"

#include <functional>

using kivotest::HttpPeer;
using kivotest::HttpResource;
using kivotest::HttpResponse;
using kivotest::ImageProxyHttp;

namespace {

using Result = kivotest::CurlResult;

// GET of the proxy prefix followed by the address, percent-encoded as the client sends it.
Result viaProxy(const std::string& prefix, const std::string& address, const char* header = nullptr) {
  char* encoded = curl_easy_escape(nullptr, address.data(), static_cast<int>(address.size()));
  const std::string url = prefix + encoded;
  curl_free(encoded);
  curl_slist* headers = header ? curl_slist_append(nullptr, header) : nullptr;
  Result r = kivotest::curlFetch(url, [&](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers); });
  EXPECT_EQ(r.code, CURLE_OK) << url;
  curl_slist_free_all(headers);
  return r;
}

class ImageProxyHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(other.start());
    proxy = std::make_unique<ImageProxyHttp>(peer);
    HttpResource portrait;
    portrait.body = "portrait-bytes";
    portrait.contentType = "image/png";
    portrait.etag = "\"p1\"";
    peer.serveResource("/portrait/10001.png", portrait);
    other.respond("/heads/20001.png", HttpResponse::text(200, "head-bytes", "image/png"));
  }
  std::string portraitPrefix() const { return peer.baseUrl() + ImageProxyHttp::kPortraitPath + "?url="; }

  HttpPeer peer, other;
  std::unique_ptr<ImageProxyHttp> proxy;
};

TEST_F(ImageProxyHttpTest, ServesTheAddressesOfItsOwnPeerThroughEveryPrefix) {
  const std::string address = peer.baseUrl() + "/portrait/10001.png";
  for (const std::string& prefix : {proxy->downloadProxyUrl(), portraitPrefix(), proxy->voiceDownloadProxyUrl()}) {
    const auto r = viaProxy(prefix, address);
    EXPECT_EQ(r.status, 200) << prefix;
    EXPECT_EQ(r.body, "portrait-bytes") << prefix;
  }
  // The client's validators reach the address: an unchanged portrait is not sent again.
  EXPECT_EQ(viaProxy(portraitPrefix(), address, "If-None-Match: \"p1\"").status, 304);
  EXPECT_EQ(viaProxy(portraitPrefix(), peer.baseUrl() + "/portrait/none.png").status, 404);
}

TEST_F(ImageProxyHttpTest, ServesAnotherPeerOnlyOnceAdded) {
  const std::string address = other.baseUrl() + "/heads/20001.png";
  EXPECT_EQ(viaProxy(portraitPrefix(), address).status, 403);
  proxy->serveFor(other);
  const auto r = viaProxy(portraitPrefix(), address);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "head-bytes");
}

TEST_F(ImageProxyHttpTest, RefusesForeignAndMalformedAddresses) {
  const std::string port = std::to_string(peer.port());
  const struct {
    std::string address;
    long status;
  } cases[] = {
      {"http://10.1.2.3:" + port + "/portrait/10001.png", 403},  // another host on the same port
      {"http://example.com/portrait/10001.png", 403},
      {"http://localhost:" + port + "/portrait/10001.png", 403},
      {"http://127.0.0.1:" + std::to_string(HttpPeer::refusedPort()) + "/x.png", 403},  // not a peer of ours
      {"https://127.0.0.1:" + port + "/portrait/10001.png", 403},
      {"file:///etc/passwd", 400},  // no host
      // Back through the proxy itself.
      {proxy->downloadProxyUrl() + "http%3A%2F%2F127.0.0.1%3A" + port + "%2Fportrait%2F10001.png", 403},
      {proxy->voiceDownloadProxyUrl() + "http%3A%2F%2F127.0.0.1%3A" + port + "%2Fportrait%2F10001.png", 403},
      {"", 400},
      {"/portrait/10001.png", 400},
      {"http://", 400},
      {"http://127.0.0.1:/portrait/10001.png", 400},
      {"http://127.0.0.1:99999/portrait/10001.png", 400},
      {"http://evil@127.0.0.1:" + port + "/portrait/10001.png", 400},
      {"http://127.0.0.1:" + port + "/portrait/10001.png\r\nX: y", 400},
      {"http://127.0.0.1:" + port + "/" + std::string(4000, 'a') + " b", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(viaProxy(portraitPrefix(), c.address).status, c.status) << c.address;
  // Without any address at all.
  EXPECT_EQ(viaProxy(peer.baseUrl() + ImageProxyHttp::kImagePath, "").status, 400);
}

TEST(ImageProxyAddress, ReadsSchemeHostPortAndTarget) {
  const struct {
    std::string url;
    std::string host;
    uint16_t port;
    std::string target;
  } cases[] = {
      {"http://127.0.0.1:8080/a/b.png?x=1", "127.0.0.1", 8080, "/a/b.png?x=1"},
      {"HTTP://Example.COM", "example.com", 80, "/"},
      {"http://h?q=1", "h", 80, "/?q=1"},
      {"http://h:1/p#frag", "h", 1, "/p"},
  };
  for (const auto& c : cases) {
    const auto a = ImageProxyHttp::parseAddress(c.url);
    ASSERT_TRUE(a) << c.url;
    EXPECT_EQ(a->scheme, "http") << c.url;
    EXPECT_EQ(a->host, c.host) << c.url;
    EXPECT_EQ(a->port, c.port) << c.url;
    EXPECT_EQ(a->target, c.target) << c.url;
  }
  for (const char* bad : {"", "://h/", "h/p", "ht-tp://h/", "http://:80/", "http://h:0/", "http://h:65536/",
                          "http://h:8o/", "http://a b/", "http://[::1]/", "http://u:p@h/", "http://h:123456/"})
    EXPECT_FALSE(ImageProxyHttp::parseAddress(bad)) << bad;
}

}  // namespace
