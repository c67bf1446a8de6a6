#include "service/http/HTTPFetcher.h"

#include <cstdio>

#include "service/http/HTTPFetcherService.h"

bool HTTPFetcher::beginFetchWithDelegate(URLFetcherDelegate* delegate) {
  {
    platform::RecursiveMutexLock lock(lock_);
    auto* httpService = dynamic_cast<HTTPFetcherService*>(service());
    if (streamModeEnabled_) {
      setDownloadPath("");
      setDownloadFileHandle(std::make_shared<HTTPFetcherStreamFileHandle>(this));
    }
    if (streamModeEnabled_ || !httpService || !httpService->isFetcherDuplicated(*this)) {
      const bool began = URLFetcher::beginFetchWithDelegate(delegate);
      if (began && httpService)
        httpService->onBeganFetcher(std::static_pointer_cast<HTTPFetcher>(shared_from_this()));
      return began;
    }
  }
  // A duplicate: told after the lock is let go.
  failToBeginFetchWithError(
      platform::Error(kURLErrorDomain, URLErrorUnknown, "the same download is already running"));
  return false;
}

void HTTPFetcher::failToBeginFetchWithError(const platform::Error&) { stopFetching(); }

void HTTPFetcher::onPerReceivedData(const platform::Bytes& data, HTTPFetcherStreamFileHandle&) {
  // Handed on after the transfer step, so the delegate may stop any fetch.
  queueCallback([this, data] {
    if (auto* d = dynamic_cast<HTTPFetcherStreamProtocol*>(delegate())) d->onPerReceivedData(data, *this);
  });
}

std::string HTTPFetcher::identity() const {
  if (!downloadPath().empty()) return "[HTTPFetcher]path:" + downloadPath() + " url:" + request().url;
  char text[64];
  snprintf(text, sizeof text, "[HTTPFetcher]self:%p", static_cast<const void*>(this));
  return text;
}
