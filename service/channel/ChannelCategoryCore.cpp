/*
 * Sits between the directory model and the wrapper it owns: requests go down to the wrapper, and
 * answers come back up because the core registers itself as the wrapper's delegate. Each answer is
 * forwarded unchanged, and it is dropped when no delegate was given. The delegate is a plain
 * pointer that is not owned.
 */
#include "service/channel/ChannelCategoryCore.h"
#include "platform/core/MainThread.h"

// The cast is written out because the delegate base is private: the conversion is allowed here but
// not inside make_unique.
ChannelCategoryCore::ChannelCategoryCore(ChannelCategoryWrapperDelegate* delegate,
                                         std::shared_ptr<ProtoLink> link)
    : delegate_(delegate),
      wrapper_(std::make_unique<ChannelCategoryWrapper>(
          std::move(link), static_cast<ChannelCategoryWrapperDelegate*>(this))) {}

// Members are destroyed after this body, so the wrapper is still alive here and is detached before
// the core it points to goes away.
ChannelCategoryCore::~ChannelCategoryCore() { wrapper_->setDelegate(nullptr); }

bool ChannelCategoryCore::addFavorite(uint32_t sid) {
  platform::assertMainThread();
  return wrapper_->sendAddRemoveFavoriteReq(ChannelCategoryWrapper::kFavoriteAdd, sid);
}

bool ChannelCategoryCore::removeFavorite(uint32_t sid) {
  platform::assertMainThread();
  return wrapper_->sendAddRemoveFavoriteReq(ChannelCategoryWrapper::kFavoriteRemove, sid);
}

void ChannelCategoryCore::onFavoriteAck(const KvProtos::FavoriteAck& ack) {
  platform::assertMainThread();
  if (delegate_) delegate_->onFavoriteAck(ack);
}

void ChannelCategoryCore::onGuildAck(const KvProtos::GuildAck& ack) {
  platform::assertMainThread();
  if (delegate_) delegate_->onGuildAck(ack);
}

void ChannelCategoryCore::onGuildListAck(const KvProtos::GuildListAck& ack) {
  platform::assertMainThread();
  if (delegate_) delegate_->onGuildListAck(ack);
}

void ChannelCategoryCore::onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck& ack) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSessionLeaveGuildAck(ack);
}

void ChannelCategoryCore::onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck& ack) {
  platform::assertMainThread();
  if (delegate_) delegate_->onAddRemoveFavoriteAck(ack);
}
