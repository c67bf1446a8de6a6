/*
 * Carries one TCP connection on the socket thread: connect, send and disconnect post blocks there,
 * and the run loop's descriptor watch drives the rest. Connecting resolves the host, waits for
 * writability or a timeout, and then reports ready or first runs the key exchange. With ciphering
 * on, received bytes are deciphered before they are framed for the listener, and sent packets are
 * enciphered into a write buffer that drains as the kernel takes it. Ciphering and the listener
 * have to be set before connecting. A recorded generation number tells whether the loop that
 * watched the descriptor still serves.
 */
#include "mobilelink/link/KivoAsyncSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mobilelink/link/KivoSockEnv.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "utils/codec/Rc4Stream.h"
#include "utils/codec/WireRsaKey.h"

// The constructor is private, so make_shared cannot reach it. The result must be owned by a
// shared_ptr, because the posted work and the loop callbacks start from shared_from_this.
std::shared_ptr<KivoAsyncSocket> KivoAsyncSocket::initWithHost(const std::string& host, int32_t port) {
  return std::shared_ptr<KivoAsyncSocket>(new KivoAsyncSocket(host, port));
}

KivoAsyncSocket::KivoAsyncSocket(std::string host, int32_t port) : host_(std::move(host)), port_(port) {}

KivoAsyncSocket::~KivoAsyncSocket() {
  if (fd_ < 0) return;
  // The loop's watch goes before the descriptor, so that no other descriptor reusing the number is watched.
  // The last owner may let go on any thread while the socket thread stops: the environment checks that its
  // loop still runs and drops the watch under one lock.
  if (auto env = env_.lock()) env->dropWatch(envGeneration_, watch_, connectTimer_);
  ::close(fd_);
}

void KivoAsyncSocket::setDataDelegate(KivoAsyncSocketDelegate* delegate) {
  // Declared before the lock and so destroyed after it: if this was the last owner of the earlier
  // listener, that listener's destructor runs with the mutex already released.
  std::shared_ptr<KivoAsyncSocketDelegate> old;
  platform::RecursiveMutexLock lock(delegateMutex_);
  old.swap(keptDelegate_);
  dataDelegate_ = delegate;
}

void KivoAsyncSocket::setDataDelegate(std::shared_ptr<KivoAsyncSocketDelegate> delegate) {
  platform::RecursiveMutexLock lock(delegateMutex_);
  dataDelegate_ = delegate.get();
  keptDelegate_ = std::move(delegate);
}

template <class F>
void KivoAsyncSocket::tell(F&& call) {
  platform::RecursiveMutexLock lock(delegateMutex_);
  // An event that finds no listener is dropped, not kept for a later one.
  if (dataDelegate_) call(*dataDelegate_);
}

platform::Bytes KivoAsyncSocket::offeredPublicKey() const {
  platform::MutexLock lock(keyMutex_);
  return offeredKey_;
}

void KivoAsyncSocket::onSocketThread(void (KivoAsyncSocket::*work)()) {
  auto self = shared_from_this();
  KivoSockEnv::postToCurrent([self, work] {
    // Checked when the block runs, not when it is posted, because the socket may be frozen while
    // the block waits in the queue.
    if (!self->frozen_) ((*self).*work)();
  });
}

// Returns true only if it dropped a descriptor. The watch and timer ids are zeroed without a call
// to loop_, since they belong to a loop of another generation. Callers run this before they touch
// loop_ or the descriptor.
bool KivoAsyncSocket::abandonIfStale() {
  if (fd_ < 0) return false;
  auto env = env_.lock();
  if (env && env->serves(envGeneration_)) return false;
  ::close(fd_);
  fd_ = -1;
  watch_ = 0;
  connectTimer_ = 0;
  connected_ = false;
  writeBuf_.clear();
  return true;
}

void KivoAsyncSocket::connect() {
  auto self = shared_from_this();
  // The thread that takes the connection keeps the socket in its care: if it gets stuck, the socket is
  // reported lost from its successor.
  KivoSockEnv::postToCurrent(
      [self] {
        if (!self->frozen_) self->connectNow();
      },
      self);
}

void KivoAsyncSocket::freeze() { frozen_ = true; }

void KivoAsyncSocket::reportReplacedThread() {
  // Only tried, never waited for: the stuck thread may hold the mutex for an unknown time, and a
  // plain lock would block the new socket thread as well.
  if (!delegateMutex_.try_lock()) {
    // The stuck thread is inside a call to the listener right now; ask again shortly.
    auto self = shared_from_this();
    if (auto* loop = platform::RunLoop::current())
      loop->postAfter(1, [self] { self->reportReplacedThread(); });
    return;
  }
  // adopt_lock takes over the hold that try_lock has just gained, so the mutex is released exactly
  // once, after the listener has returned.
  platform::RecursiveMutexLock lock(delegateMutex_, std::adopt_lock);
  // Told like a lost connection, with the listener cleared while it is told.
  KivoAsyncSocketDelegate* delegate = dataDelegate_;
  auto kept = std::move(keptDelegate_);
  dataDelegate_ = nullptr;
  if (!delegate) return;
  Log::i("net", "onSocketDidDisconnect:%s:%d (socket thread replaced)", host_.c_str(), port_);
  delegate->kivosockDisconnected(*this);
}

void KivoAsyncSocket::setEnableCrypt(bool on) {
  if (on) {
    // RC4 keeps a position in its key stream, so each direction needs a cipher of its own. They
    // have no session key until processExchangeKeyRes sets it.
    rc4Enc_ = std::make_unique<Rc4Stream>();
    rc4Dec_ = std::make_unique<Rc4Stream>();
  }
  enableCrypt_ = on;
}

std::string KivoAsyncSocket::description() const { return "addr:" + host_ + ":" + std::to_string(port_); }

// ---- everything below runs on the socket thread ----

void KivoAsyncSocket::connectNow() {
  // Without this, a descriptor left over from a stopped socket thread would make the check below
  // refuse the new connect.
  abandonIfStale();
  auto fail = [this](int code, const char* text) {
    Log::e("net", "connectToHost error:%ld %s", static_cast<long>(code), text);
    status_ = kConnectFailed;
    tell([this](KivoAsyncSocketDelegate& d) { d.kivosockConnectFail(*this); });
  };
  // The range is checked before the cast to uint16_t further down, which would wrap: 65537 would
  // become port 1.
  if (fd_ >= 0 || port_ <= 0 || port_ > 65535) {
    fail(EINVAL, "bad state or port");
    return;
  }
  std::string address = host_;
  in_addr addr{};
  // A dotted IPv4 address is parsed directly and skips name resolution. For a name, the first
  // resolved address is the one tried.
  if (inet_pton(AF_INET, address.c_str(), &addr) != 1) {
    auto resolved = NetUtil::resolveDNS(host_);
    if (!resolved || inet_pton(AF_INET, resolved->front().c_str(), &addr) != 1) {
      fail(EHOSTUNREACH, "host not resolved");
      return;
    }
  }
  // Non-blocking, so that a slow server cannot hold up the socket thread: connect returns
  // EINPROGRESS and the watch reports the outcome.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    fail(errno, strerror(errno));
    return;
  }
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port_));
  sin.sin_addr = addr;
  const int rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  if (rc != 0 && errno != EINPROGRESS) {
    // Saved first, because the close inside closeFd may overwrite errno.
    const int err = errno;
    closeFd();
    fail(err, strerror(err));
    return;
  }
  Log::i("net", "Connecting %s:%d", host_.c_str(), port_);
  status_ = kConnecting;
  auto env = KivoSockEnv::current();
  env_ = env;
  envGeneration_ = env ? env->generation() : 0;
  loop_ = platform::RunLoop::current();
  // The loop's callbacks hold the socket weakly. A strong reference would keep it alive for as
  // long as it is watched, and its destructor, which drops the watch, could not run.
  std::weak_ptr<KivoAsyncSocket> weak = shared_from_this();
  watch_ = loop_->watchFd(fd_, POLLOUT, [weak](int, short) {
    auto self = weak.lock();
    if (self && !self->frozen_) self->onConnectReady();
  });
  // This covers the TCP connect alone, as onConnected cancels it before any key exchange. The id
  // is zeroed when the timer fires, so that closeFd does not cancel a timer that is already spent.
  connectTimer_ = loop_->postAfter(KivoEnv::tcpConnTimeout(), [weak] {
    auto self = weak.lock();
    if (!self || self->frozen_) return;
    self->connectTimer_ = 0;
    if (!self->connected_) self->lost("connect timed out");
  });
}

// POLLOUT says that the attempt has ended, not that it succeeded; SO_ERROR holds the result. A
// refused port therefore comes through lost and is told as a disconnection, not as a connect
// failure.
void KivoAsyncSocket::onConnectReady() {
  if (fd_ < 0 || connected_) return;
  int err = 0;
  socklen_t len = sizeof err;
  getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err == EINPROGRESS) return;
  if (err != 0) {
    lost(strerror(err));
    return;
  }
  onConnected();
}

void KivoAsyncSocket::onConnected() {
  auto self = shared_from_this();
  // Set before updateWatch, which does nothing while this is false. The call then replaces the
  // connect watch, which asked for POLLOUT alone, by one that also reads.
  connected_ = true;
  if (connectTimer_) loop_->cancel(connectTimer_);
  connectTimer_ = 0;
  Log::i("net", "didConnectToHost:%s:%d", host_.c_str(), port_);
  updateWatch();
  if (enableCrypt_) {
    status_ = kExchanging;
    sendExchangeKey();
  } else {
    status_ = kReady;
    tell([this](KivoAsyncSocketDelegate& d) { d.kivosockConnected(*this); });
  }
}

void KivoAsyncSocket::sendExchangeKey() {
  Log::i("lbs", "sendExchangeKey to %s:%d", host_.c_str(), port_);
  // Each connection makes its own key pair from the system's random source.
  rsa_ = WireRsaKey::generate();
  if (!rsa_) {
    Log::e("net", "sendExchangeKey no key pair");
    // The listener is told but the descriptor stays open, as with other failed exchanges, until
    // the owner disconnects or the peer closes.
    status_ = kExchangeFailed;
    tell([this](KivoAsyncSocketDelegate& d) { d.kivosockConnectFail(*this); });
    return;
  }
  PExchangeKey req;
  req.publicKey = rsa_->modulus();
  req.rsaE = rsa_->exponent();
  {
    platform::MutexLock lock(keyMutex_);
    offeredKey_ = req.publicKey;
  }
  // Written with writeRaw and thus in the clear, because no session key exists yet.
  auto packet = ProtoUtil::packProto(linkuri::kExchangeKey, req);
  if (packet) writeRaw(packet->data());
}

void KivoAsyncSocket::processExchangeKeyRes(const uint8_t* data, size_t length) {
  Log::i("lbs", "processExchangeKeyRes from %s:%d", host_.c_str(), port_);
  bool ok = false;
  try {
    ByteBuffer buf = ByteBuffer::wrap(data, length);
    // With fewer than 4 bytes there is no length word to peek at. INT32_MAX then exceeds the given
    // length, so the check below rejects the answer.
    const int32_t len = length >= 4 ? ProtoUtil::peekLength(buf) : INT32_MAX;
    if (len < 0 || static_cast<size_t>(len) > length || len < ProtoUtil::kHeaderLength) {
      Log::e("net", "processExchangeKeyRes get invalid len: %d > %d", len, static_cast<int>(length));
    } else {
      const int32_t uri = ProtoUtil::peekUri(buf);
      const int16_t res = ProtoUtil::peekRes(buf);
      if (uri != linkuri::kExchangeKeyRes || res != ProtoUtil::kResOk) {
        Log::e("net", "processExchangeKeyRes get invalid uri: %d, rescode %d", uri, res);
      } else {
        // The limit keeps the parser inside this packet even if more bytes follow it in memory.
        buf.setLimit(len);
        ProtoUtil::skipHead(buf);
        PExchangeKeyRes answer;
        try {
          answer.unmarshall(buf);
        } catch (const ByteBufferError& e) {
          Log::e("net", "processExchangeKeyRes %s", e.what());
        }
        std::optional<platform::Bytes> key;
        if (!answer.encSessionKey) {
          Log::e("lbs", "processExchangeKeyRes res.encSessionKey=nil");
        } else if (rsa_) {
          key = rsa_->decrypt(answer.encSessionKey->data(), answer.encSessionKey->size());
          if (!key || key->empty()) Log::e("lbs", "processExchangeKeyRes session key does not decipher");
        }
        if (key && !key->empty()) {
          Log::i("net", "session key length:%d", static_cast<int>(key->size()));
          if (key->size() > 16) (*key)[16] = 0;
          // Both ciphers start from the same session key but advance separately, because the two
          // directions carry different numbers of bytes.
          rc4Enc_->setKey(key->data(), static_cast<int>(key->size()));
          rc4Dec_->setKey(key->data(), static_cast<int>(key->size()));
          std::fill(key->begin(), key->end(), 0);
          ok = true;
        }
      }
    }
  } catch (const ByteBufferError& e) {
    Log::e("net", "processExchangeKeyRes %s", e.what());
  }
  rsa_.reset();  // the key pair served this one exchange
  if (!ok) {
    exchangeFailed();
    return;
  }
  // The status changes before the listener is told, so a listener that reads it from inside the
  // call already sees kReady.
  status_ = kReady;
  tell([this](KivoAsyncSocketDelegate& d) { d.kivosockConnected(*this); });
}

void KivoAsyncSocket::exchangeFailed() {
  rsa_.reset();
  status_ = kExchangeFailed;
  tell([this](KivoAsyncSocketDelegate& d) { d.kivosockConnectFail(*this); });
}

void KivoAsyncSocket::onReadable() {
  auto self = shared_from_this();
  uint8_t chunk[65536];
  const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n == 0) {
    lost("closed by peer");
    return;
  }
  if (n < 0) {
    // These mean that there is nothing to read just now; the link is intact and the watch stays.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    lost(strerror(errno));
    return;
  }
  if (status_ == kExchanging) {
    gatherExchangeKeyRes(chunk, static_cast<size_t>(n));
    return;
  }
  if (status_ == kExchangeFailed) return;  // the owner decides when to close
  receiveCiphered(chunk, static_cast<size_t>(n));
}

void KivoAsyncSocket::receiveCiphered(uint8_t* data, size_t length) {
  // Each received byte must pass through here once and in order. A skipped or repeated byte would
  // shift the key stream and garble all that follows.
  if (enableCrypt_) rc4Dec_->process(data, data, static_cast<uint32_t>(length));
  if (!frame(data, length)) lost("bad packet length");
}

void KivoAsyncSocket::gatherExchangeKeyRes(const uint8_t* data, size_t length) {
  // The answer may arrive in pieces: keep them until its length word is covered. A length no answer can
  // have fails the exchange at once instead of waiting for bytes that never make an answer.
  exchangeBuf_.insert(exchangeBuf_.end(), data, data + length);
  if (exchangeBuf_.size() < 4) return;
  const uint8_t* p = exchangeBuf_.data();
  // The length word is little-endian and counts the header too: 4c 00 00 00 gives 76, a whole
  // answer for a 512-bit key. As an unsigned value, ff ff ff ff lies above the limit instead of
  // being negative.
  const uint32_t need = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  if (need < static_cast<uint32_t>(ProtoUtil::kHeaderLength) || need > kMaxExchangeAnswerLength) {
    Log::e("net", "processExchangeKeyRes get invalid len: %d > %d", static_cast<int32_t>(need),
           static_cast<int>(exchangeBuf_.size()));
    exchangeBuf_.clear();
    exchangeFailed();
    return;
  }
  if (exchangeBuf_.size() < need) {
    Log::d("net", "waiting more data, cur len:%d, need:%d", static_cast<int>(exchangeBuf_.size()),
           static_cast<int>(need));
    return;
  }
  platform::Bytes answer;
  // The swap empties exchangeBuf_ and leaves the bytes in a local, where they stay valid while the
  // listener is called and until the ciphered rest has been handed on.
  answer.swap(exchangeBuf_);
  auto self = shared_from_this();
  processExchangeKeyRes(answer.data(), need);
  // Whatever the server sent after its answer is already ciphered.
  if (status_ == kReady && fd_ >= 0 && answer.size() > need)
    receiveCiphered(answer.data() + need, answer.size() - need);
}

bool PacketFramer::feed(const uint8_t* data, size_t length, uint32_t maxLength,
                        const std::function<void(const platform::Bytes&)>& deliver) {
  // A stop holds for one feed only; the next feed starts afresh.
  stopped_ = false;
  buf_.insert(buf_.end(), data, data + length);
  size_t at = 0;
  bool ok = true;
  while (!stopped_ && buf_.size() - at >= 4) {
    const uint8_t* p = buf_.data() + at;
    const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // For example, the bytes a5 00 7f 80 form 0x807f00a5. Shifted right by 4 and masked with 0xFFF
    // this gives 0x00a, a length of 10. This form can express at most 4095.
    const uint32_t need = (word & 0x80000000u) ? ((word >> 4) & 0xFFF) : word;
    // The lower bound also keeps the loop moving: a length of 0 would leave the offset where it is
    // for ever.
    if (need < static_cast<uint32_t>(ProtoUtil::kHeaderLength) || need > maxLength) {
      ok = false;
      break;
    }
    const size_t have = buf_.size() - at;
    if (need > have) {
      Log::d("net", "waiting more data, cur len:%d, need:%d", static_cast<int>(have), static_cast<int>(need));
      break;
    }
    platform::Bytes packet(p, p + need);
    at += need;
    deliver(packet);
  }
  if (stopped_ || !ok) {
    // After a bad length word the next packet boundary is unknown, so the remaining bytes are
    // discarded as well.
    buf_.clear();
  } else if (at > 0) {
    // Delivered packets are removed in one go: after packets of 10 and 12 bytes the offset is 22,
    // and an unfinished tail moves to the front for the next feed.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(at));
  }
  return ok;
}

bool KivoAsyncSocket::frame(const uint8_t* data, size_t length) {
  auto self = shared_from_this();
  return recvBuf_.feed(data, length, kMaxPacketLength, [this](const platform::Bytes& packet) {
    if (fd_ < 0) {
      recvBuf_.stop();
      return;
    }
    tell([this, &packet](KivoAsyncSocketDelegate& d) { d.kivosock(*this, packet); });
  });
}

void KivoAsyncSocket::sendData(const platform::Bytes& packet) {
  if (packet.empty()) return;
  auto self = shared_from_this();
  // The packet is copied into the block, as the caller's bytes may be gone by the time the socket
  // thread runs it.
  KivoSockEnv::postToCurrent([self, packet] {
    if (!self->frozen_) self->sendNow(packet);
  });
}

void KivoAsyncSocket::sendNow(const platform::Bytes& packet) {
  // Without a descriptor the packet is dropped, not queued for a later connection.
  if (abandonIfStale() || fd_ < 0) return;
  if (enableCrypt_ && status_ == kReady) {
    platform::Bytes out(packet.size());
    rc4Enc_->process(packet.data(), out.data(), static_cast<uint32_t>(packet.size()));
    writeRaw(out);
  } else {
    writeRaw(packet);
  }
}

void KivoAsyncSocket::writeRaw(const platform::Bytes& bytes) {
  // New bytes go behind those still waiting, which keeps the stream in order. Until the connection
  // stands they only collect here, and updateWatch then asks for POLLOUT to send them.
  writeBuf_.insert(writeBuf_.end(), bytes.begin(), bytes.end());
  if (connected_) onWritable();
}

void KivoAsyncSocket::onWritable() {
  while (fd_ >= 0 && !writeBuf_.empty()) {
    // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error instead of a SIGPIPE,
    // which by default ends the process. A partial send removes just the bytes taken, and the loop
    // goes on.
    const ssize_t n = ::send(fd_, writeBuf_.data(), writeBuf_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      writeBuf_.erase(writeBuf_.begin(), writeBuf_.begin() + n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    lost(strerror(errno));
    return;
  }
  updateWatch();
}

void KivoAsyncSocket::updateWatch() {
  if (fd_ < 0 || !connected_) return;
  // POLLOUT is asked for only while bytes wait. A connected socket is writable nearly all the
  // time, so a standing request would keep waking the loop for nothing.
  const short events = static_cast<short>(POLLIN | (writeBuf_.empty() ? 0 : POLLOUT));
  if (watch_) {
    loop_->unwatchFd(watch_);
    watch_ = 0;
  }
  std::weak_ptr<KivoAsyncSocket> weak = shared_from_this();
  watch_ = loop_->watchFd(fd_, events, [weak](int, short revents) {
    auto self = weak.lock();
    if (!self || self->frozen_ || self->fd_ < 0) return;
    // Hang-ups and errors go to the read path too, where recv gives the reason. Reading may close
    // the descriptor, hence the second check before writing.
    if (revents & (POLLIN | POLLHUP | POLLERR)) self->onReadable();
    if (self->fd_ >= 0 && (revents & POLLOUT)) self->onWritable();
  });
}

void KivoAsyncSocket::closeFd() {
  // Must come first, since loop_ may point to a loop that has stopped. Calling closeFd again is
  // harmless: the ids are 0 and the descriptor is -1 by then.
  if (abandonIfStale()) return;
  if (watch_ && loop_) loop_->unwatchFd(watch_);
  watch_ = 0;
  if (connectTimer_ && loop_) loop_->cancel(connectTimer_);
  connectTimer_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
  writeBuf_.clear();
  rsa_.reset();
}

void KivoAsyncSocket::disconnect() {
  // nullptr selects the raw-pointer overload. This happens in the calling thread, so events are
  // already cut off when the close is still waiting in the queue.
  setDataDelegate(nullptr);
  onSocketThread(&KivoAsyncSocket::closeNow);
}

void KivoAsyncSocket::lost(const char* why) {
  auto self = shared_from_this();
  Log::i("net", "onSocketDidDisconnect:%s:%d (%s)", host_.c_str(), port_, why);
  // Closed before the listener is told, so that a new connect requested from inside its call finds
  // no descriptor in the way.
  closeFd();
  // The listener is cleared while it is told, so no further event follows.
  platform::RecursiveMutexLock lock(delegateMutex_);
  KivoAsyncSocketDelegate* delegate = dataDelegate_;
  auto kept = std::move(keptDelegate_);
  dataDelegate_ = nullptr;
  if (delegate) delegate->kivosockDisconnected(*this);
}

// ---- SockEventForwarder ----

std::shared_ptr<SockEventForwarder> SockEventForwarder::create(KivoAsyncSocketDelegate* owner, Poster ownersQueue) {
  return std::make_shared<SockEventForwarder>(owner, std::move(ownersQueue));
}

void SockEventForwarder::forward(KivoAsyncSocket& sock,
                                 std::function<void(KivoAsyncSocketDelegate&, KivoAsyncSocket&)> event) {
  auto self = shared_from_this();
  auto socket = sock.shared_from_this();
  queue_([self, socket, event = std::move(event)] {
    // The owner is looked up when the event runs on its own queue, so events that were already
    // waiting when detach was called are dropped too.
    if (self->owner_) event(*self->owner_, *socket);
  });
}

void SockEventForwarder::kivosockConnected(KivoAsyncSocket& sock) {
  forward(sock, [](KivoAsyncSocketDelegate& d, KivoAsyncSocket& s) { d.kivosockConnected(s); });
}
void SockEventForwarder::kivosockConnectFail(KivoAsyncSocket& sock) {
  forward(sock, [](KivoAsyncSocketDelegate& d, KivoAsyncSocket& s) { d.kivosockConnectFail(s); });
}
void SockEventForwarder::kivosockDisconnected(KivoAsyncSocket& sock) {
  forward(sock, [](KivoAsyncSocketDelegate& d, KivoAsyncSocket& s) { d.kivosockDisconnected(s); });
}
void SockEventForwarder::kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) {
  // Captured by value, because the reference is not guaranteed to outlast the socket's call while
  // the event waits in the queue.
  forward(sock, [packet](KivoAsyncSocketDelegate& d, KivoAsyncSocket& s) { d.kivosock(s, packet); });
}
