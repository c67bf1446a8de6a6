/*
 * Runs a scripted server on loopback TCP ports, with one thread that polls every socket and test
 * threads that steer it through FrontendPeer's methods. Incoming bytes pass through a session's
 * frame reader, are inflated and parsed, recorded, and then handed to a handler. Outgoing
 * envelopes are framed at once but wait in a per-session queue ordered by due time; they are
 * enciphered only on their way into the write buffer, so the RC4 stream follows the order on the
 * wire. Shared session state lives under one recursive mutex, which the thread gives up while it
 * polls. Queueing wakes the thread through an eventfd, and the blocking wait methods sleep on a
 * condition variable signalled when something arrives, is keyed or closes.
 */
#include "testing/peers/frontend/FrontendPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <set>

#include "kivo_soc.pb.h"
#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "utils/codec/HashUtils.h"

namespace kivotest {
namespace {

// Upper bound on what one compressed frame may expand to; a frame that goes beyond it is dropped
// and the session stays open.
constexpr size_t kMaxInflated = 16u * 1024 * 1024;
// Longest sleep in poll, so the loop looks at its clock and at the running flag at least this
// often even when nothing wakes it.
constexpr int kMaxPollWaitMs = 50;

// One queue entry: a run of bytes that goes out together, possibly several frames of a batch, or a
// request to close once the entries before it are out.
struct Outgoing {
  enum class Kind { Bytes, Close };
  Kind kind = Kind::Bytes;
  int64_t due = 0;    // the peer's own monotonic clock, microseconds
  std::string bytes;  // wire bytes in clear
  size_t chunkSize = 0;
  int chunkDelayMs = 0;
  std::optional<std::string> sessionKey;  // a key-exchange answer: cipher from the next byte on
  std::optional<int> heldType;            // waits for releaseType of this envelope type
};

// Due time of a held entry. It sorts behind every scheduled one and never comes due until
// releaseHeld gives it a real time.
constexpr int64_t kHeld = INT64_MAX;

// Everything one TCP connection owns. The loop thread alone reads, writes and erases it; other
// threads only add to its queue or look at its state, under the mutex. Once closing is set, conn()
// no longer finds it, but it stays in the map until its remaining output is flushed.
struct Conn {
  std::unique_ptr<FrontendSession> session;
  int fd = -1;
  // Holds a plain pointer to recvCipher, so the two must be replaced together.
  PeerFrameReader reader{FrontendPeer::kMaxBodyLength};
  std::unique_ptr<PeerRc4> recvCipher;
  std::unique_ptr<PeerRc4> sendCipher;
  std::deque<Outgoing> queue;  // ordered by due, stable
  std::string writeBuf;        // enciphered, ready to write
  std::string chunkRest;       // a chunked write in progress
  size_t chunkSize = 0;
  int64_t chunkDelay = 0;
  int64_t nextChunkDue = 0;
  bool closing = false;
};

// Reads the flags first so that setting O_NONBLOCK keeps the others.
bool setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// What an envelope is called: its type's name, or for social data transmitted (279) or notified (280) the
// social envelope's type name.
std::string envelopeName(const KvProtos::KvProto& proto) {
  const std::string* data = nullptr;
  if (proto.has_transmit_data_send() && proto.transmit_data_send().type() == KvProtos::TRANSMIT_TYPE_SOCIAL)
    data = &proto.transmit_data_send().data();
  else if (proto.has_transmit_data_notify() && proto.transmit_data_notify().type() == KvProtos::TRANSMIT_TYPE_SOCIAL)
    data = &proto.transmit_data_notify().data();
  if (data) {
    KvSocProtos::KvSoc social;
    // A partial parse is enough, since only the type is wanted. Data that does not parse or
    // carries no type falls through to the outer envelope's name.
    if (social.ParsePartialFromString(*data) && social.has_type()) return KvSocProtos::KvSoc_Type_Name(social.type());
  }
  return KvProtos::KvProto_Type_Name(proto.type());
}

// The name of what answers a request of that name (FOO_REQ is answered by FOO_ACK); "" when nothing of that
// name exists.
std::string answerNameOf(const std::string& request) {
  static const std::string kReq = "_REQ";
  // The name must be longer than the suffix, so a bare "_REQ" gives "".
  if (request.size() <= kReq.size() || request.compare(request.size() - kReq.size(), kReq.size(), kReq) != 0)
    return "";
  const std::string answer = request.substr(0, request.size() - kReq.size()) + "_ACK";
  KvProtos::KvProto_Type type;
  KvSocProtos::KvSoc_Type social;
  // Looks in both enums, because envelopeName may have returned either kind of name.
  // HEART_BEAT_REQ, for example, gives HEART_BEAT_ACK.
  return KvProtos::KvProto_Type_Parse(answer, &type) || KvSocProtos::KvSoc_Type_Parse(answer, &social) ? answer : "";
}

}  // namespace

struct FrontendPeer::Impl {
  explicit Impl(FrontendPeer* o) : owner(o) {}

  FrontendPeer* owner;
  platform::RealClock clock;  // the peer's own real clock; tests run the client on a manual one
  // Recursive: the type handlers run under it, and the services behind them answer through the peer's own
  // send, which takes it again.
  mutable platform::RecursiveMutex mutex;
  mutable std::condition_variable_any cv;  // waits on mutex
  std::vector<int> listenFds;
  std::vector<uint16_t> ports;
  int wakeFd = -1;
  std::atomic<bool> running{false};
  std::thread thread;

  std::map<uint64_t, std::unique_ptr<Conn>> conns GUARDED_BY(mutex);
  std::vector<FrontendSessionInfo> closed GUARDED_BY(mutex);
  uint64_t nextId GUARDED_BY(mutex) = 1;
  std::map<int, Handler> handlers GUARDED_BY(mutex);
  Handler defaultHandler GUARDED_BY(mutex);
  std::vector<std::function<void(uint64_t)>> closeHandlers GUARDED_BY(mutex);
  KeyExchangePolicy keyPolicy GUARDED_BY(mutex);
  std::set<int> dropped GUARDED_BY(mutex);
  std::map<int, int> delays GUARDED_BY(mutex);
  std::set<int> held GUARDED_BY(mutex);
  std::vector<FrontendReceived> received GUARDED_BY(mutex);
  // By open connection and answer name: the request's name and how many of it no answer has followed yet.
  std::map<uint64_t, std::map<std::string, std::pair<std::string, size_t>>> owed GUARDED_BY(mutex);
  std::optional<uint64_t> latestKeyed GUARDED_BY(mutex);
  // the session of the latest enciphered envelope received
  std::optional<uint64_t> lastActive GUARDED_BY(mutex);

  int64_t now() const { return clock.monotonicMicros(); }

  // Makes poll return early so that a newly queued entry is scheduled at once. Wakes add up in the
  // eventfd's counter, and a single read in the loop clears them all.
  void wake() {
    if (wakeFd < 0) return;
    uint64_t one = 1;
    ssize_t n = ::write(wakeFd, &one, sizeof one);
    (void)n;
  }

  // Null for an unknown, closed or closing session, which is how the public send and close methods
  // come to return false.
  Conn* conn(uint64_t id) REQUIRES(mutex) {
    auto it = conns.find(id);
    return it == conns.end() || it->second->closing ? nullptr : it->second.get();
  }

  // upper_bound places the entry after those with the same due time, so equal times keep their
  // sending order. An entry due sooner overtakes a delayed one: B due at 100 goes out before A,
  // queued earlier but due at 300.
  void enqueue(Conn& c, Outgoing item) REQUIRES(mutex) {
    auto pos = std::upper_bound(c.queue.begin(), c.queue.end(), item.due,
                                [](int64_t due, const Outgoing& o) { return due < o.due; });
    c.queue.insert(pos, std::move(item));
    wake();
  }

  // Drop, delay and hold rules for one envelope; false when it is dropped.
  bool rulesFor(const KvProtos::KvProto& proto, int* delayMs, std::optional<int>* heldType = nullptr) const
      REQUIRES(mutex) {
    const int type = static_cast<int>(proto.type());
    if (dropped.count(type)) return false;
    // Only ever raises the delay, so over a batch the largest one wins: rules of 20 and 50 ms make
    // the whole batch wait 50.
    if (auto it = delays.find(type); it != delays.end()) *delayMs = std::max(*delayMs, it->second);
    if (heldType && held.count(type)) *heldType = type;
    return true;
  }

  void releaseHeld(int type) REQUIRES(mutex) {
    for (auto& [id, c] : conns) {
      // Taken out first and queued again afterwards, because enqueue inserts into the same deque
      // and would invalidate the iterator.
      std::vector<Outgoing> released;
      for (auto it = c->queue.begin(); it != c->queue.end();) {
        if (it->heldType == type) {
          released.push_back(std::move(*it));
          it = c->queue.erase(it);
        } else {
          ++it;
        }
      }
      for (auto& item : released) {
        item.heldType.reset();
        // The times never decrease from one entry to the next, so released entries keep the order
        // in which they were sent.
        item.due = now();
        enqueue(*c, std::move(item));
      }
    }
  }

  // Unless told Always or Never, it compresses only when that makes the body strictly smaller;
  // very short envelopes therefore usually go out plain.
  static std::string frameOf(const KvProtos::KvProto& proto, FrontendSendOptions::Compression compression) {
    std::string plain;
    proto.SerializePartialToString(&plain);  // the peer may send incomplete envelopes on purpose
    if (compression == FrontendSendOptions::Compression::Never) return peerFrame(plain, false);
    std::string zipped = peerDeflate(plain);
    if (compression == FrontendSendOptions::Compression::Always || zipped.size() < plain.size())
      return peerFrame(zipped, true);
    return peerFrame(plain, false);
  }

  // Joins a batch into one queue entry, so its frames leave back to back under one due time. A
  // dropped type is left out of the batch, while a single held type holds the whole batch back.
  void sendFrames(Conn& c, const std::vector<KvProtos::KvProto>& protos, const FrontendSendOptions& options)
      REQUIRES(mutex) {
    int delayMs = 0;
    Outgoing item;
    for (const auto& proto : protos) {
      if (!rulesFor(proto, &delayMs, &item.heldType)) continue;
      item.bytes += frameOf(proto, options.compression);
      // Counted when queued, not when written: a delayed or held answer already settles its
      // request, whereas a dropped one leaves it owed.
      answered(c.session->id(), envelopeName(proto));
    }
    // Every envelope was dropped, or the batch was empty.
    if (item.bytes.empty()) return;
    item.due =
        item.heldType ? kHeld : now() + static_cast<int64_t>(std::max(delayMs, options.delayMs)) * 1000;
    item.chunkSize = options.chunkSize;
    item.chunkDelayMs = options.chunkDelayMs;
    enqueue(c, std::move(item));
  }

  // Notes a request that has a known answer type. Requests without one are not tracked, so
  // unanswered() never lists them.
  void asked(uint64_t session, const KvProtos::KvProto& in) REQUIRES(mutex) {
    const std::string request = envelopeName(in);
    const std::string answer = answerNameOf(request);
    if (answer.empty()) return;
    auto& entry = owed[session][answer];
    entry.first = request;
    ++entry.second;
  }
  void answered(uint64_t session, const std::string& answer) REQUIRES(mutex) {
    auto byConn = owed.find(session);
    if (byConn == owed.end()) return;
    auto it = byConn->second.find(answer);
    // Stops at zero, so answers nobody asked for do not offset later requests.
    if (it != byConn->second.end() && it->second.second > 0) --it->second.second;
  }

  // Skips the drop, delay and hold rules and the count of owed answers. The caller supplies the
  // framing; the bytes are still enciphered when the session has a cipher.
  void sendRaw(Conn& c, const std::string& bytes, const FrontendSendOptions& options) REQUIRES(mutex) {
    Outgoing item;
    item.bytes = bytes;
    item.due = now() + static_cast<int64_t>(options.delayMs) * 1000;
    item.chunkSize = options.chunkSize;
    item.chunkDelayMs = options.chunkDelayMs;
    enqueue(c, std::move(item));
  }

  // The close is itself a queue entry, so whatever is already due goes out first. Entries due
  // later, and held ones, are discarded when it is reached.
  void closeAfterQueued(Conn& c) REQUIRES(mutex) {
    Outgoing item;
    item.kind = Outgoing::Kind::Close;
    item.due = now();
    enqueue(c, std::move(item));
  }

  // Makes a random session key, enciphers it to the client's public key and queues the answer.
  // Without a policy, a default FrontendKeyExchange decides the outcome.
  void keyExchange(Conn& c, const KvProtos::KvProto& in) REQUIRES(mutex) {
    FrontendKeyExchange plan = keyPolicy ? keyPolicy(*c.session) : FrontendKeyExchange{};
    if (plan.action == FrontendKeyExchange::Action::Drop) return;
    if (plan.action == FrontendKeyExchange::Action::Close) {
      closeAfterQueued(c);
      return;
    }
    const auto& req = in.exchange_key_req();
    std::string key(plan.keyLength, '\0');
    if (!key.empty()) RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size()));
    // Done even when the plan leaves the key out, so a public key that cannot be used closes the
    // session in that case too.
    auto encrypted = peerEncryptToKey(req.modulus(), req.public_exponent(), key);
    if (!encrypted) {
      fprintf(stderr, "FrontendPeer: cannot encipher a session key to the client's public key\n");
      closeAfterQueued(c);
      return;
    }
    KvProtos::KvProto answer;
    answer.set_type(KvProtos::KvProto::EXCHANGE_KEY_ACK);
    auto* ack = answer.mutable_exchange_key_ack();
    ack->set_result(static_cast<KvProtos::ExchangeKeyAck_Result>(plan.result));
    if (!plan.omitKey) ack->set_encrypted_key(*encrypted);
    int delayMs = plan.delayMs;
    Outgoing item;
    if (!rulesFor(answer, &delayMs, &item.heldType)) return;
    item.bytes = frameOf(answer, FrontendSendOptions::Compression::Never);
    item.due = item.heldType ? kHeld : now() + static_cast<int64_t>(delayMs) * 1000;
    // The cipher starts only after an answer the client can use: result 0, the key included and 16
    // bytes long. After any other answer the session goes on as it was. The key travels with the
    // queue entry because the switch must happen when the answer goes out, which a delay or hold
    // can postpone.
    if (plan.result == 0 && !plan.omitKey && plan.keyLength == 16) item.sessionKey = key;
    enqueue(c, std::move(item));
    answered(c.session->id(), envelopeName(answer));
  }

  // Key exchange comes first and never reaches a handler. A handler registered for the type comes
  // next, and so can replace the built-in heartbeat answer; the default handler sees only what is
  // left.
  void dispatch(Conn& c, const KvProtos::KvProto& in) REQUIRES(mutex) {
    const int type = static_cast<int>(in.type());
    if (type == KvProtos::KvProto::EXCHANGE_KEY_REQ) {
      keyExchange(c, in);
      return;
    }
    if (auto it = handlers.find(type); it != handlers.end() && it->second) {
      it->second(in, *c.session);
      return;
    }
    if (type == KvProtos::KvProto::HEART_BEAT_REQ) {
      KvProtos::KvProto answer;
      answer.set_type(KvProtos::KvProto::HEART_BEAT_ACK);
      if (in.has_heart_beat_req() && in.heart_beat_req().has_number())
        answer.mutable_heart_beat_ack()->set_number(in.heart_beat_req().number());
      sendFrames(c, {answer}, {});
      return;
    }
    // Without a handler of its own, a heartbeat answer is recorded but not passed to the default
    // handler.
    if (type == KvProtos::KvProto::HEART_BEAT_ACK) return;
    if (defaultHandler) defaultHandler(in, *c.session);
  }

  // A frame that does not inflate or parse is reported and dropped without closing the session,
  // and leaves no entry in received.
  void onFrame(Conn& c, const PeerFrame& frame) REQUIRES(mutex) {
    std::string plain;
    if (frame.compressed) {
      auto inflated = peerInflate(frame.body, kMaxInflated);
      if (!inflated) {
        fprintf(stderr, "FrontendPeer: dropped a compressed frame that does not inflate\n");
        return;
      }
      plain = std::move(*inflated);
    } else {
      plain = frame.body;
    }
    FrontendReceived r;
    if (!r.proto.ParseFromString(plain)) {
      fprintf(stderr, "FrontendPeer: dropped a frame that does not parse (%zu bytes)\n", plain.size());
      return;
    }
    r.session = c.session->id();
    r.localPort = c.session->localPort();
    r.compressed = frame.compressed;
    r.ciphered = c.recvCipher != nullptr;
    // Only enciphered traffic counts here, so a client still exchanging keys does not become the
    // session that send() without an id picks.
    if (r.ciphered) lastActive = r.session;
    received.push_back(r);
    // Must come before dispatch: a handler often answers on the spot, and answered() can only
    // settle a request already counted.
    asked(r.session, r.proto);
    cv.notify_all();
    dispatch(c, received.back().proto);
  }

  // Reads until the socket would block, then hands on each whole frame. A partial frame stays in
  // the reader for the next call.
  void readFrom(Conn& c) REQUIRES(mutex) {
    char buf[16384];
    while (true) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.reader.feed(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      c.closing = true;  // the client closed, or an error: nothing more goes out
      c.queue.clear();
      c.writeBuf.clear();
      c.chunkRest.clear();
      break;
    }
    // Every whole frame that arrived is taken, also those the client sent just before it closed.
    PeerFrame frame;
    while (true) {
      auto result = c.reader.next(&frame);
      if (result == PeerFrameReader::Result::NeedMore) break;
      if (result == PeerFrameReader::Result::TooLong) {
        fprintf(stderr, "FrontendPeer: frame over the limit, closing the session\n");
        // The end of this frame is unknown, so nothing after it could be read as a frame.
        c.closing = true;
        break;
      }
      onFrame(c, frame);
    }
  }

  // Moves what is due into the write buffer, enciphering in stream order.
  void pump(Conn& c) REQUIRES(mutex) {
    const int64_t t = now();
    while (true) {
      if (!c.chunkRest.empty()) {
        // The rest of a chunked entry blocks the queue behind it; otherwise another frame would
        // land in the middle of this one.
        if (t < c.nextChunkDue) return;
        const size_t take = std::min(c.chunkSize, c.chunkRest.size());
        c.writeBuf += c.chunkRest.substr(0, take);
        c.chunkRest.erase(0, take);
        // For example, 10 bytes with a chunk size of 4 and a delay of 5 ms go out as 4 bytes now,
        // 4 after 5 ms and 2 after 10 ms. With a delay of 0 all chunks enter the write buffer in
        // this same call.
        c.nextChunkDue = t + c.chunkDelay;
        continue;
      }
      if (c.queue.empty() || c.queue.front().due > t) return;
      Outgoing item = std::move(c.queue.front());
      c.queue.pop_front();
      if (item.kind == Outgoing::Kind::Close) {
        // Bytes already in the write buffer still go out: the loop closes the socket only once
        // that buffer is empty.
        c.closing = true;
        c.queue.clear();
        return;
      }
      // Enciphered whole, before any chunking, and never earlier than here: RC4 depends on
      // position, and due times can reorder entries while they are queued.
      if (c.sendCipher) c.sendCipher->process(item.bytes);
      if (item.chunkSize > 0 && item.bytes.size() > item.chunkSize) {
        c.chunkRest = std::move(item.bytes);
        c.chunkSize = item.chunkSize;
        c.chunkDelay = static_cast<int64_t>(item.chunkDelayMs) * 1000;
        c.nextChunkDue = t;
      } else {
        c.writeBuf += item.bytes;
      }
      // Comes after the answer's own bytes were taken, so the answer goes out under the previous
      // state and the next entry is the first under the new key. Each direction gets its own
      // cipher, since the two streams advance independently.
      if (item.sessionKey) {
        c.sendCipher = std::make_unique<PeerRc4>(*item.sessionKey);
        c.recvCipher = std::make_unique<PeerRc4>(*item.sessionKey);
        // The reader must point at the new cipher before it reads again; an earlier one was freed
        // by the line above.
        c.reader.setCipher(c.recvCipher.get());
        c.session->keyed_ = true;
        latestKeyed = c.session->id();
        cv.notify_all();
      }
    }
  }

  // Writes as much as the socket takes; the rest waits for POLLOUT. MSG_NOSIGNAL turns a write to
  // a closed connection into an error instead of a SIGPIPE that would end the process.
  void writeTo(Conn& c) REQUIRES(mutex) {
    while (!c.writeBuf.empty()) {
      ssize_t n = ::send(c.fd, c.writeBuf.data(), c.writeBuf.size(), MSG_NOSIGNAL);
      if (n > 0) {
        c.writeBuf.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      c.writeBuf.clear();
      c.chunkRest.clear();
      c.queue.clear();
      c.closing = true;
      return;
    }
  }

  // The only place a connection leaves the map. It does not run the close handlers; the loop does
  // that afterwards, so sessions ended by stop() do not trigger them.
  void closeConn(uint64_t id) REQUIRES(mutex) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    ::shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
    c.session->open_ = false;
    // Copied before the erase below destroys the session. The record stays, so sessions() and the
    // wait methods still count it.
    closed.push_back(FrontendSessionInfo{id, c.session->localPort(), c.session->remotePort(),
                                         c.session->isKeyed(), false});
    // Requests left open by a session that ended no longer show up in unanswered().
    owed.erase(id);
    conns.erase(it);
    cv.notify_all();
  }

  void acceptOn(int listenFd, uint16_t port) REQUIRES(mutex) {
    // Takes every pending connection; the listening socket does not block, so accept4 fails once
    // none is left.
    while (true) {
      sockaddr_in addr{};
      socklen_t len = sizeof addr;
      int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      // Ids start at 1 and are never reused, not even after a stop and a new start, so an old id
      // cannot reach a new session.
      const uint64_t id = nextId++;
      c->session.reset(new FrontendSession(owner, id, port, ntohs(addr.sin_port)));
      conns.emplace(id, std::move(c));
      cv.notify_all();
    }
  }

  int nextWaitMs() REQUIRES(mutex) {
    int64_t soonest = INT64_MAX;
    for (auto& [id, c] : conns) {
      // While chunks remain, the queue cannot move, so only the next chunk's time matters.
      if (!c->chunkRest.empty())
        soonest = std::min(soonest, c->nextChunkDue);
      else if (!c->queue.empty())
        soonest = std::min(soonest, c->queue.front().due);
    }
    // Nothing is scheduled, or only held entries are.
    if (soonest == kHeld) return kMaxPollWaitMs;
    // Rounds up to whole milliseconds, so poll does not return just before an entry is due: 1500
    // microseconds become 2 ms. Overdue times turn negative and are clamped to 0.
    const int64_t wait = (soonest - now() + 999) / 1000;
    return static_cast<int>(std::clamp<int64_t>(wait, 0, kMaxPollWaitMs));
  }

  void loop() {
    while (running.load()) {
      std::vector<pollfd> fds;
      std::vector<uint64_t> ids;
      int waitMs;
      {
        platform::RecursiveMutexLock lock(mutex);
        // Run before polling so that due bytes are in the write buffer when the POLLOUT flags are
        // chosen below.
        for (auto& [id, c] : conns) pump(*c);
        // The order is relied on after the poll: the eventfd at index 0, then the listeners, then
        // one entry per session in the order of ids.
        fds.push_back(pollfd{wakeFd, POLLIN, 0});
        for (int fd : listenFds) fds.push_back(pollfd{fd, POLLIN, 0});
        for (auto& [id, c] : conns) {
          // A closing session is not read any more, only flushed.
          short events = c->closing ? 0 : POLLIN;
          if (!c->writeBuf.empty()) events |= POLLOUT;
          fds.push_back(pollfd{c->fd, events, 0});
          ids.push_back(id);
        }
        waitMs = nextWaitMs();
      }
      ::poll(fds.data(), fds.size(), waitMs);
      platform::RecursiveMutexLock lock(mutex);
      if (fds[0].revents & POLLIN) {
        uint64_t v;
        ssize_t n = ::read(wakeFd, &v, sizeof v);
        (void)n;
      }
      for (size_t k = 0; k < listenFds.size(); ++k)
        if (fds[1 + k].revents & POLLIN) acceptOn(listenFds[k], ports[k]);
      const size_t base = 1 + listenFds.size();
      for (size_t k = 0; k < ids.size(); ++k) {
        auto it = conns.find(ids[k]);
        if (it == conns.end()) continue;
        Conn& c = *it->second;
        if (!c.closing && (fds[base + k].revents & (POLLIN | POLLHUP | POLLERR))) readFrom(c);
      }
      std::vector<uint64_t> done;
      for (auto& [id, c] : conns) {
        // A second pass after reading, so answers queued by handlers go out in this same round.
        pump(*c);
        writeTo(*c);
        // Collected first and closed afterwards, because closeConn erases from the map being
        // walked.
        if (c->closing && c->writeBuf.empty() && c->chunkRest.empty()) done.push_back(id);
      }
      for (uint64_t id : done) closeConn(id);
      if (!done.empty()) {
        // A copy, so a handler may register another without disturbing this walk. Handlers run
        // after the session has left the map, so sending to it by id returns false.
        const auto handlers = closeHandlers;
        for (uint64_t id : done)
          for (const auto& handler : handlers) handler(id);
      }
    }
  }
};

void FrontendSession::send(const KvProtos::KvProto& proto, const FrontendSendOptions& options) {
  sendBatch({proto}, options);
}

void FrontendSession::sendBatch(const std::vector<KvProtos::KvProto>& protos,
                                const FrontendSendOptions& options) {
  peer_->sendBatch(id_, protos, options);
}

void FrontendSession::sendRaw(const std::string& bytes, const FrontendSendOptions& options) {
  peer_->sendRaw(id_, bytes, options);
}

void FrontendSession::close() { peer_->closeSession(id_); }

FrontendPeer::FrontendPeer() : impl_(std::make_unique<Impl>(this)) {}

FrontendPeer::~FrontendPeer() { stop(); }

// All or nothing: if one port cannot be opened, those already open are closed again and false is
// returned. An empty list and a peer already running also give false.
bool FrontendPeer::start(const std::vector<uint16_t>& ports) {
  if (impl_->running.load()) return false;
  impl_->ports.clear();  // a peer started again after a stop names only what it listens on now
  for (uint16_t port : ports) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    int one = 1;
    // Lets a port be bound again while connections of an earlier run linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        !setNonBlocking(fd) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ::close(fd);
      break;
    }
    impl_->listenFds.push_back(fd);
    // Read back from the socket, because port 0 asks the system to pick one; ports() then gives
    // the real number.
    impl_->ports.push_back(ntohs(addr.sin_port));
  }
  if (impl_->listenFds.size() != ports.size() || ports.empty()) {
    for (int fd : impl_->listenFds) ::close(fd);
    impl_->listenFds.clear();
    impl_->ports.clear();
    return false;
  }
  impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  impl_->running = true;
  impl_->thread = std::thread([this] { impl_->loop(); });
  return true;
}

// A second call does nothing. It must not be called from a handler, which runs on the very thread
// joined here. Handlers, rules and the records of received envelopes and closed sessions outlast
// it.
void FrontendPeer::stop() {
  if (!impl_->running.exchange(false)) return;
  impl_->wake();
  // Joined before the mutex is taken, since the loop needs that mutex to finish its round.
  if (impl_->thread.joinable()) impl_->thread.join();
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::vector<uint64_t> ids;
  for (auto& [id, c] : impl_->conns) ids.push_back(id);
  for (uint64_t id : ids) impl_->closeConn(id);
  for (int fd : impl_->listenFds) ::close(fd);
  impl_->listenFds.clear();
  if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
  impl_->wakeFd = -1;
}

std::vector<uint16_t> FrontendPeer::ports() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  return impl_->ports;
}

void FrontendPeer::onType(int type, Handler handler) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->handlers[type] = std::move(handler);
}

// Adds to the type's handler where onType replaces it. Handlers run in the order they were added,
// each call wrapping the chain built so far.
void FrontendPeer::alsoOnType(int type, Handler handler) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  Handler& slot = impl_->handlers[type];
  if (!slot) {
    slot = std::move(handler);
    return;
  }
  slot = [first = std::move(slot), second = std::move(handler)](const KvProtos::KvProto& in, FrontendSession& session) {
    first(in, session);
    second(in, session);
  };
}

void FrontendPeer::onSessionClosed(std::function<void(uint64_t session)> handler) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->closeHandlers.push_back(std::move(handler));
}

void FrontendPeer::setDefaultHandler(Handler handler) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->defaultHandler = std::move(handler);
}

void FrontendPeer::setKeyExchange(KeyExchangePolicy policy) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->keyPolicy = std::move(policy);
}

// The drop, delay and hold rules act on envelopes the peer sends, at the moment they are queued;
// what is already queued keeps its schedule.
void FrontendPeer::dropType(int type, bool drop) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  if (drop)
    impl_->dropped.insert(type);
  else
    impl_->dropped.erase(type);
}

// Zero or a negative delay removes the rule.
void FrontendPeer::delayType(int type, int delayMs) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  if (delayMs > 0)
    impl_->delays[type] = delayMs;
  else
    impl_->delays.erase(type);
}

void FrontendPeer::holdType(int type) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->held.insert(type);
}

// Ends the hold as well as releasing what waited, so later envelopes of this type go out normally.
void FrontendPeer::releaseType(int type) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->held.erase(type);
  impl_->releaseHeld(type);
}

bool FrontendPeer::send(uint64_t session, const KvProtos::KvProto& proto,
                        const FrontendSendOptions& options) {
  return sendBatch(session, {proto}, options);
}

// True means the session was open and took the batch, not that anything was written; even a batch
// the drop rules emptied returns true.
bool FrontendPeer::sendBatch(uint64_t session, const std::vector<KvProtos::KvProto>& protos,
                             const FrontendSendOptions& options) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  Conn* c = impl_->conn(session);
  if (!c) return false;
  impl_->sendFrames(*c, protos, options);
  return true;
}

bool FrontendPeer::sendRaw(uint64_t session, const std::string& bytes, const FrontendSendOptions& options) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  Conn* c = impl_->conn(session);
  if (!c) return false;
  impl_->sendRaw(*c, bytes, options);
  return true;
}

bool FrontendPeer::send(const KvProtos::KvProto& proto, const FrontendSendOptions& options) {
  // Held across the lookup and the send, so the chosen session cannot close in between. The nested
  // calls lock again, which the recursive mutex allows.
  platform::RecursiveMutexLock lock(impl_->mutex);
  auto id = latestKeyedSession();
  return id && send(*id, proto, options);
}

bool FrontendPeer::sendHeartBeat(uint64_t session, uint32_t number, std::optional<std::string> blob) {
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::HEART_BEAT_REQ);
  auto* req = proto.mutable_heart_beat_req();
  req->set_number(number);
  if (blob) req->set_blob(*blob);
  return send(session, proto);
}

// Only schedules the close; waitForClosedSessions tells when it has happened.
bool FrontendPeer::closeSession(uint64_t session) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  Conn* c = impl_->conn(session);
  if (!c) return false;
  impl_->closeAfterQueued(*c);
  return true;
}

void FrontendPeer::closeAll() {
  platform::RecursiveMutexLock lock(impl_->mutex);
  for (auto& [id, c] : impl_->conns)
    if (!c->closing) impl_->closeAfterQueued(*c);
}

std::vector<FrontendSessionInfo> FrontendPeer::sessions() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::vector<FrontendSessionInfo> out = impl_->closed;
  for (auto& [id, c] : impl_->conns)
    out.push_back(FrontendSessionInfo{id, c->session->localPort(), c->session->remotePort(),
                                      c->session->isKeyed(), true});
  // Closed sessions are stored in the order they closed, so sorting by id restores the order of
  // connection.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return out;
}

// Prefers the session that last sent an enciphered envelope over the one keyed last, so a newly
// keyed but silent connection does not take over. Either must still be open and not closing.
std::optional<uint64_t> FrontendPeer::latestKeyedSession() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  auto usable = [this](const std::optional<uint64_t>& id) REQUIRES(impl_->mutex) {
    if (!id) return false;
    auto it = impl_->conns.find(*id);
    return it != impl_->conns.end() && !it->second->closing && it->second->session->isKeyed();
  };
  if (usable(impl_->lastActive)) return impl_->lastActive;
  if (usable(impl_->latestKeyed)) return impl_->latestKeyed;
  return std::nullopt;
}

std::vector<FrontendReceived> FrontendPeer::received() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  return impl_->received;
}

// Sums over open sessions by request name: two open sessions owing one and two answers to the same
// request give 3.
std::map<std::string, size_t> FrontendPeer::unanswered() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::map<std::string, size_t> out;
  for (const auto& [session, byAnswer] : impl_->owed)
    for (const auto& [answer, request] : byAnswer)
      if (request.second > 0) out[request.first] += request.second;
  return out;
}

std::vector<FrontendReceived> FrontendPeer::receivedOfType(int type) const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::vector<FrontendReceived> out;
  for (const auto& r : impl_->received)
    if (static_cast<int>(r.proto.type()) == type) out.push_back(r);
  return out;
}

void FrontendPeer::clearReceived() {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->received.clear();
}

// Counts everything received since the last clearReceived(), not just what arrives during the
// call. Call it from a test thread: on the peer's own thread it would block the very loop that
// receives.
bool FrontendPeer::waitForType(int type, size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::RecursiveMutexLock lock(impl_->mutex);
  for (;;) {
    const auto seen = std::count_if(impl_->received.begin(), impl_->received.end(), [type](const auto& r) {
      return static_cast<int>(r.proto.type()) == type;
    });
    if (static_cast<size_t>(seen) >= count) return true;
    // Checked after the count, so a timeout of 0 still looks once, and envelopes that arrive right
    // at the deadline are seen.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    impl_->cv.wait_until(impl_->mutex, deadline);
  }
}

// Counts sessions that were ever keyed, closed ones included, so a session that is keyed and
// closes quickly is not missed.
bool FrontendPeer::waitForKeyedSessions(size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::RecursiveMutexLock lock(impl_->mutex);
  for (;;) {
    size_t n = 0;
    for (auto& [id, c] : impl_->conns) n += c->session->isKeyed() ? 1 : 0;
    for (const auto& info : impl_->closed) n += info.keyed ? 1 : 0;
    if (n >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    impl_->cv.wait_until(impl_->mutex, deadline);
  }
}

// The count is a total over the peer's lifetime and is not reset by a stop.
bool FrontendPeer::waitForClosedSessions(size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::RecursiveMutexLock lock(impl_->mutex);
  for (;;) {
    if (impl_->closed.size() >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    impl_->cv.wait_until(impl_->mutex, deadline);
  }
}

std::string FrontendPeer::heartBeatAnswer(const std::string& blob) {
  const platform::Bytes digest = dataForMD5(platform::Bytes(blob.begin(), blob.end()));
  return std::string(digest.begin(), digest.end());
}

}  // namespace kivotest
