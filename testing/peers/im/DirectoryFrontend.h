#pragma once
// The loopback front end's user directory: a table of users that answers profiles, remarks, IM ids, presence,
// albums, portraits, VIP grades, tickets and the fans query, and pushes their changes to watchers.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// One user of the directory and everything the service tells about it.
struct PeerDirectoryUser {
  uint32_t uid = 0;
  uint32_t imid = 0;
  std::string nick;
  int gender = 0;
  std::string signature;
  uint32_t experience = 0;
  std::string birthday;  // eight digits, yyyyMMdd
  std::string selfIntro;
  int state = 0;  // presence: 0 online, 2 offline
  // Presence follows the user's own sign-ins instead of `state`: offline while no session of his is signed
  // in, online from a sign-in on; each change is pushed (173) to every other signed-in session.
  bool presenceFollowsSignIns = false;
  int platform = 1;
  int network = 1;
  std::string portraitUrl;
  std::vector<int32_t> album;
  std::optional<uint32_t> lastLogout;
  uint32_t channel = 0;  // 0: in no channel
  std::string channelDesc;
  int32_t flowers = 0;
  uint32_t fans = 0;
  uint32_t vipGrade = 0;
  uint32_t vipType = 0;
  std::map<uint32_t, std::string> store;  // generic store by type: seeds, and reads back, the shared table
};

// The user directory of the loopback front end, written from the server's side: a table of users that
// answers profiles (54), remarks (58, kept per asking user and set with 87 -> 88), IM ids (84), details
// (93), presence (171), albums (178), portraits (184), last logouts (201), channels (244), flowers (143),
// VIP grades (135 -> 155), tickets (145 -> 146) and generic stores (346 -> 347, the values the IM service
// took with 345 over the same peer), and the fans query, a
// social envelope of type 39 inside 279, with a social envelope of type 40 inside 280. Presence, channel,
// VIP and generic-store changes are pushed on demand (173, 243 with or without the kick flag, 156, 348) to
// every signed-in session of a watcher. A queued result answers the next request of its answer type.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class DirectoryFrontend {
 public:
  DirectoryFrontend(FrontendPeer& peer, AccountFrontend& accounts);
  ~DirectoryFrontend() = default;
  DirectoryFrontend(const DirectoryFrontend&) = delete;
  DirectoryFrontend& operator=(const DirectoryFrontend&) = delete;

  void addUser(PeerDirectoryUser user);
  std::optional<PeerDirectoryUser> user(uint32_t uid) const;
  // The user's album as the service keeps it (answered with 178): an uploaded picture comes first, a removed
  // one goes.
  void addAlbumPicture(uint32_t uid, int32_t picture);
  void removeAlbumPicture(uint32_t uid, int32_t picture);
  // Sets a user's VIP grade and type, answered from then on, without telling anyone.
  void setVip(uint32_t uid, uint32_t grade, uint32_t type);
  void setRemark(uint32_t owner, uint32_t uid, const std::string& remark);
  std::optional<std::string> remark(uint32_t owner, uint32_t uid) const;
  // The ticket handed out for 145, valid for `lifetimeSeconds`.
  void setTicket(uint32_t key, const std::string& ticket, uint32_t lifetimeSeconds,
                 std::optional<uint64_t> timestamp);
  void queueResults(int answerType, std::vector<int> results);

  // Pushes to every signed-in session of `watcher`; false when it has none.
  bool pushStatus(uint32_t watcher, uint32_t uid, int state);
  bool pushChannel(uint32_t watcher, uint32_t uid, uint32_t channel, const std::string& desc, bool kicked);
  bool pushVip(uint32_t watcher, uint32_t uid, uint32_t grade, uint32_t type);
  bool pushStore(uint32_t watcher, uint32_t uid, uint32_t type, const std::string& data);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
