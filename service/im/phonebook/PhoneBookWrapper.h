#pragma once
// The phone-book feature on the front-end link: bound mobile query, phone verification, SMS code check,
// contact digest batches and search out as envelopes, the five answers back to the phone-book core.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "service/im/phonebook/PhoneBookCoreDelegate.h"
#include "service/link/BaseWrapper.h"

// The codec of the phone-book feature: binding a mobile number to the account (the bound number, an SMS
// code for a number, the code check), uploading contact digests in batches and searching them. Each
// request is one envelope; the five answers are reported to the delegate (the core). It keeps no request
// state: the batch index and search mode travel with the request and come back in the answer. Main thread.
class PhoneBookWrapper : public BaseWrapper {
 public:
  explicit PhoneBookWrapper(PhoneBookCoreDelegate* delegate = nullptr);
  explicit PhoneBookWrapper(std::shared_ptr<ProtoLink> link, PhoneBookCoreDelegate* delegate = nullptr);
  ~PhoneBookWrapper() override;

  PhoneBookCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(PhoneBookCoreDelegate* delegate) { delegate_ = delegate; }

  // Each answers whether the envelope went to a connected link.
  bool queryBindMobile();
  bool phoneVerify(const std::string& mobile, bool isReBind);
  bool verifySMSCode(const std::string& mobile, const std::string& code);
  bool updateContactReq(const std::vector<std::string>& tags, int32_t index);
  bool searchContactReq(int32_t mode);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

  // A text of the wire as the delegate gets it: up to its first zero byte.
  static std::string wireText(const std::string& bytes);
  // The matches of a search answer, in order (also used by the fuzz target).
  static PhoneBookRelationshipList relationshipsFrom(const KvProtos::SearchContactAck& ack);

 private:
  bool send(const KvProtos::KvProto& proto);

  void handlePhoneVerifyAck(const KvProtos::KvProto& proto);
  void handleRegisterAck(const KvProtos::KvProto& proto);
  void handleBindMobileAck(const KvProtos::KvProto& proto);
  void handleSearchContactAck(const KvProtos::KvProto& proto);
  void handleUpdateContactAck(const KvProtos::KvProto& proto);

  PhoneBookCoreDelegate* delegate_ = nullptr;
};
