#include "service/channel/ChannelCategoryCore.h"

ChannelCategoryCore::ChannelCategoryCore(ChannelCategoryWrapperDelegate* delegate,
                                         std::shared_ptr<ProtoLink> link)
    : delegate_(delegate),
      wrapper_(std::make_unique<ChannelCategoryWrapper>(
          std::move(link), static_cast<ChannelCategoryWrapperDelegate*>(this))) {}

ChannelCategoryCore::~ChannelCategoryCore() { wrapper_->setDelegate(nullptr); }

bool ChannelCategoryCore::addFavorite(uint32_t sid) {
  return wrapper_->sendAddRemoveFavoriteReq(ChannelCategoryWrapper::kFavoriteAdd, sid);
}

bool ChannelCategoryCore::removeFavorite(uint32_t sid) {
  return wrapper_->sendAddRemoveFavoriteReq(ChannelCategoryWrapper::kFavoriteRemove, sid);
}

void ChannelCategoryCore::onFavoriteAck(const KvProtos::FavoriteAck& ack) {
  if (delegate_) delegate_->onFavoriteAck(ack);
}

void ChannelCategoryCore::onGuildAck(const KvProtos::GuildAck& ack) {
  if (delegate_) delegate_->onGuildAck(ack);
}

void ChannelCategoryCore::onGuildListAck(const KvProtos::GuildListAck& ack) {
  if (delegate_) delegate_->onGuildListAck(ack);
}

void ChannelCategoryCore::onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck& ack) {
  if (delegate_) delegate_->onSessionLeaveGuildAck(ack);
}

void ChannelCategoryCore::onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck& ack) {
  if (delegate_) delegate_->onAddRemoveFavoriteAck(ack);
}
