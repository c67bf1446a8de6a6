#include "service/link/BaseWrapper.h"

BaseWrapper::BaseWrapper() : BaseWrapper(ProtoLink::shared()) {}

BaseWrapper::BaseWrapper(std::shared_ptr<ProtoLink> link) : link_(std::move(link)) {
  link_->registerWrapper(this);
}

BaseWrapper::~BaseWrapper() { link_->unregisterWrapper(this); }

bool BaseWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& /*protocol*/) { return false; }
