#pragma once
// The channel directory's requests on the front-end link (favourites, guilds, leaving a guild): the directory
// model's calls become directory wrapper envelopes, and the answers go back to the model.
#include <cstdint>
#include <memory>

#include "service/channel/ChannelCategoryWrapper.h"

// The channel directory's business side on the link: it owns the directory wrapper, turns the model's
// requests into its envelopes and hands the answers to its delegate (the directory model). Main thread only.
class ChannelCategoryCore : private ChannelCategoryWrapperDelegate {
 public:
  explicit ChannelCategoryCore(ChannelCategoryWrapperDelegate* delegate,
                               std::shared_ptr<ProtoLink> link = ProtoLink::shared());
  ~ChannelCategoryCore() override;
  ChannelCategoryCore(const ChannelCategoryCore&) = delete;
  ChannelCategoryCore& operator=(const ChannelCategoryCore&) = delete;

  // Each answers whether the request went out.
  bool queryFavorite() { return wrapper_->sendFavoriteReq(); }
  bool addFavorite(uint32_t sid);
  bool removeFavorite(uint32_t sid);
  bool queryGuild(uint32_t uid) { return wrapper_->sendGuildReq(uid); }
  bool leaveGuild(uint32_t sid) { return wrapper_->sendSessionLeaveGuildReq(sid); }

  ChannelCategoryWrapper& wrapper() { return *wrapper_; }

 private:
  void onFavoriteAck(const KvProtos::FavoriteAck& ack) override;
  void onGuildAck(const KvProtos::GuildAck& ack) override;
  void onGuildListAck(const KvProtos::GuildListAck& ack) override;
  void onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck& ack) override;
  void onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck& ack) override;

  ChannelCategoryWrapperDelegate* delegate_;
  std::unique_ptr<ChannelCategoryWrapper> wrapper_;
};
