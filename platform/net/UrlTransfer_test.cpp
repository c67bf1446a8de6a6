// One transfer against the loopback HTTP peer: each way the transport fails comes out as its kind, and a
// cancel from another thread ends a perform at once.
#include "platform/net/UrlTransfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/tls/TestAuthority.h"

namespace platform {
namespace {

using kivotest::HttpResponse;

class UrlTransferTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    // Both tests use this path: the timeout row and the cancels count on a request that gets no
    // answer in time.
    peer.respond("/stall", [] {
      HttpResponse r;
      r.stall = true;
      return r;
    }());
  }
  void TearDown() override {
    KivoTest::TearDown();
    peer.stop();
  }

  kivotest::HttpPeer peer;
};

HttpResponse redirectTo(const std::string& location) {
  HttpResponse r = HttpResponse::text(302, "");
  r.headers.emplace_back("Location", location);
  return r;
}

TEST_F(UrlTransferTest, EachWayATransferFailsHasItsKind) {
  // The authority is made for this test and is not handed to the transfer, so the certificate it
  // issues must be refused.
  kivotest::TestAuthority authority;
  kivotest::HttpPeer secure;
  const auto identity = authority.issueLoopbackIdentity();
  ASSERT_TRUE(secure.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
  ASSERT_TRUE(secure.start());
  secure.respond("/data", HttpResponse::text(200, "data"));
  peer.respond("/data", HttpResponse::text(200, "data"));
  peer.respond("/drop", [] {
    HttpResponse r;
    r.drop = true;
    return r;
  }());
  peer.respond("/tofile", redirectTo("file:///etc/passwd"));
  peer.respond("/loop", redirectTo("/loop"));
  struct Case {
    std::string url;
    UrlTransferFailure failure;
    // Makes the body block return false, which must end the transfer as BodyNotTaken although the
    // server answered normally.
    bool refuseBody = false;
    // In milliseconds; 0 leaves the transfer's own timeout in place.
    long timeoutMs = 0;
  };
  const Case cases[] = {
      {peer.baseUrl() + "/data", UrlTransferFailure::None},
      {"http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/x",
       UrlTransferFailure::CannotConnect},
      {peer.baseUrl() + "/drop", UrlTransferFailure::ConnectionLost},
      {"file:///etc/passwd", UrlTransferFailure::UnsupportedUrl},
      {peer.baseUrl() + "/tofile", UrlTransferFailure::UnsupportedUrl},
      {peer.baseUrl() + "/loop", UrlTransferFailure::TooManyRedirects},
      {peer.baseUrl() + "/data", UrlTransferFailure::BodyNotTaken, true},
      {peer.baseUrl() + "/stall", UrlTransferFailure::TimedOut, false, 200},
      {secure.baseUrl() + "/data", UrlTransferFailure::ServerCertificateUntrusted},
  };
  for (const Case& c : cases) {
    // Names the failing row by its URL; the two /data rows of the plain peer print the same one.
    SCOPED_TRACE(c.url);
    UrlTransfer transfer(c.url);
    // Following must be on for the two redirect rows: /tofile fails at the scheme of its target,
    // while /loop points at itself until it passes the limit of 3.
    transfer.setFollowsRedirects(3);
    if (c.timeoutMs) transfer.setTimeout(c.timeoutMs);
    std::string body;
    transfer.setBodyBlock([&](const char* data, size_t length) {
      body.append(data, length);
      return !c.refuseBody;
    });
    transfer.perform();
    EXPECT_EQ(c.failure, transfer.failure());
    // The text goes with the kind: empty after success, filled after each failure in the table.
    if (c.failure == UrlTransferFailure::None) {
      EXPECT_EQ(200, transfer.statusCode());
      EXPECT_EQ("data", body);
      EXPECT_TRUE(transfer.failureText().empty());
    } else {
      EXPECT_FALSE(transfer.failureText().empty());
    }
  }
  secure.stop();
}

TEST_F(UrlTransferTest, ACancelFromAnotherThreadEndsAPerformAtOnce) {
  UrlTransfer transfer(peer.baseUrl() + "/stall");
  // Far above the 15 seconds checked below, so a perform that ends in time was not ended by its
  // timeout.
  transfer.setTimeout(120000);
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] { transfer.perform(); });
  // Waits until the peer has seen the request, so that the cancel hits a perform under way and not
  // one yet to start.
  ASSERT_TRUE(peer.waitForRequests(1));
  transfer.cancel();
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(UrlTransferFailure::Cancelled, transfer.failure());

  // Cancelled before it runs, a transfer sends nothing.
  UrlTransfer early(peer.baseUrl() + "/stall");
  early.cancel();
  early.perform();
  EXPECT_EQ(UrlTransferFailure::Cancelled, early.failure());
  // The one request is the first transfer's; the early one added none.
  EXPECT_EQ(1u, peer.requestCount());
}

}  // namespace
}  // namespace platform
