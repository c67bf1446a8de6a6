#pragma once
// The certificate authority made in memory for the HTTPS tests and the loopback peers: its own certificate for
// the clients' trusted roots, and the server certificates it issues for 127.0.0.1 and localhost.
#include <memory>
#include <string>
#include <vector>

namespace kivotest {

// A server's certificate and private key, in PEM.
struct TlsIdentity {
  std::string certificatePem;
  std::string privateKeyPem;
};

// A certificate authority made in memory for tests and the loopback peers (P-256 keys, SHA-256
// signatures): its own self-signed certificate, which clients trust through their configuration, and the
// server certificates it issues. Nothing of it is kept on disk unless written out.
class TestAuthority {
 public:
  explicit TestAuthority(const std::string& commonName = "Kivo Test Authority");
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  const std::string& certificatePem() const { return certificatePem_; }
  // Writes the authority's certificate (no key) to the file atomically; false on failure.
  bool writeCertificate(const std::string& path) const;
  // A server certificate for these host names and IP addresses (subject alternative names), valid from a
  // day ago for a year.
  TlsIdentity issueServerIdentity(const std::vector<std::string>& dnsNames,
                                  const std::vector<std::string>& ipAddresses) const;
  // The identity of the loopback peers: 127.0.0.1 and localhost.
  TlsIdentity issueLoopbackIdentity() const { return issueServerIdentity({"localhost"}, {"127.0.0.1"}); }

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string certificatePem_;
};

}  // namespace kivotest
