#pragma once
// One envelope message of the front-end link as wrappers hand it to the link and receive it from it.
#include <cstdint>
#include <memory>

#include "kivo_cs.pb.h"
#include "platform/foundation/Object.h"

// One message of the front-end link, the unit in which wrappers hand envelopes to the link and receive
// them from it. Kind 1 (an envelope) is the only kind; the message owns its own copy of the envelope.
class ProxyProtocol : public platform::Object {
 public:
  static constexpr int32_t kTypeKvProto = 1;

  // An empty message of kind 0, which the link refuses to send.
  ProxyProtocol();
  // Kind 1 with a copy of `kvProto`; the caller keeps its envelope.
  explicit ProxyProtocol(const KvProtos::KvProto& kvProto);
  // Kind 1 with an envelope that `fill` writes in place (a received one, parsed straight into the message
  // handed on); null when `fill` answers false.
  template <typename Fill>
  static std::shared_ptr<ProxyProtocol> protocolFilledBy(Fill&& fill) {
    auto protocol = std::make_shared<ProxyProtocol>();
    if (!fill(&protocol->kvProto_)) return nullptr;
    protocol->type_ = kTypeKvProto;
    return protocol;
  }
  static std::shared_ptr<ProxyProtocol> protocolWithKvProto(const KvProtos::KvProto& kvProto);
  ~ProxyProtocol() override;

  std::string className() const override { return "ProxyProtocol"; }

  int32_t type() const { return type_; }
  const KvProtos::KvProto& kvProto() const { return kvProto_; }

 private:
  int32_t type_ = 0;
  KvProtos::KvProto kvProto_;
};
