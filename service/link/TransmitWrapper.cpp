/*
 * Translates between transparent-data envelopes and plain number, type and data. Received messages
 * are narrowed to non-social notices and handed to the delegate; outgoing data is checked for its
 * type, wrapped and written to the link.
 */
#include "service/link/TransmitWrapper.h"

#include "platform/core/Log.h"

bool TransmitWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  // Answering false leaves the message to the wrappers registered later.
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  if (protocol->kvProto().type() != KvProtos::KvProto::TRANSMIT_DATA_NOTIFY) return false;
  return handleTransmitDataNotify(protocol->kvProto());
}

bool TransmitWrapper::handleTransmitDataNotify(const KvProtos::KvProto& proto) {
  // An absent notice reads as its defaults: transmit type 1, left to the social wrappers.
  const auto& notice = proto.transmit_data_notify();
  if (notice.type() == KvProtos::TRANSMIT_TYPE_SOCIAL) return false;
  if (delegate_) {
    delegate_->onTransmitNotify(static_cast<int64_t>(notice.number()), static_cast<int64_t>(notice.type()),
                                platform::Bytes(notice.data().begin(), notice.data().end()));
  }
  return true;
}

void TransmitWrapper::sendTransmitData(int64_t number, int64_t type, const platform::Bytes& data) {
  // The range is checked before the cast: 4294967300 is 2^32 + 4 and could be cut down to the
  // valid type 4.
  if (type < INT32_MIN || type > INT32_MAX || !KvProtos::TransmitType_IsValid(static_cast<int>(type))) {
    logError(__func__, "TransmitDataSend with wrong type: %lld", static_cast<long long>(type));
    return;
  }
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::TRANSMIT_DATA_SEND);
  auto* send = proto.mutable_transmit_data_send();
  send->set_type(static_cast<KvProtos::TransmitType>(type));
  send->set_data(data.data(), data.size());
  // Only the low 32 bits travel: -1 is sent as 4294967295, and 4294967296 as 0.
  send->set_number(static_cast<uint32_t>(number));
  link().writeProto(ProxyProtocol(proto));
}
