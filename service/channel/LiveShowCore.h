#pragma once
// The live notices core: takes the front end's system and follow notices from its wrapper and hands them to
// the live model, which picks what the live screens show.
#include <cstdint>
#include <memory>
#include <string>

#include "service/channel/LiveShowWrapper.h"

// What the live-notice core reports; each operation is optional.
class LiveShowCoreDelegate {
 public:
  virtual ~LiveShowCoreDelegate() = default;
  // A system notice: its text and its application id, message type, message class and waiting time.
  virtual void onSystemMessage(const std::string& /*text*/, uint32_t /*appId*/, uint32_t /*msgType*/,
                               uint32_t /*msgClass*/, uint32_t /*waitTime*/) {}
  // A follow notice: its text (the data) and its type.
  virtual void onFollowNotice(const std::string& /*text*/, uint32_t /*type*/) {}
};

// The live notices of the front end: it builds its wrapper, is its delegate, and hands every system and
// follow notice to its own delegate (not owned), unfiltered: the live model picks what it shows. Absent
// fields are passed as 0 and an empty text. Main thread only.
class LiveShowCore : private LiveShowWrapperDelegate {
 public:
  explicit LiveShowCore(std::shared_ptr<ProtoLink> link = ProtoLink::shared());
  ~LiveShowCore() override;
  LiveShowCore(const LiveShowCore&) = delete;
  LiveShowCore& operator=(const LiveShowCore&) = delete;

  LiveShowCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(LiveShowCoreDelegate* delegate) { delegate_ = delegate; }
  LiveShowWrapper& wrapper() { return *wrapper_; }

 private:
  void onSystemMessageInfo(const KvProtos::SystemMessageInfo& info) override;
  void onFollowNotice(const KvProtos::FollowNotice& notice) override;

  LiveShowCoreDelegate* delegate_ = nullptr;
  std::unique_ptr<LiveShowWrapper> wrapper_;
};
