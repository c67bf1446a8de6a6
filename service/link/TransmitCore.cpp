/*
 * Joins the wrapper that talks to the link with the delegate that wants the data. Outgoing data
 * goes straight to the wrapper; received notices come back through onTransmitNotify and are passed
 * on.
 */
#include "service/link/TransmitCore.h"

#include "platform/core/Singletons.h"

TransmitCore& TransmitCore::sharedObject() {
  return platform::SharedObject<TransmitCore>::get("TransmitCore");
}
void TransmitCore::resetSharedObject() { platform::SharedObject<TransmitCore>::reset(); }

TransmitCore::TransmitCore() : TransmitCore(ProtoLink::shared()) {}

TransmitCore::TransmitCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(std::make_unique<TransmitWrapper>(std::move(link))) {
  wrapper_->setDelegate(this);
}

// The wrapper holds a plain pointer to this core, so it is cleared before the members are
// destroyed.
TransmitCore::~TransmitCore() { wrapper_->setDelegate(nullptr); }

void TransmitCore::sendTransmitData(int64_t number, int64_t type, const platform::Bytes& data) {
  wrapper_->sendTransmitData(number, type, data);
}

void TransmitCore::onTransmitNotify(int64_t number, int64_t type, const platform::Bytes& data) {
  // Without a delegate the data is dropped, though the wrapper has already taken the notice.
  if (delegate_) delegate_->onTransmitNotify(number, type, data);
}
