#pragma once
// The calls through which the account wrapper hands the front end's account answers (login results, proxy
// lists, registration, password and preference acks) to the account core.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// What the account wrapper reports to the account core. Absent fields of an answer arrive as nullopt;
// empty lists arrive empty.
class AuthWrapperDelegate {
 public:
  using List = std::vector<std::string>;
  virtual ~AuthWrapperDelegate() = default;

  virtual void onLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>& cookie,
                                uint32_t cookieKeyVersion, const std::optional<std::string>& passport,
                                const List& imageDownloadProxies, const List& imageUploadProxies,
                                const List& voiceDownloadProxies, const List& voiceUploadProxies,
                                const List& pictureDownloadProxies, const List& pictureUploadProxies,
                                const std::optional<platform::Bytes>& ticketData,
                                const std::optional<std::string>& akraIdentify) = 0;
  virtual void onLoginFailed(int result) = 0;
  virtual void onAnonymousLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>& cookie,
                                         uint32_t cookieKeyVersion,
                                         const std::optional<std::string>& passport,
                                         const List& imageDownloadProxies, const List& imageUploadProxies,
                                         const List& voiceDownloadProxies, const List& voiceUploadProxies,
                                         const List& pictureDownloadProxies, const List& pictureUploadProxies,
                                         const std::optional<platform::Bytes>& ticketData) = 0;
  virtual void onAnonymousLoginFailed(int result) = 0;
  virtual void onLoginEventNotify(int event, const std::optional<std::string>& kickNote) = 0;
  virtual void onRecordProxiesQueried(const List& recordDownloadProxies, const List& recordUploadProxies) = 0;
  virtual void onGalleryUrlQueried(const List& downloadUrl, const List& uploadUrl) = 0;
  virtual void onVipEmotionProxiesQueried(const List& proxies,
                                          const std::optional<std::string>& decodeKey) = 0;
  virtual void onRegisterSpNumberQueried(const std::optional<std::string>& spNumber) = 0;
  // `password` is the plain password the front end created; the core digests it at once.
  virtual void onRegisteredUsernamePasswordQueried(int result, const std::optional<std::string>& username,
                                                   const std::optional<std::string>& password,
                                                   const std::optional<std::string>& mobile) = 0;
  virtual void onChangePasswordAck(int result) = 0;
  virtual void onGetUserPreferResult(int result, const std::optional<std::string>& key,
                                     const std::optional<std::string>& value) = 0;
  virtual void onSetUserPreferResult(int result, const std::optional<std::string>& key) = 0;
  // Whether a login or guest-login answer arriving now answers a request that still waits. One that does
  // not (its session was logged out or ended before it came) is dropped unread.
  virtual bool expectsLoginAnswer() const { return true; }
};
