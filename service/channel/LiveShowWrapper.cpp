/*
 * Turns system and follow notices from the front-end link into delegate calls. The result tells
 * the caller whether the envelope was taken: both notice types give true even when the message is
 * absent or no delegate is set, and anything else gives false without reaching the delegate.
 */
#include "service/channel/LiveShowWrapper.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

using KvProtos::KvProto;

LiveShowWrapper::LiveShowWrapper(LiveShowWrapperDelegate* delegate) : delegate_(delegate) {}

LiveShowWrapper::LiveShowWrapper(std::shared_ptr<ProtoLink> link, LiveShowWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

LiveShowWrapper::~LiveShowWrapper() = default;

bool LiveShowWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  // An unset protobuf enum reads as its default value, so an envelope without a type has to be
  // turned away before the switch.
  if (!proto.has_type()) return false;
  switch (proto.type()) {
    case KvProto::SYSTEM_MESSAGE_INFO:
      if (!proto.has_system_message_info())
        logError("LiveShowWrapper::handleProtocol", "system notice without its message, dropped");
      else if (delegate_)
        delegate_->onSystemMessageInfo(proto.system_message_info());
      return true;
    case KvProto::FOLLOW_NOTICE:
      if (!proto.has_follow_notice())
        logError("LiveShowWrapper::handleProtocol", "follow notice without its message, dropped");
      else if (delegate_)
        delegate_->onFollowNotice(proto.follow_notice());
      return true;
    default:
      return false;
  }
}
