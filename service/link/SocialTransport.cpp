/*
 * Wraps a social envelope into a transparent-data message for the link, and unwraps one from a
 * received notice.
 */
#include "service/link/SocialTransport.h"

#include "platform/core/Log.h"

bool sendSocialEnvelope(ProtoLink& link, const KvSocProtos::KvSoc& envelope) {
  // Checked first because protobuf's serialiser only asserts required fields in debug builds;
  // otherwise an incomplete envelope would go out.
  if (!envelope.IsInitialized()) {
    logError(__func__, "Social envelope of type %d lacks a required field, not sent",
             static_cast<int>(envelope.type()));
    return false;
  }
  std::string data;
  if (!envelope.AppendToString(&data)) {
    logError(__func__, "Failed to serialize the social envelope of type %d",
             static_cast<int>(envelope.type()));
    return false;
  }
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::TRANSMIT_DATA_SEND);
  auto* send = proto.mutable_transmit_data_send();
  send->set_type(KvProtos::TRANSMIT_TYPE_SOCIAL);
  send->set_data(std::move(data));
  return link.writeProto(ProxyProtocol(proto));
}

std::optional<KvSocProtos::KvSoc> socialEnvelopeOf(const ProxyProtocol& protocol) {
  if (protocol.type() != ProxyProtocol::kTypeKvProto) return std::nullopt;
  const auto& proto = protocol.kvProto();
  // An absent notice would read as the default transmit type, social, with empty data, and then be
  // logged as unparseable; the presence check turns it away silently.
  if (proto.type() != KvProtos::KvProto::TRANSMIT_DATA_NOTIFY || !proto.has_transmit_data_notify())
    return std::nullopt;
  const auto& notice = proto.transmit_data_notify();
  if (notice.type() != KvProtos::TRANSMIT_TYPE_SOCIAL) return std::nullopt;
  KvSocProtos::KvSoc envelope;
  // Parsing also fails when a required field is missing, so empty data is refused here too.
  if (!envelope.ParseFromString(notice.data())) {
    logError(__func__, "Dropped a social notice that does not parse, data length:%d",
             static_cast<int>(notice.data().size()));
    return std::nullopt;
  }
  return envelope;
}
