/*
 * Keeps in-memory copies of stored channel lists and refreshes them in a cycle of request, save,
 * read and notify. A favourites answer or an own-guild answer is saved to the private store; then
 * the own list is read again and online counts are fetched over HTTP, written to the store and
 * followed by one more read. Guild answers for another uid go to the public store instead.
 * Callbacks hold the model weakly, so they do not prolong its life and leave its caches alone once
 * it is gone. Results reach observers through notifications, not return values.
 */
#include "service/channel/ChannelCategoryModel.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelDirectorySettings.h"
#include "service/channel/ChannelOnlineCounts.h"
#include "service/storage/channel/PrivateStorage.h"
#include "service/storage/channel/PublicStorage.h"
#include "utils/http/HttpQueue.h"

namespace {

// Each record is upcast to platform::Object so that a Value can hold it; the order of the list is
// kept.
platform::Value listValue(const ChannelCategoryModel::ChannelList& list) {
  platform::Value::Array array;
  for (const auto& c : list) array.emplace_back(std::static_pointer_cast<platform::Object>(c));
  return platform::Value(std::move(array));
}

// Optional fields are copied only when the message carries them, so an absent one stays unset in
// the record instead of becoming an empty string or zero.
std::shared_ptr<MyChannelInfo> favoriteRecord(const KvProtos::SessionItem& item) {
  auto c = std::make_shared<MyChannelInfo>();
  // Ids are unsigned on the wire and signed in the records: 3000000000 is kept as -1294967296.
  // Lookups must apply the same cast to match.
  c->setSid(static_cast<int32_t>(item.sid()));
  if (item.has_asid()) c->setAsid(static_cast<int32_t>(item.asid()));
  if (item.has_desc()) c->setDesc(item.desc());
  if (item.has_icon_url()) c->setIconUrl(item.icon_url());
  c->setIsFavorite(1);
  return c;
}

std::shared_ptr<MyChannelInfo> guildRecord(const KvProtos::GuildItem& item) {
  auto c = std::make_shared<MyChannelInfo>();
  c->setSid(static_cast<int32_t>(item.sid()));
  if (item.has_asid()) c->setAsid(static_cast<int32_t>(item.asid()));
  if (item.has_desc()) c->setDesc(item.desc());
  // Role and contribution are copied without a presence check, so an absent one is stored as its
  // protobuf default. myOwnChannels() later filters on this role.
  c->setRole(static_cast<int32_t>(item.role()));
  c->setContribution(static_cast<int32_t>(item.contribution()));
  if (item.has_icon_url()) c->setIconUrl(item.icon_url());
  c->setIsGuild(1);
  return c;
}

}  // namespace

ChannelCategoryModel& ChannelCategoryModel::sharedObject() {
  return platform::SharedObject<ChannelCategoryModel>::get("ChannelCategoryModel");
}

std::shared_ptr<ChannelCategoryModel> ChannelCategoryModel::shared() {
  return platform::SharedObject<ChannelCategoryModel>::shared("ChannelCategoryModel");
}

void ChannelCategoryModel::resetSharedObject() { platform::SharedObject<ChannelCategoryModel>::reset(); }

ChannelCategoryModel::ChannelCategoryModel() : ChannelCategoryModel(ProtoLink::shared()) {}

// The delegate base is private, so the conversion has to be made here, where it is accessible, and
// not inside make_unique.
ChannelCategoryModel::ChannelCategoryModel(std::shared_ptr<ProtoLink> link)
    : core_(std::make_unique<ChannelCategoryCore>(static_cast<ChannelCategoryWrapperDelegate*>(this),
                                                  std::move(link))) {}

ChannelCategoryModel::~ChannelCategoryModel() = default;

// Yields an empty pointer when no shared_ptr owns the model, for example during construction;
// callbacks given such a pointer do nothing to the model.
std::weak_ptr<ChannelCategoryModel> ChannelCategoryModel::weakSelf() {
  return std::static_pointer_cast<ChannelCategoryModel>(weak_from_this().lock());
}

// shared_from_this() needs an owning shared_ptr. The callbacks meet this by locking their weak
// pointer before they post.
void ChannelCategoryModel::post(const std::string& name, platform::Value info) {
  platform::NotificationCenter::defaultCenter().post(name, shared_from_this(), std::move(info));
}

// ---------------------------------------------------------------------------------------------------------
// Favourites.

void ChannelCategoryModel::queryFavorite() {
  // One call can lead to two announcements: the stored favourites from the read below, and the
  // server's list once onFavoriteAck() has saved it. The stored list is read even if the request
  // could not be sent.
  platform::assertMainThread();
  core_->queryFavorite();
  PrivateStorage::sharedObject()->queryFavoritesWithCallbackBlock([weak = weakSelf()](ChannelList list) {
    auto self = weak.lock();
    if (!self) return;
    self->favorites_ = list;
    platform::Value info;
    info.set(kFavoriteCategoryQueriedParamFavorites, listValue(list));
    self->post(kFavoriteCategoryQueriedNotification, std::move(info));
  });
}

void ChannelCategoryModel::addFavorite(uint32_t sid) { core_->addFavorite(sid); }

void ChannelCategoryModel::removeFavorite(uint32_t sid) { core_->removeFavorite(sid); }

bool ChannelCategoryModel::isMyFavoriteChannel(uint32_t sid) const {
  platform::assertMainThread();
  if (!favorites_) return false;
  // The same cast as in favoriteRecord(), so an id above the signed range still compares equal. An
  // unset sid or asid equals no id.
  const auto id = static_cast<int32_t>(sid);
  return std::any_of(favorites_->begin(), favorites_->end(),
                     [id](const auto& c) { return c && (c->sid() == id || c->asid() == id); });
}

void ChannelCategoryModel::onFavoriteAck(const KvProtos::FavoriteAck& ack) {
  platform::assertMainThread();
  // A refusal leaves both the cache and the store as they were.
  if (ack.result() != KvProtos::FavoriteAck::RESULT_SUCCESS) {
    logError("ChannelCategoryModel::onFavoriteAck", "favourites refused, result %d", int(ack.result()));
    return;
  }
  ChannelList list;
  for (const auto& item : ack.favorites())
    if (item.has_sid()) list.push_back(favoriteRecord(item));
  // Cached before the save finishes, so isMyFavoriteChannel() already answers from the new list.
  // An item without a sid has been left out, and an empty answer clears the favourites.
  favorites_ = list;
  PrivateStorage::sharedObject()->saveFavorites(list, [weak = weakSelf()](ChannelList given, ChannelList) {
    auto self = weak.lock();
    if (!self) return;
    // A read of the stored list queued before this save has answered meanwhile: the saved list wins.
    self->favorites_ = given;
    platform::Value info;
    info.set(kFavoriteCategoryQueriedParamFavorites, listValue(given));
    self->post(kFavoriteCategoryQueriedNotification, std::move(info));
    // The own list is shown first with the counts already stored; queryOnlineCounts() reads it
    // again when fresh counts arrive.
    self->readMyChannels();
    self->queryOnlineCounts(given);
  });
}

void ChannelCategoryModel::onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck& ack) {
  platform::assertMainThread();
  if (ack.result() != KvProtos::AddRemoveFavoriteAck::RESULT_SUCCESS) {
    logError("ChannelCategoryModel::onAddRemoveFavoriteAck", "favourite change refused, result %d",
             int(ack.result()));
    return;
  }
  // The cache is not patched locally: the full list is requested again and onFavoriteAck()
  // replaces it. Going through the core skips the store read in queryFavorite(), which would
  // announce the list from before the change.
  core_->queryFavorite();
}

// ---------------------------------------------------------------------------------------------------------
// Guilds.

void ChannelCategoryModel::queryMyGuild() { core_->queryGuild(AuthModel::sharedObject().myUid()); }

void ChannelCategoryModel::queryGuild(uint32_t uid) { core_->queryGuild(uid); }

void ChannelCategoryModel::leaveGuild(int32_t sid) { core_->leaveGuild(static_cast<uint32_t>(sid)); }

// Both guild answers carry the same fields and share onGuilds(). The optional keeps an absent uid
// distinct from a uid of 0.
void ChannelCategoryModel::onGuildAck(const KvProtos::GuildAck& ack) {
  platform::assertMainThread();
  onGuilds(ack.result(), ack.guilds(), ack.has_uid() ? std::optional<uint32_t>(ack.uid()) : std::nullopt);
}

void ChannelCategoryModel::onGuildListAck(const KvProtos::GuildListAck& ack) {
  platform::assertMainThread();
  onGuilds(ack.result(), ack.guilds(), ack.has_uid() ? std::optional<uint32_t>(ack.uid()) : std::nullopt);
}

void ChannelCategoryModel::onGuilds(int32_t result,
                                    const google::protobuf::RepeatedPtrField<KvProtos::GuildItem>& items,
                                    std::optional<uint32_t> uid) {
  if (result != 0) {
    logError("ChannelCategoryModel::onGuilds", "guilds refused, result %d", result);
    return;
  }
  ChannelList list;
  for (const auto& item : items)
    if (item.has_sid()) list.push_back(guildRecord(item));
  auto weak = weakSelf();
  // An answer without a uid counts as the user's own. With own uid 7, a uid of 9 goes to the
  // public store, while 7 or no uid goes to the private one.
  if (uid && *uid != AuthModel::sharedObject().myUid()) {
    const uint32_t other = *uid;
    PublicStorage::sharedObject().saveUserGuilds(other, list, [weak, other](ChannelList, ChannelList) {
      // The other user's list is read back only after the save has answered. No online counts are
      // requested on this path.
      if (auto self = weak.lock()) self->readUserChannels(other);
    });
    return;
  }
  PrivateStorage::sharedObject()->saveGuilds(list, [weak](ChannelList given, ChannelList) {
    auto self = weak.lock();
    if (!self) return;
    self->readMyChannels();
    self->queryOnlineCounts(given);
  });
}

void ChannelCategoryModel::onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck& ack) {
  platform::assertMainThread();
  if (ack.result() != KvProtos::SessionLeaveGuildAck::RESULT_SUCCESS) {
    logError("ChannelCategoryModel::onSessionLeaveGuildAck", "leaving the guild refused, result %d",
             int(ack.result()));
    return;
  }
  // Favourites and guilds are both refreshed from the server, since nothing is removed locally
  // when a guild is left.
  queryFavorite();
  queryMyGuild();
}

// ---------------------------------------------------------------------------------------------------------
// Online counts.

void ChannelCategoryModel::queryOnlineCounts(const ChannelList& channels) {
  std::vector<int32_t> sids;
  for (const auto& c : channels)
    if (c && c->sid()) sids.push_back(*c->sid());
  // With no ids there is nothing to ask, so no HTTP task is queued.
  if (sids.empty()) return;
  const std::string url = ChannelDirectorySettings::onlineCountURL();
  platform::Value::Dictionary params;
  params["sids"] = ChannelOnlineCounts::sidsParameter(sids);
  // The address and parameters are captured by value because the task may run after this method
  // has returned. The requested ids travel along so that the answer can be matched against them.
  HttpQueue::sharedObject().addGetTask(
      [url, params](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url, params); },
      [weak = weakSelf(), sids](const HttpResponseOpt& response, const HttpDataOpt& data,
                                const HttpErrorOpt&) {
        auto self = weak.lock();
        if (!self) return;
        // Only a 200 with a body is used. A request that got no response at all is logged with
        // status 0.
        if (!response || response->statusCode != 200 || !data) {
          logError("ChannelCategoryModel::queryOnlineCounts", "online counts not answered (status %d)",
                   response ? response->statusCode : 0);
          return;
        }
        self->applyOnlineCounts(sids, *data);
      });
}

void ChannelCategoryModel::applyOnlineCounts(const std::vector<int32_t>& sids, const platform::Bytes& body) {
  const auto counts = ChannelOnlineCounts::parse(body);
  if (!counts) {
    logError("ChannelCategoryModel::applyOnlineCounts", "malformed online counts (%zu bytes) dropped",
             body.size());
    return;
  }
  ChannelList updates;
  for (int32_t sid : sids) {
    // Counts are keyed by the unsigned id, so the cast is undone here: -1294967296 looks up
    // 3000000000. An id missing from the answer gets no update, and ids that were not requested
    // are ignored.
    auto it = counts->find(static_cast<uint32_t>(sid));
    if (it == counts->end()) continue;
    // The record carries just the id and the count, so it is meant for the count update below and
    // not as a full channel record.
    auto c = std::make_shared<MyChannelInfo>();
    c->setSid(sid);
    c->setCount(it->second);
    updates.push_back(c);
  }
  if (updates.empty()) return;
  PrivateStorage::sharedObject()->updateChannelOnlineCountByMyChannelList(updates);
  // readMyChannels() requests no counts itself, so the refresh ends here instead of looping.
  readMyChannels();
}

// ---------------------------------------------------------------------------------------------------------
// Reads.

void ChannelCategoryModel::readMyChannels() {
  platform::assertMainThread();
  PrivateStorage::sharedObject()->queryMyChannelWithCallbackBlock([weak = weakSelf()](ChannelList list) {
    auto self = weak.lock();
    if (!self) return;
    // The list is replaced before the post, because the notification has no payload and observers
    // fetch the list through myChannels().
    self->myChannels_ = std::move(list);
    self->post(kMyChannelListReadNotification);
  });
}

void ChannelCategoryModel::readHistoryChannels() {
  platform::assertMainThread();
  PrivateStorage::sharedObject()->queryRecentChannelWithCallbackBlock([weak = weakSelf()](ChannelList list) {
    auto self = weak.lock();
    if (!self) return;
    self->historyChannels_ = std::move(list);
    self->post(kRecentChannelListReadNotification);
  });
}

// An empty result means either that nothing has been read yet or that no channel is owned;
// myChannels() tells the two apart.
ChannelCategoryModel::ChannelList ChannelCategoryModel::myOwnChannels() const {
  platform::assertMainThread();
  ChannelList own;
  if (!myChannels_) return own;
  for (const auto& c : *myChannels_)
    if (c && c->role() == kOwnerRole) own.push_back(c);
  return own;
}

void ChannelCategoryModel::removeChannelHistory(int32_t sid) {
  platform::assertMainThread();
  PrivateStorage::sharedObject()->removeChannelHistoryWithCallBack(
      [weak = weakSelf()](bool ok) {
        // On failure the cached history stays and nothing is announced. On success the entry
        // leaves the cache only through the new read.
        if (!ok) return;
        if (auto self = weak.lock()) self->readHistoryChannels();
      },
      sid);
}

void ChannelCategoryModel::readUserChannels(uint32_t uid) {
  platform::assertMainThread();
  PublicStorage::sharedObject().queryUserChannelWithCallback(uid, [weak = weakSelf(), uid](ChannelList list) {
    auto self = weak.lock();
    if (!self) return;
    // An empty list is stored too, so getUserChannels() can tell a user without channels from one
    // not yet read. The notification does not name the uid.
    self->userChannels_[uid] = std::move(list);
    self->post(kUserChannelListReadNotification);
  });
}

std::optional<ChannelCategoryModel::ChannelList> ChannelCategoryModel::getUserChannels(uint32_t uid) const {
  platform::assertMainThread();
  auto it = userChannels_.find(uid);
  if (it == userChannels_.end()) return std::nullopt;
  return it->second;
}

// ---------------------------------------------------------------------------------------------------------
// Search keywords. The store binds the keyword as a value and logs its own failures.

void ChannelCategoryModel::insertChannelSearchKeyword(const std::string& keyword) {
  platform::assertMainThread();
  PrivateStorage::sharedObject()->addSearchChannelKeywords(keyword);
  // Before the first read the cache stays unset, so a single new keyword is not mistaken for the
  // whole list. A keyword already cached keeps its place.
  if (keywords_ && std::find(keywords_->begin(), keywords_->end(), keyword) == keywords_->end())
    keywords_->push_back(keyword);
}

void ChannelCategoryModel::deleteChannelSearchKeyword(const std::string& keyword) {
  platform::assertMainThread();
  PrivateStorage::sharedObject()->deleteSearchChannelKeywords(keyword);
  if (keywords_)
    keywords_->erase(std::remove(keywords_->begin(), keywords_->end(), keyword), keywords_->end());
}

void ChannelCategoryModel::readSearchChannelKeywordsWithBlock(
    KeywordsBlock block, std::shared_ptr<platform::DispatchQueue> queue) {
  platform::assertMainThread();
  if (!queue) queue = platform::DispatchQueue::main();
  // The store answers on the main queue, where the cache lives; the caller's block then runs on its queue.
  PrivateStorage::sharedObject()->querySearchChannelKeywordsWithCallbackBlock(
      [weak = weakSelf(), block = std::move(block), queue](std::vector<std::string> keywords) {
        // Copied, not moved, because the caller's block still needs the keywords. The block runs
        // even if the model is gone; without a block the call just refreshes the cache.
        if (auto self = weak.lock()) self->keywords_ = keywords;
        if (block) queue->async([block, keywords = std::move(keywords)] { block(keywords); });
      },
      platform::DispatchQueue::main());
}
