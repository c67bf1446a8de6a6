/*
 * Relays system and follow notices from the wrapper to the core's delegate, unpacked into plain
 * values, and drops them while no delegate is set.
 */
#include "service/channel/LiveShowCore.h"
#include "platform/core/MainThread.h"

// The cast is made here because the delegate base is private, and make_unique could not convert
// the pointer itself.
LiveShowCore::LiveShowCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(
          std::make_unique<LiveShowWrapper>(std::move(link), static_cast<LiveShowWrapperDelegate*>(this))) {}

// Detaches this object before its members go, so the wrapper holds no pointer to a half-destroyed
// delegate.
LiveShowCore::~LiveShowCore() { wrapper_->setDelegate(nullptr); }

void LiveShowCore::onSystemMessageInfo(const KvProtos::SystemMessageInfo& info) {
  platform::assertMainThread();
  if (delegate_)
    delegate_->onSystemMessage(info.text(), info.app_id(), info.msg_type(), info.msg_class(),
                               info.wait_time());
}

void LiveShowCore::onFollowNotice(const KvProtos::FollowNotice& notice) {
  platform::assertMainThread();
  if (delegate_) delegate_->onFollowNotice(notice.data(), notice.type());
}
