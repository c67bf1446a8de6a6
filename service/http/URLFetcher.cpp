/*
 * Runs a fetch as a series of attempts, each owning one Transfer with its connection, body stream,
 * temporary file and idle timer. beginFetchWithDelegate asks the service for a slot, startTransfer
 * wires the transport's callbacks to the on... methods, and completeTransfer turns the outcome
 * into a retry or a call to finish. User blocks are not called from the transport callbacks but
 * queued on the service, tagged with attempt_ so that those of an ended fetch are dropped. The
 * fetcher must be owned by a shared_ptr, since beginning, stopping and finishing call
 * shared_from_this.
 */
#include "service/http/URLFetcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/core/Log.h"
#include "platform/net/UrlTransfer.h"
#include "service/http/URLFetcherService.h"

using platform::UrlTransferFailure;

// The transport side of one attempt.
struct URLFetcher::Transfer {
  std::unique_ptr<platform::UrlTransfer> transfer;
  std::unique_ptr<InputStream> body;
  std::string temporaryPath;
  // Opened when the first body bytes arrive, so it stays -1 for an answer without a body.
  int temporaryFd = -1;
  // True while a temporary file exists that this attempt has to remove; cleared once the file has
  // been renamed into place.
  bool temporaryMade = false;
  int idleFd = -1;
  platform::RunLoop::Id idleWatch = 0;
  double idleSeconds = 60;
  // The precise cause when this side broke off the transfer. completeTransfer prefers it to the
  // general failure the transport then reports.
  std::optional<platform::Error> sinkError;
};

namespace {

platform::Error urlError(int64_t code, std::string text) {
  return platform::Error(kURLErrorDomain, code, std::move(text));
}

// The chosen code also decides the default retry: of the codes produced here, only those for
// time-out, failed connection and lost connection are accepted by isRetryError.
platform::Error errorOf(UrlTransferFailure failure, const std::string& text) {
  switch (failure) {
    case UrlTransferFailure::TimedOut:
      return urlError(URLErrorTimedOut, text);
    case UrlTransferFailure::CannotFindHost:
    case UrlTransferFailure::CannotFindProxy:
      return urlError(URLErrorCannotFindHost, text);
    case UrlTransferFailure::CannotConnect:
      return urlError(URLErrorCannotConnectToHost, text);
    case UrlTransferFailure::ConnectionLost:
      return urlError(URLErrorNetworkConnectionLost, text);
    case UrlTransferFailure::UnsupportedUrl:
      return urlError(URLErrorUnsupportedURL, text);
    case UrlTransferFailure::BadUrl:
      return urlError(URLErrorBadURL, text);
    case UrlTransferFailure::TooManyRedirects:
      return urlError(URLErrorTooManyRedirects, text);
    case UrlTransferFailure::BadServerResponse:
      return urlError(URLErrorBadServerResponse, text);
    case UrlTransferFailure::BodyUnreadable:
      return urlError(URLErrorRequestBodyStreamExhausted, text);
    case UrlTransferFailure::BodyNotTaken:
      return urlError(URLErrorCannotWriteToFile, text);
    case UrlTransferFailure::SecureConnectionFailed:
    case UrlTransferFailure::ServerCertificateUntrusted:
    case UrlTransferFailure::SecureSetupFailed:
      return urlError(URLErrorSecureConnectionFailed, text);
    default:
      return urlError(URLErrorUnknown, text);
  }
}

// Sets a one-shot expiry counted from now, replacing any earlier one. For example 1.5 s becomes
// 1500000000 ns, split into 1 s and 500000000 ns.
void armRelative(int fd, double seconds) {
  if (fd < 0) return;
  itimerspec when{};
  const int64_t ns = seconds > 0 ? static_cast<int64_t>(seconds * 1e9) : 1;
  when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  // An all-zero value would disarm the timer, so a duration that truncates to 0 ns is raised to 1
  // ns and still expires.
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  timerfd_settime(fd, 0, &when, nullptr);
}

}  // namespace

URLFetcher::URLFetcher(URLFetcherService* service, URLRequest request)
    : service_(service), request_(std::move(request)) {}

// Drops a pending retry and the current attempt with its partial file; neither the delegate nor
// the service is told.
URLFetcher::~URLFetcher() {
  if (retryTimer_) platform::RunLoop::main().cancel(retryTimer_);
  cleanupTransfer(false);
}

// The length is what the transport and the progress callbacks are given as the total. Bytes set
// with setPostData take precedence over the stream.
void URLFetcher::setPostStream(StreamFactory factory, uint64_t length) {
  postStream_ = std::move(factory);
  postStreamLength_ = length;
}

bool URLFetcher::isRetryError(const platform::Error& error) {
  if (error.domain == kURLErrorDomain)
    return error.code == URLErrorTimedOut || error.code == URLErrorCannotConnectToHost ||
           error.code == URLErrorNetworkConnectionLost;
  // Other statuses, 500 and 404 among them, are not suggested for a retry, though a retry block
  // can still ask for one.
  if (error.domain == kURLFetcherStatusDomain)
    return error.code == 408 || error.code == 502 || error.code == 503 || error.code == 504;
  return false;
}

// A call during a running fetch returns false and leaves that fetch and its delegate alone.
// Otherwise the counters and the response of an earlier fetch are reset, so one fetcher can be
// used again.
bool URLFetcher::beginFetchWithDelegate(URLFetcherDelegate* delegate) {
  if (fetching_) return false;
  delegate_ = delegate;
  if (!service_) {
    failToBeginFetchWithError(urlError(URLErrorUnknown, "the fetcher service is gone"));
    return false;
  }
  if (!platform::UrlTransfer::isValidUrl(request_.url)) {
    failToBeginFetchWithError(urlError(URLErrorBadURL, "bad URL"));
    return false;
  }
  // Must be set before the service is asked: if the transfer then fails to start, stopFetching
  // does its work, including giving the slot back, only while this is true.
  fetching_ = true;
  retryCount_ = 0;
  lastRetryInterval_ = 0;
  response_ = URLResponse();
  memory_.clear();
  downloadedLength_ = 0;
  sentSoFar_ = 0;
  auto self = std::static_pointer_cast<URLFetcher>(shared_from_this());
  // When the service holds the fetch back, startTransfer is skipped and the result is still true;
  // startDelayedFetchers starts it once a slot is free.
  if (service_->fetcherShouldBeginFetching(self) && !startTransfer()) {
    failToBeginFetchWithError(urlError(URLErrorUnknown, "the transfer could not be set up"));
    return false;
  }
  return true;
}

// Stopping comes first, so the delegate finds the fetcher idle and may begin it again from its
// callback, unlike in finish.
void URLFetcher::failToBeginFetchWithError(const platform::Error& error) {
  stopFetching();
  if (delegate_) delegate_->fetcherFinished(*this, std::nullopt, error);
}

void URLFetcher::stopFetching() {
  if (!fetching_) return;
  // The service's list may hold the last reference, and fetcherDidStop removes it.
  auto keep = shared_from_this();
  // Cleared before the rest, so a nested call returns at once.
  fetching_ = false;
  ++attempt_;
  if (retryTimer_) platform::RunLoop::main().cancel(retryTimer_);
  retryTimer_ = 0;
  cleanupTransfer(false);
  if (service_) service_->fetcherDidStop(*this);
}

// The block runs only if the number is still the one it was queued under. Queued at 3, it is
// dropped after a stop raises attempt_ to 4, even if the fetcher is fetching again. A retry keeps
// the number, so blocks from the failed attempt still run. The captured self keeps the fetcher
// alive, which lets blocks capture a plain this.
void URLFetcher::queueCallback(std::function<void()> block) {
  if (!service_) return;
  auto self = std::static_pointer_cast<URLFetcher>(shared_from_this());
  const uint64_t attempt = attempt_;
  service_->queueCallback([self, attempt, block = std::move(block)] {
    if (self->fetching_ && self->attempt_ == attempt) block();
  });
}

// Builds the attempt in a local and publishes it as transfer_ only when it is complete. False
// leaves no transfer behind, and the caller has to report the error.
bool URLFetcher::startTransfer() {
  cleanupTransfer(false);
  if (!service_) return false;
  auto t = std::make_unique<Transfer>();
  t->transfer = std::make_unique<platform::UrlTransfer>(request_.url);
  platform::UrlTransfer& e = *t->transfer;
  t->idleSeconds = request_.timeoutInterval.value_or(service_->defaultTimeoutInterval());
  e.setFollowsRedirects(10);
  // The added millisecond makes up for truncation: 60 s gives 60001, and 0.0005 s gives 1 instead
  // of 0.
  e.setConnectTimeout(static_cast<long>(t->idleSeconds * 1000) + 1);
  // Taking fewer bytes than offered makes the block answer false, which is how onBody refuses
  // data.
  e.setBodyBlock([this](const char* data, size_t length) { return onBody(data, length) == length; });
  e.setHeaderBlock([this](const char* data, size_t length) { onHeaderLine(data, length); });
  e.setProgressBlock([this](int64_t, int64_t, int64_t, int64_t uploaded) {
    onProgress(uploaded);
    return true;
  });

  std::vector<std::string> lines;
  for (const auto& [name, value] : request_.headers.fields()) {
    // "Name;" sends a field with an empty value.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!request_.headers.value("Expect")) lines.push_back("Expect:");
  e.setHeaderLines(lines);

  // Bytes win over a stream, and a POST with neither sends an empty body. httpMethod is consulted
  // only when there is no body; an empty one counts as GET.
  if (postData_) {
    e.setBody(std::string(postData_->begin(), postData_->end()));
  } else if (postStream_) {
    // The factory is called for each attempt, so a retry sends the body from its first byte.
    t->body = postStream_();
    if (!t->body) return false;
    e.setBodySource(
        postStreamLength_, [this](char* buffer, size_t length) { return onReadBody(buffer, length); },
        [this] { return onRewindBody(); });
  } else if (request_.httpMethod == "POST") {
    e.setBody("");
  } else if (!request_.httpMethod.empty() && request_.httpMethod != "GET") {
    e.setCustomMethod(request_.httpMethod);
  }

  if (!downloadPath_.empty()) t->temporaryPath = downloadPath_ + ".download";

  // The idle time-out runs in real time beside the transfer: nothing sent or received for that long fails it.
  t->idleFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  // Without a timer descriptor the transfer still runs, just with no idle time-out.
  if (t->idleFd >= 0) {
    armRelative(t->idleFd, t->idleSeconds);
    // The plain pointer holds because cleanupTransfer, which the destructor also calls, removes
    // the watch.
    URLFetcher* self = this;
    t->idleWatch = platform::RunLoop::main().watchFd(t->idleFd, POLLIN, [self](int fd, short) {
      uint64_t expirations;
      // Reading clears the expiry; otherwise the descriptor would stay readable and the loop would
      // report it again and again. It is non-blocking, so the last read fails instead of waiting.
      while (read(fd, &expirations, sizeof expirations) > 0) {
      }
      // Ignores an expiry that does not belong to the current attempt's timer.
      if (!self->transfer_ || self->transfer_->idleFd != fd) return;
      // Both are fetched before completeTransfer, because afterwards neither self nor the service
      // may still exist.
      URLFetcherService* service = self->service_;
      std::shared_ptr<bool> alive = service ? service->alive_ : nullptr;
      // May end this fetcher and its service.
      self->completeTransfer(UrlTransferFailure::TimedOut,
                             platform::UrlTransfer::textOf(UrlTransferFailure::TimedOut));
      // This path starts at the run loop's watch and not in drain(), so the service's queue is
      // worked off here.
      if (alive && *alive) service->drain();
    });
  }

  // Has to precede add(), since the callbacks reach the attempt through transfer_. The reference e
  // stays valid: the move changes the owner, not the object.
  transfer_ = std::move(t);
  auto ended = [this] {
    const platform::UrlTransfer& done = *transfer_->transfer;
    completeTransfer(done.failure(), done.failureText());
  };
  if (!service_->transfers_ || !service_->transfers_->add(e, ended)) {
    cleanupTransfer(false);
    return false;
  }
  return true;
}

// The transport goes first, while the stream and the descriptors its callbacks use still exist.
// The timer is unwatched before it is closed, so the loop is not left polling a closed or reused
// descriptor number.
void URLFetcher::cleanupTransfer(bool keepTemporaryFile) {
  if (!transfer_) return;
  Transfer& t = *transfer_;
  t.transfer.reset();  // out of the service's group too
  if (t.idleWatch) platform::RunLoop::main().unwatchFd(t.idleWatch);
  t.idleWatch = 0;
  if (t.idleFd >= 0) ::close(t.idleFd);
  t.idleFd = -1;
  if (t.temporaryFd >= 0) ::close(t.temporaryFd);
  t.temporaryFd = -1;
  if (keepTemporaryFile) return;  // the caller finishes the file, then drops the transfer
  if (t.temporaryMade) ::unlink(t.temporaryPath.c_str());
  transfer_.reset();
}

// Each sign of activity restarts the full wait: with 60 s, data arriving at second 50 moves the
// expiry to second 110.
void URLFetcher::touchIdleTimer() {
  if (transfer_) armRelative(transfer_->idleFd, transfer_->idleSeconds);
}

// Settles one attempt: records the response, picks the error, moves or deletes the temporary file,
// then retries or finishes. The first check makes a second end of the same attempt harmless, as
// when a time-out and the transport both report one.
void URLFetcher::completeTransfer(UrlTransferFailure failure, std::string text) {
  if (!transfer_ || !transfer_->transfer) return;
  auto keep = shared_from_this();
  const platform::UrlTransfer& e = *transfer_->transfer;
  // Status, length and URL are copied out now because cleanupTransfer destroys the object behind
  // e.
  const long status = e.statusCode();
  response_.statusCode = status;
  response_.expectedContentLength = e.expectedContentLength();
  const std::string effective = e.effectiveUrl();
  if (!effective.empty()) response_.url = effective;

  std::optional<platform::Error> error;
  // The order matters: a refused write also surfaces as a transport failure, and only sinkError
  // knows the real reason. The status counts only if the transfer itself succeeded.
  if (transfer_->sinkError) {
    error = transfer_->sinkError;
  } else if (failure != UrlTransferFailure::None) {
    error = errorOf(failure, text);
  } else if (status >= 300) {
    error = platform::Error(kURLFetcherStatusDomain, status, "HTTP status " + std::to_string(status));
  }

  cleanupTransfer(true);
  // Taking the attempt out leaves transfer_ empty before a callback or a retry can run, while the
  // file's path and flag stay usable here.
  std::unique_ptr<Transfer> t = std::move(transfer_);
  if (!error && !downloadPath_.empty()) {
    // With an empty body onBody never opened the file, so an empty one is made for the rename to
    // deliver.
    if (!t->temporaryMade) {
      const int fd = ::open(t->temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        t->temporaryMade = true;
      }
    }
    // The temporary name is the target plus a suffix, so both lie in the same directory and the
    // rename replaces an old file in one step.
    if (!t->temporaryMade || ::rename(t->temporaryPath.c_str(), downloadPath_.c_str()) != 0)
      error = urlError(URLErrorCannotWriteToFile, "cannot move the download into place");
    else
      t->temporaryMade = false;
  }
  // After a failure the partial file goes, so neither a retry nor the caller meets old bytes.
  if (t->temporaryMade) ::unlink(t->temporaryPath.c_str());
  t.reset();

  if (error && retryEnabled_ && considerRetry(*error)) return;
  finish(error);
}

// True means the fetch must not be finished now. With the default limits of 1 and 600 s the waits
// are 1, 2, 4 and so on up to 512; the next would be 1024, so the tenth retry is the last. The
// retry block is not asked once the limit is passed.
bool URLFetcher::considerRetry(const platform::Error& error) {
  const double next = retryCount_ == 0 ? minRetryInterval_ : lastRetryInterval_ * 2;
  if (next > maxRetryInterval_) return false;
  const bool suggestion = isRetryError(error);
  // The block's answer replaces the suggestion in both directions.
  const bool willRetry = retryBlock_ ? retryBlock_(*this, suggestion, error) : suggestion;
  if (!fetching_) return true;  // stopped from inside the callback: nothing more to report
  if (!willRetry) return false;
  ++retryCount_;
  lastRetryInterval_ = next;
  // A weak reference, so a waiting timer does not keep the fetcher alive.
  std::weak_ptr<URLFetcher> weak = std::static_pointer_cast<URLFetcher>(shared_from_this());
  retryTimer_ = platform::RunLoop::main().postAfter(next, [weak] {
    if (auto self = weak.lock()) self->retryFetch();
  });
  return true;
}

// Resets what the failed attempt received but keeps the retry count and interval, so the waits go
// on doubling. The fetch held its place in the service's running list during the wait and does not
// ask for a slot again.
void URLFetcher::retryFetch() {
  // The timer has fired, so its id must not be cancelled later.
  retryTimer_ = 0;
  if (!fetching_) return;
  response_ = URLResponse();
  memory_.clear();
  downloadedLength_ = 0;
  sentSoFar_ = 0;
  if (fileHandle_) fileHandle_->truncateFileAtOffset(0);
  if (!startTransfer()) finish(urlError(URLErrorUnknown, "the transfer could not be set up"));
}

void URLFetcher::finish(const std::optional<platform::Error>& error) {
  auto keep = shared_from_this();
  std::optional<platform::Bytes> data;
  // An empty body held in memory arrives as empty bytes; no value at all means an error or another
  // destination.
  if (!error && downloadPath_.empty() && !fileHandle_) data = std::move(memory_);
  memory_.clear();
  // fetching_ is still true here, so a delegate that tries to begin this fetcher again gets false.
  // If it calls stopFetching instead, the block below is skipped and the service is told only
  // once.
  if (delegate_) delegate_->fetcherFinished(*this, data, error);
  // Still counted as running while the delegate heard of the end.
  if (fetching_) {
    fetching_ = false;
    ++attempt_;
    if (service_) service_->fetcherDidStop(*this);
  }
}

size_t URLFetcher::onBody(const char* data, size_t length) {
  if (!transfer_ || !transfer_->transfer) return 0;
  touchIdleTimer();
  const platform::UrlTransfer& e = *transfer_->transfer;
  // Reported as taken so that the transfer runs to its end and completeTransfer can report the
  // status; refusing the bytes would turn it into a write failure.
  if (e.statusCode() >= 300) return length;  // the body of a failure is not kept
  response_.expectedContentLength = e.expectedContentLength();
  platform::Bytes chunk(reinterpret_cast<const uint8_t*>(data),
                        reinterpret_cast<const uint8_t*>(data) + length);
  if (!downloadPath_.empty()) {
    Transfer& t = *transfer_;
    // Created with the first bytes kept, so an answer of 300 or more leaves no file.
    if (t.temporaryFd < 0) {
      t.temporaryFd = ::open(t.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (t.temporaryFd < 0) {
        t.sinkError = urlError(URLErrorCannotCreateFile, "cannot create the download file");
        return 0;
      }
      t.temporaryMade = true;
    }
    size_t done = 0;
    // One write may take only part of the data, and an interrupted one is repeated.
    while (done < length) {
      const ssize_t n = ::write(t.temporaryFd, data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        t.sinkError = urlError(URLErrorCannotWriteToFile, "cannot write the download file");
        return 0;
      }
      done += static_cast<size_t>(n);
    }
  } else if (fileHandle_) {
    fileHandle_->writeData(chunk);
  } else {
    memory_.insert(memory_.end(), chunk.begin(), chunk.end());
  }
  downloadedLength_ += length;
  if (receivedDataBlock_)
    queueCallback([this, chunk = std::move(chunk)] {
      if (receivedDataBlock_) receivedDataBlock_(*this, chunk);
    });
  return length;
}

void URLFetcher::onHeaderLine(const char* data, size_t length) {
  touchIdleTimer();
  applyHeaderLine(response_, data, length);
}

// Splits at the first colon only and trims blanks around the value: "Host:  a:80 " with its line
// ending gives the name "Host" and the value "a:80". Lines without a colon, such as the blank one
// after the headers, or without a name are ignored.
void URLFetcher::applyHeaderLine(URLResponse& response, const char* data, size_t length) {
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: an interim or redirect answer's fields are dropped.
    response.headers.clear();
    const size_t sp = line.find(' ');
    long status = 0;
    if (sp != std::string::npos) {
      // Reads at most three digits after the first space: "HTTP/1.1 404 Not Found" builds 4, 40,
      // 404. Without digits the status is 0.
      for (size_t i = sp + 1; i < line.size() && i < sp + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        status = status * 10 + (line[i] - '0');
    }
    response.statusCode = status;
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return;
  std::string name = line.substr(0, colon);
  size_t v = colon + 1;
  while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
  size_t end = line.size();
  while (end > v && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  response.headers.addValue(line.substr(v, end - v), name);
}

// Returns the number of bytes supplied, or -1 after noting the cause in sinkError for
// completeTransfer.
int64_t URLFetcher::onReadBody(char* buffer, size_t length) {
  if (!transfer_ || !transfer_->body) return 0;
  touchIdleTimer();
  const int64_t n = transfer_->body->read(reinterpret_cast<uint8_t*>(buffer), length);
  if (n < 0) {
    transfer_->sinkError = urlError(URLErrorRequestBodyStreamExhausted, "the request body could not be read");
    return -1;
  }
  return n;
}

// Lets the transport send the body again within the same attempt, from a new stream; false if
// there is no factory or it yields nothing.
bool URLFetcher::onRewindBody() {
  if (!transfer_ || !postStream_) return false;
  transfer_->body = postStream_();
  return transfer_->body != nullptr;
}

void URLFetcher::onProgress(int64_t uploadedNow) {
  // Reports without new bytes stop here, so they do not push back the idle time-out. Going from
  // 100 to 250 bytes gives a delta of 150.
  if (uploadedNow <= sentSoFar_) return;
  touchIdleTimer();
  const int64_t delta = uploadedNow - sentSoFar_;
  sentSoFar_ = uploadedNow;
  const int64_t expected =
      postData_ ? static_cast<int64_t>(postData_->size()) : static_cast<int64_t>(postStreamLength_);
  if (sentDataBlock_)
    queueCallback([this, delta, uploadedNow, expected] {
      if (sentDataBlock_) sentDataBlock_(*this, delta, uploadedNow, expected);
    });
}
