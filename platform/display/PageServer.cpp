#include "platform/display/PageServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

bool equalsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The line without its line end and the blanks around the value, split at the first colon as the handlers'
// reader splits it (the name is kept as it is).
bool splitHeader(const std::string& line, std::string* name, std::string* value) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r' || isBlank(line[end - 1]))) --end;
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon >= end) return false;
  size_t begin = colon + 1;
  while (begin < end && isBlank(line[begin])) ++begin;
  *name = line.substr(0, colon);
  *value = line.substr(begin, end - begin);
  return true;
}

// The first "token" of the target's query equals the token, compared in constant time.
bool carriesToken(const std::string& target, const std::string& token) {
  if (token.empty()) return false;
  const size_t query = target.find('?');
  if (query == std::string::npos) return false;
  size_t at = query + 1;
  while (at <= target.size()) {
    size_t end = target.find('&', at);
    if (end == std::string::npos) end = target.size();
    const std::string pair = target.substr(at, end - at);
    if (pair.rfind("token=", 0) == 0) {
      const std::string given = pair.substr(6);
      return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
    }
    at = end + 1;
  }
  return false;
}

const char* reasonOf(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

int millisUntil(Steady::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Steady::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60 * 1000));
}

// Waits for the socket to be ready for `events`; false on time-out, or on an error when writing.
bool waitFor(int fd, short events, int millis) {
  pollfd p{fd, events, 0};
  int n;
  do n = ::poll(&p, 1, millis);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  if (events == POLLOUT && (p.revents & (POLLERR | POLLHUP))) return false;
  return true;
}

// A request's connection as the handlers read it: the head and body the gate read (and what came after
// them) first, then the socket, within the body's deadline.
class GatedStream final : public httplib::Stream {
 public:
  GatedStream(int fd, std::string request, const PageServerLimits& limits)
      : fd_(fd), replay_(std::move(request)), bodyDeadline_(Steady::now() + limits.body),
        writeMillis_(static_cast<int>(limits.write.count())) {}

  bool is_readable() const override {
    return at_ < replay_.size() || waitFor(fd_, POLLIN, millisUntil(bodyDeadline_));
  }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, writeMillis_); }
  ssize_t read(char* ptr, size_t size) override {
    if (at_ < replay_.size()) {
      const size_t n = std::min(size, replay_.size() - at_);
      std::memcpy(ptr, replay_.data() + at_, n);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      if (!waitFor(fd_, POLLIN, millisUntil(bodyDeadline_))) return -1;
      const ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      if (!waitFor(fd_, POLLOUT, writeMillis_)) return -1;
      const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return -1;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(false, ip, port); }
  socket_t socket() const override { return fd_; }

  // What was read ahead and not taken: the start of the next request.
  std::string unread() const { return replay_.substr(at_); }

 private:
  void addressOf(bool remote, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int ok = remote ? getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length)
                          : getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET_ADDRSTRLEN] = "";
    if (ok == 0) inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ok == 0 ? ntohs(address.sin_port) : 0;
  }

  const int fd_;
  const std::string replay_;
  size_t at_ = 0;
  const Steady::time_point bodyDeadline_;
  const int writeMillis_;
};

// A connection whose request is being read, or waits for a thread, or is being closed after a refusal.
struct Waiting {
  int fd = -1;
  std::unique_ptr<HeadReader> head;  // while the head comes
  std::string request;               // then the head and what came of its body
  size_t bodyLeft = 0;               // of the body, still to come
  Steady::time_point since;
  Steady::time_point deadline;
  bool lingering = false;
  size_t drained = 0;

  bool readWhole() const { return fd >= 0 && !lingering && !head && bodyLeft == 0; }
};

// The connection a handler's thread answers, while it does.
struct Answering {
  int fd = -1;
  std::shared_ptr<OngoingAnswer> watch;
};
thread_local Answering answering;

}  // namespace

HeadReader::State HeadReader::refuse(int status) {
  state_ = State::Refused;
  refusal_ = status;
  in_.clear();
  out_.clear();
  return state_;
}

HeadReader::State HeadReader::take(const char* data, size_t size) {
  if (state_ != State::Reading) {
    if (state_ == State::Ready) in_.append(data, size);
    return state_;
  }
  in_.append(data, size);
  for (;;) {
    const size_t end = in_.find('\n', scanned_);
    if (end == std::string::npos) {
      scanned_ = in_.size();
      if (lines_ == 0 && in_.size() > limits_.requestLineBytes) return refuse(414);
      if (headBytes_ + in_.size() > limits_.headBytes) return refuse(431);
      return state_;
    }
    const std::string line = in_.substr(0, end + 1);
    in_.erase(0, end + 1);
    scanned_ = 0;
    headBytes_ += line.size();
    ++lines_;
    if (lines_ == 1) {
      if (line.size() > limits_.requestLineBytes) return refuse(414);
      if (requestLine(line) != State::Reading) return state_;
      out_ += line;
      continue;
    }
    if (headBytes_ > limits_.headBytes) return refuse(431);
    if (line == "\r\n") {
      out_ += line;
      return ended();
    }
    if (lines_ - 1 > limits_.headerLines) return refuse(431);
    if (header(line) != State::Reading) return state_;
  }
}

HeadReader::State HeadReader::requestLine(const std::string& line) {
  const size_t method = line.find(' ');
  if (method == std::string::npos) return refuse(403);
  size_t targetEnd = line.find(' ', method + 1);
  if (targetEnd == std::string::npos) targetEnd = line.find_first_of("\r\n", method + 1);
  if (!carriesToken(line.substr(method + 1, targetEnd - method - 1), token_)) return refuse(403);
  const std::string name = line.substr(0, method);
  bodyMethod_ = name == "POST" || name == "PUT" || name == "PATCH" || name == "DELETE" || name == "PRI";
  return state_;
}

HeadReader::State HeadReader::header(const std::string& line) {
  std::string name, value;
  if (splitHeader(line, &name, &value)) {
    if (equalsIgnoringCase(name, "Content-Encoding") && !equalsIgnoringCase(value, "identity")) return refuse(415);
    if (equalsIgnoringCase(name, "Transfer-Encoding")) return refuse(411);
    if (equalsIgnoringCase(name, "Content-Length")) {
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
        return refuse(400);
      const unsigned long long length = std::stoull(value);
      if (sized_ && length != contentLength_) return refuse(400);
      sized_ = true;
      contentLength_ = length;
      if (length > limits_.bodyBytes) return refuse(413);
    }
    if (equalsIgnoringCase(name, "Range") || equalsIgnoringCase(name, "If-Range")) return state_;
  }
  out_ += line;
  return state_;
}

HeadReader::State HeadReader::ended() {
  if (bodyMethod_ && !sized_) return refuse(411);
  state_ = State::Ready;
  return state_;
}

std::string HeadReader::takeRequest() {
  std::string request = std::move(out_);
  request += in_;
  out_.clear();
  in_.clear();
  return request;
}


void OngoingAnswer::end() {
  MutexLock lock(mutex_);
  closed_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

int OngoingAnswer::watchedFd() {
  MutexLock lock(mutex_);
  return fd_;
}

std::function<void()> OngoingAnswer::closedByPeer() {
  MutexLock lock(mutex_);
  if (fd_ < 0) return nullptr;
  closed_ = true;
  return std::move(onClose_);
}

void OngoingAnswer::finished() {
  MutexLock lock(mutex_);
  fd_ = -1;
  onClose_ = nullptr;
}

PageServer::PageServer(PageServerLimits limits) : limits_(limits) {
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  keep_alive_timeout_sec_ = std::max<time_t>(1, limits_.head.count() / 1000);
  set_payload_max_length(limits_.bodyBytes);
}

PageServer::~PageServer() {
  shutdown();
  if (listener_ >= 0) ::close(listener_);
  if (wake_ >= 0) ::close(wake_);
  MutexLock lock(mutex_);
  for (auto& [fd, unread] : returned_) ::close(fd);
}

int PageServer::listenLoopback(int port, const std::string& token) {
  if (listener_ >= 0 || port < 0 || port > 65535 || wake_ < 0) return -1;
  token_ = token;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // No SO_REUSEPORT: a second listener must not share the port and take part of the requests.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  listener_ = fd;
  // The library's streamed answers go on while this names a listening socket.
  svr_sock_ = fd;
  return ntohs(address.sin_port);
}

void PageServer::shutdown() {
  stopping_ = true;
  svr_sock_ = INVALID_SOCKET;
  wake();
}

void PageServer::wake() {
  if (wake_ < 0) return;
  const uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

std::shared_ptr<OngoingAnswer> PageServer::watchAnswer(std::function<void()> onClose) {
  if (answering.fd < 0) return nullptr;
  if (!answering.watch) {
    answering.watch = std::make_shared<OngoingAnswer>(answering.fd, std::move(onClose));
    MutexLock lock(mutex_);
    watched_.push_back(answering.watch);
  }
  wake();
  return answering.watch;
}

void PageServer::serve() {
  if (listener_ < 0 || stopping_) return;
  pool_ = std::make_unique<httplib::ThreadPool>(limits_.threads);
  std::vector<Waiting> waiting;
  size_t held = 0;  // bytes of the requests in `waiting` past their heads
  auto forget = [&](Waiting& w) {
    held -= w.request.size();
    std::string().swap(w.request);
  };
  auto refuse = [&](Waiting& w, int status) {
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::send(w.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(w.fd, SHUT_WR);
    w.lingering = true;
    w.head.reset();
    forget(w);
    w.deadline = Steady::now() + limits_.linger;
  };
  auto drop = [&](Waiting& w) {
    forget(w);
    ::close(w.fd);
    w.fd = -1;
  };
  // A refused head is answered; a head read whole starts the reading of its body.
  auto advance = [&](Waiting& w) {
    if (!w.head) return;
    if (w.head->state() == HeadReader::State::Refused) refuse(w, w.head->refusal());
    if (!w.head || w.head->state() != HeadReader::State::Ready) return;
    w.bodyLeft = w.head->bodyToCome();
    w.request = w.head->takeRequest();
    held += w.request.size();
    w.head.reset();
    w.deadline = Steady::now() + limits_.body;
  };
  // Past the bound of what is read, the request with a body that has waited longest gives way.
  auto keepReadBounded = [&] {
    while (held > limits_.readBytes) {
      Waiting* oldest = nullptr;
      for (Waiting& w : waiting)
        if (w.fd >= 0 && !w.request.empty() && (!oldest || w.since < oldest->since)) oldest = &w;
      if (!oldest) break;
      drop(*oldest);
    }
  };
  auto add = [&](int fd, const std::string& unread) {
    // Full: the connection that has waited longest gives way, those closing after a refusal first.
    if (waiting.size() >= limits_.waitingConnections) {
      auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
        return a.lingering != b.lingering ? a.lingering : a.since < b.since;
      });
      drop(*oldest);
      waiting.erase(oldest);
    }
    Waiting w;
    w.fd = fd;
    w.head = std::make_unique<HeadReader>(token_, limits_);
    w.since = Steady::now();
    w.deadline = w.since + limits_.head;
    if (!unread.empty()) w.head->take(unread.data(), unread.size());
    advance(w);
    waiting.push_back(std::move(w));
    keepReadBounded();
  };

  std::vector<pollfd> polled;
  std::vector<std::shared_ptr<OngoingAnswer>> watching;
  char buffer[16 * 1024];
  while (!stopping_) {
    std::vector<std::pair<int, std::string>> back;
    {
      MutexLock lock(mutex_);
      back.swap(returned_);
      watching = watched_;
    }
    for (auto& [fd, unread] : back) add(fd, unread);
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.fd < 0; }),
                  waiting.end());

    polled.assign({{listener_, POLLIN, 0}, {wake_, POLLIN, 0}});
    Steady::time_point next = Steady::now() + std::chrono::seconds(1);
    for (const Waiting& w : waiting) {
      // One read whole waits for a thread, unwatched.
      polled.push_back({w.readWhole() ? -1 : w.fd, POLLIN, 0});
      if (!w.readWhole()) next = std::min(next, w.deadline);
    }
    for (const auto& answer : watching) polled.push_back({answer->watchedFd(), POLLRDHUP, 0});
    if (::poll(polled.data(), polled.size(), millisUntil(next)) < 0 && errno != EINTR) break;
    if (polled[1].revents) {
      uint64_t count;
      (void)!::read(wake_, &count, sizeof count);
    }
    // An answer that goes on learns at once that the other side has gone.
    for (size_t i = 0; i < watching.size(); ++i) {
      if (!(polled[2 + waiting.size() + i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) continue;
      std::function<void()> onClose = watching[i]->closedByPeer();
      {
        MutexLock lock(mutex_);
        watched_.erase(std::remove(watched_.begin(), watched_.end(), watching[i]), watched_.end());
      }
      if (onClose) onClose();
    }
    // Reads before accepting, while `polled` and `waiting` still pair up.
    for (size_t i = 0; i < waiting.size(); ++i) {
      Waiting& w = waiting[i];
      if (w.fd < 0 || !polled[i + 2].revents) continue;
      const size_t wanted = w.head || w.lingering ? sizeof buffer : std::min(sizeof buffer, w.bodyLeft);
      const ssize_t n = ::recv(w.fd, buffer, wanted, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        drop(w);
      } else if (w.lingering) {
        w.drained += static_cast<size_t>(n);
        if (w.drained > limits_.headBytes) drop(w);
      } else if (w.head) {
        w.head->take(buffer, static_cast<size_t>(n));
        advance(w);
      } else {
        w.request.append(buffer, static_cast<size_t>(n));
        w.bodyLeft -= static_cast<size_t>(n);
        held += static_cast<size_t>(n);
      }
      keepReadBounded();
    }
    const auto now = Steady::now();
    for (Waiting& w : waiting) {
      if (w.fd < 0 || w.readWhole() || now < w.deadline) continue;
      if (w.lingering) {
        drop(w);
      } else {
        refuse(w, 408);
      }
    }
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.fd < 0; }),
                  waiting.end());
    if (polled[0].revents) {
      for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          // Out of descriptors: the longest waiting connection gives way to the next.
          if ((errno == EMFILE || errno == ENFILE) && !waiting.empty()) {
            drop(waiting.front());
            waiting.erase(waiting.begin());
            continue;
          }
          break;
        }
        // An answer's head and body go out at once, not after the page's delayed acknowledgement of the head.
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        add(fd, std::string());
      }
    }
    // Requests read whole go to free threads, in the order they came.
    MutexLock lock(mutex_);
    for (Waiting& w : waiting) {
      if (busy_ >= limits_.threads) break;
      if (!w.readWhole()) continue;
      ++busy_;
      const int fd = w.fd;
      held -= w.request.size();
      pool_->enqueue([this, fd, request = std::move(w.request)]() mutable { answer(fd, std::move(request)); });
      w.request.clear();
      w.fd = -1;
    }
  }
  for (Waiting& w : waiting)
    if (w.fd >= 0) ::close(w.fd);
  pool_->shutdown();
  MutexLock lock(mutex_);
  for (auto& [fd, unread] : returned_) ::close(fd);
  returned_.clear();
  watched_.clear();
}

void PageServer::answer(int fd, std::string request) {
  GatedStream stream(fd, std::move(request), limits_);
  bool closed = false;
  const bool last = stopping_;
  answering.fd = fd;
  const bool written = process_request(stream, last, closed, [](httplib::Request&) {});
  std::shared_ptr<OngoingAnswer> watch = std::move(answering.watch);
  answering = Answering();
  if (watch) {
    watch->finished();
    MutexLock lock(mutex_);
    watched_.erase(std::remove(watched_.begin(), watched_.end(), watch), watched_.end());
  }
  // An answer that went on is not followed by another on the same connection.
  bool kept = written && !closed && !last && !watch;
  {
    MutexLock lock(mutex_);
    --busy_;
    if (kept && !stopping_) {
      returned_.emplace_back(fd, stream.unread());
    } else {
      kept = false;
    }
  }
  if (!kept) ::close(fd);
  wake();
}

}  // namespace platform
