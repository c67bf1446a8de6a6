#pragma once
// The loopback front end's channel directory: each user's favourite and guild channels, the channel search
// over a scripted list, and the system and follow notices it pushes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// A channel as the directory lists it (favourites, search results).
struct PeerDirectoryChannel {
  uint32_t sid = 0;
  uint32_t asid = 0;  // 0: left out of the answers
  std::string name;
  std::string logo;
};

// A guild channel of a user.
struct PeerGuild {
  uint32_t sid = 0;
  uint32_t asid = 0;
  std::string name;
  uint32_t role = 0;  // 255: the user owns it
  uint32_t contribution = 0;
  std::string icon;
};

// The channel directory of the loopback front end, written from the server's side: per user, the
// favourite channels (11 -> 12, changed by 322 -> 323) and the guild channels (13 -> 14, or 50 when set;
// left by 153 -> 154); the channel search over a scripted channel list (82 -> 83: matches of the name
// anywhere in a channel's name, ignoring ASCII case, or of a channel's whole number or id, paged by
// start_index and count, with the total count); and the live pushes: system notices (216, XML texts) and
// follow notices (126, JSON texts). A queued result answers the next request of its answer type instead of
// 0 (and then changes nothing).
//
// Whose lists a connection asks for is told by the uid resolver (the account service's signed-in uid);
// without one every connection is user 0. Handlers run on the peer's thread; every operation here is safe
// from the test's thread.
class ChannelDirectoryService {
 public:
  explicit ChannelDirectoryService(FrontendPeer& peer);
  ~ChannelDirectoryService();

  void setUidResolver(std::function<uint32_t(uint64_t session)> resolver);
  void setFavorites(uint32_t uid, std::vector<PeerDirectoryChannel> channels);
  std::vector<uint32_t> favoriteSids(uint32_t uid) const;
  void setGuilds(uint32_t uid, std::vector<PeerGuild> guilds);
  std::vector<uint32_t> guildSids(uint32_t uid) const;
  // The channels the search looks through; also where an added favourite takes its name and logo from.
  void setChannels(std::vector<PeerDirectoryChannel> channels);
  // Appends to that list.
  void addChannels(std::vector<PeerDirectoryChannel> channels);
  // Guild requests are answered with the guild list answer (50) instead of 14.
  void setAnswerGuildsWithList(bool list);
  void queueResults(int answerType, std::vector<int> results);
  // The next `count` channel searches get no answer at all (a lost request or a silent server).
  void silenceSearches(int count);

  // Pushes to the connection the client is using; false when there is none.
  bool pushSystemMessage(uint32_t appId, uint32_t msgType, uint32_t msgClass, uint32_t waitTime,
                         const std::string& text);
  bool pushFollowNotice(uint32_t type, const std::string& data);

 private:
  struct State;
  std::shared_ptr<State> state_;
  FrontendPeer& peer_;
};

}  // namespace kivotest
