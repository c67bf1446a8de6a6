#pragma once
// The loopback front end's account service that tests and kivo-peers sign clients in with: logins and guest
// logins with tickets, client configuration, logouts, one-key registration, password changes and kicks.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fakes/ticket/FakeTicketServer.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// One account the front end knows.
struct PeerAccount {
  std::string username;  // the name it signs in with, as does its passport (compared without regard to case)
  std::string digest;    // SHA-1 of the password, 40 lower-case hexadecimal characters
  uint32_t uid = 0;
  std::string passport;
  std::string mobile;
  std::optional<std::string> ticketUsername;  // the account-system identity a login answer names
  bool withTicket = true;                     // login answers carry a ticket blob
};

// The HTTP proxy lists a login answer hands out.
struct PeerProxyLists {
  std::vector<std::string> imageDownload, imageUpload, voiceDownload, voiceUpload, pictureDownload,
      pictureUpload;
};

// What the client-configuration query answers.
struct PeerClientConfig {
  std::optional<std::string> cmcc, unicom, ctl;  // SP numbers by carrier
  std::vector<std::string> recordUpload, recordDownload;
  std::optional<std::string> vipEmotionKey;
  std::vector<std::string> vipEmotionProxies, galleryUpload, galleryDownload;
};

// The account service of the loopback front end, written from the server's side: it answers logins and
// guest logins (result, uid, cookie, proxy lists, passport, ticket blob), the client configuration,
// logouts, push ids, the registered-user query of one-key registration, password changes and user
// preferences, and kicks sessions on request. Results can be scripted per test: a queued result answers
// the next request of its kind instead of the service's own decision (0 = decide as usual).
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class AccountFrontend {
 public:
  // Registers the account handlers with the peer.
  explicit AccountFrontend(FrontendPeer& peer);
  ~AccountFrontend();

  void addAccount(PeerAccount account);
  // An account made on the web registration page: a fresh uid, the name as its passport. False, and
  // nothing made, when the name (or a passport) is taken already.
  bool registerAccount(const std::string& username, const std::string& password);
  std::optional<PeerAccount> account(const std::string& username) const;

  void setProxyLists(PeerProxyLists lists);
  void setClientConfig(PeerClientConfig config);
  void setCookieKeyVersion(int32_t version);
  // The key-distribution clock runs this many seconds ahead of platform::Clock; tickets live `lifetime`.
  void setTicketClock(int64_t aheadSeconds, int64_t lifetime);
  // Checks a web token of the account's ticket (see FakeTicketServer::checkToken).
  std::optional<FakeCheckedToken> checkToken(const std::string& principal, const std::string& token,
                                             std::string* why = nullptr);

  void queueLoginResults(std::vector<int> results);
  void queueGuestLoginResults(std::vector<int> results);
  void queueQueryUserPassResults(std::vector<int> results);
  void queueChangePasswordResults(std::vector<int> results);
  void queueGetPreferResults(std::vector<int> results);
  void queueSetPreferResults(std::vector<int> results);
  // While false, account and guest logins get no answer at all.
  void setAnswerLogins(bool answer);
  // While false, the SP-number query of one-key registration gets no answer at all.
  void setAnswerSpNumberQueries(bool answer);
  // The SMS verification code a password change must carry.
  void setVerifyCode(std::string code);

  // Ends the session of the connection that signed in last with a login event; before any login
  // succeeded, that of the connection the client is using.
  bool kick(int event, std::optional<std::string> note);

  // The registration text arrived at the SP number from the phone `mobile`: the service makes an account
  // named by the number with a fresh password (a number that has its account already gets a fresh password
  // for it) and remembers which device and time stamp asked for it. False when the text is not a
  // registration text.
  bool receiveRegistrationText(const std::string& spNumber, const std::string& body,
                               const std::string& mobile);

  // Called on the peer's thread after each successful account sign-in, once its answer is sent (other
  // services of the front end start their part of the session there).
  void setSignInListener(std::function<void(uint32_t uid, FrontendSession& session)> listener);
  // Further services' sign-in listeners, called after the one above in the order added; the id removes one.
  int addSignInListener(std::function<void(uint32_t uid, FrontendSession& session)> listener);
  void removeSignInListener(int id);

  // What the service saw.
  uint32_t sessionUid(uint64_t session) const;
  std::optional<uint64_t> lastLoginSession() const;
  std::vector<std::string> pushIds() const;
  int logoutCount() const;
  std::optional<std::string> preference(uint32_t uid, const std::string& key) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  FrontendPeer& peer_;
};

}  // namespace kivotest
