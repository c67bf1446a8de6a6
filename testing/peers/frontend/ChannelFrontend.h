#pragma once
// The loopback front end's channel service that channel tests and kivo-peers join clients to: channels and
// their sub-channel trees, users and roles, joins, moves, user lists and counts, and scripted pushes.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kivo_cs.pb.h"
#include "testing/peers/frontend/ChannelDirectoryService.h"
#include "testing/peers/frontend/ChannelRoomService.h"
#include "testing/peers/frontend/ChannelVideoService.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// A media proxy a join answer names: address in network order (first octet lowest), TCP and UDP ports.
struct PeerMediaProxy {
  uint32_t ipv4 = 0;
  std::vector<uint32_t> tcpPorts;
  std::vector<uint32_t> udpPorts;
  int32_t ispType = 0;
};

// One sub-channel of a channel's tree.
struct PeerSubChannel {
  uint32_t sid = 0;
  uint32_t pid = 0;
  std::string name;
  std::string password;  // empty: none
  int32_t sort = 0;
  int32_t style = 0;
  bool guestCannotEnter = false;
};

// One top channel of the directory.
struct PeerChannel {
  uint32_t sid = 0;
  uint32_t asid = 0;
  std::string name;
  std::string logo;
  uint32_t entrySid = 0;  // where a joining client is put; 0: the top channel itself
  std::vector<PeerSubChannel> subs;
  bool subMemberOnly = false;
  bool forbiddenGuestInTopChannel = false;
  std::vector<PeerMediaProxy> proxies;
  uint32_t timestamp = 0;
  int32_t appType = 0;
  std::vector<int32_t> apps;  // the applications the channel runs, announced to each client after its join
  int32_t textChatType = 0;
  int32_t transMode = 0;
  uint32_t numOfLow = 0, numOfHigh = 0;
  std::vector<uint32_t> textDisabledSids;
  std::map<uint32_t, uint32_t> counts;  // by channel: users online beyond those the service lists there
  std::map<uint32_t, uint32_t> queueLeaders;  // first of the speaker queue by sub-channel
};

// One user the channel service knows: his card, his role entries and where he is.
struct PeerChannelUser {
  uint32_t uid = 0;
  std::string nickname;
  int32_t gender = 0;
  std::vector<std::pair<uint32_t, int32_t>> roles;  // (channel, rank)
  uint32_t sid = 0, subsid = 0;                     // where he is; 0: nowhere
};

// What the service does after a join it accepted: the confirmation and the first move, each of which can
// be delayed or left out.
struct PeerJoinFollowUps {
  bool sendReal = true;
  bool sendMove = true;
  int delayMs = 0;
};

// The channel service of the loopback front end, written from the server's side: a directory of channels
// with their trees, users with role entries, and the channel each client connection is in. It answers the
// join (then confirms and moves the client), the face, tree, names, settings, sub-channel moves (checking
// the MD5 of the sub-channel's password), user lists and records, quits, counts (a sub-channel's count follows
// its user list), a friend's place and the speaker-queue
// leaders; it tells everyone else in a channel its counts when somebody comes, moves or goes; and it pushes
// settings changes, removals, media changes, role and capability
// changes, text modes and another client's takeover on demand. Results can be scripted per test: a queued
// result answers the next request of its kind instead of the service's own decision (-1: decide as usual).
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class ChannelFrontend {
 public:
  // Registers the channel handlers with the peer.
  explicit ChannelFrontend(FrontendPeer& peer);
  ~ChannelFrontend();

  void addChannel(PeerChannel channel);
  void addUser(PeerChannelUser user);
  // Who a connection signed in as (kivo-peers asks the account service). A connection's user is in the
  // channel it joined until it quits: he is in the user lists, the counts, the place queries and the user
  // records of that channel, with the record added for his uid (his uid alone when none was).
  void setUidLookup(std::function<uint32_t(uint64_t session)> lookup);
  void setUserPlace(uint32_t uid, uint32_t sid, uint32_t subsid);

  void queueJoinResults(std::vector<int> results);
  void queueMoveResults(std::vector<int> results);
  void queueFriendPlaceResults(std::vector<int> results);
  // Join answers name this channel instead of the one asked for (an old join's answer).
  void setJoinAnswerSid(std::optional<uint32_t> sid);
  // While false, joins get no answer at all.
  void setAnswerJoins(bool answer);
  void setJoinFollowUps(PeerJoinFollowUps followUps);

  // Pushes to the connection the client is using; false when there is none.
  bool pushDetailChanged(const KvProtos::SessionDetail& detail);
  // Changes a sub-channel's speaking style in the directory and pushes its new settings; false when the
  // sub-channel is unknown or nobody is connected.
  bool setSubChannelStyle(uint32_t subSid, int32_t style);
  bool pushSessionEvent(int event, std::optional<uint32_t> targetSid = std::nullopt);
  bool pushMediaInfoChanged(int type, const std::vector<PeerMediaProxy>& proxies,
                            std::optional<uint32_t> timestamp);
  bool pushRoleChanged(uint32_t uid, uint32_t sid, int32_t role);
  bool pushCapabilityChanged(uint32_t uid, uint32_t sid, int capability);
  bool pushTextLimitMode(uint32_t sid, int mode);
  bool pushUserChannelChanged(uint32_t uid, uint32_t sid, bool kicked);
  bool pushMove(int result, std::optional<uint32_t> subsid);

  // The channel and sub-channel a connection is in (0, 0 when none).
  std::pair<uint32_t, uint32_t> placeOf(uint64_t session) const;

  // The channel directory: favourites, guilds, search and live pushes.
  ChannelDirectoryService& directory() { return *directory_; }
  // The room: speaker queue, chorus, text, flowers, VIP, nobles, cards and singer photos.
  ChannelRoomService& room() { return *room_; }
  // Video, the own live, applications and template, props and education notices.
  ChannelVideoService& video() { return *video_; }

 private:
  struct State;
  std::shared_ptr<State> state_;
  FrontendPeer& peer_;
  std::unique_ptr<ChannelDirectoryService> directory_;
  std::unique_ptr<ChannelRoomService> room_;
  std::unique_ptr<ChannelVideoService> video_;
};

}  // namespace kivotest
