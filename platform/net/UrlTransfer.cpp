/*
 * Runs HTTP transfers on libcurl in one of two ways. A UrlTransfer collects its options on an easy
 * handle, and perform() then drives it on the calling thread with a multi handle of its own, which
 * cancel() can wake from another thread. A UrlTransferGroup drives many transfers on the main loop
 * instead: libcurl names the sockets and the timer it needs, the loop reports them ready, and
 * finishNext hands out those that ended. Both ways close with finish(), which turns the libcurl
 * code into a failure kind and its texts. Options must be set before the transfer runs.
 */
#include "platform/net/UrlTransfer.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/core/InFlight.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/net/TrustedRoots.h"

// progressCallback and expectedContentLength pass curl_off_t values on as int64_t, so both must be
// the same type.
static_assert(std::is_same_v<curl_off_t, int64_t>, "curl_off_t must be a 64-bit integer");

namespace platform {

// The libcurl side of one transfer.
struct UrlTransfer::Handle {
  // Lets finishNext get from the libcurl handle back to the transfer whose failure it sets.
  UrlTransfer* owner = nullptr;
  CURL* easy = nullptr;
  // libcurl keeps only the pointer to this list, so it must live until it is replaced or the easy
  // handle is gone.
  curl_slist* headers = nullptr;
  // Also used by libcurl in place, without a copy; see setBody.
  std::string body;
  // libcurl writes its detailed message here during a transfer, and finish() copies it out.
  char errorText[CURL_ERROR_SIZE] = {};
  UrlTransfer::BodyBlock onBody;
  UrlTransfer::HeaderBlock onHeader;
  UrlTransfer::ReadBlock onRead;
  UrlTransfer::RewindBlock onRewind;
  UrlTransfer::ProgressBlock onProgress;
  UrlTransferGroup* group = nullptr;  // the group it runs in, main thread only
  InFlight::Answer inGroup;           // its answer is owed while it runs in the group
  // Never set back to false: a perform() started after a cancel() ends at once as Cancelled.
  std::atomic<bool> cancelled{false};
  Mutex mutex;
  CURLM* multi GUARDED_BY(mutex) = nullptr;  // the one a perform waits in, so that a cancel can wake it
};

namespace {

// libcurl's global set-up has to come before its handles are made, and transfers may be created on
// several threads at once, so call_once makes the others wait for the first.
void globalCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Several libcurl codes fall together into one kind, so the way back through codeOf need not give
// the same code: CURLE_GOT_NOTHING becomes ConnectionLost, and codeOf turns that into
// CURLE_RECV_ERROR.
UrlTransferFailure failureOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return UrlTransferFailure::None;
    case CURLE_OPERATION_TIMEDOUT:
      return UrlTransferFailure::TimedOut;
    case CURLE_URL_MALFORMAT:
      return UrlTransferFailure::BadUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return UrlTransferFailure::UnsupportedUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
      return UrlTransferFailure::CannotFindHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return UrlTransferFailure::CannotFindProxy;
    case CURLE_COULDNT_CONNECT:
      return UrlTransferFailure::CannotConnect;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return UrlTransferFailure::ConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return UrlTransferFailure::TooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK:
      return UrlTransferFailure::Cancelled;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return UrlTransferFailure::BadServerResponse;
    case CURLE_READ_ERROR:
    case CURLE_SEND_FAIL_REWIND:
      return UrlTransferFailure::BodyUnreadable;
    case CURLE_WRITE_ERROR:
      return UrlTransferFailure::BodyNotTaken;
    case CURLE_SSL_CONNECT_ERROR:
      return UrlTransferFailure::SecureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
      return UrlTransferFailure::ServerCertificateUntrusted;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return UrlTransferFailure::SecureSetupFailed;
    default:
      return UrlTransferFailure::Other;
  }
}

// The libcurl code a failure of the kind stands for first.
CURLcode codeOf(UrlTransferFailure failure) {
  // There is no default label, so a compiler can warn when a kind is added without a case.
  switch (failure) {
    case UrlTransferFailure::None:
      return CURLE_OK;
    case UrlTransferFailure::NotSetUp:
      return CURLE_FAILED_INIT;
    case UrlTransferFailure::TimedOut:
      return CURLE_OPERATION_TIMEDOUT;
    case UrlTransferFailure::BadUrl:
      return CURLE_URL_MALFORMAT;
    case UrlTransferFailure::UnsupportedUrl:
      return CURLE_UNSUPPORTED_PROTOCOL;
    case UrlTransferFailure::CannotFindHost:
      return CURLE_COULDNT_RESOLVE_HOST;
    case UrlTransferFailure::CannotFindProxy:
      return CURLE_COULDNT_RESOLVE_PROXY;
    case UrlTransferFailure::CannotConnect:
      return CURLE_COULDNT_CONNECT;
    case UrlTransferFailure::ConnectionLost:
      return CURLE_RECV_ERROR;
    case UrlTransferFailure::TooManyRedirects:
      return CURLE_TOO_MANY_REDIRECTS;
    case UrlTransferFailure::Cancelled:
      return CURLE_ABORTED_BY_CALLBACK;
    case UrlTransferFailure::BadServerResponse:
      return CURLE_WEIRD_SERVER_REPLY;
    case UrlTransferFailure::BodyUnreadable:
      return CURLE_READ_ERROR;
    case UrlTransferFailure::BodyNotTaken:
      return CURLE_WRITE_ERROR;
    case UrlTransferFailure::SecureConnectionFailed:
      return CURLE_SSL_CONNECT_ERROR;
    case UrlTransferFailure::ServerCertificateUntrusted:
      return CURLE_PEER_FAILED_VERIFICATION;
    case UrlTransferFailure::SecureSetupFailed:
      return CURLE_SSL_CERTPROBLEM;
    case UrlTransferFailure::Other:
      break;
  }
  return CURLE_FAILED_INIT;
}

// With no body block the bytes are dropped and counted as taken, so the transfer still succeeds. A
// refusal returns 0, which libcurl reports as CURLE_WRITE_ERROR and failureOf as BodyNotTaken.
size_t bodyCallback(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<UrlTransfer::Handle*>(user);
  const size_t n = size * count;
  if (!h->onBody) return n;
  return h->onBody(data, n) ? n : 0;  // anything short ends the transfer with a write error
}

// Always claims the whole line, since a header block has no way to refuse one.
size_t headerCallback(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<UrlTransfer::Handle*>(user);
  if (h->onHeader) h->onHeader(data, size * count);
  return size * count;
}

// Registered only by setBodySource, and calls onRead without a check, so that method needs a
// non-empty `read`. The abort value comes back as CURLE_ABORTED_BY_CALLBACK, hence Cancelled.
size_t readCallback(char* buffer, size_t size, size_t count, void* user) {
  const int64_t n = static_cast<UrlTransfer::Handle*>(user)->onRead(buffer, size * count);
  return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// libcurl calls this when it must send the body again, for example after a reused connection
// turned out dead. A RewindBlock can only go back to the start, so any other position is declined.
// An absent or failing block is a hard failure.
int seekCallback(void* user, curl_off_t offset, int origin) {
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  auto* h = static_cast<UrlTransfer::Handle*>(user);
  return h->onRewind && h->onRewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// libcurl wants 0 to go on and anything else to stop, the reverse of the block's true and false.
int progressCallback(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                     curl_off_t uploaded) {
  auto* h = static_cast<UrlTransfer::Handle*>(user);
  return h->onProgress(downloadTotal, downloaded, uploadTotal, uploaded) ? 0 : 1;
}

}  // namespace

// The handle is on the heap because libcurl keeps its address for the error buffer, the callbacks
// and CURLOPT_PRIVATE; it must not move while `easy` lives.
UrlTransfer::UrlTransfer(const std::string& url) : handle_(std::make_unique<Handle>()) {
  globalCurlInit();
  handle_->owner = this;
  CURL* e = curl_easy_init();
  handle_->easy = e;
  // The object stays usable without an easy handle: the setters skip libcurl, perform() reports
  // NotSetUp and a group's add() returns false.
  if (!e) return;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // finishNext reads this back to find the Handle of a finished easy handle.
  curl_easy_setopt(e, CURLOPT_PRIVATE, handle_.get());
  // Transfers run on worker threads, where libcurl must not use signals for its time-outs.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  TrustedRoots::applyTo(e);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, handle_->errorText);
  // Set even without a body block, as libcurl would otherwise write the body to standard output.
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, bodyCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, handle_.get());
}

// The order matters: the group must take the easy handle out of its multi handle before it is
// cleaned up, and the header list may go only once no easy handle points to it.
UrlTransfer::~UrlTransfer() {
  if (handle_->group) handle_->group->remove(*this);
  if (handle_->easy) curl_easy_cleanup(handle_->easy);
  if (handle_->headers) curl_slist_free_all(handle_->headers);
}

void UrlTransfer::setCustomMethod(const std::string& method) {
  if (handle_->easy) curl_easy_setopt(handle_->easy, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void UrlTransfer::setBody(std::string body) {
  Handle& h = *handle_;
  // CURLOPT_POSTFIELDS does not copy, so the bytes are first moved to where they stay for the
  // whole transfer.
  h.body = std::move(body);
  if (!h.easy) return;
  curl_easy_setopt(h.easy, CURLOPT_POST, 1L);
  // An explicit size lets the body hold zero bytes; without it libcurl would measure up to the
  // first one.
  curl_easy_setopt(h.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(h.body.size()));
  curl_easy_setopt(h.easy, CURLOPT_POSTFIELDS, h.body.c_str());
}

void UrlTransfer::setBodySource(uint64_t length, ReadBlock read, RewindBlock rewind) {
  Handle& h = *handle_;
  h.onRead = std::move(read);
  h.onRewind = std::move(rewind);
  if (!h.easy) return;
  curl_easy_setopt(h.easy, CURLOPT_POST, 1L);
  curl_easy_setopt(h.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  curl_easy_setopt(h.easy, CURLOPT_READFUNCTION, readCallback);
  curl_easy_setopt(h.easy, CURLOPT_READDATA, &h);
  curl_easy_setopt(h.easy, CURLOPT_SEEKFUNCTION, seekCallback);
  curl_easy_setopt(h.easy, CURLOPT_SEEKDATA, &h);
}

void UrlTransfer::setHeaderLines(const std::vector<std::string>& lines) {
  Handle& h = *handle_;
  // Each call replaces the earlier lines. libcurl still holds the old pointer until the setopt
  // below, so nothing may run the transfer in between.
  if (h.headers) curl_slist_free_all(h.headers);
  h.headers = nullptr;
  for (const auto& line : lines) h.headers = curl_slist_append(h.headers, line.c_str());
  if (h.easy) curl_easy_setopt(h.easy, CURLOPT_HTTPHEADER, h.headers);
}

void UrlTransfer::setFollowsRedirects(long maximum) {
  if (!handle_->easy) return;
  curl_easy_setopt(handle_->easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle_->easy, CURLOPT_MAXREDIRS, maximum);
}

// For libcurl 0 means no limit.
void UrlTransfer::setTimeout(long milliseconds) {
  if (handle_->easy) curl_easy_setopt(handle_->easy, CURLOPT_TIMEOUT_MS, milliseconds);
}

// 0 brings back libcurl's own default here, not an unlimited wait.
void UrlTransfer::setConnectTimeout(long milliseconds) {
  if (handle_->easy) curl_easy_setopt(handle_->easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
}

void UrlTransfer::setFreshConnection(bool fresh) {
  if (handle_->easy) curl_easy_setopt(handle_->easy, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
}

// A null list removes the one set by the constructor; libcurl then goes by the environment's
// no_proxy, if there is one.
void UrlTransfer::setProxiesLoopback(bool proxies) {
  if (handle_->easy)
    curl_easy_setopt(handle_->easy, CURLOPT_NOPROXY, proxies ? nullptr : "localhost,127.0.0.1,::1");
}

void UrlTransfer::setCookieLines(const std::vector<std::string>& lines) {
  if (!handle_->easy) return;
  // An empty file name turns the cookie engine on without reading a file.
  curl_easy_setopt(handle_->easy, CURLOPT_COOKIEFILE, "");
  // Each line is added to the cookies the handle already has, so repeated calls add up.
  for (const auto& line : lines) curl_easy_setopt(handle_->easy, CURLOPT_COOKIELIST, line.c_str());
}

// Needs no setopt, because the constructor has already registered bodyCallback.
void UrlTransfer::setBodyBlock(BodyBlock block) { handle_->onBody = std::move(block); }

void UrlTransfer::setHeaderBlock(HeaderBlock block) {
  Handle& h = *handle_;
  h.onHeader = std::move(block);
  if (!h.easy) return;
  curl_easy_setopt(h.easy, CURLOPT_HEADERFUNCTION, headerCallback);
  curl_easy_setopt(h.easy, CURLOPT_HEADERDATA, &h);
}

void UrlTransfer::setProgressBlock(ProgressBlock block) {
  Handle& h = *handle_;
  h.onProgress = std::move(block);
  if (!h.easy) return;
  // libcurl has progress reports off by default and would never call the function below.
  curl_easy_setopt(h.easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h.easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
  curl_easy_setopt(h.easy, CURLOPT_XFERINFODATA, &h);
}

// Uses a multi handle for a single transfer because its poll can be woken from another thread,
// which curl_easy_perform doesn't offer. The callbacks run on this thread, inside
// curl_multi_perform.
void UrlTransfer::perform() {
  // The caller waits for the peer, not for work of its own.
  InFlight::WaitingForPeer waiting;
  Handle& h = *handle_;
  CURLM* multi = h.easy ? curl_multi_init() : nullptr;
  if (!multi) {
    failure_ = UrlTransferFailure::NotSetUp;
    failureText_ = curl_easy_strerror(CURLE_FAILED_INIT);
    failureDetail_.clear();
    return;
  }
  {
    // Published before the flag is first read in the loop. A cancel() before this point is seen by
    // the loop's test, and a later one finds the handle and wakes it.
    MutexLock lock(h.mutex);
    h.multi = multi;
  }
  curl_multi_add_handle(multi, h.easy);
  std::optional<CURLcode> result;
  while (!result && !h.cancelled) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // The queue is read until it is empty; with one transfer in the handle, the one DONE message
    // carries its result.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    // Waits until a socket is ready, a libcurl timer is due, a wakeup comes or a second has
    // passed. It is skipped once there is a result, so the end isn't delayed.
    if (!result && running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  {
    // Withdrawn under the lock before the clean-up below, so that cancel() can't wake a handle
    // already freed.
    MutexLock lock(h.mutex);
    h.multi = nullptr;
  }
  curl_multi_remove_handle(multi, h.easy);
  curl_multi_cleanup(multi);
  // The loop ends with a result or with the flag set, so `*result` is read only when there is one.
  // A cancel that arrives together with a result wins.
  finish(h.cancelled ? CURLE_ABORTED_BY_CALLBACK : *result);
}

void UrlTransfer::cancel() {
  Handle& h = *handle_;
  // The flag is set before the wakeup, so the woken loop finds it. Transfers in a group have no
  // `multi` here and their driver doesn't read the flag; remove() takes those out.
  h.cancelled = true;
  MutexLock lock(h.mutex);
  if (h.multi) curl_multi_wakeup(h.multi);
}

// The single place where a transfer that ran gets its outcome. All three fields are rewritten, so
// a success clears the texts of an earlier failure.
void UrlTransfer::finish(int code) {
  const auto c = static_cast<CURLcode>(code);
  failure_ = failureOf(c);
  failureText_ = c == CURLE_OK ? "" : curl_easy_strerror(c);
  failureDetail_ = c == CURLE_OK ? "" : handle_->errorText;
}

// 0 when no answer has come, for example after a refused connection.
int UrlTransfer::statusCode() const {
  long status = 0;
  if (handle_->easy) curl_easy_getinfo(handle_->easy, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

int64_t UrlTransfer::expectedContentLength() const {
  curl_off_t length = -1;
  if (!handle_->easy ||
      curl_easy_getinfo(handle_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
    return -1;
  return length;
}

// The string belongs to the easy handle, so a copy is returned.
std::string UrlTransfer::effectiveUrl() const {
  char* url = nullptr;
  if (handle_->easy) curl_easy_getinfo(handle_->easy, CURLINFO_EFFECTIVE_URL, &url);
  return url ? url : "";
}

std::string UrlTransfer::redirectUrl() const {
  char* url = nullptr;
  if (handle_->easy) curl_easy_getinfo(handle_->easy, CURLINFO_REDIRECT_URL, &url);
  return url ? url : "";
}

// Unlike the URL strings above, this list belongs to the caller and has to be freed here.
std::vector<std::string> UrlTransfer::cookieLines() const {
  std::vector<std::string> lines;
  curl_slist* cookies = nullptr;
  if (handle_->easy && curl_easy_getinfo(handle_->easy, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
    for (auto* c = cookies; c; c = c->next) lines.emplace_back(c->data);
    curl_slist_free_all(cookies);
  }
  return lines;
}

std::string UrlTransfer::textOf(UrlTransferFailure failure) {
  return failure == UrlTransferFailure::None ? "" : curl_easy_strerror(codeOf(failure));
}

// With flags 0 the URL must name a scheme, so "host/x" is not valid. A valid URL may still be one
// the transfer won't fetch, as the constructor allows only http and https.
bool UrlTransfer::isValidUrl(const std::string& url) {
  if (url.empty()) return false;
  CURLU* u = curl_url();
  const bool ok = u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  curl_url_cleanup(u);
  return ok;
}

std::string UrlTransfer::hostOfUrl(const std::string& url) {
  std::string host;
  CURLU* u = curl_url();
  char* part = nullptr;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
    host = part;
  }
  // `part` is libcurl's allocation and needs curl_free, which accepts the null left by a failed
  // parse.
  curl_free(part);
  curl_url_cleanup(u);
  return host;
}

// ---- UrlTransferGroup ----

UrlTransferGroup::UrlTransferGroup(std::function<void()> afterWork) : afterWork_(std::move(afterWork)) {
  // libcurl calls the two functions set here when its needs change: one keeps a loop watch for
  // each socket in step with it, the other arms the timer descriptor. The descriptor and the
  // watches in turn call onTimeout and onSocket.
  globalCurlInit();
  CURLM* multi = curl_multi_init();
  multi_ = multi;
  if (!multi) return;
  curl_multi_setopt(
      multi, CURLMOPT_SOCKETFUNCTION, +[](CURL*, curl_socket_t socket, int what, void* userp, void*) {
        auto* self = static_cast<UrlTransferGroup*>(userp);
        auto& loop = RunLoop::main();
        auto it = self->sockets_.find(socket);
        if (what == CURL_POLL_REMOVE) {
          if (it != self->sockets_.end()) {
            loop.unwatchFd(it->second);
            self->sockets_.erase(it);
          }
          return 0;
        }
        // CURL_POLL_INOUT has both bits set, so it gives POLLIN | POLLOUT.
        const short events =
            static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
        if (it != self->sockets_.end()) {
          loop.setFdEvents(it->second, events);
        } else {
          self->sockets_[socket] =
              loop.watchFd(socket, events, [self](int fd, short revents) { self->onSocket(fd, revents); });
        }
        return 0;
      });
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(
      multi, CURLMOPT_TIMERFUNCTION, +[](CURLM*, long timeoutMs, void* userp) {
        static_cast<UrlTransferGroup*>(userp)->armTimer(timeoutMs);
        return 0;
      });
  curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ >= 0) {
    timerWatch_ = RunLoop::main().watchFd(timerFd_, POLLIN, [this](int fd, short) {
      uint64_t expirations;
      // The descriptor is non-blocking, so the loop reads until nothing is left. An unread expiry
      // would leave it readable and wake the loop again.
      while (read(fd, &expirations, sizeof expirations) > 0) {
      }
      onTimeout();
    });
  }
}

UrlTransferGroup::~UrlTransferGroup() {
  *alive_ = false;
  auto* multi = static_cast<CURLM*>(multi_);
  // What is still in the map has not been handed out. These transfers leave the multi handle
  // before it is cleaned up, and their `finished` functions are dropped without a call.
  for (auto& [handle, finished] : finished_) {
    if (multi) curl_multi_remove_handle(multi, handle->easy);
    handle->group = nullptr;
    handle->inGroup.end();
  }
  finished_.clear();
  if (multi) curl_multi_cleanup(multi);
  multi_ = nullptr;
  // Only after the clean-up, because libcurl may still call the socket function while it closes
  // connections, and that uses sockets_.
  for (auto& [fd, id] : sockets_) RunLoop::main().unwatchFd(id);
  sockets_.clear();
  if (timerWatch_) RunLoop::main().unwatchFd(timerWatch_);
  if (timerFd_ >= 0) ::close(timerFd_);
}

bool UrlTransferGroup::add(UrlTransfer& transfer, std::function<void()> finished) {
  UrlTransfer::Handle& h = *transfer.handle_;
  // A transfer can be in one group at a time, and a second add() is refused until it has left.
  if (!multi_ || !h.easy || h.group) return false;
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), h.easy) != CURLM_OK) return false;
  h.group = this;
  h.inGroup.begin();
  // Adding makes libcurl ask for its timer, but armTimer never runs the work inside that call, so
  // this entry is in place before the transfer can end.
  finished_[&h] = std::move(finished);
  return true;
}

void UrlTransferGroup::remove(UrlTransfer& transfer) {
  UrlTransfer::Handle& h = *transfer.handle_;
  // Does nothing for a transfer that has already ended and been handed out, or that is in another
  // group.
  if (h.group != this) return;
  if (multi_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), h.easy);
  h.group = nullptr;
  h.inGroup.end();
  finished_.erase(&h);
}

bool UrlTransferGroup::finishNext() {
  while (multi_) {
    int left = 0;
    CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left);
    if (!msg) return false;
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    // Copied now, since the message is no longer valid once the handle is removed from the multi
    // handle.
    const CURLcode result = msg->data.result;
    UrlTransfer::Handle* h = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &h);
    auto found = h ? finished_.find(h) : finished_.end();
    if (found == finished_.end()) continue;
    // Moved to a local, as the entry is erased next and the call below may destroy the map along
    // with the group.
    std::function<void()> finished = std::move(found->second);
    finished_.erase(found);
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    h->group = nullptr;
    h->inGroup.end();
    // Before `finished`, so that the callback can read the failure and its texts. The transfer is
    // out of the group by then and may be destroyed or added again.
    h->owner->finish(result);
    finished();  // may destroy this group
    // No member is touched after the callback. True may come back from a group that is gone, so a
    // caller that loops must check its group before the next call.
    return true;
  }
  return false;
}

void UrlTransferGroup::armTimer(long timeoutMs) {
  if (timerFd_ < 0) return;
  itimerspec when{};
  // Zero needs its own path because a zero it_value disarms a timerfd instead of firing it.
  if (timeoutMs == 0) {
    // Due now: run it on the next turn of the loop, never from inside libcurl.
    timerfd_settime(timerFd_, 0, &when, nullptr);
    // The posted work may run after the group is destroyed. It then finds the flag gone or false
    // and leaves `this` alone.
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive] {
      auto a = alive.lock();
      if (a && *a) onTimeout();
    });
    return;
  }
  if (timeoutMs > 0) {
    // 1500 ms becomes 1 second and 500,000,000 nanoseconds.
    when.it_value.tv_sec = timeoutMs / 1000;
    when.it_value.tv_nsec = (timeoutMs % 1000) * 1000000L;
  }
  timerfd_settime(timerFd_, 0, &when, nullptr);  // a negative time-out disarms
}

// The last statement of both onSocket and onTimeout, since no member may be used after it.
void UrlTransferGroup::afterWork() {
  // A copy: the owner's work may destroy this group.
  if (std::function<void()> work = afterWork_) work();
}

void UrlTransferGroup::onSocket(int fd, short revents) {
  if (!multi_) return;
  int flags = 0;
  // A hang-up counts as readable, so that libcurl reads the remaining bytes and then the end of
  // the stream.
  if (revents & (POLLIN | POLLHUP)) flags |= CURL_CSELECT_IN;
  if (revents & POLLOUT) flags |= CURL_CSELECT_OUT;
  if (revents & (POLLERR | POLLNVAL)) flags |= CURL_CSELECT_ERR;
  int running = 0;
  curl_multi_socket_action(static_cast<CURLM*>(multi_), fd, flags, &running);
  afterWork();
}

void UrlTransferGroup::onTimeout() {
  if (!multi_) return;
  int running = 0;
  // CURL_SOCKET_TIMEOUT stands in for a socket and makes libcurl handle whatever is due, which
  // includes starting newly added transfers.
  curl_multi_socket_action(static_cast<CURLM*>(multi_), CURL_SOCKET_TIMEOUT, 0, &running);
  afterWork();
}

}  // namespace platform
