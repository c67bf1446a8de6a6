#pragma once
// The loopback front end's IM service that the chat and buddy screens meet: the IM login, buddy groups and
// offline messages, message relay with receipts, buddy requests, profiles and the account's other clients.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// One buddy group of a user's list.
struct PeerImGroup {
  uint32_t id = 0;
  std::string name;
  std::vector<uint32_t> uids;
};

// One IM user the service knows (its account signs in through the account service).
struct PeerImUser {
  uint32_t uid = 0;
  uint32_t imid = 0;
  std::string nick;
  std::vector<PeerImGroup> groups;
  KvProtos::MyBuddyVerify policy;  // kind 1 (confirm each request) unless set
};

// The IM service of the loopback front end, written from the server's side. After each account sign-in it
// sends the IM login (51), the buddy groups (52) and the waiting offline messages as one batch (66), which
// it keeps until the client echoes the batch id (67). It relays messages between signed-in clients with
// the server's receipts (60 -> 110, 86 to the sender, 62 to the receiver, 314 to the sender's other
// clients), the receiver's receipts (63 -> 61, 64 -> 65) and read syncs (315) among one account's clients;
// handles buddy requests and answers, removals and the black list, IM id look-ups, policies, profiles,
// portraits, albums, the hidden state, presence, the generic store (344, an accepted change pushed as 348 to
// the user's sessions and to those of everyone who has him as a buddy), the push switch, the account's
// other clients (230, 232, and 340 to the other sessions when one signs in, signs out (45) or is kicked) and
// community notices (249, acknowledged with 294). Envelopes for a user who is
// not signed in wait for its next sign-in, and so do those for a user whose clients all said they go
// offline (334 with state 2, as a client does before it closes its link): such a client reads nothing
// more, so it is handed nothing until it says it is online again, and what came for it meanwhile (messages
// as offline messages, receipts and notices as they are) waits for the next sign-in. A queued result answers the next request of its type instead
// of 0. Every envelope the peer receives is recorded by the peer itself.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class ImFrontend {
 public:
  ImFrontend(FrontendPeer& peer, AccountFrontend& accounts);
  ~ImFrontend();
  ImFrontend(const ImFrontend&) = delete;
  ImFrontend& operator=(const ImFrontend&) = delete;

  void addUser(PeerImUser user);
  void setGroups(uint32_t uid, std::vector<PeerImGroup> groups);
  std::vector<PeerImGroup> groups(uint32_t uid) const;
  // The results of the next answers of an answer type (e.g. 90 for profile updates). kNoAnswer leaves a
  // generic-store request (345) or a policy update (194) unanswered.
  void queueResults(int answerType, std::vector<int> results);
  static constexpr int kNoAnswer = -1;
  // The client type the next signed-in session of `uid` counts as (default 1, the phone client).
  void setNextClientType(uint32_t uid, uint32_t clientType);

  // Sends a community notice to every signed-in session; false when none is signed in.
  bool pushCommunityNotice(uint32_t msgId, const std::string& body);
  std::vector<uint32_t> communityAcks() const;
  // A standing community notice: sent to every session right after it signs in, in the order added.
  void addSignInNotice(uint32_t msgId, const std::string& body);

  // Offline messages waiting for `uid`, and the batches sent but not yet acknowledged.
  size_t offlineCount(uint32_t uid) const;
  size_t unacknowledgedBatches() const;
  bool hidden(uint32_t uid) const;
  std::vector<uint32_t> blackList(uint32_t uid) const;
  std::optional<KvProtos::ImUserDetail> profile(uint32_t uid) const;
  std::optional<KvProtos::MyBuddyVerify> policy(uint32_t uid) const;

  // ---- Own profile and other clients
  // Whether each sign-in's IM login is followed by the own profile (10), as the service does on demand.
  void setProfileAfterLogin(bool send);
  void setProfile(uint32_t uid, KvProtos::ImUserDetail detail);
  // What the service took: registered portrait addresses (186), removed album pictures (180) and generic
  // store values (344), each only when its answer was 0.
  std::vector<std::string> portraitUrls(uint32_t uid) const;
  std::vector<int32_t> removedPictures(uint32_t uid) const;
  // Told of every album picture removed (uid, picture id), on the peer's thread, so that the service's album
  // lists lose it.
  void setPictureRemovedListener(std::function<void(uint32_t uid, int32_t picture)> listener);
  std::optional<std::string> genericStore(uint32_t uid, uint32_t type) const;
  // A client of `uid` of that type changes its status (3 busy, 4 away, ...): the account's other sessions
  // get the terminal notice. False when no such client is signed in.
  bool setClientStatus(uint32_t uid, uint32_t clientType, uint32_t status);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
