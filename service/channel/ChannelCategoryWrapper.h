#pragma once
// The channel directory's envelopes on the front-end link: favourite, guild and leave-guild requests out,
// their answers handed to the directory core or model.
#include <cstdint>
#include <memory>

#include "kivo_cs.pb.h"
#include "service/link/BaseWrapper.h"

// What the directory wrapper hands on: one operation per answer it takes. A message is passed only when its
// envelope carries it and its result is present.
class ChannelCategoryWrapperDelegate {
 public:
  virtual ~ChannelCategoryWrapperDelegate() = default;
  virtual void onFavoriteAck(const KvProtos::FavoriteAck& /*ack*/) {}
  virtual void onGuildAck(const KvProtos::GuildAck& /*ack*/) {}
  virtual void onGuildListAck(const KvProtos::GuildListAck& /*ack*/) {}
  virtual void onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck& /*ack*/) {}
  virtual void onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck& /*ack*/) {}
};

// The channel directory's wrapper on the front-end link: favourites, guilds and leaving a guild. One
// envelope per request; answers are matched by envelope type only. Main thread only.
class ChannelCategoryWrapper : public BaseWrapper {
 public:
  static constexpr int kFavoriteAdd = 1;
  static constexpr int kFavoriteRemove = 2;

  explicit ChannelCategoryWrapper(ChannelCategoryWrapperDelegate* delegate = nullptr);
  ChannelCategoryWrapper(std::shared_ptr<ProtoLink> link, ChannelCategoryWrapperDelegate* delegate);
  ~ChannelCategoryWrapper() override;

  void setDelegate(ChannelCategoryWrapperDelegate* delegate) { delegate_ = delegate; }

  // Each answers whether the request was handed to the connected link.
  bool sendFavoriteReq();
  // uid 0 leaves the field out: the front end answers for the signed-in user.
  bool sendGuildReq(uint32_t uid);
  bool sendSessionLeaveGuildReq(uint32_t sid);
  // type: kFavoriteAdd or kFavoriteRemove.
  bool sendAddRemoveFavoriteReq(int type, uint32_t sid);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

 private:
  bool send(const KvProtos::KvProto& proto);

  ChannelCategoryWrapperDelegate* delegate_ = nullptr;
};
