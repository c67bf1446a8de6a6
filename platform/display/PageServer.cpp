#include "platform/display/PageServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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

// Waits for the socket to have something to read; false on time-out.
bool waitToRead(int fd, int millis) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do n = ::poll(&p, 1, millis);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

// Sends what the socket takes now, without waiting: the bytes sent, or -1 when the connection broke.
ssize_t sendNow(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return -1;
    }
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

// An answer's connection from the moment a handler answers on it until what it wrote has gone. The handler's
// writes go straight to the socket as far as it takes them; the rest waits here, and the gate sends it as
// the other side reads. Whoever comes last, the handler or the gate, gives the connection back to wait for
// its next request, or closes it.
class AnswerOutput {
 public:
  AnswerOutput(int socket, PageServer::Awaiting& awaiting) : fd(socket), awaiting_(awaiting) {}
  ~AnswerOutput() {
    MutexLock lock(mutex);
    forget();
  }

  Mutex mutex;
  int fd GUARDED_BY(mutex);                 // -1 once closed or given back
  bool failed GUARDED_BY(mutex) = false;    // broken, or given up: nothing more is sent
  bool answered GUARDED_BY(mutex) = false;  // the handler is done
  bool keep GUARDED_BY(mutex) = false;      // then: once sent, the connection waits for its next request
  std::string unread GUARDED_BY(mutex);     // with what was read of that
  bool ongoing GUARDED_BY(mutex) = false;   // an answer that goes on: what waits is bounded
  std::shared_ptr<OngoingAnswer> watch GUARDED_BY(mutex);
  bool listed GUARDED_BY(mutex) = false;  // in the gate's list, until the connection is done
  Steady::time_point since GUARDED_BY(mutex);     // when what waits began to wait
  Steady::time_point progress GUARDED_BY(mutex);  // when the other side last took of it
  std::atomic<size_t> waitingNow{0};              // waiting(), for the handler of an answer that goes on

  size_t waiting() const REQUIRES(mutex) { return out_.size() - sent_; }
  void keepToSend(const char* data, size_t size) REQUIRES(mutex) {
    if (waiting() == 0) {
      ++awaiting_.answers;
      since = progress = Steady::now();
    }
    out_.append(data, size);
    waitingNow = waiting();
  }
  // Sends what waits as far as the socket takes it; false when the connection broke.
  bool sendWaiting() REQUIRES(mutex) {
    const ssize_t n = sendNow(fd, out_.data() + sent_, waiting());
    if (n < 0) return false;
    if (n == 0) return true;
    progress = Steady::now();
    sent_ += static_cast<size_t>(n);
    if (waiting() == 0) {
      --awaiting_.answers;
      std::string().swap(out_);
      sent_ = 0;
    }
    waitingNow = waiting();
    return true;
  }
  // What waits is dropped.
  void forget() REQUIRES(mutex) {
    if (waiting() > 0) --awaiting_.answers;
    std::string().swap(out_);
    sent_ = 0;
    waitingNow = 0;
  }
  // Given up, its reader having broken the connection, or stopped reading, or waited longest past the
  // bound: a handler still writing learns so (one that goes on, at once, through `broken`).
  void giveUp(std::vector<std::shared_ptr<OngoingAnswer>>& broken) REQUIRES(mutex) {
    failed = true;
    forget();
    if (answered || fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    if (watch) broken.push_back(watch);
  }
  // Once answered and sent (or given up), the connection goes back to wait for its next request (into
  // `back`) or is closed; true when the gate is done with it.
  bool settle(std::vector<std::pair<int, std::string>>& back, bool stopping) REQUIRES(mutex) {
    if (fd < 0) return true;
    if (!answered || (!failed && waiting() > 0)) return false;
    if (keep && !failed && !stopping) {
      back.emplace_back(fd, std::move(unread));
      fd = -1;
    } else {
      close();
    }
    return true;
  }
  // Closed; one given up is reset, so that what its socket still holds for the other side goes at once.
  void close() REQUIRES(mutex) {
    forget();
    if (fd >= 0 && failed) {
      const linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

 private:
  PageServer::Awaiting& awaiting_;
  std::string out_ GUARDED_BY(mutex);
  size_t sent_ GUARDED_BY(mutex) = 0;
};

namespace {

// A request's connection as the handlers read and answer it: the head and body the gate read (and what came
// after them) first, then the socket, within the body's deadline. What the handler writes goes to the
// socket as far as it takes it at once; the rest waits in the answer's output, which the gate sends.
class GatedStream final : public httplib::Stream {
 public:
  GatedStream(std::shared_ptr<AnswerOutput> output, int fd, std::string request, const PageServerLimits& limits,
              std::function<void(bool)> hold)
      : output_(std::move(output)), fd_(fd), replay_(std::move(request)), bodyDeadline_(Steady::now() + limits.body),
        streamBytes_(limits.streamBytes), hold_(std::move(hold)) {}

  bool is_readable() const override {
    return at_ < replay_.size() || waitToRead(fd_, millisUntil(bodyDeadline_));
  }
  // Whether more may be written: never waits.
  bool is_writable() const override {
    AnswerOutput& o = *output_;
    MutexLock lock(o.mutex);
    return !o.failed && o.fd >= 0 && (!o.ongoing || o.waiting() < streamBytes_);
  }
  ssize_t read(char* ptr, size_t size) override {
    if (at_ < replay_.size()) {
      const size_t n = std::min(size, replay_.size() - at_);
      std::memcpy(ptr, replay_.data() + at_, n);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      if (!waitToRead(fd_, millisUntil(bodyDeadline_))) return -1;
      const ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    AnswerOutput& o = *output_;
    bool list = false;
    {
      MutexLock lock(o.mutex);
      if (o.failed || o.fd < 0) return -1;
      size_t done = 0;
      if (o.waiting() == 0) {
        const ssize_t n = sendNow(o.fd, ptr, size);
        if (n < 0) {
          o.failed = true;
          return -1;
        }
        done = static_cast<size_t>(n);
      }
      if (done == size) return static_cast<ssize_t>(size);
      // An answer that goes on, this far behind: its reader has stalled.
      if (o.ongoing && o.waiting() + (size - done) > streamBytes_) {
        o.failed = true;
        o.forget();
        return -1;
      }
      o.keepToSend(ptr + done, size - done);
      list = !o.listed;
      o.listed = true;
    }
    hold_(list);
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

  const std::shared_ptr<AnswerOutput> output_;
  const int fd_;  // open while the handler runs: only its end, or the gate after it, closes it
  const std::string replay_;
  size_t at_ = 0;
  const Steady::time_point bodyDeadline_;
  const size_t streamBytes_;
  // Tells the gate that something waits to be sent (true the first time: the output is to be listed).
  const std::function<void(bool)> hold_;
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
  std::shared_ptr<AnswerOutput> output;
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


int OngoingAnswer::watchedFd() {
  MutexLock lock(mutex_);
  return fd_;
}

std::function<void()> OngoingAnswer::closedByPeer() {
  MutexLock lock(mutex_);
  if (fd_ < 0) return nullptr;
  closed_ = true;
  return std::move(onChange_);
}

std::function<void()> OngoingAnswer::drained() {
  MutexLock lock(mutex_);
  if (fd_ < 0 || closed_) return nullptr;
  return onChange_;
}

bool OngoingAnswer::blocked() const { return output_->waitingNow > 0; }

size_t OngoingAnswer::unreadBytes() {
  size_t bytes = output_->waitingNow;
  MutexLock lock(mutex_);
  int queued = 0;
  if (fd_ >= 0 && ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0) bytes += static_cast<size_t>(queued);
  return bytes;
}

void OngoingAnswer::finished() {
  MutexLock lock(mutex_);
  fd_ = -1;
  onChange_ = nullptr;
}

PageServer::PageServer(PageServerLimits limits) : limits_(limits) {
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  keep_alive_timeout_sec_ = std::max<time_t>(1, limits_.head.count() / 1000);
  set_payload_max_length(limits_.bodyBytes);
  // Answers are sent whole (the gate drops Range headers): none says it takes ranges, as the library's
  // answer to a HEAD would.
  set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    response.headers.erase("Accept-Ranges");
  });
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

std::shared_ptr<OngoingAnswer> PageServer::watchAnswer(std::function<void()> onChange) {
  if (answering.fd < 0) return nullptr;
  if (!answering.watch) {
    answering.watch = std::make_shared<OngoingAnswer>(answering.fd, std::move(onChange), answering.output);
    {
      MutexLock lock(answering.output->mutex);
      answering.output->ongoing = true;
      answering.output->watch = answering.watch;
    }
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

  // Ongoing answers given up, or whose readers took all that waited, whose handlers are to learn it;
  // connections answered and sent, to go back.
  std::vector<std::shared_ptr<OngoingAnswer>> broken, drained;
  std::vector<std::pair<int, std::string>> answeredAll;
  std::vector<pollfd> polled;
  std::vector<std::shared_ptr<OngoingAnswer>> watching;
  std::vector<std::shared_ptr<AnswerOutput>> outputs;
  char buffer[16 * 1024];
  while (!stopping_) {
    std::vector<std::pair<int, std::string>> back;
    {
      MutexLock lock(mutex_);
      back.swap(returned_);
      watching = watched_;
      outputs = writing_;
    }
    for (auto& [fd, unread] : back) add(fd, unread);
    // Requests read whole go to free threads, in the order they came, before the gate sleeps: one read with
    // the request before it on its connection has nothing more to come that would wake it.
    {
      MutexLock lock(mutex_);
      for (Waiting& w : waiting) {
        if (busy_ >= limits_.threads) break;
        if (!w.readWhole()) continue;
        ++busy_;
        const int fd = w.fd;
        held -= w.request.size();
        pool_->enqueue(
            [this, fd, request = std::move(w.request)]() mutable { answer(fd, std::move(request)); });
        w.request.clear();
        w.fd = -1;
      }
    }
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.fd < 0; }),
                  waiting.end());

    polled.assign({{listener_, POLLIN, 0}, {wake_, POLLIN, 0}});
    Steady::time_point next = Steady::now() + limits_.idle;
    for (const Waiting& w : waiting) {
      // One read whole waits for a thread, unwatched.
      polled.push_back({w.readWhole() ? -1 : w.fd, POLLIN, 0});
      if (!w.readWhole()) next = std::min(next, w.deadline);
    }
    for (const auto& answer : watching) polled.push_back({answer->watchedFd(), POLLRDHUP, 0});
    const size_t firstOutput = polled.size();
    for (const auto& output : outputs) {
      AnswerOutput& o = *output;
      MutexLock lock(o.mutex);
      const bool sending = o.fd >= 0 && !o.failed && o.waiting() > 0;
      polled.push_back({sending ? o.fd : -1, POLLOUT, 0});
      if (sending) next = std::min(next, o.progress + limits_.write);
    }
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
    // What waits for the readers of answers: sent as far as they take it, given up when they stopped
    // reading; past the bound of all that waits, the answer that has waited longest gives way. The handler
    // of an answer that goes on learns when its reader has taken all. The bound counts only the answers
    // listed here: one a handler has begun to keep but not yet listed would be over the bound unseen, and
    // a newer one would give way in its place. Once listed it wakes the gate and counts.
    std::vector<std::shared_ptr<AnswerOutput>> over;
    size_t waitingBytes = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
      AnswerOutput& o = *outputs[i];
      MutexLock lock(o.mutex);
      if (o.fd >= 0 && !o.failed && o.waiting() > 0) {
        if (polled[firstOutput + i].revents && !o.sendWaiting()) {
          o.giveUp(broken);
        } else if (o.waiting() > 0 && now - o.progress >= limits_.write) {
          o.giveUp(broken);
        } else if (o.waiting() == 0 && o.watch) {
          drained.push_back(o.watch);
        }
      }
      if (o.fd >= 0 && !o.failed) waitingBytes += o.waiting();
      if (o.settle(answeredAll, stopping_)) over.push_back(outputs[i]);
    }
    while (waitingBytes > limits_.writeBytes) {
      AnswerOutput* oldest = nullptr;
      Steady::time_point oldestSince;
      for (const auto& output : outputs) {
        AnswerOutput& o = *output;
        MutexLock lock(o.mutex);
        if (o.fd < 0 || o.failed || o.waiting() == 0 || (oldest && o.since >= oldestSince)) continue;
        oldest = &o;
        oldestSince = o.since;
      }
      if (!oldest) break;
      MutexLock lock(oldest->mutex);
      waitingBytes -= std::min(waitingBytes, oldest->waiting());
      oldest->giveUp(broken);
      if (oldest->settle(answeredAll, stopping_))
        for (const auto& output : outputs)
          if (output.get() == oldest) over.push_back(output);
    }
    {
      MutexLock lock(mutex_);
      for (const auto& output : over) writing_.erase(std::remove(writing_.begin(), writing_.end(), output), writing_.end());
      for (auto& given : answeredAll) returned_.push_back(std::move(given));
    }
    answeredAll.clear();
    for (const auto& answer : broken)
      if (std::function<void()> onClose = answer->closedByPeer()) onClose();
    broken.clear();
    for (const auto& answer : drained)
      if (std::function<void()> onDrained = answer->drained()) onDrained();
    drained.clear();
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
  }
  for (Waiting& w : waiting)
    if (w.fd >= 0) ::close(w.fd);
  pool_->shutdown();
  std::vector<std::shared_ptr<AnswerOutput>> left;
  {
    MutexLock lock(mutex_);
    for (auto& [fd, unread] : returned_) ::close(fd);
    returned_.clear();
    watched_.clear();
    left.swap(writing_);
  }
  for (const auto& output : left) {
    MutexLock lock(output->mutex);
    output->close();
  }
}

void PageServer::answer(int fd, std::string request) {
  auto output = std::make_shared<AnswerOutput>(fd, awaiting_);
  GatedStream stream(output, fd, std::move(request), limits_, [this, output](bool list) {
    if (list) {
      MutexLock lock(mutex_);
      writing_.push_back(output);
    }
    wake();
  });
  bool closed = false;
  const bool last = stopping_;
  answering.fd = fd;
  answering.output = output;
  const bool written = process_request(stream, last, closed, [](httplib::Request&) {});
  std::shared_ptr<OngoingAnswer> watch = std::move(answering.watch);
  answering = Answering();
  if (watch) {
    watch->finished();
    MutexLock lock(mutex_);
    watched_.erase(std::remove(watched_.begin(), watched_.end(), watch), watched_.end());
  }
  // An answer that went on is not followed by another on the same connection.
  const bool kept = written && !closed && !last && !watch;
  // Done here when all went or nothing more can; else the gate sends the rest and then does the same.
  bool back = false;
  {
    MutexLock lock(output->mutex);
    output->answered = true;
    output->keep = kept;
    output->watch.reset();
    if (output->failed || stopping_ || output->waiting() == 0) {
      if (kept && !output->failed && !stopping_) {
        back = true;
        output->fd = -1;
      } else {
        output->close();
      }
    } else {
      output->unread = stream.unread();
    }
  }
  {
    MutexLock lock(mutex_);
    --busy_;
    if (back) {
      if (stopping_) {
        ::close(fd);
      } else {
        returned_.emplace_back(fd, stream.unread());
      }
    }
  }
  wake();
}

std::optional<uint64_t> numberParam(const httplib::Request& request, const char* name) {
  if (!request.has_param(name)) return std::nullopt;
  const std::string text = request.get_param_value(name);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void answerHead(httplib::Response& response, const char* contentType) {
  response.set_header("Cache-Control", "no-cache");
  response.set_chunked_content_provider(contentType, [](size_t, httplib::DataSink&) { return false; });
}

}  // namespace platform
