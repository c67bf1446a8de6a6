#include "service/im/phonebook/PhoneBookWrapper.h"

#include <cstring>

#include "platform/core/Log.h"

using KvProtos::KvProto;

namespace {

enum : int {
  kPhoneVerifyReq = 80,
  kPhoneVerifyAck = 81,
  kRegisterReq = 139,
  kRegisterAck = 140,
  kGetBindMobileReq = 195,
  kGetBindMobileAck = 196,
  kSearchContactReq = 197,
  kSearchContactAck = 198,
  kUpdateContactReq = 209,
  kUpdateContactAck = 210,
};

KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

}  // namespace

PhoneBookWrapper::PhoneBookWrapper(PhoneBookCoreDelegate* delegate) : delegate_(delegate) {}

PhoneBookWrapper::PhoneBookWrapper(std::shared_ptr<ProtoLink> link, PhoneBookCoreDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

PhoneBookWrapper::~PhoneBookWrapper() = default;

std::string PhoneBookWrapper::wireText(const std::string& bytes) {
  return std::string(bytes.c_str(), strnlen(bytes.c_str(), bytes.size()));
}

bool PhoneBookWrapper::send(const KvProto& proto) {
  return link().writeProto(ProxyProtocol::protocolWithKvProto(proto));
}

bool PhoneBookWrapper::queryBindMobile() {
  KvProto proto = envelope(kGetBindMobileReq);
  proto.mutable_get_bind_mobile_req();
  return send(proto);
}

bool PhoneBookWrapper::phoneVerify(const std::string& mobile, bool isReBind) {
  KvProto proto = envelope(kPhoneVerifyReq);
  auto* req = proto.mutable_im_phone_verify_req();
  req->set_mobile(mobile);
  req->set_verify_op(isReBind ? KvProtos::ImPhoneVerifyReq::VERIFY_OP_BIND_ANYWAY
                              : KvProtos::ImPhoneVerifyReq::VERIFY_OP_BIND);
  return send(proto);
}

bool PhoneBookWrapper::verifySMSCode(const std::string& mobile, const std::string& code) {
  KvProto proto = envelope(kRegisterReq);
  auto* req = proto.mutable_register_req();
  req->set_mobile(mobile);
  req->set_verify_code(code);
  req->set_operate(KvProtos::RegisterReq::OPERATE_VERIFY_CODE);
  return send(proto);
}

bool PhoneBookWrapper::updateContactReq(const std::vector<std::string>& tags, int32_t index) {
  KvProto proto = envelope(kUpdateContactReq);
  auto* req = proto.mutable_update_contact_req();
  req->set_seq(static_cast<uint32_t>(index));
  for (const auto& tag : tags) req->add_tags(tag);
  return send(proto);
}

bool PhoneBookWrapper::searchContactReq(int32_t mode) {
  KvProto proto = envelope(kSearchContactReq);
  proto.mutable_search_contact_req()->set_is_auto_search(mode);
  return send(proto);
}

bool PhoneBookWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  switch (static_cast<int>(proto.type())) {
    case kPhoneVerifyAck:
      handlePhoneVerifyAck(proto);
      return true;
    case kRegisterAck:
      handleRegisterAck(proto);
      return true;
    case kGetBindMobileAck:
      handleBindMobileAck(proto);
      return true;
    case kSearchContactAck:
      handleSearchContactAck(proto);
      return true;
    case kUpdateContactAck:
      handleUpdateContactAck(proto);
      return true;
    default:
      return false;
  }
}

PhoneBookRelationshipList PhoneBookWrapper::relationshipsFrom(const KvProtos::SearchContactAck& ack) {
  PhoneBookRelationshipList list;
  list.reserve(ack.relationships_size());
  for (const auto& match : ack.relationships()) {
    auto relationship = std::make_shared<PhoneBookRelationship>();
    relationship->setUid(static_cast<int32_t>(match.uid()));
    relationship->setTag(wireText(match.tag()));
    list.push_back(std::move(relationship));
  }
  return list;
}

void PhoneBookWrapper::handlePhoneVerifyAck(const KvProto& proto) {
  if (!proto.has_im_phone_verify_ack()) {
    logError("PhoneBookWrapper::handlePhoneVerifyAck", "No im_phone_verify_ack detected");
    return;
  }
  const auto& ack = proto.im_phone_verify_ack();
  if (delegate_)
    delegate_->onStartVerifyPhoneAck(static_cast<int32_t>(ack.result()), ack.is_new() ? 1 : 0,
                                     wireText(ack.old_owner()));
}

void PhoneBookWrapper::handleRegisterAck(const KvProto& proto) {
  if (!proto.has_register_ack()) {
    logError("PhoneBookWrapper::handleRegisterAck", "No register_ack detected");
    return;
  }
  const auto& ack = proto.register_ack();
  if (delegate_) delegate_->onVerifySMSCodeAck(static_cast<int32_t>(ack.result()), wireText(ack.mobile()));
}

void PhoneBookWrapper::handleBindMobileAck(const KvProto& proto) {
  if (!proto.has_get_bind_mobile_ack()) {
    logError("PhoneBookWrapper::handleBindMobileAck", "No get_bind_mobile_ack detected");
    return;
  }
  const auto& ack = proto.get_bind_mobile_ack();
  if (delegate_)
    delegate_->onQueryBindMobileAck(static_cast<int32_t>(ack.result()), wireText(ack.user()),
                                    wireText(ack.password()), wireText(ack.mobile()));
}

void PhoneBookWrapper::handleSearchContactAck(const KvProto& proto) {
  if (!proto.has_search_contact_ack()) {
    logError("PhoneBookWrapper::handleSearchContactAck", "No update_search_ack detected");
    return;
  }
  const auto& ack = proto.search_contact_ack();
  if (delegate_)
    delegate_->onSearchContactAck(static_cast<int32_t>(ack.result()), relationshipsFrom(ack),
                                  ack.is_auto_search());
}

void PhoneBookWrapper::handleUpdateContactAck(const KvProto& proto) {
  if (!proto.has_update_contact_ack()) {
    logError("PhoneBookWrapper::handleUpdateContactAck", "No update_contact_ack detected");
    return;
  }
  const auto& ack = proto.update_contact_ack();
  if (delegate_)
    delegate_->onUpdateContactAck(static_cast<int32_t>(ack.result()), static_cast<int32_t>(ack.seq()));
}
