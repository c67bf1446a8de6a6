/*
 * Connects running fetchers to whoever wants their events. Starting a fetcher installs its
 * callbacks and names the engine as its finish delegate; when an event comes, the receiver is
 * looked up in that fetcher's user data and called. One engine can therefore serve several
 * receivers, and a fetcher without one runs with its events dropped. Counting and stopping
 * everything go to the owned service.
 */
#include "service/http/HTTPCoreEngine.h"

#include "platform/core/Log.h"
#include "service/http/HTTPCoreKeys.h"

HTTPCoreEngine::HTTPCoreEngine() : service_(std::make_unique<HTTPFetcherService>()) {}

// Fetchers are begun with `this` as their delegate, so they are stopped while the engine and
// service_ still exist.
HTTPCoreEngine::~HTTPCoreEngine() { stopAllFetchers(); }

HTTPFetcher* HTTPCoreEngine::httpFetcher(URLFetcher& fetcher) {
  auto* http = dynamic_cast<HTTPFetcher*>(&fetcher);
  if (!http) logAssert("HTTPCoreEngine", "Unsupported fetcher type: %s", fetcher.className().c_str());
  return http;
}

// Answers null when the user data, the key or the delegate is missing, or when the stored object
// is of another type. Callers take null as "nobody listens".
HTTPCoreEngineDelegateProtocol* HTTPCoreEngine::delegateOf(URLFetcher& fetcher) {
  auto userData = fetcher.userData();
  if (!userData) return nullptr;
  auto it = userData->find(kHTTPCoreEngineKeyDelegate);
  if (it == userData->end()) return nullptr;
  auto ref = std::dynamic_pointer_cast<HTTPCoreEngineDelegateReference>(it->second.asObject());
  return ref ? ref->delegate() : nullptr;
}

bool HTTPCoreEngine::startFetcher(const std::shared_ptr<HTTPFetcher>& fetcher) {
  if (!fetcher) return false;
  // The blocks must be set before the fetch begins. They capture nothing and work from the fetcher
  // passed in. This one ignores the chunk's bytes and reports the running length.
  fetcher->setReceivedDataBlock([](URLFetcher& f, const platform::Bytes&) {
    HTTPFetcher* http = httpFetcher(f);
    if (!http) return;
    if (auto* d = delegateOf(f))
      d->onFetcherReceivedDataLengthExpectedDataLength(*http, f.downloadedLength(),
                                                       f.response().expectedContentLength);
  });
  fetcher->setSentDataBlock([](URLFetcher& f, int64_t sent, int64_t total, int64_t expected) {
    HTTPFetcher* http = httpFetcher(f);
    if (!http) return;
    if (auto* d = delegateOf(f))
      d->onFetcher(*http, static_cast<int32_t>(sent), static_cast<int32_t>(total),
                   static_cast<int32_t>(expected));
  });
  if (fetcher->isRetryEnabled()) {
    fetcher->setRetryBlock([](URLFetcher& f, bool suggestion, const platform::Error& error) {
      HTTPFetcher* http = httpFetcher(f);
      if (!http) return false;
      auto* d = delegateOf(f);
      // With no delegate, the fetcher's own suggestion stands.
      return d ? d->fetcher(*http, suggestion, error) : suggestion;
    });
  }
  return fetcher->beginFetchWithDelegate(this);
}

void HTTPCoreEngine::stopFetcher(URLFetcher& fetcher) { fetcher.stopFetching(); }

void HTTPCoreEngine::stopAllFetchers() {
  if (service_) service_->stopAllFetchers();
}

uint32_t HTTPCoreEngine::taskCount() const { return static_cast<uint32_t>(service_->taskCount()); }

void HTTPCoreEngine::fetcherFinished(URLFetcher& fetcher, const std::optional<platform::Bytes>& data,
                                     const std::optional<platform::Error>& error) {
  HTTPFetcher* http = httpFetcher(fetcher);
  if (!http) return;
  if (auto* d = delegateOf(fetcher)) d->onFetcherFinishedWithDataError(*http, data, error);
}

void HTTPCoreEngine::onPerReceivedData(const platform::Bytes& data, HTTPFetcher& fetcher) {
  if (auto* d = delegateOf(fetcher)) d->onFetcher(fetcher, data);
}
