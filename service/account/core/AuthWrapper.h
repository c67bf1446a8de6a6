#pragma once
// The account service's requests and answers on the front-end link: login, guest login, push id, password
// and preference envelopes out, the account answers back to the account core as delegate calls.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "platform/core/Types.h"
#include "service/account/core/AuthWrapperDelegate.h"
#include "service/link/BaseWrapper.h"

// The account service's wrapper on the front-end link: each request of the account core becomes one
// envelope, and the eight kinds of account answers become calls of the delegate. It keeps no state and
// never retries; the core decides that. Main thread only.
class AuthWrapper : public BaseWrapper {
 public:
  static constexpr const char* kProtocolVersion = "proxy_proto_5_0";
  // Result passed on for a login answer that carries no result: a failure, never a success.
  static constexpr int kMissingLoginResult = -1;

  explicit AuthWrapper(AuthWrapperDelegate* delegate = nullptr);
  explicit AuthWrapper(std::shared_ptr<ProtoLink> link, AuthWrapperDelegate* delegate = nullptr);
  ~AuthWrapper() override;

  AuthWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(AuthWrapperDelegate* delegate) { delegate_ = delegate; }

  // Each answers whether the request was handed to the connected link.
  bool login(const std::string& username, const std::string& digestedPassword, bool ignoreBuddyList,
             const std::string& clientIdentifier, const std::optional<std::string>& pushId, uint32_t uid,
             const std::optional<platform::Bytes>& cookie, uint32_t cookieKeyVersion, bool supportQun,
             bool supportSocialNotice, bool supportVideo, bool loginHide);
  bool anonymousLoginWithClientIdentifier(const std::string& clientIdentifier, bool supportSocialNotice,
                                          bool supportVideo);
  bool logout();
  bool updatePushId(const std::optional<std::string>& pushId);
  bool queryRecordProxyies();
  bool queryRegisterSpNumber();
  bool queryRegisteredUsernamePassword(uint32_t registerTimeStamp,
                                       const std::optional<std::string>& spNumber);
  void changePassword(const std::string& digestedPassword, const std::string& mobile,
                      const std::string& verifySMSCode, int32_t lanIp);
  void getUserPreferOfKey(const std::optional<std::string>& key);
  void setUserPrefer(const std::optional<std::string>& value, const std::optional<std::string>& key);

  // The from-text: the client identifier followed by ",w" on Wi-Fi, else ",2".
  static std::string getFromStringWithClientIdentifier(const std::string& clientIdentifier);
  // One text per element, each followed by `additionalString` when given.
  template <class Repeated>
  static std::vector<std::string> stringArrayFromVector(const Repeated& field,
                                                        const char* additionalString = nullptr) {
    std::vector<std::string> out;
    out.reserve(field.size());
    for (const auto& s : field) out.push_back(additionalString ? s + additionalString : s);
    return out;
  }

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

 private:
  bool send(const KvProtos::KvProto& proto);
  void handleLoginAck(const KvProtos::KvProto& proto);
  void handleGuestLoginAck(const KvProtos::KvProto& proto);
  void handleLoginEvent(const KvProtos::KvProto& proto);
  void handleClientConfigAck(const KvProtos::KvProto& proto);
  void handleQueryUserPassAck(const KvProtos::KvProto& proto);
  void handleChangePasswordAck(const KvProtos::KvProto& proto);
  void handleGetUserPreferAck(const KvProtos::KvProto& proto);
  void handleSetUserProferAck(const KvProtos::KvProto& proto);

  AuthWrapperDelegate* delegate_ = nullptr;
};
