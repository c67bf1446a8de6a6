#pragma once
// The transparent-data envelopes on the front-end link (sent as type 279, received as type 280 notices),
// with the transmit types the client uses; social data is left to the social wrappers.
#include <cstdint>
#include <memory>

#include "kivo_cs.pb.h"
#include "platform/core/Types.h"
#include "service/link/BaseWrapper.h"

// Transmit types of the transparent channel that the client itself uses.
inline constexpr int64_t kTransmitTypeSocial = 1;         // social envelopes; left to the social wrappers
inline constexpr int64_t kTransmitTypeEntertainment = 4;  // the entertainment records

class TransmitWrapperDelegate {
 public:
  virtual ~TransmitWrapperDelegate() = default;
  // One notice of a transmit type other than 1: the sender's number, the transmit type, the data.
  virtual void onTransmitNotify(int64_t /*number*/, int64_t /*type*/, const platform::Bytes& /*data*/) {}
};

// Builds and reads the transparent-data messages: sends front-end type 279 and takes notices of type 280
// whose transmit type is not 1 (those are social envelopes, left to the wrappers registered after it).
class TransmitWrapper : public BaseWrapper {
 public:
  TransmitWrapper() = default;
  explicit TransmitWrapper(std::shared_ptr<ProtoLink> link) : BaseWrapper(std::move(link)) {}

  TransmitWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(TransmitWrapperDelegate* delegate) { delegate_ = delegate; }

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;
  // Relays one notice; false for transmit type 1, true for every other (consumed even without a delegate).
  bool handleTransmitDataNotify(const KvProtos::KvProto& proto);
  // Sends data of a transmit type (1 to 6; anything else is logged and not sent). The number travels as
  // an unsigned 32-bit value. Nothing tells the caller of a send the link refused.
  void sendTransmitData(int64_t number, int64_t type, const platform::Bytes& data);

 private:
  TransmitWrapperDelegate* delegate_ = nullptr;
};
