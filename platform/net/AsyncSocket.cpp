/*
 * Drives one non-blocking TCP connection from the main run loop as a state machine of Idle,
 * Connecting and Connected. Connecting resolves the host, opens a descriptor and watches it; the
 * loop then reports events, which finish the connect or move bytes between the kernel and the
 * queues of reads and writes. Received bytes gather in one buffer, from which queued reads are cut
 * in order. Delegate calls are posted to a later turn and dropped if the socket object is gone by
 * then. Closing resets the whole state, so the same object can connect again.
 */
#include "platform/net/AsyncSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>

#include "platform/core/InFlight.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

// The buffer grows by this much before each recv and shrinks back to what came, so a full turn is
// 16 such chunks.
constexpr size_t kReadChunk = 64 * 1024;
// Bytes taken from the kernel in one turn of the loop, so one busy peer cannot hold the loop.
constexpr size_t kMaxReadPerTurn = 1024 * 1024;

Error posixError(int err) { return Error(kPosixErrorDomain, err, std::strerror(err)); }

// Gives numeric text and the port in host byte order. For a family other than IPv4 or IPv6 it
// returns false and leaves both outputs untouched, so callers set their defaults first.
bool addressText(const sockaddr_storage& ss, std::string* host, uint16_t* port) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    *port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    *port = ntohs(a->sin6_port);
  } else {
    return false;
  }
  *host = buf;
  return true;
}

}  // namespace

// Held by shared_ptr so that loop callbacks can keep weak pointers to it. It may outlive its
// AsyncSocket for the length of a running callback, with owner null.
struct AsyncSocket::Impl : std::enable_shared_from_this<Impl> {
  enum class State { Idle, Connecting, Connected };
  struct Read {
    size_t length;
    long tag;
  };
  struct Write {
    Bytes data;
    // Bytes the kernel has already taken. It stays below data.size() while the block is queued,
    // because empty blocks are refused and finished ones are popped.
    size_t offset;
    long tag;
  };

  AsyncSocket* owner = nullptr;
  AsyncSocketDelegate* delegate = nullptr;
  bool autoDisconnect = true;
  State state = State::Idle;
  int fd = -1;
  RunLoop::Id watch = 0;
  RunLoop::Id connectTimer = 0;
  std::string host;
  uint16_t port = 0;
  Bytes buffer;
  // Bytes before this index were already handed out. With 10 bytes in the buffer and a start of 4,
  // 6 are still unread.
  size_t bufferStart = 0;
  bool readEof = false;
  std::deque<Read> reads;
  std::deque<Write> writes;
  // The peer owes answers: to the connect while connecting, and to the requests the owner says owe one.
  InFlight::Answer connecting;
  InFlight::Answers answers;

  size_t buffered() const { return buffer.size() - bufferStart; }

  // Queues one delegate call for a later turn of the main loop.
  void deliver(std::function<void(AsyncSocketDelegate&, AsyncSocket&)> call) {
    std::weak_ptr<Impl> weak = shared_from_this();
    RunLoop::main().post([weak, call = std::move(call)] {
      // The strong pointer keeps the Impl alive through the call, in which the delegate may
      // destroy the AsyncSocket. Owner and delegate are checked when the call runs, not when it is
      // queued.
      auto self = weak.lock();
      if (!self || !self->owner || !self->delegate) return;
      call(*self->delegate, *self->owner);
    });
  }

  // Derives the wanted events from the state and both queues, so it has to run again after a
  // change to either. Otherwise the loop would sleep through work or wake for nothing.
  void updateEvents() {
    if (!watch) return;
    short events = 0;
    if (state == State::Connecting) {
      events = POLLOUT;
    } else if (state == State::Connected) {
      // Input is asked for only while the first read lacks bytes, so unread data stays in the
      // kernel and slows the peer. It also means that the peer's end of sending goes unnoticed
      // until a read waits. After the end, a descriptor stays readable and would wake the loop
      // without pause.
      if (!readEof && !reads.empty() && buffered() < reads.front().length) events |= POLLIN;
      if (!writes.empty()) events |= POLLOUT;
    }
    RunLoop::main().setFdEvents(watch, events);
  }

  // Returns to Idle without telling the delegate. Each handle is checked first, so calling it on
  // an idle socket does no harm.
  void closeSocket() {
    if (connectTimer) RunLoop::main().cancel(connectTimer);
    connectTimer = 0;
    // The watch goes before the descriptor is closed, since the kernel may give the same number to
    // the next file opened.
    if (watch) RunLoop::main().unwatchFd(watch);
    watch = 0;
    if (fd >= 0) ::close(fd);
    fd = -1;
    state = State::Idle;
    host.clear();
    port = 0;
    buffer.clear();
    bufferStart = 0;
    readEof = false;
    reads.clear();
    writes.clear();
    connecting.end();
    answers.clear();
  }

  void closeWithError(std::optional<Error> error) {
    // A second close finds Idle and reports nothing, so each connection ends with one disconnect
    // call at most.
    if (state == State::Idle) return;
    closeSocket();
    deliver([error](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidDisconnect(s, error); });
  }

  bool connect(const std::string& toHost, uint16_t toPort, double timeout, Error* error) {
    auto fail = [error](Error e) {
      if (error) *error = std::move(e);
      return false;
    };
    if (state != State::Idle)
      return fail(Error(kAsyncSocketErrorDomain, kAsyncSocketBadConfigError,
                        "Attempting to connect while connecting or connected; disconnect first"));
    if (toHost.empty())
      return fail(Error(kAsyncSocketErrorDomain, kAsyncSocketBadParamError, "No host to connect to"));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The first try only parses a numeric address. EAI_NONAME means the text is a name, and the
    // second try does a real, blocking lookup.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string service = std::to_string(toPort);
    addrinfo* found = nullptr;
    int rc = getaddrinfo(toHost.c_str(), service.c_str(), &hints, &found);
    if (rc == EAI_NONAME) {
      hints.ai_flags = AI_NUMERICSERV;
      rc = getaddrinfo(toHost.c_str(), service.c_str(), &hints, &found);
    }
    if (rc != 0 || !found) {
      if (found) freeaddrinfo(found);
      return fail(Error(kAsyncSocketResolveErrorDomain, rc, gai_strerror(rc)));
    }
    const addrinfo* chosen = found;
    for (const addrinfo* a = found; a; a = a->ai_next) {
      if (a->ai_family == AF_INET) {
        chosen = a;
        break;
      }
    }
    sockaddr_storage target{};
    std::memcpy(&target, chosen->ai_addr, chosen->ai_addrlen);
    const socklen_t targetLen = chosen->ai_addrlen;
    const int family = chosen->ai_family;
    freeaddrinfo(found);

    fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(posixError(errno));
    // Set before connecting, because closeWithError() ignores an Idle socket and a failure at once
    // would go unreported.
    state = State::Connecting;
    connecting.begin();
    std::weak_ptr<Impl> weak = shared_from_this();
    watch = RunLoop::main().watchFd(fd, POLLOUT, [weak](int, short revents) {
      if (auto self = weak.lock()) self->onEvents(revents);
    });
    // A connect that succeeds at once takes the same path as a pending one: the descriptor is
    // writable, and onEvents() completes it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), targetLen) != 0 && errno != EINPROGRESS) {
      // The attempt started and failed at once; its outcome is told like any other.
      closeWithError(posixError(errno));
      return true;
    }
    if (timeout > 0) {
      connectTimer = RunLoop::main().postAfter(timeout, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The timer has fired, so its id is forgotten before closeSocket() could cancel it.
        self->connectTimer = 0;
        if (self->state == State::Connecting)
          self->closeWithError(
              Error(kAsyncSocketErrorDomain, kAsyncSocketConnectTimeoutError, "Attempt to connect to host timed out"));
      });
    }
    return true;
  }

  void onEvents(short revents) {
    auto keep = shared_from_this();  // a delegate may not run here, but closing drops the watch
    if (state == State::Connecting) {
      int err = 0;
      socklen_t len = sizeof err;
      // Writability alone does not mean success; SO_ERROR holds the result of the attempt. Reading
      // it also clears it, so it is read once here.
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      if (err == 0 && !(revents & (POLLOUT | POLLERR | POLLHUP))) return;
      if (err != 0) {
        closeWithError(posixError(err));
        return;
      }
      onConnected();
      return;
    }
    if (state != State::Connected) return;
    // A read or write that was tried finds the connection's error by itself. The fallback below is
    // for events that came with nothing queued to meet them.
    bool handled = false;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!reads.empty() && !readEof) {
        doRead();
        handled = true;
      }
    }
    // The state is checked again because doRead() may have closed the socket.
    if (state == State::Connected && (revents & (POLLOUT | POLLERR | POLLHUP)) && !writes.empty()) {
      doWrite();
      handled = true;
    }
    if (!handled && state == State::Connected && (revents & (POLLERR | POLLHUP | POLLNVAL))) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      closeWithError(err ? std::optional<Error>(posixError(err))
                         : std::optional<Error>(Error(kAsyncSocketErrorDomain, kAsyncSocketClosedError,
                                                      "Socket closed by remote peer")));
      return;
    }
    if (state == State::Connected) updateEvents();
  }

  void onConnected() {
    if (connectTimer) RunLoop::main().cancel(connectTimer);
    connectTimer = 0;
    state = State::Connected;
    connecting.end();
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) addressText(peer, &host, &port);
    // Copied, because a close before the posted call runs would clear the fields.
    std::string h = host;
    uint16_t p = port;
    deliver([h, p](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidConnectToHost(s, h, p); });
    doWrite();  // blocks queued while connecting
    if (state == State::Connected) {
      completeReads();
      updateEvents();
    }
  }

  // Hands every read the buffer can satisfy to the delegate, in order.
  void completeReads() {
    // With "abcdef" buffered and reads of 2, 3 and 1 queued, the start moves 0, 2, 5, 6 and three
    // calls are posted; then the buffer is emptied.
    while (!reads.empty() && buffered() >= reads.front().length) {
      Read r = reads.front();
      reads.pop_front();
      auto first = buffer.begin() + static_cast<std::ptrdiff_t>(bufferStart);
      Bytes data(first, first + static_cast<std::ptrdiff_t>(r.length));
      bufferStart += r.length;
      deliver([data = std::move(data), tag = r.tag](AsyncSocketDelegate& d, AsyncSocket& s) {
        d.socketDidReadData(s, data, tag);
      });
    }
    if (bufferStart == buffer.size()) {
      buffer.clear();
      bufferStart = 0;
    } else if (bufferStart > buffer.size() / 2) {
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bufferStart));
      bufferStart = 0;
    }
  }

  void doRead() {
    size_t taken = 0;
    while (taken < kMaxReadPerTurn) {
      const size_t old = buffer.size();
      buffer.resize(old + kReadChunk);
      ssize_t n = ::recv(fd, buffer.data() + old, kReadChunk, 0);
      if (n > 0) {
        buffer.resize(old + static_cast<size_t>(n));
        taken += static_cast<size_t>(n);
        continue;
      }
      buffer.resize(old);
      if (n == 0) {
        readEof = true;
        answers.clear();  // nothing more can come
        break;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      const int err = errno;
      // Bytes that came before the failure still complete their reads, and those calls are posted
      // ahead of the disconnect. The error was saved first, as later calls may change errno.
      completeReads();
      closeWithError(posixError(err));
      return;
    }
    completeReads();
    if (readEof) {
      if (autoDisconnect) {
        closeWithError(Error(kAsyncSocketErrorDomain, kAsyncSocketClosedError, "Socket closed by remote peer"));
        return;
      }
      deliver([](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidCloseReadStream(s); });
    }
  }

  void doWrite() {
    while (state == State::Connected && !writes.empty()) {
      Write& w = writes.front();
      // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
      // process by default. A partial send only moves the offset, and the rest follows on a later
      // pass.
      ssize_t n = ::send(fd, w.data.data() + w.offset, w.data.size() - w.offset, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        closeWithError(posixError(errno));
        return;
      }
      w.offset += static_cast<size_t>(n);
      if (w.offset == w.data.size()) {
        long tag = w.tag;
        writes.pop_front();
        deliver([tag](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidWriteData(s, tag); });
      }
    }
  }
};

AsyncSocket::AsyncSocket(AsyncSocketDelegate* delegate) : impl_(std::make_shared<Impl>()) {
  impl_->owner = this;
  impl_->delegate = delegate;
}

AsyncSocket::~AsyncSocket() {
  // Clearing the owner silences calls already posted, and closeSocket() posts no new one.
  impl_->owner = nullptr;
  impl_->closeSocket();
}

void AsyncSocket::setDelegate(AsyncSocketDelegate* delegate) { impl_->delegate = delegate; }
AsyncSocketDelegate* AsyncSocket::delegate() const { return impl_->delegate; }

bool AsyncSocket::autoDisconnectOnClosedReadStream() const { return impl_->autoDisconnect; }
void AsyncSocket::setAutoDisconnectOnClosedReadStream(bool on) { impl_->autoDisconnect = on; }

bool AsyncSocket::connectToHost(const std::string& host, uint16_t port, Error* error) {
  assertMainThread();
  return impl_->connect(host, port, -1, error);
}

bool AsyncSocket::connectToHost(const std::string& host, uint16_t port, double timeout, Error* error) {
  assertMainThread();
  return impl_->connect(host, port, timeout, error);
}

void AsyncSocket::readDataToLength(size_t length, long tag) {
  assertMainThread();
  if (length == 0 || impl_->state == Impl::State::Idle) return;
  impl_->reads.push_back(Impl::Read{length, tag});
  // Bytes left over from an earlier recv may already satisfy this read, and the kernel would send
  // no event for them.
  if (impl_->state == Impl::State::Connected) {
    impl_->completeReads();
    impl_->updateEvents();
  }
}

void AsyncSocket::writeData(Bytes data, long tag) {
  assertMainThread();
  if (data.empty() || impl_->state == Impl::State::Idle) return;
  impl_->writes.push_back(Impl::Write{std::move(data), 0, tag});
  // Sent at once only when nothing was queued before it. Otherwise an earlier block is still
  // waiting for the descriptor to become writable, and order must hold.
  if (impl_->state == Impl::State::Connected && impl_->writes.size() == 1) impl_->doWrite();
  if (impl_->state == Impl::State::Connected) impl_->updateEvents();
}

void AsyncSocket::oweAnswer(uint64_t kind, double seconds, int count) {
  assertMainThread();
  // Once the peer has finished sending, no answer can arrive, so none is recorded as owed.
  if (impl_->state == Impl::State::Idle || impl_->readEof) return;
  impl_->answers.owe(kind, seconds, count);
}

bool AsyncSocket::answerCame(uint64_t kind) {
  assertMainThread();
  return impl_->answers.came(kind);
}

void AsyncSocket::disconnect() {
  assertMainThread();
  impl_->closeWithError(std::nullopt);
}

bool AsyncSocket::isConnected() const { return impl_->state == Impl::State::Connected; }
bool AsyncSocket::isDisconnected() const { return impl_->state == Impl::State::Idle; }
std::string AsyncSocket::connectedHost() const { return isConnected() ? impl_->host : std::string(); }
uint16_t AsyncSocket::connectedPort() const { return isConnected() ? impl_->port : 0; }

std::string AsyncSocket::localHost() const {
  std::string host;
  uint16_t port = 0;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // The kernel is asked on each call; when not connected, or when that fails, the empty default is
  // returned.
  if (!isConnected() || ::getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return host;
  addressText(ss, &host, &port);
  return host;
}

uint16_t AsyncSocket::localPort() const {
  std::string host;
  uint16_t port = 0;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (!isConnected() || ::getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  addressText(ss, &host, &port);
  return port;
}

}  // namespace platform
