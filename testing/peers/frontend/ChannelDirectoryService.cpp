/*
 * Answers clients' directory requests from tables a test fills in. The constructor binds one State
 * handler to each request type; a handler that needs the user resolves him first, then takes the
 * mutex, pops the scripted result for its answer type, changes or reads the tables and sends the
 * answer. The setters and readers use the same mutex, so a change shows from the next request on.
 * The two pushes touch no table and go straight to the peer.
 */
#include "testing/peers/frontend/ChannelDirectoryService.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// The cast to unsigned char matters: tolower is undefined for negative values, which the bytes of
// UTF-8 names can be where char is signed. In the default "C" locale only A to Z change.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Favourites and guilds are keyed by uid. Sessions the resolver does not know share the lists of
// user 0.
struct ChannelDirectoryService::State {
  mutable platform::Mutex mutex;
  std::function<uint32_t(uint64_t)> uidOf GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<PeerDirectoryChannel>> favorites GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<PeerGuild>> guilds GUARDED_BY(mutex);
  std::vector<PeerDirectoryChannel> channels GUARDED_BY(mutex);
  // Keyed by the number of the answer, not of the request: after queueResults(12, {5, 0}) the next
  // two favourites requests get 5 and then 0.
  std::map<int, std::deque<int>> results GUARDED_BY(mutex);
  bool guildList GUARDED_BY(mutex) = false;
  int silentSearches GUARDED_BY(mutex) = 0;

  // Returns 0 when nothing is queued, so a queued 0 gives the same answer as none but uses up one
  // turn. That is how a test lets one request succeed before a later one fails.
  int popResult(int answerType) REQUIRES(mutex) {
    auto& queue = results[answerType];
    if (queue.empty()) return 0;
    const int r = queue.front();
    queue.pop_front();
    return r;
  }
  // The resolver is another service's: called without this lock held.
  uint32_t uidOfSession(uint64_t session) const EXCLUDES(mutex) {
    // Must not be called with the mutex held, as it is taken here for the copy. The handlers
    // therefore resolve the uid before they lock.
    std::function<uint32_t(uint64_t)> resolver;
    {
      platform::MutexLock lock(mutex);
      resolver = uidOf;
    }
    return resolver ? resolver(session) : 0;
  }

  void onFavorites(const KvProto&, FrontendSession& session) {
    const uint32_t uid = uidOfSession(session.id());
    platform::MutexLock lock(mutex);
    KvProto out;
    out.set_type(KvProto::FAVORITE_ACK);
    auto* ack = out.mutable_favorite_ack();
    const int result = popResult(KvProto::FAVORITE_ACK);
    ack->set_result(static_cast<KvProtos::FavoriteAck::Result>(result));
    if (result == 0) {
      // A user without a list gets an empty one here, so he is answered with success and no
      // favourites.
      for (const auto& c : favorites[uid]) {
        auto* item = ack->add_favorites();
        item->set_sid(c.sid);
        if (c.asid) item->set_asid(c.asid);
        item->set_desc(c.name);
        if (!c.logo.empty()) item->set_icon_url(c.logo);
      }
    }
    session.send(out);
  }

  // The answer repeats the requested type and sid even when a queued result refuses the change, so
  // the client can tell which request failed.
  void onAddRemove(const KvProto& in, FrontendSession& session) {
    const uint32_t uid = uidOfSession(session.id());
    platform::MutexLock lock(mutex);
    const auto& req = in.add_remove_favorite_req();
    KvProto out;
    out.set_type(KvProto::ADD_REMOVE_FAVORITE_ACK);
    auto* ack = out.mutable_add_remove_favorite_ack();
    const int result = popResult(KvProto::ADD_REMOVE_FAVORITE_ACK);
    ack->set_result(static_cast<KvProtos::AddRemoveFavoriteAck::Result>(result));
    // The request and the answer have separate enums; the cast carries the number over unchanged.
    ack->set_type(static_cast<KvProtos::AddRemoveFavoriteAck::Type>(req.type()));
    ack->set_sid(req.sid());
    if (result == 0) {
      auto& list = favorites[uid];
      // Erases for both kinds of request: this is the whole of a removal, and for an addition it
      // keeps the sid from being listed twice. With favourites 5 and 7, adding 5 again gives 7, 5.
      list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.sid == req.sid(); }),
                 list.end());
      if (req.type() == KvProtos::AddRemoveFavoriteReq::TYPE_ADD) {
        // A channel missing from the scripted list is still added, with its sid alone. If the list
        // holds the sid more than once, the last entry wins, as the loop does not stop at a match.
        PeerDirectoryChannel added;
        added.sid = req.sid();
        for (const auto& c : channels)
          if (c.sid == req.sid()) added = c;
        list.push_back(added);
      }
    }
    session.send(out);
  }

  // The two guild answers are different message types with the same fields, hence a template. A
  // result other than 0 leaves the answer with the result, and the uid where asked for, but no
  // guilds.
  template <typename Ack>
  void fillGuilds(Ack* ack, int result, uint32_t uid, bool withUid) REQUIRES(mutex) {
    ack->set_result(static_cast<typename Ack::Result>(result));
    if (withUid) ack->set_uid(uid);
    if (result != 0) return;
    for (const auto& g : guilds[uid]) {
      auto* item = ack->add_guilds();
      item->set_sid(g.sid);
      if (g.asid) item->set_asid(g.asid);
      item->set_desc(g.name);
      item->set_role(g.role);
      item->set_contribution(g.contribution);
      if (!g.icon.empty()) item->set_icon_url(g.icon);
    }
  }

  void onGuilds(const KvProto& in, FrontendSession& session) {
    // A request may name a user, and then his guilds are given and the uid is repeated in the
    // answer. Otherwise the connection's own user is meant and the answer leaves the uid out.
    const bool asked = in.guild_req().has_uid();
    const uint32_t uid = asked ? in.guild_req().uid() : uidOfSession(session.id());
    platform::MutexLock lock(mutex);
    KvProto out;
    // Only the result queue of the answer actually sent is popped, so a result queued for the
    // other kind waits until the setting changes.
    if (guildList) {
      out.set_type(KvProto::GUILD_LIST_ACK);
      fillGuilds(out.mutable_guild_list_ack(), popResult(KvProto::GUILD_LIST_ACK), uid, asked);
    } else {
      out.set_type(KvProto::GUILD_ACK);
      fillGuilds(out.mutable_guild_ack(), popResult(KvProto::GUILD_ACK), uid, asked);
    }
    session.send(out);
  }

  void onLeaveGuild(const KvProto& in, FrontendSession& session) {
    const uint32_t uid = uidOfSession(session.id());
    platform::MutexLock lock(mutex);
    const uint32_t sid = in.session_leave_guild_req().sid();
    KvProto out;
    out.set_type(KvProto::SESSION_LEAVE_GUILD_ACK);
    auto* ack = out.mutable_session_leave_guild_ack();
    const int result = popResult(KvProto::SESSION_LEAVE_GUILD_ACK);
    ack->set_result(static_cast<KvProtos::SessionLeaveGuildAck::Result>(result));
    ack->set_sid(sid);
    // Leaving a guild the user is not in also succeeds and leaves his list as it was.
    if (result == 0) {
      auto& list = guilds[uid];
      list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& g) { return g.sid == sid; }),
                 list.end());
    }
    session.send(out);
  }

  void onSearch(const KvProto& in, FrontendSession& session) {
    platform::MutexLock lock(mutex);
    const auto& req = in.search_channel_by_name_req();
    // Comes before popResult, so a silenced search does not use up a queued result.
    if (silentSearches > 0) {
      --silentSearches;
      return;
    }
    KvProto out;
    out.set_type(KvProto::SEARCH_CHANNEL_BY_NAME_ACK);
    auto* ack = out.mutable_search_channel_by_name_ack();
    const int result = popResult(KvProto::SEARCH_CHANNEL_BY_NAME_ACK);
    ack->set_result(static_cast<KvProtos::SearchChannelByNameAck::Result>(result));
    if (result == 0) {
      // An empty name is found at position 0 of any text, so it matches the whole list.
      const std::string needle = lower(req.name());
      // These point into channels and hold only while the mutex does, which is until the answer is
      // sent.
      std::vector<const PeerDirectoryChannel*> matches;
      // A channel's number, as users see it or as its id, finds the channel too.
      const auto isNumber = [&](uint32_t n) { return n != 0 && req.name() == std::to_string(n); };
      for (const auto& c : channels)
        if (lower(c.name).find(needle) != std::string::npos || isNumber(c.sid) || isNumber(c.asid))
          matches.push_back(&c);
      // Both ends are clamped to the matches. With 5 matches, start 3 and count 10 give items 3
      // and 4; start 9 gives an empty page. The total stays 5 in both cases, so the client can
      // tell that it has passed the end.
      const size_t from = std::min<size_t>(req.start_index(), matches.size());
      const size_t to = std::min<size_t>(matches.size(), from + req.count());
      for (size_t i = from; i < to; ++i) {
        auto* info = ack->add_channels();
        info->set_name(matches[i]->name);
        info->set_sid(matches[i]->sid);
        if (matches[i]->asid) info->set_asid(matches[i]->asid);
        if (!matches[i]->logo.empty()) info->set_logo_url(matches[i]->logo);
      }
      ack->set_total_count(static_cast<uint32_t>(matches.size()));
    }
    session.send(out);
  }
};

// The peer is kept by reference and has to outlive this object, as the pushes use it.
ChannelDirectoryService::ChannelDirectoryService(FrontendPeer& peer)
    : state_(std::make_shared<State>()), peer_(peer) {
  auto s = state_;
  auto bind = [&](KvProto::Type type, void (State::*handler)(const KvProto&, FrontendSession&)) {
    // Each registered handler holds its own shared pointer to the state and calls the State method
    // through a member pointer.
    peer_.onType(type, [s, handler](const KvProto& in, FrontendSession& session) {
      (s.get()->*handler)(in, session);
    });
  };
  bind(KvProto::FAVORITE_REQ, &State::onFavorites);
  bind(KvProto::ADD_REMOVE_FAVORITE_REQ, &State::onAddRemove);
  bind(KvProto::GUILD_REQ, &State::onGuilds);
  bind(KvProto::SESSION_LEAVE_GUILD_REQ, &State::onLeaveGuild);
  bind(KvProto::SEARCH_CHANNEL_BY_NAME_REQ, &State::onSearch);
}

// The handlers hold the state, so they stay valid after this object is gone.
ChannelDirectoryService::~ChannelDirectoryService() = default;

void ChannelDirectoryService::addChannels(std::vector<PeerDirectoryChannel> channels) {
  platform::MutexLock lock(state_->mutex);
  state_->channels.insert(state_->channels.end(), channels.begin(), channels.end());
}

// Sets the number rather than adding to it, so 0 ends the silence early.
void ChannelDirectoryService::silenceSearches(int count) {
  platform::MutexLock lock(state_->mutex);
  state_->silentSearches = count;
}

void ChannelDirectoryService::setUidResolver(std::function<uint32_t(uint64_t)> resolver) {
  platform::MutexLock lock(state_->mutex);
  state_->uidOf = std::move(resolver);
}

void ChannelDirectoryService::setFavorites(uint32_t uid, std::vector<PeerDirectoryChannel> channels) {
  platform::MutexLock lock(state_->mutex);
  state_->favorites[uid] = std::move(channels);
}

// Gives the sids in list order. It uses find, so asking about an unknown user returns an empty
// list without making an entry for him.
std::vector<uint32_t> ChannelDirectoryService::favoriteSids(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  std::vector<uint32_t> sids;
  auto it = state_->favorites.find(uid);
  if (it != state_->favorites.end())
    for (const auto& c : it->second) sids.push_back(c.sid);
  return sids;
}

void ChannelDirectoryService::setGuilds(uint32_t uid, std::vector<PeerGuild> guilds) {
  platform::MutexLock lock(state_->mutex);
  state_->guilds[uid] = std::move(guilds);
}

std::vector<uint32_t> ChannelDirectoryService::guildSids(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  std::vector<uint32_t> sids;
  auto it = state_->guilds.find(uid);
  if (it != state_->guilds.end())
    for (const auto& g : it->second) sids.push_back(g.sid);
  return sids;
}

void ChannelDirectoryService::setChannels(std::vector<PeerDirectoryChannel> channels) {
  platform::MutexLock lock(state_->mutex);
  state_->channels = std::move(channels);
}

void ChannelDirectoryService::setAnswerGuildsWithList(bool list) {
  platform::MutexLock lock(state_->mutex);
  state_->guildList = list;
}

// Goes behind results still waiting for that type. They stay queued until requests use them up.
void ChannelDirectoryService::queueResults(int answerType, std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  auto& queue = state_->results[answerType];
  queue.insert(queue.end(), results.begin(), results.end());
}

// Takes no lock, as nothing here reads the state. The values are passed on as given, without a
// look at whether the text is well formed.
bool ChannelDirectoryService::pushSystemMessage(uint32_t appId, uint32_t msgType, uint32_t msgClass,
                                                uint32_t waitTime, const std::string& text) {
  KvProto out;
  out.set_type(KvProto::SYSTEM_MESSAGE_INFO);
  auto* info = out.mutable_system_message_info();
  info->set_app_id(appId);
  info->set_msg_type(msgType);
  info->set_msg_class(msgClass);
  info->set_wait_time(waitTime);
  info->set_text(text);
  return peer_.send(out);
}

bool ChannelDirectoryService::pushFollowNotice(uint32_t type, const std::string& data) {
  KvProto out;
  out.set_type(KvProto::FOLLOW_NOTICE);
  out.mutable_follow_notice()->set_type(type);
  out.mutable_follow_notice()->set_data(data);
  return peer_.send(out);
}

}  // namespace kivotest
