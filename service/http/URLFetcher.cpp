#include "service/http/URLFetcher.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <type_traits>

#include "platform/core/Log.h"
#include "platform/net/TrustedRoots.h"
#include "service/http/URLFetcherService.h"

static_assert(std::is_same_v<curl_off_t, int64_t>, "curl_off_t must be a 64-bit integer");

// The libcurl side of one attempt.
struct URLFetcher::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::unique_ptr<InputStream> body;
  std::string temporaryPath;
  int temporaryFd = -1;
  bool temporaryMade = false;
  int idleFd = -1;
  platform::RunLoop::Id idleWatch = 0;
  double idleSeconds = 60;
  std::optional<platform::Error> sinkError;
};

namespace {

platform::Error urlError(int64_t code, std::string text) {
  return platform::Error(kURLErrorDomain, code, std::move(text));
}

platform::Error errorForCurlCode(CURLcode code) {
  const std::string text = curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return urlError(URLErrorTimedOut, text);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return urlError(URLErrorCannotFindHost, text);
    case CURLE_COULDNT_CONNECT:
      return urlError(URLErrorCannotConnectToHost, text);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return urlError(URLErrorNetworkConnectionLost, text);
    case CURLE_UNSUPPORTED_PROTOCOL:
      return urlError(URLErrorUnsupportedURL, text);
    case CURLE_URL_MALFORMAT:
      return urlError(URLErrorBadURL, text);
    case CURLE_TOO_MANY_REDIRECTS:
      return urlError(URLErrorTooManyRedirects, text);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return urlError(URLErrorBadServerResponse, text);
    case CURLE_READ_ERROR:
    case CURLE_SEND_FAIL_REWIND:
      return urlError(URLErrorRequestBodyStreamExhausted, text);
    case CURLE_WRITE_ERROR:
      return urlError(URLErrorCannotWriteToFile, text);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return urlError(URLErrorSecureConnectionFailed, text);
    default:
      return urlError(URLErrorUnknown, text);
  }
}

bool validURL(const std::string& url) {
  if (url.empty()) return false;
  CURLU* u = curl_url();
  const bool ok = u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  curl_url_cleanup(u);
  return ok;
}

void armRelative(int fd, double seconds) {
  if (fd < 0) return;
  itimerspec when{};
  const int64_t ns = seconds > 0 ? static_cast<int64_t>(seconds * 1e9) : 1;
  when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  timerfd_settime(fd, 0, &when, nullptr);
}

}  // namespace

URLFetcher::URLFetcher(URLFetcherService* service, URLRequest request)
    : service_(service), request_(std::move(request)) {}

URLFetcher::~URLFetcher() {
  if (retryTimer_) platform::RunLoop::main().cancel(retryTimer_);
  cleanupTransfer(false);
}

void URLFetcher::setPostStream(StreamFactory factory, uint64_t length) {
  postStream_ = std::move(factory);
  postStreamLength_ = length;
}

bool URLFetcher::isRetryError(const platform::Error& error) {
  if (error.domain == kURLErrorDomain)
    return error.code == URLErrorTimedOut || error.code == URLErrorCannotConnectToHost ||
           error.code == URLErrorNetworkConnectionLost;
  if (error.domain == kURLFetcherStatusDomain)
    return error.code == 408 || error.code == 502 || error.code == 503 || error.code == 504;
  return false;
}

bool URLFetcher::beginFetchWithDelegate(URLFetcherDelegate* delegate) {
  if (fetching_) return false;
  delegate_ = delegate;
  if (!service_) {
    failToBeginFetchWithError(urlError(URLErrorUnknown, "the fetcher service is gone"));
    return false;
  }
  if (!validURL(request_.url)) {
    failToBeginFetchWithError(urlError(URLErrorBadURL, "bad URL"));
    return false;
  }
  fetching_ = true;
  retryCount_ = 0;
  lastRetryInterval_ = 0;
  response_ = URLResponse();
  memory_.clear();
  downloadedLength_ = 0;
  sentSoFar_ = 0;
  auto self = std::static_pointer_cast<URLFetcher>(shared_from_this());
  if (service_->fetcherShouldBeginFetching(self) && !startTransfer()) {
    failToBeginFetchWithError(urlError(URLErrorUnknown, "the transfer could not be set up"));
    return false;
  }
  return true;
}

void URLFetcher::failToBeginFetchWithError(const platform::Error& error) {
  stopFetching();
  if (delegate_) delegate_->fetcherFinished(*this, std::nullopt, error);
}

void URLFetcher::stopFetching() {
  if (!fetching_) return;
  auto keep = shared_from_this();
  fetching_ = false;
  ++attempt_;
  if (retryTimer_) platform::RunLoop::main().cancel(retryTimer_);
  retryTimer_ = 0;
  cleanupTransfer(false);
  if (service_) service_->fetcherDidStop(*this);
}

void URLFetcher::queueCallback(std::function<void()> block) {
  if (!service_) return;
  auto self = std::static_pointer_cast<URLFetcher>(shared_from_this());
  const uint64_t attempt = attempt_;
  service_->queueCallback([self, attempt, block = std::move(block)] {
    if (self->fetching_ && self->attempt_ == attempt) block();
  });
}

bool URLFetcher::startTransfer() {
  cleanupTransfer(false);
  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  if (!t->easy || !service_) {
    if (t->easy) curl_easy_cleanup(t->easy);
    return false;
  }
  CURL* e = t->easy;
  t->idleSeconds = request_.timeoutInterval.value_or(service_->defaultTimeoutInterval());
  curl_easy_setopt(e, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  platform::TrustedRoots::applyTo(e);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->idleSeconds * 1000) + 1);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &URLFetcher::writeCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &URLFetcher::headerCallback);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &URLFetcher::progressCallback);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);

  for (const auto& [name, value] : request_.headers.fields()) {
    // "Name;" is libcurl's way of sending a field with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    t->headers = curl_slist_append(t->headers, line.c_str());
  }
  if (!request_.headers.value("Expect")) t->headers = curl_slist_append(t->headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  if (postData_) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postData_->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                     postData_->empty() ? "" : reinterpret_cast<const char*>(postData_->data()));
  } else if (postStream_) {
    t->body = postStream_();
    if (!t->body) {
      curl_slist_free_all(t->headers);
      curl_easy_cleanup(e);
      return false;
    }
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postStreamLength_));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &URLFetcher::readCallback);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &URLFetcher::seekCallback);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
  } else if (request_.httpMethod == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
  } else if (!request_.httpMethod.empty() && request_.httpMethod != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request_.httpMethod.c_str());
  }

  if (!downloadPath_.empty()) t->temporaryPath = downloadPath_ + ".download";

  // The idle time-out runs in real time beside the transfer: nothing sent or received for that long fails it.
  t->idleFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (t->idleFd >= 0) {
    armRelative(t->idleFd, t->idleSeconds);
    URLFetcher* self = this;
    t->idleWatch = platform::RunLoop::main().watchFd(t->idleFd, POLLIN, [self](int fd, short) {
      uint64_t expirations;
      while (read(fd, &expirations, sizeof expirations) > 0) {
      }
      if (!self->transfer_ || self->transfer_->idleFd != fd) return;
      URLFetcherService* service = self->service_;
      std::shared_ptr<bool> alive = service ? service->alive_ : nullptr;
      self->completeTransfer(CURLE_OPERATION_TIMEDOUT);  // may end this fetcher and its service
      if (alive && *alive) service->drain();
    });
  }

  transfer_ = std::move(t);
  if (curl_multi_add_handle(static_cast<CURLM*>(service_->multiHandle()), e) != CURLM_OK) {
    cleanupTransfer(false);
    return false;
  }
  return true;
}

void URLFetcher::cleanupTransfer(bool keepTemporaryFile) {
  if (!transfer_) return;
  Transfer& t = *transfer_;
  if (t.easy) {
    if (service_ && service_->multiHandle())
      curl_multi_remove_handle(static_cast<CURLM*>(service_->multiHandle()), t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  if (t.headers) curl_slist_free_all(t.headers);
  t.headers = nullptr;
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

void URLFetcher::touchIdleTimer() {
  if (transfer_) armRelative(transfer_->idleFd, transfer_->idleSeconds);
}

void URLFetcher::completeTransfer(int curlCode) {
  if (!transfer_ || !transfer_->easy) return;
  auto keep = shared_from_this();
  CURL* e = transfer_->easy;
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  response_.statusCode = status;
  curl_off_t length = -1;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
    response_.expectedContentLength = length;
  char* effective = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    response_.url = effective;

  std::optional<platform::Error> error;
  if (transfer_->sinkError) {
    error = transfer_->sinkError;
  } else if (curlCode != CURLE_OK) {
    error = errorForCurlCode(static_cast<CURLcode>(curlCode));
  } else if (status >= 300) {
    error = platform::Error(kURLFetcherStatusDomain, status, "HTTP status " + std::to_string(status));
  }

  cleanupTransfer(true);
  std::unique_ptr<Transfer> t = std::move(transfer_);
  if (!error && !downloadPath_.empty()) {
    if (!t->temporaryMade) {
      const int fd = ::open(t->temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        t->temporaryMade = true;
      }
    }
    if (!t->temporaryMade || ::rename(t->temporaryPath.c_str(), downloadPath_.c_str()) != 0)
      error = urlError(URLErrorCannotWriteToFile, "cannot move the download into place");
    else
      t->temporaryMade = false;
  }
  if (t->temporaryMade) ::unlink(t->temporaryPath.c_str());
  t.reset();

  if (error && retryEnabled_ && considerRetry(*error)) return;
  finish(error);
}

bool URLFetcher::considerRetry(const platform::Error& error) {
  const double next = retryCount_ == 0 ? minRetryInterval_ : lastRetryInterval_ * 2;
  if (next > maxRetryInterval_) return false;
  const bool suggestion = isRetryError(error);
  const bool willRetry = retryBlock_ ? retryBlock_(*this, suggestion, error) : suggestion;
  if (!fetching_) return true;  // stopped from inside the callback: nothing more to report
  if (!willRetry) return false;
  ++retryCount_;
  lastRetryInterval_ = next;
  std::weak_ptr<URLFetcher> weak = std::static_pointer_cast<URLFetcher>(shared_from_this());
  retryTimer_ = platform::RunLoop::main().postAfter(next, [weak] {
    if (auto self = weak.lock()) self->retryFetch();
  });
  return true;
}

void URLFetcher::retryFetch() {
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
  if (!error && downloadPath_.empty() && !fileHandle_) data = std::move(memory_);
  memory_.clear();
  if (delegate_) delegate_->fetcherFinished(*this, data, error);
  // Still counted as running while the delegate heard of the end.
  if (fetching_) {
    fetching_ = false;
    ++attempt_;
    if (service_) service_->fetcherDidStop(*this);
  }
}

size_t URLFetcher::onBody(const char* data, size_t length) {
  if (!transfer_ || !transfer_->easy) return 0;
  touchIdleTimer();
  long status = 0;
  curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300) return length;  // the body of a failure is not kept
  curl_off_t expected = -1;
  if (curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) == CURLE_OK)
    response_.expectedContentLength = expected;
  platform::Bytes chunk(reinterpret_cast<const uint8_t*>(data),
                        reinterpret_cast<const uint8_t*>(data) + length);
  if (!downloadPath_.empty()) {
    Transfer& t = *transfer_;
    if (t.temporaryFd < 0) {
      t.temporaryFd = ::open(t.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (t.temporaryFd < 0) {
        t.sinkError = urlError(URLErrorCannotCreateFile, "cannot create the download file");
        return 0;
      }
      t.temporaryMade = true;
    }
    size_t done = 0;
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

void URLFetcher::applyHeaderLine(URLResponse& response, const char* data, size_t length) {
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: an interim or redirect answer's fields are dropped.
    response.headers.clear();
    const size_t sp = line.find(' ');
    long status = 0;
    if (sp != std::string::npos) {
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

int64_t URLFetcher::onReadBody(char* buffer, size_t length) {
  if (!transfer_ || !transfer_->body) return 0;
  touchIdleTimer();
  const int64_t n = transfer_->body->read(reinterpret_cast<uint8_t*>(buffer), length);
  if (n < 0) {
    transfer_->sinkError = urlError(URLErrorRequestBodyStreamExhausted, "the request body could not be read");
    return CURL_READFUNC_ABORT;
  }
  return n;
}

bool URLFetcher::onRewindBody() {
  if (!transfer_ || !postStream_) return false;
  transfer_->body = postStream_();
  return transfer_->body != nullptr;
}

void URLFetcher::onProgress(int64_t uploadedNow) {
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

size_t URLFetcher::writeCallback(char* data, size_t size, size_t count, void* userp) {
  return static_cast<URLFetcher*>(userp)->onBody(data, size * count);
}

size_t URLFetcher::headerCallback(char* data, size_t size, size_t count, void* userp) {
  static_cast<URLFetcher*>(userp)->onHeaderLine(data, size * count);
  return size * count;
}

size_t URLFetcher::readCallback(char* buffer, size_t size, size_t count, void* userp) {
  return static_cast<size_t>(static_cast<URLFetcher*>(userp)->onReadBody(buffer, size * count));
}

int URLFetcher::seekCallback(void* userp, int64_t offset, int origin) {
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  return static_cast<URLFetcher*>(userp)->onRewindBody() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int URLFetcher::progressCallback(void* userp, int64_t, int64_t, int64_t, int64_t ulnow) {
  static_cast<URLFetcher*>(userp)->onProgress(ulnow);
  return 0;
}
