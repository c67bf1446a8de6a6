#pragma once
// The community notices on the front-end link: each notice is acknowledged, admitted for this platform and
// version and handed as a CommunityMessage through the community core to the community message model.
#include <cstdint>
#include <memory>

#include "kivo_cs.pb.h"
#include "service/link/BaseWrapper.h"
#include "service/storage/community/CommunityMessage.h"

// Where community notices go.
class CommunityMessageCoreDelegate {
 public:
  virtual ~CommunityMessageCoreDelegate() = default;
  virtual void onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& message) = 0;
};

// Takes the service's community notices from the front-end link: each notice is acknowledged at once (so
// the service does not repeat it), then admitted only for this platform and a version range around the
// application's version, and passed on as a CommunityMessage. Main thread only.
class CommunityMessageWrapper : public BaseWrapper {
 public:
  static constexpr const char* kDefaultTitle = "社区消息";

  explicit CommunityMessageWrapper(CommunityMessageCoreDelegate* delegate = nullptr);
  explicit CommunityMessageWrapper(std::shared_ptr<ProtoLink> link,
                                   CommunityMessageCoreDelegate* delegate = nullptr);
  ~CommunityMessageWrapper() override;

  CommunityMessageCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(CommunityMessageCoreDelegate* delegate) { delegate_ = delegate; }

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;
  bool handleSystemMessageInfo2Notify(const KvProtos::KvProto& proto);
  void sendSystemMessageInfo2Ack(uint32_t msgId);

  // The notice the body describes when this client is among its targets, else null. `arrival` is the
  // record's time in seconds since 1970.
  static std::shared_ptr<CommunityMessage> messageFromBody(uint32_t msgId, const std::string& body,
                                                           int64_t arrival);

 private:
  CommunityMessageCoreDelegate* delegate_ = nullptr;
};

// The community message model's facade: owns the wrapper and passes each admitted notice to its delegate.
class CommunityMessageCore : private CommunityMessageCoreDelegate {
 public:
  CommunityMessageCore();
  explicit CommunityMessageCore(std::shared_ptr<ProtoLink> link);
  ~CommunityMessageCore() override;
  CommunityMessageCore(const CommunityMessageCore&) = delete;
  CommunityMessageCore& operator=(const CommunityMessageCore&) = delete;

  CommunityMessageCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(CommunityMessageCoreDelegate* delegate);

 private:
  void onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& message) override;

  std::unique_ptr<CommunityMessageWrapper> wrapper_;
  CommunityMessageCoreDelegate* delegate_ = nullptr;
};
