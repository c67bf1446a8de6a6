#include "service/account/core/AuthWrapper.h"

#include <cstdio>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/link/NetworkInfo.h"
#include "utils/device/CoreUtils.h"
#include "utils/device/DeviceUtils.h"

namespace {

using KvProtos::KvProto;

std::optional<std::string> optionalString(bool present, const std::string& value) {
  if (!present) return std::nullopt;
  return value;
}

std::optional<platform::Bytes> optionalBytes(bool present, const std::string& value) {
  if (!present) return std::nullopt;
  return platform::Bytes(value.begin(), value.end());
}

}  // namespace

AuthWrapper::AuthWrapper(AuthWrapperDelegate* delegate) : delegate_(delegate) {}

AuthWrapper::AuthWrapper(std::shared_ptr<ProtoLink> link, AuthWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

AuthWrapper::~AuthWrapper() = default;

bool AuthWrapper::send(const KvProto& proto) {
  return link().writeProto(*ProxyProtocol::protocolWithKvProto(proto));
}

std::string AuthWrapper::getFromStringWithClientIdentifier(const std::string& clientIdentifier) {
  bool wifi = NetworkInfo::sharedObject().networkState() == kNetworkStateWifi;
  return clientIdentifier + (wifi ? ",w" : ",2");
}

bool AuthWrapper::login(const std::string& username, const std::string& digestedPassword,
                        bool ignoreBuddyList, const std::string& clientIdentifier,
                        const std::optional<std::string>& pushId, uint32_t uid,
                        const std::optional<platform::Bytes>& cookie, uint32_t cookieKeyVersion,
                        bool supportQun, bool supportSocialNotice, bool supportVideo, bool loginHide) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::LOGIN_REQ);
  auto* req = proto.mutable_login_req();
  req->set_username(username);
  req->set_password(digestedPassword);
  req->set_device_id(DeviceUtils::getUniqueDeviceId());
  // A re-login of a known session names it; a first login does not.
  if (uid != 0) {
    req->set_uid(uid);
    req->set_cookie(cookie ? std::string(cookie->begin(), cookie->end()) : std::string());
    req->set_cookie_key_version(static_cast<int32_t>(cookieKeyVersion));
  }
  req->set_from(getFromStringWithClientIdentifier(clientIdentifier));
  req->set_protocol_version(kProtocolVersion);
  if (pushId) req->set_push_id(*pushId);
  req->set_ignore_buddy_list(ignoreBuddyList);
  req->set_app_version(CoreUtils::getAppVersion());
  req->set_support_group(supportQun);
  req->set_support_social_notice(supportSocialNotice);
  req->set_support_video(supportVideo);
  if (loginHide) req->set_state_detail(KvProtos::USER_STATE_DETAIL_HIDDEN);
  return send(proto);
}

bool AuthWrapper::anonymousLoginWithClientIdentifier(const std::string& clientIdentifier,
                                                     bool supportSocialNotice, bool supportVideo) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::GUEST_LOGIN_REQ);
  auto* req = proto.mutable_guest_login_req();
  req->set_device_id(DeviceUtils::getUniqueDeviceId());
  req->set_from(getFromStringWithClientIdentifier(clientIdentifier));
  req->set_protocol_version(kProtocolVersion);
  req->set_app_version(CoreUtils::getAppVersion());
  req->set_support_social_notice(supportSocialNotice);
  req->set_support_video(supportVideo);
  return send(proto);
}

bool AuthWrapper::logout() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::LOGOUT_REQ);
  proto.mutable_logout_req();
  return send(proto);
}

bool AuthWrapper::updatePushId(const std::optional<std::string>& pushId) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::UPDATE_PUSH_ID_EVENT);
  auto* event = proto.mutable_update_push_id_event();
  event->set_push_id(pushId.value_or(""));
  event->set_type(KvProtos::UpdatePushIdEvent::TYPE_OWN);
  return send(proto);
}

bool AuthWrapper::queryRecordProxyies() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::CLIENT_CONFIG_REQ);
  auto* req = proto.mutable_client_config_req();
  req->set_want_sp_numbers(false);
  req->set_want_a(true);
  req->set_want_b(true);
  req->set_want_c(true);
  req->set_want_d(true);
  req->set_want_e(true);
  return send(proto);
}

bool AuthWrapper::queryRegisterSpNumber() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::CLIENT_CONFIG_REQ);
  proto.mutable_client_config_req()->set_want_sp_numbers(true);
  return send(proto);
}

bool AuthWrapper::queryRegisteredUsernamePassword(uint32_t registerTimeStamp,
                                                  const std::optional<std::string>& spNumber) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::QUERY_USER_PASS_REQ);
  auto* req = proto.mutable_query_user_pass_req();
  req->set_device_id(DeviceUtils::getUniqueDeviceId());
  req->set_register_time(std::to_string(registerTimeStamp));
  req->set_sp_number(spNumber.value_or(""));
  req->set_platform(KvProtos::QueryUserPassReq::PLATFROM_THIS_CLIENT);
  req->set_carrier_code(CoreUtils::CountryCode().value_or("") + CoreUtils::SPCode().value_or(""));
  return send(proto);
}

void AuthWrapper::changePassword(const std::string& digestedPassword, const std::string& mobile,
                                 const std::string& verifySMSCode, int32_t lanIp) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::CHANGE_PASSWORD_REQ);
  auto* req = proto.mutable_change_password_req();
  req->set_new_password(digestedPassword);
  req->set_mobile(mobile);
  req->set_verify_code(verifySMSCode);
  req->set_lan_ip(static_cast<uint32_t>(lanIp));
  send(proto);
}

void AuthWrapper::getUserPreferOfKey(const std::optional<std::string>& key) {
  platform::assertMainThread();
  if (!key) return;
  KvProto proto;
  proto.set_type(KvProto::GET_USER_PREFER_REQ);
  proto.mutable_get_user_prefer_req()->set_key(*key);
  send(proto);
}

void AuthWrapper::setUserPrefer(const std::optional<std::string>& value,
                                const std::optional<std::string>& key) {
  platform::assertMainThread();
  if (!value || !key) return;
  KvProto proto;
  proto.set_type(KvProto::SET_USER_PREFER_REQ);
  auto* req = proto.mutable_set_user_prefer_req();
  req->set_key(*key);
  req->set_value(*value);
  send(proto);
}

bool AuthWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  switch (proto.type()) {
    case KvProto::LOGIN_ACK:
      handleLoginAck(proto);
      return true;
    case KvProto::LOGIN_EVENT:
      handleLoginEvent(proto);
      return true;
    case KvProto::SET_USER_PREFER_ACK:
      handleSetUserProferAck(proto);
      return true;
    case KvProto::CHANGE_PASSWORD_ACK:
      handleChangePasswordAck(proto);
      return true;
    case KvProto::GET_USER_PREFER_ACK:
      handleGetUserPreferAck(proto);
      return true;
    case KvProto::GUEST_LOGIN_ACK:
      handleGuestLoginAck(proto);
      return true;
    case KvProto::QUERY_USER_PASS_ACK:
      handleQueryUserPassAck(proto);
      return true;
    case KvProto::CLIENT_CONFIG_ACK:
      handleClientConfigAck(proto);
      return true;
    default:
      return false;
  }
}

void AuthWrapper::handleLoginAck(const KvProto& proto) {
  if (!proto.has_login_ack()) {
    logError("AuthWrapper::handleLoginAck", "No login_ack detected");
    return;
  }
  const auto& ack = proto.login_ack();
  if (delegate_ && !delegate_->expectsLoginAnswer()) {
    logInfo("AuthWrapper::handleLoginAck", "Login answer of an ended session ignored");
    return;
  }
  // The proxy configuration is asked for after every login answer, whatever its result.
  queryRecordProxyies();
  if (!delegate_) return;
  if (!ack.has_result()) {
    // An answer that does not say it succeeded is not a success.
    logError("AuthWrapper::handleLoginAck", "Login answer without result");
    delegate_->onLoginFailed(kMissingLoginResult);
    return;
  }
  if (ack.result() != 0) {
    delegate_->onLoginFailed(ack.result());
    return;
  }
  delegate_->onLoginSucceeded(
      ack.uid(), optionalBytes(ack.has_cookie(), ack.cookie()),
      static_cast<uint32_t>(ack.cookie_key_version()), optionalString(ack.has_passport(), ack.passport()),
      stringArrayFromVector(ack.image_download_proxies()), stringArrayFromVector(ack.image_upload_proxies()),
      stringArrayFromVector(ack.voice_download_proxies()), stringArrayFromVector(ack.voice_upload_proxies()),
      stringArrayFromVector(ack.picture_download_proxies(), "?"),
      stringArrayFromVector(ack.picture_upload_proxies()), optionalBytes(ack.has_ticket(), ack.ticket()),
      optionalString(ack.has_ticket_username(), ack.ticket_username()));
}

void AuthWrapper::handleGuestLoginAck(const KvProto& proto) {
  if (!proto.has_guest_login_ack()) {
    logError("AuthWrapper::handleGuestLoginAck", "No guest_login_ack detected");
    return;
  }
  const auto& ack = proto.guest_login_ack();
  if (!delegate_) return;
  if (!delegate_->expectsLoginAnswer()) {
    logInfo("AuthWrapper::handleGuestLoginAck", "Guest login answer of an ended session ignored");
    return;
  }
  if (!ack.has_result()) {
    logError("AuthWrapper::handleGuestLoginAck", "Guest login answer without result");
    delegate_->onAnonymousLoginFailed(kMissingLoginResult);
    return;
  }
  if (ack.result() != 0) {
    delegate_->onAnonymousLoginFailed(ack.result());
    return;
  }
  delegate_->onAnonymousLoginSucceeded(
      ack.uid(), optionalBytes(ack.has_cookie(), ack.cookie()),
      static_cast<uint32_t>(ack.cookie_key_version()), optionalString(ack.has_passport(), ack.passport()),
      stringArrayFromVector(ack.image_download_proxies()), stringArrayFromVector(ack.image_upload_proxies()),
      stringArrayFromVector(ack.voice_download_proxies()), stringArrayFromVector(ack.voice_upload_proxies()),
      stringArrayFromVector(ack.picture_download_proxies(), "?"),
      stringArrayFromVector(ack.picture_upload_proxies()), optionalBytes(ack.has_ticket(), ack.ticket()));
}

void AuthWrapper::handleLoginEvent(const KvProto& proto) {
  if (!proto.has_login_event()) {
    logError("AuthWrapper::handleLoginEvent", "No login_event detected");
    return;
  }
  const auto& event = proto.login_event();
  if (delegate_) delegate_->onLoginEventNotify(event.event(), optionalString(event.has_note(), event.note()));
}

void AuthWrapper::handleClientConfigAck(const KvProto& proto) {
  if (!proto.has_client_config_ack()) {
    logError("AuthWrapper::handleClientConfigAck", "No client_config_ack detected");
    return;
  }
  const auto& ack = proto.client_config_ack();
  if (ack.has_cmcc() || ack.has_unicom() || ack.has_ctl()) {
    // The answer to the SP-number query: the number of the SIM's carrier.
    std::optional<std::string> spNumber;
    int carrier = CoreUtils::getCarrierType();
    switch (carrier) {
      case 0:
        if (ack.has_cmcc())
          spNumber = ack.cmcc();
        else
          logError("AuthWrapper::handleClientConfigAck", "No cmcc detected in client_config_ack");
        break;
      case 1:
        if (ack.has_unicom())
          spNumber = ack.unicom();
        else
          logError("AuthWrapper::handleClientConfigAck", "No unicom detected in client_config_ack");
        break;
      case 2:
        if (ack.has_ctl())
          spNumber = ack.ctl();
        else
          logError("AuthWrapper::handleClientConfigAck", "No ctl detected in client_config_ack");
        break;
      default:
        logError("AuthWrapper::handleClientConfigAck", "Invalid carrier type:%d", carrier);
        break;
    }
    if (delegate_) delegate_->onRegisterSpNumberQueried(spNumber);
    return;
  }
  if (!delegate_) return;
  if (ack.has_vip_emotion_key()) {
    delegate_->onVipEmotionProxiesQueried(stringArrayFromVector(ack.vip_emotion_proxies()),
                                          ack.vip_emotion_key());
  }
  delegate_->onRecordProxiesQueried(stringArrayFromVector(ack.record_download_proxies()),
                                    stringArrayFromVector(ack.record_upload_proxies()));
  delegate_->onGalleryUrlQueried(stringArrayFromVector(ack.gallery_download_urls()),
                                 stringArrayFromVector(ack.gallery_upload_urls()));
}

void AuthWrapper::handleQueryUserPassAck(const KvProto& proto) {
  if (!proto.has_query_user_pass_ack()) {
    logError("AuthWrapper::handleQueryUserPassAck", "No query_user_pass_ack detected");
    return;
  }
  if (!delegate_) return;
  const auto& ack = proto.query_user_pass_ack();
  if (ack.result() != 0) {
    delegate_->onRegisteredUsernamePasswordQueried(ack.result(), std::nullopt, std::nullopt, std::nullopt);
    return;
  }
  delegate_->onRegisteredUsernamePasswordQueried(0, optionalString(ack.has_username(), ack.username()),
                                                 optionalString(ack.has_password(), ack.password()),
                                                 optionalString(ack.has_mobile(), ack.mobile()));
}

void AuthWrapper::handleChangePasswordAck(const KvProto& proto) {
  if (!proto.has_change_password_ack()) {
    logError("AuthWrapper::handleChangePasswordAck", "No change_password_ack detected");
    return;
  }
  if (delegate_) delegate_->onChangePasswordAck(proto.change_password_ack().result());
}

void AuthWrapper::handleGetUserPreferAck(const KvProto& proto) {
  if (!delegate_) return;
  if (!proto.has_get_user_prefer_ack()) {
    logError("AuthWrapper::handleGetUserPreferAck", "Get user prefer ack is not found!");
    return;
  }
  const auto& ack = proto.get_user_prefer_ack();
  int result;
  switch (ack.result()) {
    case 0:
      result = 0;
      break;
    case 1:
      result = 2;
      break;
    case 2:
      result = 3;
      break;
    default:
      logError("AuthWrapper::handleGetUserPreferAck", "Unexpected get user prefer result: %d", ack.result());
      result = 1;
      break;
  }
  delegate_->onGetUserPreferResult(result, optionalString(ack.has_key(), ack.key()),
                                   optionalString(ack.has_value(), ack.value()));
}

void AuthWrapper::handleSetUserProferAck(const KvProto& proto) {
  if (!delegate_) return;
  if (!proto.has_set_user_prefer_ack()) {
    logError("AuthWrapper::handleSetUserProferAck", "Set user prefer ack is not found!");
    return;
  }
  const auto& ack = proto.set_user_prefer_ack();
  int result;
  switch (ack.result()) {
    case 0:
      result = 0;
      break;
    case 1:
      result = 2;
      break;
    case 2:
      result = 3;
      break;
    case 3:
      result = 4;
      break;
    default:
      logError("AuthWrapper::handleSetUserProferAck", "Unexpected set user prefer result: %d", ack.result());
      result = 1;
      break;
  }
  delegate_->onSetUserPreferResult(result, optionalString(ack.has_key(), ack.key()));
}
