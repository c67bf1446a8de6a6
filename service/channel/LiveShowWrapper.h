#pragma once
// The live notices on the front-end link: the system notice and follow notice envelopes, handed to the live
// notices core.
#include <memory>

#include "kivo_cs.pb.h"
#include "service/link/BaseWrapper.h"

// What the live-notice wrapper hands on: the front end's system notices and follow notices.
class LiveShowWrapperDelegate {
 public:
  virtual ~LiveShowWrapperDelegate() = default;
  virtual void onSystemMessageInfo(const KvProtos::SystemMessageInfo& /*info*/) {}
  virtual void onFollowNotice(const KvProtos::FollowNotice& /*notice*/) {}
};

// The live notices on the front-end link: it takes every system notice (type 216) and follow notice (type
// 126) and hands each message to its delegate; an envelope without its message is logged and consumed.
// Main thread only.
class LiveShowWrapper : public BaseWrapper {
 public:
  explicit LiveShowWrapper(LiveShowWrapperDelegate* delegate = nullptr);
  LiveShowWrapper(std::shared_ptr<ProtoLink> link, LiveShowWrapperDelegate* delegate);
  ~LiveShowWrapper() override;

  void setDelegate(LiveShowWrapperDelegate* delegate) { delegate_ = delegate; }

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

 private:
  LiveShowWrapperDelegate* delegate_ = nullptr;
};
