#include "platform/net/UrlLoader.h"

#include <algorithm>
#include <atomic>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlTransfer.h"

namespace platform {

int urlErrorOf(UrlTransferFailure failure) {
  switch (failure) {
    case UrlTransferFailure::TimedOut:
      return kUrlErrorTimedOut;
    case UrlTransferFailure::BadUrl:
      return kUrlErrorBadUrl;
    case UrlTransferFailure::UnsupportedUrl:
      return kUrlErrorUnsupportedUrl;
    case UrlTransferFailure::CannotFindHost:
      return kUrlErrorCannotFindHost;
    case UrlTransferFailure::CannotConnect:
      return kUrlErrorCannotConnectToHost;
    case UrlTransferFailure::TooManyRedirects:
      return kUrlErrorHttpTooManyRedirects;
    case UrlTransferFailure::Cancelled:
      return kUrlErrorCancelled;
    default: return kUrlErrorNetworkConnectionLost;
  }
}

// One load: its transfer, made on the main thread and run on a background one.
struct UrlLoader::Load {
  std::unique_ptr<UrlTransfer> transfer;
  size_t maximumBodySize = 0;
  Completion completion;
  UrlLoader* owner = nullptr;  // read on the main thread only, while not cancelled
  std::atomic<bool> cancelled{false};

  void cancel() {
    cancelled = true;
    transfer->cancel();
  }
};

namespace {

struct Outcome {
  UrlLoadResponse response;
  std::optional<Error> error;
};

// Runs one transfer on the calling (background) thread; nothing when it was cancelled.
std::optional<Outcome> perform(UrlLoader::Load& load) {
  Outcome outcome;
  UrlTransfer& transfer = *load.transfer;
  std::string body;
  bool tooLarge = false;
  transfer.setBodyBlock([&](const char* data, size_t length) {
    if (body.size() + length > load.maximumBodySize) {
      tooLarge = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  transfer.perform();
  if (load.cancelled) return std::nullopt;
  if (transfer.failure() == UrlTransferFailure::NotSetUp) {
    outcome.error = Error(kUrlErrorDomain, kUrlErrorUnknown, "the transfer could not be set up");
  } else if (transfer.failure() == UrlTransferFailure::None) {
    outcome.response.statusCode = transfer.statusCode();
    outcome.response.body = std::move(body);
  } else if (tooLarge) {
    outcome.error = Error(kUrlErrorDomain, kUrlErrorDataLengthExceedsMaximum, "the answer is larger than allowed");
  } else {
    const std::string& detail = transfer.failureDetail();
    outcome.error = Error(kUrlErrorDomain, urlErrorOf(transfer.failure()),
                          detail.empty() ? transfer.failureText() : detail);
  }
  return outcome;
}

// A load set up as every load of the loader is: redirects followed, the whole load within the time-out.
std::shared_ptr<UrlLoader::Load> makeLoad(const std::string& url, double timeoutSeconds) {
  auto load = std::make_shared<UrlLoader::Load>();
  load->transfer = std::make_unique<UrlTransfer>(url);
  load->transfer->setFollowsRedirects(16);
  load->transfer->setTimeout(std::max(1L, static_cast<long>(timeoutSeconds * 1000)));
  return load;
}

}  // namespace

UrlLoader::~UrlLoader() { cancelAll(); }

void UrlLoader::get(const std::string& url, Completion completion) {
  if (!RunLoop::isMainThread()) logAssert("UrlLoader::get", "called off the main thread");
  auto load = makeLoad(url, timeoutSeconds_);
  load->completion = std::move(completion);
  start(std::move(load));
}

void UrlLoader::post(const std::string& url, std::string body, const std::string& contentType,
                     Completion completion) {
  if (!RunLoop::isMainThread()) logAssert("UrlLoader::post", "called off the main thread");
  auto load = makeLoad(url, timeoutSeconds_);
  load->transfer->setBody(std::move(body));
  // The body goes at once: no wait for a 100-continue answer.
  load->transfer->setHeaderLines({"Content-Type: " + contentType, "Expect:"});
  load->completion = std::move(completion);
  start(std::move(load));
}

void UrlLoader::start(std::shared_ptr<Load> load) {
  load->maximumBodySize = maximumBodySize_;
  load->owner = this;
  loads_.insert(load);
  DispatchQueue::global()->async([load] {
    std::optional<Outcome> outcome = perform(*load);
    if (!outcome) return;
    dispatchAsyncMain([load, outcome = std::move(*outcome)]() mutable {
      // A cancel happens on the main thread too, so a load seen here uncancelled still has its owner.
      if (load->cancelled) return;
      load->owner->finish(load, std::move(outcome.response), std::move(outcome.error));
    });
  });
}

void UrlLoader::finish(const std::shared_ptr<Load>& load, UrlLoadResponse response, std::optional<Error> error) {
  loads_.erase(load);
  Completion completion = std::move(load->completion);
  // The completion may destroy this loader: nothing of it is used after the call.
  if (completion) completion(response, error);
}

void UrlLoader::cancelAll() {
  for (const auto& load : loads_) {
    load->cancel();
    load->completion = nullptr;  // what it holds is released here, on the main thread
  }
  loads_.clear();
}

}  // namespace platform
