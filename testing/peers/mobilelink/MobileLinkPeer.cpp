/*
 * Runs a scripted server on its own thread, which tests drive through MobileLinkPeer. A client
 * connects to one of two kinds of listener and first exchanges a key. The first kind then checks a
 * login and hands out a uid, a cookie and the addresses of the second kind, where the client
 * prepares with that cookie, logs in, and has packets relayed, stored or answered. Bytes go from
 * loop() through frame() to onPacket(), whose handlers queue answers that flush() ciphers and
 * writes. The public methods share Impl's state with the thread under one mutex, so they set
 * scripts, queue packets or copy out what was recorded.
 */
#include "testing/peers/mobilelink/MobileLinkPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendFrames.h"

namespace kivotest {

namespace {

constexpr int32_t kUriExchangeKey = 4356;
// A uri is the command times 256 plus the service: 2004 * 256 + 36 = 513060.
constexpr int32_t kUriFetchAppUserInfo = 513060;     // command 2004, service 36
constexpr int32_t kUriFetchAppUserInfoRes = 513316;  // command 2005, service 36
constexpr int32_t kUriExchangeKeyRes = 5380;
constexpr int32_t kUriLoginLbs = 512257;
constexpr int32_t kUriLoginLbsRes = 512513;
constexpr int32_t kUriPrepare = 512279;
constexpr int32_t kUriPrepareRes = 512535;
constexpr int32_t kUriLogin = 512791;
constexpr int32_t kUriLoginRes = 513047;
constexpr int32_t kUriPing = 791;
constexpr int32_t kUriKick = 34839;
constexpr int32_t kUriCheckConn = 128279;
constexpr int32_t kUriForwardToUser = 512292;
constexpr int32_t kUriForwardToUserAck = 512804;
constexpr int32_t kUriOfflineRequest = 1460;
constexpr int32_t kUriOfflineRes = 1716;
constexpr int32_t kUriOfflineAck = 1972;
constexpr int32_t kUriForwardToPeer = 2340;
constexpr int32_t kUriRequestChannel = 4552;
constexpr int32_t kUriRequestChannelRes = 4808;
constexpr int32_t kUriJoinChannel = 5064;
constexpr int32_t kUriJoinChannelRes = 1224;
constexpr int32_t kUriLeaveChannel = 1480;
constexpr int32_t kUriLeaveChannelRes = 1736;
constexpr int32_t kUriRegetMediaServer = 5576;
constexpr int32_t kUriRegetMediaServerRes = 5832;
constexpr int32_t kUriStartCall = 6088;
constexpr int32_t kLoopbackIp = 0x0100007f;  // 127.0.0.1, first octet in the low byte
constexpr uint16_t kMediaPort = 9100;
constexpr uint16_t kVideoPort = 9200;
// The largest length field that frame() accepts; a connection that announces more is closed rather
// than buffered.
constexpr uint32_t kMaxPacket = 1u << 20;

// Taken from the steady clock, so a change of the system time can't make queued items early or
// late.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Builds the value byte by byte, so p needs no alignment and the host's byte order doesn't matter:
// 0A 00 00 00 gives 10. The caller makes sure that four bytes are there.
uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const uint8_t*>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

}  // namespace

// The fixed-size reads check left() before they touch anything, so a failed one leaves both the
// position and *v as they were.
bool MlReader::i8(int8_t* v) {
  if (left() < 1) return false;
  *v = static_cast<int8_t>(b_[at_++]);
  return true;
}
bool MlReader::i16(int16_t* v) {
  if (left() < 2) return false;
  const auto* u = reinterpret_cast<const uint8_t*>(b_.data() + at_);
  *v = static_cast<int16_t>(u[0] | u[1] << 8);
  at_ += 2;
  return true;
}
bool MlReader::i32(int32_t* v) {
  if (left() < 4) return false;
  *v = static_cast<int32_t>(le32(b_.data() + at_));
  at_ += 4;
  return true;
}
// The length is signed, so a prefix above 32767 reads as negative and is refused. On failure the
// prefix may already be consumed; the reader isn't rewound, and callers give up on the packet at
// the first false.
bool MlReader::bytes16(std::string* v) {
  int16_t n;
  if (!i16(&n) || n < 0 || static_cast<size_t>(n) > left()) return false;
  v->assign(b_, at_, static_cast<size_t>(n));
  at_ += static_cast<size_t>(n);
  return true;
}
bool MlReader::bytes32(std::string* v) {
  int32_t n;
  if (!i32(&n) || n < 0 || static_cast<size_t>(n) > left()) return false;
  v->assign(b_, at_, static_cast<size_t>(n));
  at_ += static_cast<size_t>(n);
  return true;
}

MlWriter& MlWriter::i8(int8_t v) {
  out.push_back(static_cast<char>(v));
  return *this;
}
// Low byte first: 200 goes out as C8 00.
MlWriter& MlWriter::i16(int16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  return *this;
}
// The cast to unsigned makes the shifts of a negative value bring in zero bits, so its four bytes
// come out as they are stored.
MlWriter& MlWriter::i32(int32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
  return *this;
}
// The prefix has 16 bits and is read back as signed, so v may hold at most 32767 bytes; longer
// data needs bytes32().
MlWriter& MlWriter::bytes16(const std::string& v) {
  i16(static_cast<int16_t>(v.size()));
  out += v;
  return *this;
}
MlWriter& MlWriter::bytes32(const std::string& v) {
  i32(static_cast<int32_t>(v.size()));
  out += v;
  return *this;
}

// The length field counts the 10 header bytes too (4 length, 4 uri, 2 result): an empty body gives
// 10, a body of 6 bytes gives 16.
std::string mlPacket(int32_t uri, const std::string& body, int16_t res) {
  MlWriter w;
  w.i32(static_cast<int32_t>(body.size() + 10)).i32(uri).i16(res).raw(body);
  return w.out;
}

namespace {

// One step of a connection's output script. flush() takes the steps strictly in queue order, so
// one that is not yet due holds back those behind it.
struct Outgoing {
  // In nowMs() time. INT64_MAX marks a step that never becomes due.
  int64_t due = 0;
  std::string bytes;                      // clear
  bool unciphered = false;                // the key-exchange answer
  std::optional<std::string> sessionKey;  // ciphering starts after this item
  // Carries no bytes; when its turn comes it marks the connection as closing.
  bool close = false;
};

// State of one accepted client. Input moves from raw to plain once the connection is keyed; output
// moves from queue to writeBuf, in the form it has on the wire.
struct Conn {
  uint64_t id = 0;
  int fd = -1;
  uint16_t port = 0;
  std::string address;
  bool linkd = false;
  std::string raw;    // received, not yet deciphered
  std::string plain;  // deciphered, not yet framed
  std::unique_ptr<PeerRc4> recvCipher;
  std::unique_ptr<PeerRc4> sendCipher;
  // Set by flush() when the answer with the session key leaves the queue, not when the exchange
  // request arrives, so a delayed answer also delays ciphering.
  bool keyed = false;
  // Lets only the first exchange request through; a second one before the connection is keyed
  // closes it.
  bool exchangeSeen = false;
  std::deque<Outgoing> queue;
  // Already ciphered where needed, so what a partial write leaves here must go out unchanged and
  // in order.
  std::string writeBuf;
  // The loop closes the socket only once writeBuf is empty too, so the last answers still leave.
  bool closing = false;
  // Stays 0 until a prepare request with the right cookie succeeds.
  int32_t uid = 0;
  bool prepared = false;
  bool loggedIn = false;
};

// Also used for the entries of halted, where fd is -1 if the port could not be held.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  bool linkd = false;
  std::string address;
};

// A packet kept for a user who was not online; text is the complete relayed body, which
// deliverOffline() wraps into a record.
struct OfflineRec {
  int32_t from = 0;
  int32_t seq = 0;
  int32_t oUri = 0;
  std::string text;
};

}  // namespace

// Everything guarded by the mutex is shared between the loop thread and the test's threads. The
// handlers run with the mutex already held and must not take it again.
struct MobileLinkPeer::Impl {
  mutable platform::Mutex mutex;
  std::vector<Listener> listeners GUARDED_BY(mutex);
  // the listeners to open again on restart(), each fd a socket bound to its port and not listening, which
  // refuses connections and keeps the port from any other socket meanwhile
  std::vector<Listener> halted GUARDED_BY(mutex);
  std::map<uint64_t, std::unique_ptr<Conn>> conns GUARDED_BY(mutex);
  // Ids are not reused, so an id noted before poll() can't come to mean a later connection.
  uint64_t nextId GUARDED_BY(mutex) = 1;
  std::atomic<bool> running{false};
  std::thread thread;

  std::map<std::string, std::pair<int32_t, std::string>> users GUARDED_BY(mutex);  // name -> uid, token
  // Written by a login with a token; checked by a login with a cookie and by the prepare request.
  // One cookie per uid, so a new token login makes the earlier one invalid.
  std::map<int32_t, std::string> cookies GUARDED_BY(mutex);                        // uid -> cookie
  // Unset means that logins are told this peer's own link listeners; set but empty means an empty
  // list.
  std::optional<std::vector<std::pair<std::string, std::vector<uint16_t>>>> linkdList GUARDED_BY(mutex);
  std::map<std::string, MlKeyExchange> keyPlans GUARDED_BY(mutex);  // by "address:port"
  // Only what a prepare request with the right cookie gets; a wrong cookie gets 403 whatever
  // stands here.
  int16_t prepareResult GUARDED_BY(mutex) = 200;
  bool loginAnswer GUARDED_BY(mutex) = true;
  bool lbsAnswer GUARDED_BY(mutex) = true;
  bool silent GUARDED_BY(mutex) = false;
  std::map<int32_t, std::vector<OfflineRec>> offline GUARDED_BY(mutex);
  std::vector<MlReceived> received GUARDED_BY(mutex);
  std::vector<std::string> keyedListeners GUARDED_BY(mutex);
  std::vector<std::string> offeredKeys GUARDED_BY(mutex);
  std::vector<std::pair<std::string, std::string>> lbsLogins GUARDED_BY(mutex);  // user id text, app id
  MlChannelService channelService GUARDED_BY(mutex) = MlChannelService::Answer;
  int32_t nextSid GUARDED_BY(mutex) = 7000;
  // Every sid granted so far. Leaving a channel doesn't take it out, so it can be joined again.
  std::set<int32_t> channels GUARDED_BY(mutex);
  std::set<int32_t> dropInner GUARDED_BY(mutex);
  std::vector<MlForwarded> forwarded GUARDED_BY(mutex);

  std::optional<std::pair<MlProxyPorts, MlProxyPorts>> proxyPorts GUARDED_BY(mutex);  // media, video

  // One proxy address with its TCP and UDP ports, as the media-server records carry it.
  static void proxies(MlWriter& w, const MlProxyPorts& ports) {
    w.i32(1).i32(kLoopbackIp).i32(static_cast<int32_t>(ports.tcp.size()));
    // The cast keeps the 16 bits, so ports above 32767 survive: 40000 is written as -25536, the
    // same bytes 40 9C.
    for (uint16_t p : ports.tcp) w.i16(static_cast<int16_t>(p));
    w.i32(static_cast<int32_t>(ports.udp.size()));
    for (uint16_t p : ports.udp) w.i16(static_cast<int16_t>(p));
  }
  // The media server and the video proxy of a channel; `refetched` for a media-server re-fetch.
  void proxyPair(MlWriter& w, bool refetched) const REQUIRES(mutex) {
    // Ports set by the test are used for first fetches and re-fetches alike.
    if (proxyPorts) {
      proxies(w, proxyPorts->first);
      proxies(w, proxyPorts->second);
      return;
    }
    // A re-fetch names ports one higher, 9101 and 9201 instead of 9100 and 9200, so its answer
    // differs from the first one.
    const uint16_t step = refetched ? 1 : 0;
    proxies(w, {{uint16_t(kMediaPort + step)}, {uint16_t(kMediaPort + step)}});
    proxies(w, {{uint16_t(kVideoPort + step)}, {uint16_t(kVideoPort + step)}});
  }
  // Built from its arguments alone, so the channel request and the join give a user the same
  // value: sid 7000 and uid 1000 give "ms-7000-1000".
  static std::string mediaCookie(int32_t sid, int32_t uid) { return "ms-" + std::to_string(sid) + "-" + std::to_string(uid); }

  // Answers the four channel requests of a logged-in client. Refuse changes only the request and
  // the join; leaving and re-fetching are answered as usual. A body that is too short gets no
  // answer, and the connection stays open.
  void channelRequest(Conn& c, int32_t uri, const std::string& body) REQUIRES(mutex) {
    if (channelService == MlChannelService::Silent) return;
    const bool refuse = channelService == MlChannelService::Refuse;
    MlReader r(body);
    MlWriter w;
    switch (uri) {
      case kUriRequestChannel: {
        int32_t reqId, srcId, count, sid, appId;
        int16_t flag;
        // The count comes from the client, so it is bounded before the loop collects that many
        // users.
        if (!r.i32(&reqId) || !r.i32(&srcId) || !r.i16(&flag) || !r.i32(&count) || count < 0 || count > 512) return;
        std::vector<int32_t> users;
        for (int32_t i = 0; i < count; ++i) {
          int32_t uid, ip;
          int8_t type;
          if (!r.i32(&uid) || !r.i32(&ip) || !r.i8(&type)) return;
          users.push_back(uid);
        }
        if (!r.i32(&sid) || !r.i32(&appId)) return;
        // A sid named by the client is granted as it is; 0 asks for a new one, counted up from
        // 7000. A granted sid of 0 tells the client that it was refused.
        const int32_t granted = refuse ? 0 : (sid != 0 ? sid : nextSid++);
        // A later join finds the channel only through this entry.
        if (granted) channels.insert(granted);
        w.i32(reqId).i32(srcId).i32(granted).i32(static_cast<int32_t>(time(nullptr)));
        if (granted == 0) {
          w.i32(0);
        } else {
          w.i32(static_cast<int32_t>(users.size()));
          // Every listed user gets a record with a cookie of its own, though the proxies are the
          // same for all.
          for (int32_t uid : users) {
            w.i32(uid).i32(0).i32(static_cast<int32_t>(time(nullptr))).bytes16(mediaCookie(granted, uid));
            proxyPair(w, false);
          }
        }
        send(c, kUriRequestChannelRes, w.out);
        break;
      }
      case kUriJoinChannel: {
        int32_t reqId, srcId, sid, ip, appId;
        int16_t flag;
        int8_t type;
        if (!r.i32(&reqId) || !r.i32(&srcId) || !r.i32(&sid) || !r.i16(&flag) || !r.i32(&ip) || !r.i8(&type) ||
            !r.i32(&appId))
          return;
        // Only a sid granted by an earlier channel request can be joined.
        const bool known = !refuse && channels.count(sid) != 0;
        // The outcome stands in the body; the packet header still carries send()'s default of 200,
        // even for a 404.
        w.i16(known ? 200 : 404).i32(reqId).i32(srcId).i32(known ? sid : 0).i32(c.uid);
        w.bytes16(known ? mediaCookie(sid, c.uid) : std::string());
        w.i32(static_cast<int32_t>(time(nullptr))).i32(static_cast<int32_t>(time(nullptr)));
        if (known) {
          proxyPair(w, false);
        } else {
          // Two zeros stand where the media and video proxies would be.
          w.i32(0).i32(0);
        }
        send(c, kUriJoinChannelRes, w.out);
        break;
      }
      case kUriLeaveChannel: {
        int32_t reqId, srcId, uid, sid;
        if (!r.i32(&reqId) || !r.i32(&srcId) || !r.i32(&uid) || !r.i32(&sid)) return;
        // Answered with 200 without looking the sid up, and with the uid that the client wrote.
        send(c, kUriLeaveChannelRes, w.i16(200).i32(reqId).i32(srcId).i32(uid).i32(sid).out);
        break;
      }
      case kUriRegetMediaServer: {
        int32_t reqId, srcId, uid, ip, sid;
        int16_t flag;
        if (!r.i32(&reqId) || !r.i32(&srcId) || !r.i32(&uid) || !r.i32(&ip) || !r.i32(&sid) || !r.i16(&flag)) return;
        w.i32(reqId).i32(srcId).i32(sid).i32(uid);
        proxyPair(w, true);
        send(c, kUriRegetMediaServerRes, w.out);
        break;
      }
      default:
        break;
    }
  }

  // Records a relayed call packet; false when the test asked for its inner uri to be lost.
  bool recordForward(int32_t route, int32_t from, int32_t to, int32_t innerUri, int32_t seq,
                     const std::string& data) REQUIRES(mutex) {
    // Dropped packets are recorded as well, marked as such, so a test can see that the client did
    // send them.
    const bool drop = dropInner.count(innerUri) != 0;
    forwarded.push_back({route, from, to, innerUri, seq, data, drop});
    return !drop;
  }

  // Relays between two online users without an acknowledgement and without storing: a packet for a
  // user who isn't online is recorded and then gone. The receiver sees the connection's own uid as
  // sender, not the one in the body.
  void forwardToPeer(Conn& c, const std::string& body) REQUIRES(mutex) {
    if (!c.loggedIn) return;
    MlReader r(body);
    int32_t flag, senderUid, toUid, seqId, suffixId, innerUri;
    std::string data;
    if (!r.i32(&flag) || !r.i32(&senderUid) || !r.i32(&toUid) || !r.i32(&seqId) || !r.i32(&suffixId) ||
        !r.i32(&innerUri) || !r.bytes32(&data))
      return;
    if (!recordForward(kUriForwardToPeer, c.uid, toUid, innerUri, seqId, data)) return;
    Conn* to = onlineConn(toUid);
    if (!to) return;
    MlWriter relayed;
    relayed.i32(flag).i32(c.uid).i32(toUid).i32(seqId).i32(suffixId).i32(innerUri).bytes32(data);
    send(*to, kUriForwardToPeer, relayed.out);
  }

  // Searches all users, as the map is keyed by name; an unknown uid gives an empty string.
  std::string nameOf(int32_t uid) const REQUIRES(mutex) {
    for (const auto& [name, entry] : users)
      if (entry.first == uid) return name;
    return {};
  }

  // The pointer is valid only while the mutex is held, since the loop may erase the connection
  // afterwards. A queued close doesn't set closing at once, so code that wants a user offline
  // right away clears loggedIn itself.
  Conn* onlineConn(int32_t uid) REQUIRES(mutex) {
    for (auto& [id, c] : conns)
      if (c->linkd && c->loggedIn && !c->closing && c->uid == uid) return c.get();
    return nullptr;
  }

  // Only queues. Ciphering waits until flush(), because the cipher's state must advance in the
  // order in which bytes leave.
  void send(Conn& c, int32_t uri, const std::string& body, int16_t res = 200) REQUIRES(mutex) {
    Outgoing o;
    o.due = nowMs();
    o.bytes = mlPacket(uri, body, res);
    c.queue.push_back(std::move(o));
  }

  // The close is an item of the queue, so answers queued before it go out first.
  void closeAfterQueued(Conn& c) REQUIRES(mutex) {
    Outgoing o;
    o.due = nowMs();
    o.close = true;
    c.queue.push_back(std::move(o));
  }

  // Seals a fresh 16-byte session key with the client's public key and answers as the plan for
  // this listener says. The plan can drop the answer, close, delay, split it or give another
  // result.
  void keyExchange(Conn& c, const std::string& body) REQUIRES(mutex) {
    MlReader r(body);
    std::string modulus, exponent;
    if (!r.bytes16(&modulus) || !r.bytes16(&exponent)) {
      closeAfterQueued(c);
      return;
    }
    // Recorded before the plan is looked at, so a dropped or closed exchange shows up in
    // offeredKeys() too.
    offeredKeys.push_back(modulus);
    MlKeyExchange plan;
    if (auto it = keyPlans.find(c.address + ":" + std::to_string(c.port)); it != keyPlans.end()) plan = it->second;
    // No answer, but the connection stays open; exchangeSeen is set by now, so whatever the client
    // sends next closes it.
    if (plan.action == MlKeyExchange::Action::Drop) return;
    if (plan.action == MlKeyExchange::Action::Close) {
      closeAfterQueued(c);
      return;
    }
    std::string key(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), 16);
    auto sealed = peerEncryptToKey(modulus, exponent, key);
    if (!sealed) {
      closeAfterQueued(c);
      return;
    }
    Outgoing o;
    o.due = nowMs() + plan.delayMs;
    o.bytes = mlPacket(kUriExchangeKeyRes, MlWriter().bytes16(*sealed).out, plan.result);
    o.unciphered = true;
    // Splits only when both parts have bytes. With splitAt 4, the first item holds the length
    // field and the second the rest, due splitDelayMs later.
    if (plan.splitAt > 0 && plan.splitAt < o.bytes.size()) {
      Outgoing head;
      head.due = o.due;
      head.bytes = o.bytes.substr(0, plan.splitAt);
      head.unciphered = true;
      c.queue.push_back(std::move(head));
      o.bytes.erase(0, plan.splitAt);
      // A negative delay means that the rest is never sent, and it also holds back everything
      // queued after it.
      o.due = plan.splitDelayMs < 0 ? INT64_MAX : o.due + plan.splitDelayMs;
    }
    // The key goes with the last part, so ciphering starts only after the whole answer. With a
    // result other than 200 the connection stays unkeyed, and the client's next packet closes it.
    if (plan.result == 200) o.sessionKey = key;
    c.queue.push_back(std::move(o));
  }

  // Logs in either by uid and cookie (authType 3, the cookie in the token field) or by name and
  // token. Both ways give the same answer layout; on failure it has uid 0, an empty cookie and no
  // link servers.
  void loginLbs(Conn& c, const std::string& body) REQUIRES(mutex) {
    MlReader r(body);
    std::string appId, secret, userId, token, deviceId;
    int32_t authType = 0, sdk = 0, flag = 0, uid = 0;
    if (!r.bytes16(&appId) || !r.bytes16(&secret) || !r.i32(&authType) || !r.bytes16(&userId) ||
        !r.bytes16(&token) || !r.bytes16(&deviceId) || !r.i32(&sdk) || !r.i32(&flag))
      return;
    // Only this kind of login carries a uid at the end of the body.
    if (authType == 3 && !r.i32(&uid)) return;
    // Recorded before the check, so failed logins count too, with the user id as the client sent
    // it.
    lbsLogins.push_back({userId, appId});
    int32_t res = 200;
    std::string cookie;
    if (authType == 3) {
      auto it = cookies.find(uid);
      // After expireCookies(), logins by cookie end here with 22 until a token login issues a new
      // cookie.
      if (it == cookies.end() || it->second != token) res = 22;
      else cookie = it->second;
      if (res == 200) userId = nameOf(uid);
    } else {
      auto it = users.find(userId);
      if (it == users.end() || it->second.second != token) {
        res = 403;
      } else {
        uid = it->second.first;
        // Each token login replaces the cookie, so a prepare request with the earlier one now gets
        // 403.
        cookie.assign(16, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(cookie.data()), 16);
        cookies[uid] = cookie;
      }
    }
    MlWriter w;
    w.i32(res).bytes16(userId).i32(res == 200 ? uid : 0).bytes16(cookie).i32(static_cast<int32_t>(time(nullptr)))
        .i32(77).i32(0x0100007f);
    std::vector<std::pair<std::string, std::vector<uint16_t>>> list;
    if (linkdList) {
      list = *linkdList;
    } else {
      for (const auto& l : listeners)
        if (l.linkd) list.push_back({l.address, {l.port}});
    }
    if (res != 200) list.clear();
    w.i32(static_cast<int32_t>(list.size()));
    for (const auto& [ip, ports] : list) {
      w.bytes16(ip).i32(1).i32(static_cast<int32_t>(ports.size()));
      for (uint16_t p : ports) w.i16(static_cast<int16_t>(p));
    }
    send(c, kUriLoginLbsRes, w.out);
  }

  // Sends the oldest records, 512 at most, in one packet. They stay stored until the client
  // acknowledges, so a login or request before that gets them again.
  void deliverOffline(Conn& c) REQUIRES(mutex) {
    auto it = offline.find(c.uid);
    if (it == offline.end() || it->second.empty()) return;
    const auto& recs = it->second;
    const size_t n = std::min<size_t>(recs.size(), 512);
    MlWriter w;
    w.i32(1).i32(0).i32(static_cast<int32_t>(n)).i32(static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i)
      w.i32(recs[i].from).i32(static_cast<int32_t>(time(nullptr))).i32(recs[i].seq).i32(recs[i].oUri).i32(4)
          .bytes16(recs[i].text);
    send(c, kUriOfflineRes, w.out);
  }

  // Whether a user can be reached: 4 logged in to a link server, 0 known but not logged in, 1 unknown.
  void fetchAppUserInfo(Conn& c, const std::string& body) REQUIRES(mutex) {
    MlReader r(body);
    int32_t senderUid, appId, seqId;
    std::string name;
    if (!r.i32(&senderUid) || !r.bytes16(&name) || !r.i32(&appId) || !r.i32(&seqId)) return;
    auto it = users.find(name);
    // Here the result is part of the body, apart from the 200 in the packet header.
    const int16_t res = it == users.end() ? 1 : (onlineConn(it->second.first) ? 4 : 0);
    send(c, kUriFetchAppUserInfoRes, MlWriter().i32(c.uid).bytes16(name).i32(appId).i32(seqId).i16(res).out);
  }

  // Relays a packet to one user: straight on if online, stored if not, and acknowledged to the
  // sender either way. The acknowledgement says 404 only when a name is unknown or the target uid
  // is 0.
  void forward(Conn& c, const std::string& body) REQUIRES(mutex) {
    if (!c.loggedIn) return;
    MlReader r(body);
    int32_t flag, senderUid, tarUid, appId, seqId, innerUri;
    std::string senderName, toName, data;
    if (!r.i32(&flag) || !r.i32(&senderUid) || !r.i32(&tarUid) || !r.bytes16(&senderName) || !r.bytes16(&toName) ||
        !r.i32(&appId) || !r.i32(&seqId) || !r.i32(&innerUri) || !r.bytes16(&data))
      return;
    int32_t target = tarUid;
    // A name takes precedence over the uid in the packet. A uid given without a name isn't looked
    // up among the users.
    if (!toName.empty()) {
      auto it = users.find(toName);
      target = it == users.end() ? 0 : it->second.first;
    }
    // An invitation reaches its callee with the callee's own uid filled in.
    if (innerUri == kUriStartCall && target != 0 && data.size() >= 8) data.replace(4, 4, MlWriter().i32(target).out);
    // The sender still gets 200 for a dropped packet, so from its side the loss can't be told from
    // a delivery.
    if (!recordForward(kUriForwardToUser, c.uid, target, innerUri, seqId, data)) {
      send(c, kUriForwardToUserAck, MlWriter().i32(c.uid).i32(appId).i32(seqId).i16(200).out);
      return;
    }
    // The relayed packet names the sender the server knows on this connection, not what the client wrote.
    MlWriter relayed;
    relayed.i32(flag).i32(c.uid).i32(target).bytes16(nameOf(c.uid)).bytes16(toName).i32(appId).i32(seqId)
        .i32(innerUri).bytes16(data);
    int16_t res = 200;
    if (target == 0) {
      res = 404;
    } else if (Conn* to = onlineConn(target)) {
      send(*to, kUriForwardToUser, relayed.out);
    } else {
      // Stored as the complete relayed body, so later delivery hands over the same bytes that an
      // online user would have received.
      offline[target].push_back({c.uid, seqId, kUriForwardToUser, relayed.out});
    }
    send(c, kUriForwardToUserAck, MlWriter().i32(c.uid).i32(appId).i32(seqId).i16(res).out);
  }

  // Sorts by stage: an unkeyed connection may only exchange a key, a keyed one on the first kind
  // of listener may only log in there, and the rest is for link connections. Each packet is
  // recorded first, including those that are ignored or lead to a close.
  void onPacket(Conn& c, int32_t uri, const std::string& body) REQUIRES(mutex) {
    received.push_back({c.id, c.port, c.linkd, uri, body});
    if (!c.keyed) {
      if (uri == kUriExchangeKey && !c.exchangeSeen) {
        c.exchangeSeen = true;
        keyExchange(c, body);
      } else {
        // Also met by a client that sends on before a delayed exchange answer is out; the close
        // queues behind that answer.
        closeAfterQueued(c);
      }
      return;
    }
    if (!c.linkd) {
      // With lbsAnswer off the key exchange still works, and the login stays without an answer.
      if (uri == kUriLoginLbs && lbsAnswer) loginLbs(c, body);
      return;
    }
    switch (uri) {
      case kUriPrepare: {
        MlReader r(body);
        int32_t uid;
        std::string cookie;
        if (!r.i32(&uid) || !r.bytes16(&cookie)) return;
        auto it = cookies.find(uid);
        int16_t res = prepareResult;
        // Checked after the scripted result is taken, so a test can't make a wrong cookie pass.
        if (it == cookies.end() || it->second != cookie) res = 403;
        if (res == 200) {
          c.uid = uid;
          c.prepared = true;
        }
        send(c, kUriPrepareRes, "", res);
        break;
      }
      case kUriLogin: {
        if (!loginAnswer) return;
        // A login names no user itself; it relies on the uid that a successful prepare stored on
        // this connection.
        if (!c.prepared) {
          send(c, kUriLoginRes, "", 403);
          return;
        }
        // One uid has one login: the older connection gets the kick packet and is then closed. A
        // repeated login on the same connection kicks nobody.
        if (Conn* old = onlineConn(c.uid); old && old != &c) {
          send(*old, kUriKick, "");
          // Cleared now, because the queued close takes effect later and onlineConn() would
          // otherwise find two connections for the uid.
          old->loggedIn = false;
          closeAfterQueued(*old);
        }
        c.loggedIn = true;
        send(c, kUriLoginRes, "", 200);
        // Queued after the login answer, so the client learns of its login before the stored
        // packets arrive.
        deliverOffline(c);
        break;
      }
      case kUriPing:
        // The ping's body is sent back unchanged.
        if (!silent) send(c, kUriPing, body);
        break;
      case kUriForwardToUser:
        forward(c, body);
        break;
      case kUriOfflineRequest:
        if (c.loggedIn) deliverOffline(c);
        break;
      case kUriForwardToPeer:
        forwardToPeer(c, body);
        break;
      case kUriRequestChannel:
      case kUriJoinChannel:
      case kUriLeaveChannel:
      case kUriRegetMediaServer:
        if (c.loggedIn) channelRequest(c, uri, body);
        break;
      case kUriOfflineAck:
        if (c.loggedIn) offline.erase(c.uid);
        break;
      case kUriFetchAppUserInfo:
        if (c.loggedIn) fetchAppUserInfo(c, body);
        break;
      default:
        break;  // recorded only (sleep pings, connection-check answers, ...)
    }
  }

  // Frames what arrived; false when the connection must close.
  bool frame(Conn& c) REQUIRES(mutex) {
    // One read may bring several packets or a piece of one, so this goes on until too few bytes
    // are left; those stay in the buffer for the next read.
    for (;;) {
      // Bytes are deciphered once and moved to plain. Running the cipher over a waiting partial
      // packet again would garble it and put the stream out of step.
      if (c.keyed && !c.raw.empty()) {
        c.recvCipher->process(c.raw);
        c.plain += c.raw;
        c.raw.clear();
      }
      std::string& buf = c.keyed ? c.plain : c.raw;
      if (buf.size() < 4) return true;
      const uint32_t length = le32(buf.data());
      // The length includes the 10-byte header. A smaller one would break the substr(10) below,
      // and 0 would take nothing out of the buffer.
      if (length < 10 || length > kMaxPacket) return false;
      if (buf.size() < length) return true;
      const std::string packet = buf.substr(0, length);
      buf.erase(0, length);
      const int32_t uri = static_cast<int32_t>(le32(packet.data() + 4));
      const bool wasKeyed = c.keyed;
      onPacket(c, uri, packet.substr(10));
      if (!wasKeyed && c.keyed) continue;  // what followed the exchange is ciphered
    }
  }

  // Moves due items into writeBuf, then writes as much as the socket takes. It stops at the first
  // item that is not due, even if later ones are.
  void flush(Conn& c) REQUIRES(mutex) {
    const int64_t now = nowMs();
    while (!c.queue.empty() && c.queue.front().due <= now) {
      Outgoing o = std::move(c.queue.front());
      c.queue.pop_front();
      if (o.close) {
        c.closing = true;
        break;
      }
      std::string bytes = o.bytes;
      // Ciphered in the order of leaving, since each byte's key stream depends on how many bytes
      // went before.
      if (c.keyed && !o.unciphered) c.sendCipher->process(bytes);
      c.writeBuf += bytes;
      // The bytes above are already in writeBuf, so the answer itself goes out clear and the next
      // item is the first ciphered one. Each direction has its own cipher, as each advances at its
      // own pace.
      if (o.sessionKey) {
        c.recvCipher = std::make_unique<PeerRc4>(*o.sessionKey);
        c.sendCipher = std::make_unique<PeerRc4>(*o.sessionKey);
        c.keyed = true;
        keyedListeners.push_back(c.address + ":" + std::to_string(c.port));
      }
    }
    while (!c.writeBuf.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
      // would end the test process.
      const ssize_t n = ::send(c.fd, c.writeBuf.data(), c.writeBuf.size(), MSG_NOSIGNAL);
      // A full socket or an error; the bytes stay, and the loop tries again or drops the
      // connection after a failed read.
      if (n <= 0) break;
      c.writeBuf.erase(0, static_cast<size_t>(n));
    }
  }

  // Each round flushes and builds the poll set under the mutex, waits without it, and takes it
  // again to handle what arrived. Holding it during poll() would block every public method.
  void loop() {
    while (running.load()) {
      // Three parallel lists: kinds is 0 for a listener, with its index in ids, and 1 for a
      // connection, with its id in ids.
      std::vector<pollfd> fds;
      std::vector<int> kinds;  // -1 listener index..., else conn id
      std::vector<uint64_t> ids;
      // Nothing wakes poll() when another thread queues an item or stop() clears running, so the
      // wait starts from 20 ms and a nearer due time shortens it.
      int waitMs = 20;
      {
        platform::MutexLock lock(mutex);
        for (size_t i = 0; i < listeners.size(); ++i) {
          fds.push_back({listeners[i].fd, POLLIN, 0});
          ids.push_back(i);
          kinds.push_back(0);
        }
        for (auto& [id, c] : conns) {
          flush(*c);
          short ev = POLLIN;
          // Asked for only while bytes are waiting; a writable socket would otherwise end each
          // poll() at once.
          if (!c->writeBuf.empty()) ev |= POLLOUT;
          fds.push_back({c->fd, ev, 0});
          ids.push_back(id);
          kinds.push_back(1);
          if (!c->queue.empty()) waitMs = std::min<int>(waitMs, std::max<int64_t>(1, c->queue.front().due - nowMs()));
        }
        // Connections closed by the server once what was queued went out.
        for (auto it = conns.begin(); it != conns.end();) {
          if (it->second->closing && it->second->writeBuf.empty()) {
            ::close(it->second->fd);
            it = conns.erase(it);
          } else {
            ++it;
          }
        }
      }
      ::poll(fds.data(), fds.size(), waitMs);
      platform::MutexLock lock(mutex);
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (kinds[i] == 0) {
          // The index still fits although the mutex was released: addListener() only appends, and
          // stop() clears the list after this thread has ended.
          const Listener& l = listeners[ids[i]];
          // Takes one client per round; poll() reports the listener again while others wait.
          const int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) continue;
          int one = 1;  // each scripted write leaves as its own segment
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          auto c = std::make_unique<Conn>();
          c->id = nextId++;
          c->fd = fd;
          // Copied from the listener, as these choose the key plan and the set of packets that the
          // connection accepts.
          c->port = l.port;
          c->address = l.address;
          c->linkd = l.linkd;
          conns[c->id] = std::move(c);
          continue;
        }
        auto it = conns.find(ids[i]);
        if (it == conns.end()) continue;
        Conn& c = *it->second;
        bool drop = false;
        // Hang-ups and errors are read as well: remaining data is still handled, and the end shows
        // as a result of 0 or less.
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          char chunk[65536];
          const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
          if (n <= 0) drop = true;
          else {
            c.raw.append(chunk, static_cast<size_t>(n));
            // A bad length closes at once, without sending what is still queued.
            if (!frame(c)) drop = true;
          }
        }
        // Answers to what was just read leave now rather than in the next round.
        if (!drop) flush(c);
        if (drop) {
          ::close(c.fd);
          conns.erase(it);
        }
      }
    }
  }

  // A socket bound to the address and port (0: one the system picks), listening or not; -1 on failure.
  // SO_REUSEPORT lets a halt's non-listening socket take the port before its listener closes; that socket
  // goes without SO_REUSEADDR, with which another server's bind to the port (SO_REUSEADDR) would be let in.
  static int bindSocket(const std::string& address, uint16_t port, bool listening, uint16_t* bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (listening) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sin.sin_addr);
    socklen_t len = sizeof sin;
    // getsockname() gives the real port, which matters when port 0 let the system pick one. *bound
    // is written only on success.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || (listening && ::listen(fd, 64) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
      ::close(fd);
      return -1;
    }
    *bound = ntohs(sin.sin_port);
    return fd;
  }

  // Returns the bound port, or 0 on failure. It may be called before start(), when clients can
  // connect already but wait to be accepted, or while the loop runs, which takes the listener in
  // on its next round.
  uint16_t addListener(uint16_t port, const std::string& address, bool linkd) {
    uint16_t bound = 0;
    const int fd = bindSocket(address, port, true, &bound);
    if (fd < 0) return 0;
    platform::MutexLock lock(mutex);
    listeners.push_back({fd, bound, linkd, address});
    return bound;
  }
};

MobileLinkPeer::MobileLinkPeer() : impl_(std::make_unique<Impl>()) {}
// The thread uses impl_, so it has to end before impl_ is destroyed.
MobileLinkPeer::~MobileLinkPeer() { stop(); }

uint16_t MobileLinkPeer::addLbs(uint16_t port, const std::string& address) {
  return impl_->addListener(port, address, false);
}
uint16_t MobileLinkPeer::addLinkd(uint16_t port, const std::string& address) {
  return impl_->addListener(port, address, true);
}

bool MobileLinkPeer::start() {
  // A second call finds running already set and starts no other thread.
  if (impl_->running.exchange(true)) return true;
  impl_->thread = std::thread([this] { impl_->loop(); });
  return true;
}

void MobileLinkPeer::stop() {
  // Joined without the mutex held, because the loop needs it to finish its round.
  if (impl_->running.exchange(false) && impl_->thread.joinable()) impl_->thread.join();
  platform::MutexLock lock(impl_->mutex);
  // Only connections and sockets go. Users, cookies, stored packets, scripts and records remain,
  // so after halt() and restart() clients can go on with their earlier cookies.
  for (auto& [id, c] : impl_->conns) ::close(c->fd);
  impl_->conns.clear();
  for (auto& l : impl_->listeners) ::close(l.fd);
  impl_->listeners.clear();
  for (auto& l : impl_->halted)
    if (l.fd >= 0) ::close(l.fd);
  impl_->halted.clear();
}

void MobileLinkPeer::halt() {
  // Each port is taken by a socket that does not listen before its listener closes: clients are refused,
  // and no server of a test beside this one is given the port before restart().
  std::vector<Listener> held;
  {
    platform::MutexLock lock(impl_->mutex);
    for (const auto& l : impl_->listeners) {
      uint16_t bound = 0;
      Listener holder = l;
      holder.fd = Impl::bindSocket(l.address, l.port, false, &bound);  // -1: restart() fails
      held.push_back(holder);
    }
  }
  // stop() takes the mutex itself and clears halted, so the lock above must be released first and
  // the new holders stored only afterwards.
  stop();
  platform::MutexLock lock(impl_->mutex);
  impl_->halted = std::move(held);
}

bool MobileLinkPeer::restart() {
  std::vector<Listener> held;
  {
    platform::MutexLock lock(impl_->mutex);
    // Taken out of halted, so a second restart() has nothing left to open and no socket has two
    // owners.
    held.swap(impl_->halted);
  }
  bool all = true;
  for (const auto& l : held) {
    // The holder itself becomes the listener, so the port is not given up in between.
    if (l.fd < 0 || ::listen(l.fd, 64) != 0) {
      if (l.fd >= 0) ::close(l.fd);
      all = false;
      continue;
    }
    platform::MutexLock lock(impl_->mutex);
    impl_->listeners.push_back(l);
  }
  // Starts even if some listener failed, so that the others serve; the result is then false.
  return start() && all;
}

int32_t MobileLinkPeer::addUser(const std::string& name, const std::string& token) {
  platform::MutexLock lock(impl_->mutex);
  // The first user gets 1000, the second 1001. The uid comes from the number of users, so each
  // name is to be added once.
  const int32_t uid = 1000 + static_cast<int32_t>(impl_->users.size());
  impl_->users[name] = {uid, token};
  return uid;
}

int32_t MobileLinkPeer::uidOf(const std::string& name) const {
  platform::MutexLock lock(impl_->mutex);
  auto it = impl_->users.find(name);
  // 0 can stand for unknown, as uids start at 1000.
  return it == impl_->users.end() ? 0 : it->second.first;
}

void MobileLinkPeer::setLinkdList(std::vector<std::pair<std::string, std::vector<uint16_t>>> list) {
  platform::MutexLock lock(impl_->mutex);
  impl_->linkdList = std::move(list);
}

void MobileLinkPeer::setKeyExchange(uint16_t port, MlKeyExchange plan, const std::string& address) {
  platform::MutexLock lock(impl_->mutex);
  // The address must be the same text as the listener was added with, and the port the one it was
  // really bound to. Exchanges already answered aren't affected.
  impl_->keyPlans[address + ":" + std::to_string(port)] = plan;
}

// Connections that are prepared or logged in stay so; only later cookie logins (22) and prepare
// requests (403) fail.
void MobileLinkPeer::expireCookies() {
  platform::MutexLock lock(impl_->mutex);
  impl_->cookies.clear();
}

void MobileLinkPeer::setPrepareLoginResult(int16_t res) {
  platform::MutexLock lock(impl_->mutex);
  impl_->prepareResult = res;
}

// While off, a login request is only recorded: the client gets no answer and doesn't count as
// online.
void MobileLinkPeer::setLoginAnswer(bool answer) {
  platform::MutexLock lock(impl_->mutex);
  impl_->loginAnswer = answer;
}

void MobileLinkPeer::setLbsAnswer(bool answer) {
  platform::MutexLock lock(impl_->mutex);
  impl_->lbsAnswer = answer;
}

// Stops only the answers to pings; other packets are answered as before.
void MobileLinkPeer::setSilent(bool silent) {
  platform::MutexLock lock(impl_->mutex);
  impl_->silent = silent;
}

void MobileLinkPeer::setChannelService(MlChannelService mode) {
  platform::MutexLock lock(impl_->mutex);
  impl_->channelService = mode;
}

void MobileLinkPeer::setDropInner(std::vector<int32_t> innerUris) {
  platform::MutexLock lock(impl_->mutex);
  // Replaces the earlier set, so an empty list ends the dropping.
  impl_->dropInner = std::set<int32_t>(innerUris.begin(), innerUris.end());
}

void MobileLinkPeer::setProxyPorts(MlProxyPorts media, MlProxyPorts video) {
  platform::MutexLock lock(impl_->mutex);
  impl_->proxyPorts = std::make_pair(std::move(media), std::move(video));
}

// Returns a copy, as the loop goes on adding to the list once the mutex is released.
std::vector<MlForwarded> MobileLinkPeer::forwarded() const {
  platform::MutexLock lock(impl_->mutex);
  return impl_->forwarded;
}

size_t MobileLinkPeer::countForwarded(int32_t innerUri, bool includingDropped) const {
  platform::MutexLock lock(impl_->mutex);
  size_t n = 0;
  for (const auto& f : impl_->forwarded)
    if (f.innerUri == innerUri && (includingDropped || !f.dropped)) ++n;
  return n;
}

// Sends the kick packet and makes the user offline for the server, but leaves the connection open;
// closeLinkd() closes without a kick. False means that the uid wasn't online.
bool MobileLinkPeer::kick(int32_t uid) {
  platform::MutexLock lock(impl_->mutex);
  Conn* c = impl_->onlineConn(uid);
  if (!c) return false;
  impl_->send(*c, kUriKick, "");
  c->loggedIn = false;
  return true;
}

bool MobileLinkPeer::checkConn(int32_t uid) {
  platform::MutexLock lock(impl_->mutex);
  Conn* c = impl_->onlineConn(uid);
  if (!c) return false;
  impl_->send(*c, kUriCheckConn, "");
  return true;
}

// Whatever was queued earlier still goes out before the close; the user counts as offline at once.
bool MobileLinkPeer::closeLinkd(int32_t uid) {
  platform::MutexLock lock(impl_->mutex);
  Conn* c = impl_->onlineConn(uid);
  if (!c) return false;
  c->loggedIn = false;
  impl_->closeAfterQueued(*c);
  return true;
}

// Takes in the connections of both kinds of listener. The listeners stay open, so clients can
// connect again straight away.
void MobileLinkPeer::closeAll() {
  platform::MutexLock lock(impl_->mutex);
  for (auto& [id, c] : impl_->conns) {
    c->loggedIn = false;
    impl_->closeAfterQueued(*c);
  }
}

bool MobileLinkPeer::isOnline(int32_t uid) const {
  platform::MutexLock lock(impl_->mutex);
  return impl_->onlineConn(uid) != nullptr;
}

// Counts stored packets until the client acknowledges them, including those already sent to it.
size_t MobileLinkPeer::offlineCount(int32_t uid) const {
  platform::MutexLock lock(impl_->mutex);
  auto it = impl_->offline.find(uid);
  return it == impl_->offline.end() ? 0 : it->second.size();
}

std::vector<MlReceived> MobileLinkPeer::received() const {
  platform::MutexLock lock(impl_->mutex);
  return impl_->received;
}

std::vector<MlReceived> MobileLinkPeer::receivedOfUri(int32_t uri) const {
  platform::MutexLock lock(impl_->mutex);
  std::vector<MlReceived> out;
  for (const auto& r : impl_->received)
    if (r.uri == uri) out.push_back(r);
  return out;
}

// One "address:port" entry for each completed exchange, in order, so a client that reconnects
// shows up again.
std::vector<std::string> MobileLinkPeer::keyedListeners() const {
  platform::MutexLock lock(impl_->mutex);
  return impl_->keyedListeners;
}

std::vector<std::pair<std::string, std::string>> MobileLinkPeer::lbsLogins() const {
  platform::MutexLock lock(impl_->mutex);
  return impl_->lbsLogins;
}

std::vector<std::string> MobileLinkPeer::offeredKeys() const {
  platform::MutexLock lock(impl_->mutex);
  return impl_->offeredKeys;
}

size_t MobileLinkPeer::openConnections() const {
  platform::MutexLock lock(impl_->mutex);
  size_t n = 0;
  // A connection whose close is only queued still counts until the loop reaches that item.
  for (const auto& [id, c] : impl_->conns)
    if (!c->closing) ++n;
  return n;
}

}  // namespace kivotest
