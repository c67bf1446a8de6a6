#pragma once
// The loopback front end's group service: a user's chat groups, group messages relayed to members with
// unread counts for those not signed in, window state, receiving modes, properties, searches and joins.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// One chat group the service keeps.
struct PeerQun {
  uint32_t id = 0;
  uint32_t number = 0;  // the public number users search for
  std::string name;
  uint32_t creator = 0;  // receives the join requests of a group that needs approval
  std::string creatorName;
  std::string iconUrl;
  int authMode = 0;  // 0 anyone may join, 1 the creator approves, 2 nobody
  std::vector<uint32_t> members;
};

// The group service of the loopback front end, written from the server's side. At each account sign-in it
// sends the ids of the user's groups (265), then their names (252). It relays group messages (259 -> 260 to
// the sender, 261 to the members signed in, whose 262 it records; members not signed in keep them as unread,
// fetched with 273 -> 274 and cleared by the receipt 281), answers the window state (253 -> 254), the
// receiving modes (255 -> 256, 257 -> 258), the properties (275 -> 276), searches (326 -> 327) and joins (328
// -> 329; a group that needs approval asks its creator with 266, whose answer 267 -> 268 is followed by 270
// or 271 to the requestor), and passes read syncs (317) on to the user's other sessions as 316. Notices go
// out on demand. A queued result answers the next request of its answer type instead of 0.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class QunFrontend {
 public:
  QunFrontend(FrontendPeer& peer, AccountFrontend& accounts);
  ~QunFrontend();
  QunFrontend(const QunFrontend&) = delete;
  QunFrontend& operator=(const QunFrontend&) = delete;

  void addQun(PeerQun qun);
  // A message the group held before its members signed in: each member but the sender has it unread, and
  // hears of the unread count once it has asked for its receiving modes (258, then 263 per group).
  void addStoredMessage(uint32_t qunId, uint32_t senderUid, const std::string& senderName,
                        const std::string& text, uint32_t sendTime);
  std::vector<uint32_t> members(uint32_t qunId) const;
  void queueResults(int answerType, std::vector<int> results);
  // Sends `proto` to every signed-in session of `uid`; false when it has none.
  bool sendTo(uint32_t uid, const KvProtos::KvProto& proto);
  // The unread-count notice (263) of a group to a member.
  bool pushUnreadCount(uint32_t uid, uint32_t qunId);
  size_t unreadCount(uint32_t uid, uint32_t qunId) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  int listener_ = 0;
};

}  // namespace kivotest
