/*
 * Plays the account side of a frontend for tests: it answers sign-ins, guest sign-ins,
 * configuration queries, password changes and preferences from state that the test sets up and
 * reads back. The constructor registers handlers with the peer, and these share one mutex-guarded
 * State with the public methods. A request usually takes the next queued result, and only a result
 * of 0 goes on to the real checks and changes. Sign-ins record the session's uid, which the
 * password and preference handlers later rely on.
 */
#include "testing/peers/account/AccountFrontend.h"

#include <algorithm>
#include <cctype>

#include "kivo_cs.pb.h"
#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"
#include "utils/codec/HashUtils.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
// The casts keep negative char values out of std::tolower, which is undefined for them.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// An empty queue gives 0, the same as a queued 0: the request is handled normally. Queuing {0, 3}
// therefore lets one request through and makes the next one fail with 3.
int popResult(std::deque<int>& queue) {
  if (queue.empty()) return 0;
  int r = queue.front();
  queue.pop_front();
  return r;
}

template <class Repeated>
void fill(Repeated* field, const std::vector<std::string>& values) {
  for (const auto& v : values) field->Add()->assign(v);
}

// Sixteen fixed bytes, 0x51, 0x54 and so on up to 0x7e, so the ticket servers made here share one
// session key and runs are repeatable.
platform::Bytes sessionKeyBytes() {
  platform::Bytes key;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<uint8_t>(0x51 + 3 * i));
  return key;
}

}  // namespace

// Held by shared_ptr from both the AccountFrontend and the peer's handlers. The mutex is taken
// inside the peer's own lock when a handler runs, so code holding it must not call into the peer
// from outside a handler.
struct AccountFrontend::State {
  mutable platform::Mutex mutex;
  std::vector<PeerAccount> accounts GUARDED_BY(mutex);
  PeerProxyLists proxies GUARDED_BY(mutex);
  PeerClientConfig config GUARDED_BY(mutex);
  int32_t cookieKeyVersion GUARDED_BY(mutex) = 7;
  // Seconds added to the clock both when a ticket is stamped and when a token is checked, so the
  // two agree on the time.
  int64_t ticketAhead GUARDED_BY(mutex) = 0;
  int64_t ticketLifetime GUARDED_BY(mutex) = 10 * 3600;
  std::map<std::string, std::unique_ptr<FakeTicketServer>> ticketServers GUARDED_BY(mutex);  // by principal
  std::deque<int> loginResults GUARDED_BY(mutex);
  std::deque<int> guestResults GUARDED_BY(mutex);
  std::deque<int> queryResults GUARDED_BY(mutex);
  std::deque<int> changeResults GUARDED_BY(mutex);
  std::deque<int> getPreferResults GUARDED_BY(mutex);
  std::deque<int> setPreferResults GUARDED_BY(mutex);
  bool answerLogins GUARDED_BY(mutex) = true;
  bool answerSpNumbers GUARDED_BY(mutex) = true;
  std::string verifyCode GUARDED_BY(mutex) = "verify";
  // Who is signed in on which connection. Logout and kick() remove the entry, and a missing entry
  // means not signed in.
  std::map<uint64_t, uint32_t> sessionUids GUARDED_BY(mutex);
  std::optional<uint64_t> lastLoginSession GUARDED_BY(mutex);  // the connection that signed in last
  std::vector<std::string> pushIds GUARDED_BY(mutex);
  int logouts GUARDED_BY(mutex) = 0;
  uint32_t nextUid GUARDED_BY(mutex) = 500000;
  // Guests count up from a range far above that of registered accounts, so the two kinds of uid
  // stay apart.
  uint32_t nextGuestUid GUARDED_BY(mutex) = 0x70000000;
  uint64_t cookieSerial GUARDED_BY(mutex) = 0;
  // Keyed by uid and key rather than by session, so a value is still there after signing out and
  // in again.
  std::map<std::pair<uint32_t, std::string>, std::string> preferences GUARDED_BY(mutex);
  std::function<void(uint32_t, FrontendSession&)> signInListener GUARDED_BY(mutex);
  std::map<int, std::function<void(uint32_t, FrontendSession&)>> moreSignInListeners GUARDED_BY(mutex);
  int nextSignInListener GUARDED_BY(mutex) = 1;
  // One accepted registration text, with the password in clear: the account itself keeps only the
  // digest, and onQueryUserPass() has to hand the password back.
  struct Registration {
    std::string deviceId, timeStamp, spNumber, username, password, mobile;
  };
  std::vector<Registration> registrations GUARDED_BY(mutex);

  // The pointer goes into `accounts`, so it is good only while the lock is held and until an
  // account is added. With duplicate names the earliest account is found.
  PeerAccount* find(const std::string& username) REQUIRES(mutex) {
    for (auto& a : accounts) {
      if (sameName(a.username, username)) return &a;
    }
    return nullptr;
  }
  // An account signs in with its user name or its passport.
  PeerAccount* findLogin(const std::string& name) REQUIRES(mutex) {
    // User names are tried over the whole list first, so one account's passport can't hide another
    // account's user name.
    if (auto* a = find(name)) return a;
    for (auto& a : accounts) {
      // Without the empty test, an empty login name would match an account that has no passport.
      if (!a.passport.empty() && sameName(a.passport, name)) return &a;
    }
    return nullptr;
  }
  PeerAccount* findUid(uint32_t uid) REQUIRES(mutex) {
    for (auto& a : accounts) {
      if (a.uid == uid) return &a;
    }
    return nullptr;
  }

  // The serial makes each cookie different even for the same uid: the first one for uid 500000 is
  // "cookie:500000:1", a second sign-in gets a higher last number.
  std::string newCookie(uint32_t uid) REQUIRES(mutex) {
    return "cookie:" + std::to_string(uid) + ":" + std::to_string(++cookieSerial);
  }

  // A template because the login and guest acknowledgements are separate message types that happen
  // to have the same setters.
  template <class Ack>
  void fillSession(Ack* ack, uint32_t uid, const std::string& passport) REQUIRES(mutex) {
    ack->set_uid(uid);
    ack->set_cookie(newCookie(uid));
    ack->set_cookie_key_version(cookieKeyVersion);
    fill(ack->mutable_image_download_proxies(), proxies.imageDownload);
    fill(ack->mutable_image_upload_proxies(), proxies.imageUpload);
    fill(ack->mutable_voice_download_proxies(), proxies.voiceDownload);
    fill(ack->mutable_voice_upload_proxies(), proxies.voiceUpload);
    fill(ack->mutable_picture_download_proxies(), proxies.pictureDownload);
    fill(ack->mutable_picture_upload_proxies(), proxies.pictureUpload);
    ack->set_passport(passport);
  }

  // The ticket blob of an account login, sealed for the name the client opens it under: the
  // account-system identity when the answer names one, else the passport unless it is the login name
  // in other letter case, else the login name.
  std::string ticketBlob(const PeerAccount& account, const std::string& loginName) REQUIRES(mutex) {
    // An account made by a registration text has its number plus "kivo" as passport, so its ticket
    // goes under that. One registered as "bob" that signs in as "BOB" gets its ticket under "BOB",
    // the spelling typed.
    std::string principal = account.ticketUsername                  ? *account.ticketUsername
                            : sameName(account.passport, loginName) ? loginName
                                                                    : account.passport;
    // Looking up a new principal inserts a null pointer, which is filled just below. The server
    // stays in the map so that checkToken() can later check tokens against the one that issued the
    // ticket. The key is case-sensitive.
    auto& server = ticketServers[principal];
    if (!server)
      server =
          std::make_unique<FakeTicketServer>(principal, account.digest, FakeTicketKey{17, sessionKeyBytes()});
    // The web services' application, the VIP site's check-in application and the pay platform, whose
    // tokens sign payment orders.
    std::vector<platform::Bytes> records;
    for (const char* service : {"5060", "5034", "payplf"}) {
      FakeReplyOptions options;
      options.service = service;
      // With the clock at 1000, 60 seconds ahead and the default lifetime of 36000, the ticket
      // runs from 1060 to 37060.
      options.times.authtime = platform::Clock::current().nowSeconds() + ticketAhead;
      options.times.endtime = options.times.authtime + ticketLifetime;
      records.push_back(server->asRep(options));
    }
    platform::Bytes blob = FakeTicketServer::blob(2, records);
    return std::string(blob.begin(), blob.end());
  }

  // The answer is made under the lock, but the listeners are copied and run after it is released,
  // so they can call back into the AccountFrontend without deadlocking on its mutex. The single
  // listener goes first, then the added ones by ascending id. One removed after the copy was taken
  // still gets this call.
  void onLogin(const KvProto& in, FrontendSession& session) {
    std::optional<uint32_t> signedIn;
    std::function<void(uint32_t, FrontendSession&)> listener;
    std::map<int, std::function<void(uint32_t, FrontendSession&)>> more;
    {
      platform::MutexLock lock(mutex);
      signedIn = answerLogin(in, session);
      listener = signInListener;
      more = moreSignInListeners;
    }
    if (!signedIn) return;
    if (listener) listener(*signedIn, session);
    for (const auto& [id, each] : more) each(*signedIn, session);
  }

  // The uid of a successful sign-in.
  std::optional<uint32_t> answerLogin(const KvProto& in, FrontendSession& session) REQUIRES(mutex) {
    // Nothing is sent here, which leaves the client waiting for its answer, and no queued result
    // is used up.
    if (!answerLogins || !in.has_login_req()) return std::nullopt;
    const auto& req = in.login_req();
    KvProto out;
    out.set_type(KvProto::LOGIN_ACK);
    auto* ack = out.mutable_login_ack();
    // A queued failure wins over the account checks, so a test can refuse even a correct password.
    int result = popResult(loginResults);
    PeerAccount* account = findLogin(req.username());
    // Past this block a result of 0 implies that `account` is set, which the code below relies on
    // when it dereferences it.
    if (result == 0) {
      if (!account)
        result = 4;  // no such account
      else if (account->digest != req.password())
        result = 3;  // wrong password
    }
    ack->set_result(static_cast<KvProtos::LoginAck::Result>(result));
    if (result == 0) {
      fillSession(ack, account->uid, account->passport);
      if (account->withTicket) ack->set_ticket(ticketBlob(*account, req.username()));
      if (account->ticketUsername) ack->set_ticket_username(*account->ticketUsername);
      // Signing in again on the same connection replaces the uid it had.
      sessionUids[session.id()] = account->uid;
      lastLoginSession = session.id();
    }
    // Sent before the uid is returned, so whatever a listener sends from onLogin() follows the
    // acknowledgement.
    session.send(out);
    if (result != 0) return std::nullopt;
    return account->uid;
  }

  // A guest gets a uid and a session but no PeerAccount, so a later password change finds no
  // account and is refused with 4. Sign-in listeners are not told of guests.
  void onGuestLogin(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    if (!answerLogins || !in.has_guest_login_req()) return;
    KvProto out;
    out.set_type(KvProto::GUEST_LOGIN_ACK);
    auto* ack = out.mutable_guest_login_ack();
    int result = popResult(guestResults);
    ack->set_result(static_cast<KvProtos::GuestLoginAck::Result>(result));
    if (result == 0) {
      // Taken only on success, so a refused guest sign-in leaves no gap in the numbering.
      uint32_t uid = nextGuestUid++;
      fillSession(ack, uid, "guest" + std::to_string(uid));
      sessionUids[session.id()] = uid;
      lastLoginSession = session.id();
    }
    session.send(out);
  }

  // Counts the request even if the connection wasn't signed in. `lastLoginSession` is left alone,
  // so kick() still aims at this connection.
  void onLogout(const KvProto&, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    ++logouts;
    sessionUids.erase(session.id());
  }

  void onPushId(const KvProto& in, FrontendSession&) {
    platform::MutexLock lock(mutex);
    if (in.has_update_push_id_event()) pushIds.push_back(in.update_push_id_event().push_id());
  }

  void onClientConfig(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    KvProto out;
    out.set_type(KvProto::CLIENT_CONFIG_ACK);
    auto* ack = out.mutable_client_config_ack();
    // One request type asks two different things: the carriers' numbers, or the proxies and
    // gallery addresses. The answer fills only the fields of the part asked for.
    if (in.client_config_req().want_sp_numbers()) {
      // Silence rather than an empty answer, so a test can see how the client copes with no reply.
      // The other kind of query is still answered.
      if (!answerSpNumbers) return;
      // A number that isn't configured stays absent from the message instead of being sent as an
      // empty string.
      if (config.cmcc) ack->set_cmcc(*config.cmcc);
      if (config.unicom) ack->set_unicom(*config.unicom);
      if (config.ctl) ack->set_ctl(*config.ctl);
    } else {
      fill(ack->mutable_record_upload_proxies(), config.recordUpload);
      fill(ack->mutable_record_download_proxies(), config.recordDownload);
      if (config.vipEmotionKey) ack->set_vip_emotion_key(*config.vipEmotionKey);
      fill(ack->mutable_vip_emotion_proxies(), config.vipEmotionProxies);
      fill(ack->mutable_gallery_upload_urls(), config.galleryUpload);
      fill(ack->mutable_gallery_download_urls(), config.galleryDownload);
    }
    session.send(out);
  }

  void onQueryUserPass(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const auto& req = in.query_user_pass_req();
    KvProto out;
    out.set_type(KvProto::QUERY_USER_PASS_ACK);
    auto* ack = out.mutable_query_user_pass_ack();
    int result = popResult(queryResults);
    const Registration* found = nullptr;
    if (result == 0) {
      // The loop runs on after a match, so the newest registration wins. If the same device id,
      // stamp and number were texted twice, the second text's password is the one that works.
      for (const auto& r : registrations) {
        if (r.deviceId == req.device_id() && r.timeStamp == req.register_time() &&
            r.spNumber == req.sp_number()) {
          found = &r;
        }
      }
      if (!found) result = 1;
    }
    ack->set_result(static_cast<KvProtos::QueryUserPassAck::Result>(result));
    // With a queued failure the search is skipped and `found` stays null, so no user name or
    // password goes out with the refusal.
    if (found) {
      ack->set_username(found->username);
      ack->set_password(found->password);
      ack->set_mobile(found->mobile);
    }
    session.send(out);
  }

  void onChangePassword(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const auto& req = in.change_password_req();
    int result = popResult(changeResults);
    PeerAccount* account = nullptr;
    // The account comes from the connection's sign-in, not from the request, so a client can
    // change only the password of the account it is signed in to.
    if (auto it = sessionUids.find(session.id()); it != sessionUids.end()) account = findUid(it->second);
    // The first failing check decides: a wrong mobile together with a wrong code gives 4, not 2.
    // The length of 40 is that of a SHA-1 digest in hex, the form in which passwords are stored
    // and compared here.
    if (result == 0) {
      if (!account || account->mobile != req.mobile())
        result = 4;
      else if (req.verify_code() != verifyCode)
        result = 2;
      else if (req.new_password().size() != 40)
        result = 3;
    }
    // A result of 0 guarantees a non-null account. The next login is compared with this new
    // digest.
    if (result == 0) account->digest = req.new_password();
    KvProto out;
    out.set_type(KvProto::CHANGE_PASSWORD_ACK);
    out.mutable_change_password_ack()->set_result(static_cast<KvProtos::ChangePasswordAck::Result>(result));
    session.send(out);
  }

  void onGetPrefer(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const auto& req = in.get_user_prefer_req();
    int result = popResult(getPreferResults);
    // 0 stands for not signed in. Counting first keeps operator[] from inserting an entry for a
    // connection that has none.
    uint32_t uid = sessionUids.count(session.id()) ? sessionUids[session.id()] : 0;
    if (result == 0 && uid == 0) result = 1;
    KvProto out;
    out.set_type(KvProto::GET_USER_PREFER_ACK);
    auto* ack = out.mutable_get_user_prefer_ack();
    ack->set_result(static_cast<KvProtos::GetUserPreferAck::Result>(result));
    // The key is echoed on failure too, so the client can match the answer to its request.
    if (req.has_key()) ack->set_key(req.key());
    if (result == 0) {
      auto it = preferences.find({uid, req.key()});
      // A key that was never set still answers 0 but carries no value, which differs from a value
      // set to the empty string.
      if (it != preferences.end()) ack->set_value(it->second);
    }
    session.send(out);
  }

  void onSetPrefer(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const auto& req = in.set_user_prefer_req();
    int result = popResult(setPreferResults);
    uint32_t uid = sessionUids.count(session.id()) ? sessionUids[session.id()] : 0;
    if (result == 0 && uid == 0) result = 1;
    // Stored only on success; an earlier value under the same key is replaced.
    if (result == 0) preferences[{uid, req.key()}] = req.value();
    KvProto out;
    out.set_type(KvProto::SET_USER_PREFER_ACK);
    auto* ack = out.mutable_set_user_prefer_ack();
    ack->set_result(static_cast<KvProtos::SetUserPreferAck::Result>(result));
    if (req.has_key()) ack->set_key(req.key());
    session.send(out);
  }
};

// The handlers capture the shared state instead of `this`, so one that runs after this object is
// gone still has valid state. The peer is kept by reference for kick() and must be alive when that
// is called.
AccountFrontend::AccountFrontend(FrontendPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  auto s = state_;
  peer.onType(KvProto::LOGIN_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onLogin(in, session); });
  peer.onType(KvProto::GUEST_LOGIN_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onGuestLogin(in, session); });
  peer.onType(KvProto::LOGOUT_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onLogout(in, session); });
  peer.onType(KvProto::UPDATE_PUSH_ID_EVENT,
              [s](const KvProto& in, FrontendSession& session) { s->onPushId(in, session); });
  peer.onType(KvProto::CLIENT_CONFIG_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onClientConfig(in, session); });
  peer.onType(KvProto::QUERY_USER_PASS_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onQueryUserPass(in, session); });
  peer.onType(KvProto::CHANGE_PASSWORD_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onChangePassword(in, session); });
  peer.onType(KvProto::GET_USER_PREFER_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onGetPrefer(in, session); });
  peer.onType(KvProto::SET_USER_PREFER_REQ,
              [s](const KvProto& in, FrontendSession& session) { s->onSetPrefer(in, session); });
}

AccountFrontend::~AccountFrontend() = default;

// Takes the account as given, without a check for duplicates: a second one with the same user name
// would be hidden by the first in find().
void AccountFrontend::addAccount(PeerAccount account) {
  platform::MutexLock lock(state_->mutex);
  state_->accounts.push_back(std::move(account));
}

// Refuses a user name that differs from an existing one only in letter case, "Bob" after "bob" for
// instance. Only user names are compared, not passports.
bool AccountFrontend::registerAccount(const std::string& username, const std::string& password) {
  platform::MutexLock lock(state_->mutex);
  if (state_->find(username)) return false;
  PeerAccount account;
  account.username = username;
  account.digest = HashUtils::sha1HexString(password);
  account.uid = state_->nextUid++;
  account.passport = username;
  state_->accounts.push_back(std::move(account));
  return true;
}

// Returns a copy, so later changes don't show in it. Unlike a login, it looks by user name only.
std::optional<PeerAccount> AccountFrontend::account(const std::string& username) const {
  platform::MutexLock lock(state_->mutex);
  if (auto* a = state_->find(username)) return *a;
  return std::nullopt;
}

// Replaces the lists as a whole; they go out with sign-ins answered from now on.
void AccountFrontend::setProxyLists(PeerProxyLists lists) {
  platform::MutexLock lock(state_->mutex);
  state_->proxies = std::move(lists);
}

void AccountFrontend::setAnswerSpNumberQueries(bool answer) {
  platform::MutexLock lock(state_->mutex);
  state_->answerSpNumbers = answer;
}

void AccountFrontend::setClientConfig(PeerClientConfig config) {
  platform::MutexLock lock(state_->mutex);
  state_->config = std::move(config);
}

void AccountFrontend::setCookieKeyVersion(int32_t version) {
  platform::MutexLock lock(state_->mutex);
  state_->cookieKeyVersion = version;
}

// The lifetime counts only for tickets issued afterwards, while the clock offset also affects the
// next checkToken(). Moving it forward can thus age a ticket that was already handed out.
void AccountFrontend::setTicketClock(int64_t aheadSeconds, int64_t lifetime) {
  platform::MutexLock lock(state_->mutex);
  state_->ticketAhead = aheadSeconds;
  state_->ticketLifetime = lifetime;
}

// `principal` has to be spelled exactly as in ticketBlob(), letter case included. `why` may be
// null.
std::optional<FakeCheckedToken> AccountFrontend::checkToken(const std::string& principal,
                                                            const std::string& token, std::string* why) {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->ticketServers.find(principal);
  if (it == state_->ticketServers.end()) {
    if (why) *why = "no ticket issued to " + principal;
    return std::nullopt;
  }
  return it->second->checkToken(token, platform::Clock::current().nowSeconds() + state_->ticketAhead, why);
}

// Adds behind results still waiting, so two calls with {3} and {4} refuse the next two logins with
// 3 and then 4.
void AccountFrontend::queueLoginResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->loginResults.insert(state_->loginResults.end(), results.begin(), results.end());
}

void AccountFrontend::queueGuestLoginResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->guestResults.insert(state_->guestResults.end(), results.begin(), results.end());
}

void AccountFrontend::queueQueryUserPassResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->queryResults.insert(state_->queryResults.end(), results.begin(), results.end());
}

void AccountFrontend::queueChangePasswordResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->changeResults.insert(state_->changeResults.end(), results.begin(), results.end());
}

void AccountFrontend::queueGetPreferResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->getPreferResults.insert(state_->getPreferResults.end(), results.begin(), results.end());
}

void AccountFrontend::queueSetPreferResults(std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  state_->setPreferResults.insert(state_->setPreferResults.end(), results.begin(), results.end());
}

void AccountFrontend::setAnswerLogins(bool answer) {
  platform::MutexLock lock(state_->mutex);
  state_->answerLogins = answer;
}

void AccountFrontend::setVerifyCode(std::string code) {
  platform::MutexLock lock(state_->mutex);
  state_->verifyCode = std::move(code);
}

// Falls back on the peer's latest keyed session if nobody has signed in yet, and returns false if
// there is none either. The lock is taken twice, briefly, so that it is free during both calls to
// the peer.
bool AccountFrontend::kick(int event, std::optional<std::string> note) {
  std::optional<uint64_t> session;
  {
    platform::MutexLock lock(state_->mutex);
    session = state_->lastLoginSession;
  }
  if (!session) session = peer_.latestKeyedSession();
  if (!session) return false;
  KvProto out;
  out.set_type(KvProto::LOGIN_EVENT);
  auto* e = out.mutable_login_event();
  e->set_event(static_cast<KvProtos::LoginEvent::Event>(event));
  if (note) e->set_note(*note);
  {
    platform::MutexLock lock(state_->mutex);
    // Forgotten before the event is sent, and even if sending fails: preference requests from that
    // connection are answered as not signed in until it signs in again.
    state_->sessionUids.erase(*session);
  }
  // Outside our lock: the peer takes its own, and its handlers take ours under it.
  return peer_.send(*session, out);
}

bool AccountFrontend::receiveRegistrationText(const std::string& spNumber, const std::string& body,
                                              const std::string& mobile) {
  // "Kivo <device id> <time stamp> (...)"
  static const std::string kPrefix = "Kivo ";
  // In "Kivo abc 123 (x)" the id ends at 8 and the stamp at 12, which gives "abc" and "123". The
  // space after the stamp is required, so "Kivo abc 123" is refused. A refused text changes
  // nothing, as the checks come before the lock.
  if (body.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  size_t idEnd = body.find(' ', kPrefix.size());
  if (idEnd == std::string::npos) return false;
  size_t stampEnd = body.find(' ', idEnd + 1);
  if (stampEnd == std::string::npos || stampEnd == idEnd + 1) return false;
  std::string stamp = body.substr(idEnd + 1, stampEnd - idEnd - 1);
  if (!std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;

  platform::MutexLock lock(state_->mutex);
  State::Registration r;
  r.deviceId = body.substr(kPrefix.size(), idEnd - kPrefix.size());
  r.timeStamp = stamp;
  r.spNumber = spNumber;
  r.username = mobile;
  r.mobile = mobile;
  // For the first text, with nextUid at 500000, 500000 * 7919 % 1000000 gives "pw500000". The
  // number of registrations is added because a reset doesn't advance nextUid; without it, repeated
  // resets would give the same password.
  r.password = "pw" + std::to_string((state_->nextUid + state_->registrations.size()) * 7919u % 1000000u);
  if (PeerAccount* existing = state_->find(mobile)) {
    // The number has its account already: the text resets its password.
    existing->digest = HashUtils::sha1HexString(r.password);
  } else {
    PeerAccount account;
    account.username = mobile;
    account.digest = HashUtils::sha1HexString(r.password);
    account.uid = state_->nextUid++;
    // Differs from the user name on purpose of the lookup: the account can sign in under either,
    // and ticketBlob() then picks the passport as principal.
    account.passport = mobile + "kivo";
    account.mobile = mobile;
    state_->accounts.push_back(account);
  }
  // Recorded for a reset as well as for a new account, so onQueryUserPass() can return the
  // password that is now valid.
  state_->registrations.push_back(std::move(r));
  return true;
}

// Replaces the previous listener; an empty function turns it off, since onLogin() tests this one
// before calling it.
void AccountFrontend::setSignInListener(std::function<void(uint32_t uid, FrontendSession& session)> listener) {
  platform::MutexLock lock(state_->mutex);
  state_->signInListener = std::move(listener);
}

// Ids start at 1 and aren't reused, so listeners run in the order they were added. The function
// must not be empty: onLogin() calls these without a test.
int AccountFrontend::addSignInListener(std::function<void(uint32_t uid, FrontendSession& session)> listener) {
  platform::MutexLock lock(state_->mutex);
  const int id = state_->nextSignInListener++;
  state_->moreSignInListeners[id] = std::move(listener);
  return id;
}

// An id that is unknown or already removed has no effect.
void AccountFrontend::removeSignInListener(int id) {
  platform::MutexLock lock(state_->mutex);
  state_->moreSignInListeners.erase(id);
}

// 0 means that nobody is signed in on that session; guests have their own uid here too.
uint32_t AccountFrontend::sessionUid(uint64_t session) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->sessionUids.find(session);
  return it == state_->sessionUids.end() ? 0 : it->second;
}

// Still names the connection after it has logged out or been kicked; sessionUid() tells whether it
// is signed in.
std::optional<uint64_t> AccountFrontend::lastLoginSession() const {
  platform::MutexLock lock(state_->mutex);
  return state_->lastLoginSession;
}

std::vector<std::string> AccountFrontend::pushIds() const {
  platform::MutexLock lock(state_->mutex);
  return state_->pushIds;
}

int AccountFrontend::logoutCount() const {
  platform::MutexLock lock(state_->mutex);
  return state_->logouts;
}

// Tells a key that was never set (nullopt) from one set to an empty value. It needs no signed-in
// session.
std::optional<std::string> AccountFrontend::preference(uint32_t uid, const std::string& key) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->preferences.find({uid, key});
  if (it == state_->preferences.end()) return std::nullopt;
  return it->second;
}

}  // namespace kivotest
