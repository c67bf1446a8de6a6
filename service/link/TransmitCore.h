#pragma once
// The process's transparent-data channel on the front-end link: sends data of a transmit type and relays
// the received non-social data to the entertainment model.
#include <cstdint>
#include <memory>

#include "platform/core/Types.h"
#include "service/link/TransmitWrapper.h"

class TransmitCoreDelegate {
 public:
  virtual ~TransmitCoreDelegate() = default;
  virtual void onTransmitNotify(int64_t /*number*/, int64_t /*type*/, const platform::Bytes& /*data*/) {}
};

// The transparent-data channel of the process: owns the transmit wrapper (which registers with the link
// when the core is made) and relays received data to its delegate, the entertainment model.
class TransmitCore : private TransmitWrapperDelegate {
 public:
  static TransmitCore& sharedObject();
  static void resetSharedObject();

  TransmitCore();
  explicit TransmitCore(std::shared_ptr<ProtoLink> link);
  ~TransmitCore() override;

  void sendTransmitData(int64_t number, int64_t type, const platform::Bytes& data);

  TransmitCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(TransmitCoreDelegate* delegate) { delegate_ = delegate; }

  TransmitWrapper& wrapper() { return *wrapper_; }

 private:
  void onTransmitNotify(int64_t number, int64_t type, const platform::Bytes& data) override;

  std::unique_ptr<TransmitWrapper> wrapper_;
  TransmitCoreDelegate* delegate_ = nullptr;
};
