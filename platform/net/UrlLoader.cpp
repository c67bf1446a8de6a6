#include "platform/net/UrlLoader.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/net/TrustedRoots.h"
#include "platform/net/UrlError.h"

namespace platform {

int urlErrorOf(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT: return kUrlErrorTimedOut;
    case CURLE_URL_MALFORMAT: return kUrlErrorBadUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return kUrlErrorUnsupportedUrl;
    case CURLE_COULDNT_RESOLVE_HOST: return kUrlErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return kUrlErrorCannotConnectToHost;
    case CURLE_TOO_MANY_REDIRECTS: return kUrlErrorHttpTooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK: return kUrlErrorCancelled;
    default: return kUrlErrorNetworkConnectionLost;
  }
}

// One load: what the worker needs, and the multi handle it waits in, so that a cancel can wake it at once.
struct UrlLoader::Load {
  std::string url;
  std::optional<std::string> postBody;  // a POST when set
  std::string contentType;
  double timeoutSeconds = 0;
  size_t maximumBodySize = 0;
  Completion completion;
  UrlLoader* owner = nullptr;  // read on the main thread only, while not cancelled
  std::atomic<bool> cancelled{false};
  Mutex mutex;
  CURLM* multi GUARDED_BY(mutex) = nullptr;

  void cancel() {
    cancelled = true;
    MutexLock lock(mutex);
    if (multi) curl_multi_wakeup(multi);
  }
};

namespace {

struct Body {
  std::string text;
  size_t maximum = 0;
  bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (body->text.size() + n > body->maximum) {
    body->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  body->text.append(data, n);
  return n;
}

void globalCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Outcome {
  UrlLoadResponse response;
  std::optional<Error> error;
};

// Runs one transfer on the calling (background) thread; nothing when it was cancelled.
std::optional<Outcome> perform(UrlLoader::Load& load) {
  globalCurlInit();
  Outcome outcome;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    outcome.error = Error(kUrlErrorDomain, kUrlErrorUnknown, "the transfer could not be set up");
    return outcome;
  }
  Body body;
  body.maximum = load.maximumBodySize;
  char errorText[CURL_ERROR_SIZE] = {};
  const long timeoutMs = std::max(1L, static_cast<long>(load.timeoutSeconds * 1000));
  curl_easy_setopt(easy, CURLOPT_URL, load.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
  TrustedRoots::applyTo(easy);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_slist* headers = nullptr;
  if (load.postBody) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, load.postBody->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(load.postBody->size()));
    headers = curl_slist_append(headers, ("Content-Type: " + load.contentType).c_str());
    // The body goes at once: no wait for a 100-continue answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  }
  {
    MutexLock lock(load.mutex);
    load.multi = multi;
  }
  curl_multi_add_handle(multi, easy);
  std::optional<CURLcode> result;
  while (!result && !load.cancelled) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    if (!result && running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  {
    MutexLock lock(load.mutex);
    load.multi = nullptr;
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  if (load.cancelled) return std::nullopt;
  if (*result == CURLE_OK) {
    outcome.response.statusCode = static_cast<int>(status);
    outcome.response.body = std::move(body.text);
  } else if (body.tooLarge) {
    outcome.error = Error(kUrlErrorDomain, kUrlErrorDataLengthExceedsMaximum, "the answer is larger than allowed");
  } else {
    outcome.error = Error(kUrlErrorDomain, urlErrorOf(*result), errorText[0] ? errorText : curl_easy_strerror(*result));
  }
  return outcome;
}

}  // namespace

UrlLoader::~UrlLoader() { cancelAll(); }

void UrlLoader::get(const std::string& url, Completion completion) {
  if (!RunLoop::isMainThread()) logAssert("UrlLoader::get", "called off the main thread");
  auto load = std::make_shared<Load>();
  load->url = url;
  load->completion = std::move(completion);
  start(std::move(load));
}

void UrlLoader::post(const std::string& url, std::string body, const std::string& contentType,
                     Completion completion) {
  if (!RunLoop::isMainThread()) logAssert("UrlLoader::post", "called off the main thread");
  auto load = std::make_shared<Load>();
  load->url = url;
  load->postBody = std::move(body);
  load->contentType = contentType;
  load->completion = std::move(completion);
  start(std::move(load));
}

void UrlLoader::start(std::shared_ptr<Load> load) {
  load->timeoutSeconds = timeoutSeconds_;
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
