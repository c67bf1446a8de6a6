#include "platform/net/TrustedRoots.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"

namespace platform {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// The certificates of one list of files, read once. Sets live for the process: a transfer's callback may
// still hold one while the configuration changes.
struct RootSet {
  std::vector<std::unique_ptr<X509, X509Free>> certificates;
};

RootSet readRootSet(const std::vector<std::string>& files) {
  RootSet set;
  for (const auto& file : files) {
    std::string text;
    if (!readFile(file, &text)) {
      logError("TrustedRoots", "cannot read the trusted roots file %s", file.c_str());
      continue;
    }
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    size_t before = set.certificates.size();
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) set.certificates.emplace_back(cert);
    BIO_free(bio);
    if (set.certificates.size() == before)
      logError("TrustedRoots", "the trusted roots file %s holds no certificate", file.c_str());
  }
  return set;
}

class RootSets {
 public:
  const RootSet* forFiles(const std::vector<std::string>& files) {
    {
      MutexLock lock(mutex_);
      auto found = sets_.find(files);
      if (found != sets_.end()) return &found->second;
    }
    RootSet read = readRootSet(files);  // outside the lock: reading may log
    MutexLock lock(mutex_);
    return &sets_.emplace(files, std::move(read)).first->second;  // the first reader's set stays
  }

 private:
  Mutex mutex_;
  std::map<std::vector<std::string>, RootSet> sets_ GUARDED_BY(mutex_);
};

RootSets& rootSets() {
  static RootSets* sets = new RootSets;  // never destroyed: transfers may run while the process exits
  return *sets;
}

// Adds the configured roots to the store libcurl filled with the system's roots.
CURLcode addRoots(CURL*, void* sslCtx, void* data) {
  const auto* set = static_cast<const RootSet*>(data);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
  for (const auto& cert : set->certificates) X509_STORE_add_cert(store, cert.get());
  return CURLE_OK;
}

}  // namespace

std::vector<std::string> TrustedRoots::configuredFiles() {
  std::vector<std::string> files;
  const Value section = Configuration::sharedObject().section("tls");
  const Value& roots = section["trustedRoots"];
  if (!roots.isArray()) return files;
  const std::filesystem::path base = std::filesystem::path(Configuration::path()).parent_path();
  for (const Value& v : roots.asArray()) {
    if (!v.isString() || v.asString().empty()) continue;
    std::filesystem::path p(v.asString());
    files.push_back((p.is_absolute() ? p : base / p).string());
  }
  return files;
}

void TrustedRoots::applyTo(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::vector<std::string> files = configuredFiles();
  if (files.empty()) return;
  // libcurl would otherwise keep one store per connection cache, filled before the configured roots came.
  curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addRoots);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<RootSet*>(rootSets().forFiles(files)));
}

}  // namespace platform
