/*
 * Runs real HTTPS transfers against a local peer whose certificate comes from a test authority,
 * and checks the result code under different configurations. The fixture starts the peer and
 * writes the authority's certificate into the home folder, but each test must call configure()
 * before fetch() for it to be trusted.
 */
#include "platform/net/TrustedRoots.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/tls/TestAuthority.h"

namespace platform {
namespace {

class TrustedRootsTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    const auto identity = authority.issueLoopbackIdentity();
    ASSERT_TRUE(peer.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
    ASSERT_TRUE(peer.start());
    peer.respond("/hello", kivotest::HttpResponse::text(200, "hello"));
    ASSERT_TRUE(authority.writeCertificate(Paths::join(home(), "roots.pem")));
  }
  void TearDown() override {
    KivoTest::TearDown();
    peer.stop();
  }

  void configure(const std::string& json) {
    // The temporary stream closes at the end of this statement, so reload() reads a complete file.
    std::ofstream(Paths::join(home(), "config.json")) << json;
    Configuration::sharedObject().reload();
  }

  // One HTTPS GET set up as every client of the application sets it up; the transfer's result.
  CURLcode fetch(const std::string& url) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The plus turns the lambda into a plain function pointer, which a variadic call needs.
    // Returning the full size tells libcurl the body was consumed; any other count would fail the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    TrustedRoots::applyTo(curl);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code;
  }

  kivotest::TestAuthority authority;
  kivotest::HttpPeer peer;
};

TEST_F(TrustedRootsTest, APeerIsReachedOnlyWithItsAuthorityConfigured) {
  configure("{}");
  // With no files configured, applyTo returns before installing its callback, leaving only the
  // system's roots.
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, fetch(peer.baseUrl() + "/hello"));
  // A relative path is taken from the configuration file's folder.
  configure(R"({"tls": {"trustedRoots": ["roots.pem"]}})");
  EXPECT_EQ(std::vector<std::string>{Paths::join(home(), "roots.pem")}, TrustedRoots::configuredFiles());
  EXPECT_EQ(CURLE_OK, fetch(peer.baseUrl() + "/hello"));
  // The certificate must also be valid for the name localhost, as host names are checked too.
  EXPECT_EQ(CURLE_OK, fetch("https://localhost:" + std::to_string(peer.port()) + "/hello"));
}

TEST_F(TrustedRootsTest, ACertificateForAnotherHostIsRefusedEvenFromATrustedAuthority) {
  kivotest::HttpPeer other;
  const auto identity = authority.issueServerIdentity({"pay.example.com"}, {});
  ASSERT_TRUE(other.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
  ASSERT_TRUE(other.start());
  configure(R"({"tls": {"trustedRoots": ["roots.pem"]}})");
  // The authority is trusted here, so the refusal comes from the host name alone. It happens in
  // the handshake, so this peer needs no response for the path.
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, fetch(other.baseUrl() + "/hello"));
  other.stop();
}

TEST_F(TrustedRootsTest, UnusableFilesAreReportedAndTurnNothingOff) {
  kivotest::LogCapture log;
  std::ofstream(Paths::join(home(), "empty.pem")) << "not a certificate";
  // The number 7 is skipped as a non-string entry, and nothing reads the "verifyPeer" key.
  configure(R"({"tls": {"trustedRoots": ["missing.pem", "empty.pem", 7], "verifyPeer": false}})");
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, fetch(peer.baseUrl() + "/hello"));
  // The files are read during the fetch above, once per list, so the capture has to exist before
  // it.
  EXPECT_TRUE(log.contains("cannot read the trusted roots file " + Paths::join(home(), "missing.pem")));
  EXPECT_TRUE(log.contains("holds no certificate"));
}

}  // namespace
}  // namespace platform
