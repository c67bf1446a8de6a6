#pragma once
// The application's one HTTP client: a transfer run on the caller's thread or in a group on the main loop,
// and the kinds of its failures. The only code that drives libcurl.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"

namespace platform {

// How a transfer ended, in the transport's own terms; each client answers these in its own error codes.
enum class UrlTransferFailure {
  None,
  NotSetUp,  // the transport could not set the transfer up
  TimedOut,
  BadUrl,
  UnsupportedUrl,  // a scheme other than http and https, a redirect to one included
  CannotFindHost,
  CannotFindProxy,
  CannotConnect,
  ConnectionLost,  // nothing, or not all, came back; or sending or receiving broke off
  TooManyRedirects,
  Cancelled,                   // cancel(), or a callback of the transfer, stopped it
  BadServerResponse,           // an answer that is not HTTP, or a body that does not decode
  BodyUnreadable,              // the request body's source failed or could not start over
  BodyNotTaken,                // the body callback refused bytes of the answer
  SecureConnectionFailed,      // the TLS handshake failed
  ServerCertificateUntrusted,  // the peer's certificate is not trusted for its host
  SecureSetupFailed,           // our own TLS setup (certificate, cipher, roots file) could not be used
  Other,
};

class UrlTransferGroup;

// One HTTP transfer, the application's only way onto HTTP: http and https only (redirects included),
// HTTPS peers verified against the trusted roots of the configuration, bodies decoded as the answer's
// encoding says, environment proxies used except for the loopback host. The caller describes the request,
// then runs it with perform() on its own thread or adds it to a UrlTransferGroup on the main loop. Its
// callbacks run on the thread that drives it. While it runs its peer owes an answer (platform::InFlight).
class UrlTransfer {
 public:
  // Bytes of the answer's body; false refuses them and ends the transfer (BodyNotTaken).
  using BodyBlock = std::function<bool(const char* data, size_t length)>;
  // One received header line with its line end: status lines too, of every answer (interim and redirects).
  using HeaderBlock = std::function<void(const char* line, size_t length)>;
  // Fills the buffer with the next bytes of the request body: how many (0 at its end); below 0 ends the
  // transfer (Cancelled).
  using ReadBlock = std::function<int64_t(char* buffer, size_t length)>;
  // Starts the request body over for a repeated send; false when it cannot.
  using RewindBlock = std::function<bool()>;
  // Called often while the transfer runs, with what is known of both directions; false ends it (Cancelled).
  using ProgressBlock =
      std::function<bool(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded)>;

  explicit UrlTransfer(const std::string& url);
  ~UrlTransfer();
  UrlTransfer(const UrlTransfer&) = delete;
  UrlTransfer& operator=(const UrlTransfer&) = delete;

  // A request is a GET; with a body it is a POST. A custom method is the word sent instead of either, with
  // the body (if any) still sent.
  void setCustomMethod(const std::string& method);
  void setBody(std::string body);
  // A POST whose `length` bytes come from `read`.
  void setBodySource(uint64_t length, ReadBlock read, RewindBlock rewind);
  // "Name: value" lines; "Name:" leaves out a field the transfer would send by itself, "Name;" sends the
  // field with an empty value.
  void setHeaderLines(const std::vector<std::string>& lines);
  // Follows up to `maximum` redirects (a POST answered by 301, 302 or 303 goes on as a GET); by default a
  // redirect is the answer.
  void setFollowsRedirects(long maximum);
  // The longest the whole transfer may take, and the longest its connection may take, in milliseconds.
  void setTimeout(long milliseconds);
  void setConnectTimeout(long milliseconds);
  // A new connection, not one kept from an earlier transfer.
  void setFreshConnection(bool fresh);
  // The loopback host reached through an environment proxy too.
  void setProxiesLoopback(bool proxies);
  // Netscape cookie-file lines sent where they match; the cookies the answers set are in cookieLines().
  void setCookieLines(const std::vector<std::string>& lines);

  void setBodyBlock(BodyBlock block);
  void setHeaderBlock(HeaderBlock block);
  void setProgressBlock(ProgressBlock block);

  // Runs the transfer on the calling thread until it ends, or until cancel().
  void perform();
  // From any thread: a perform ends at once, its failure Cancelled.
  void cancel();

  // Known while the transfer runs (in its callbacks) and after it ended.
  int statusCode() const;
  int64_t expectedContentLength() const;  // -1 while unknown
  std::string effectiveUrl() const;       // the address answered, after the redirects followed
  std::string redirectUrl() const;        // where a redirect not followed points; "" when none
  std::vector<std::string> cookieLines() const;

  UrlTransferFailure failure() const { return failure_; }
  // The transport's text for the failure, and its more precise account when it gave one (else "").
  const std::string& failureText() const { return failureText_; }
  const std::string& failureDetail() const { return failureDetail_; }
  // The transport's text for a failure of this kind.
  static std::string textOf(UrlTransferFailure failure);

  // Whether an address parses as a URL, and its host ("" when it does not parse).
  static bool isValidUrl(const std::string& url);
  static std::string hostOfUrl(const std::string& url);

  struct Handle;

 private:
  friend class UrlTransferGroup;
  void finish(int code);

  std::unique_ptr<Handle> handle_;
  UrlTransferFailure failure_ = UrlTransferFailure::None;
  std::string failureText_;
  std::string failureDetail_;
};

// Transfers run together on the main run loop, sharing their connections: the transport's sockets are
// watched by the loop and its timer is a real-time timer descriptor there. Made, used and destroyed on
// the main thread.
class UrlTransferGroup {
 public:
  // `afterWork` runs each time the transport worked on the loop (a socket was ready or its timer fired),
  // so the owner can take what finished.
  explicit UrlTransferGroup(std::function<void()> afterWork);
  ~UrlTransferGroup();
  UrlTransferGroup(const UrlTransferGroup&) = delete;
  UrlTransferGroup& operator=(const UrlTransferGroup&) = delete;

  // Starts a transfer; `finished` is called by finishNext once it ended. False when it cannot run.
  bool add(UrlTransfer& transfer, std::function<void()> finished);
  // Takes a transfer out (destroying a transfer does too); its `finished` is never called.
  void remove(UrlTransfer& transfer);
  // Calls `finished` of one transfer that ended (its failure set, and out of the group); false when none.
  bool finishNext();

 private:
  void onSocket(int fd, short revents);
  void onTimeout();
  void afterWork();
  void armTimer(long timeoutMs);

  void* multi_ = nullptr;
  std::function<void()> afterWork_;
  std::map<UrlTransfer::Handle*, std::function<void()>> finished_;
  std::map<int, RunLoop::Id> sockets_;
  int timerFd_ = -1;
  RunLoop::Id timerWatch_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
