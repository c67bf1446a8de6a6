#pragma once
// The base of every service wrapper on the front-end link (account, channel, IM, group, call, phone book...):
// registers with the link, is offered each incoming envelope in turn and sends its own envelopes.
#include <memory>

#include "service/link/ProtoLink.h"
#include "service/link/ProxyProtocol.h"

// Base of every protocol wrapper. A wrapper registers with its link when it is made (so it is offered
// messages after every wrapper made before it) and leaves in its destructor. It sends by wrapping a local
// envelope in ProxyProtocol::protocolWithKvProto() and calling link().writeProto(); nothing is queued
// while the link is down. Each wrapper keeps its own typed, non-owned delegate.
//
// Main thread only.
class BaseWrapper {
 public:
  // Registers with ProtoLink::shared().
  BaseWrapper();
  // Registers with the given link (tests, or a link of one's own).
  explicit BaseWrapper(std::shared_ptr<ProtoLink> link);
  virtual ~BaseWrapper();
  BaseWrapper(const BaseWrapper&) = delete;
  BaseWrapper& operator=(const BaseWrapper&) = delete;

  // The hook: true when the wrapper consumed the message, so no later wrapper sees it. The base answers
  // false. Keep `protocol` (not a reference into it) to use the envelope after the call.
  virtual bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol);

  ProtoLink& link() const { return *link_; }
  const std::shared_ptr<ProtoLink>& sharedLink() const { return link_; }

 private:
  std::shared_ptr<ProtoLink> link_;
};
