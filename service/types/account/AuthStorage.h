#pragma once
// The results of the current sign-in (name, password digest, uid, cookie, passport and the service addresses
// the front end handed out); the account core fills it, feature services read their proxies from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// The results of one sign-in: the account's name and password digest, the session the front end granted
// (uid, cookie, passport) and the service addresses it handed out. The account core installs a fresh one
// at the start of every login and at logout; everyone else only reads it. Lists the front end sent empty
// are kept empty. The password digest and the cookie are secrets: never log them.
class AuthStorage : public platform::Object {
 public:
  using List = std::vector<std::string>;
  std::string className() const override { return "AuthStorage"; }

  std::optional<std::string> username() const { return username_.get(); }
  void setUsername(std::optional<std::string> v) { username_.set(std::move(v)); }
  // SHA-1 of the password, 40 lower-case hexadecimal characters.
  std::optional<std::string> password() const { return password_.get(); }
  void setPassword(std::optional<std::string> v) { password_.set(std::move(v)); }
  std::optional<std::string> pushId() const { return pushId_.get(); }
  void setPushId(std::optional<std::string> v) { pushId_.set(std::move(v)); }
  uint32_t uid() const { return uid_.get(); }
  void setUid(uint32_t v) { uid_.set(v); }
  std::optional<platform::Bytes> cookie() const { return cookie_.get(); }
  void setCookie(std::optional<platform::Bytes> v) { cookie_.set(std::move(v)); }
  uint32_t cookieKeyVersion() const { return cookieKeyVersion_.get(); }
  void setCookieKeyVersion(uint32_t v) { cookieKeyVersion_.set(v); }
  std::optional<std::string> passport() const { return passport_.get(); }
  void setPassport(std::optional<std::string> v) { passport_.set(std::move(v)); }

  // HTTP proxy base addresses by kind; picture download entries end in "?".
  List imageDownloadProxies() const { return imageDownloadProxies_.get(); }
  void setImageDownloadProxies(List v) { imageDownloadProxies_.set(std::move(v)); }
  List imageUploadProxies() const { return imageUploadProxies_.get(); }
  void setImageUploadProxies(List v) { imageUploadProxies_.set(std::move(v)); }
  List voiceDownloadProxies() const { return voiceDownloadProxies_.get(); }
  void setVoiceDownloadProxies(List v) { voiceDownloadProxies_.set(std::move(v)); }
  List voiceUploadProxies() const { return voiceUploadProxies_.get(); }
  void setVoiceUploadProxies(List v) { voiceUploadProxies_.set(std::move(v)); }
  List pictureDownloadProxies() const { return pictureDownloadProxies_.get(); }
  void setPictureDownloadProxies(List v) { pictureDownloadProxies_.set(std::move(v)); }
  List pictureUploadProxies() const { return pictureUploadProxies_.get(); }
  void setPictureUploadProxies(List v) { pictureUploadProxies_.set(std::move(v)); }
  // Portrait service addresses made from the image proxies.
  List portraitDownloadProxies() const { return portraitDownloadProxies_.get(); }
  void setPortraitDownloadProxies(List v) { portraitDownloadProxies_.set(std::move(v)); }
  List portraitUploadProxies() const { return portraitUploadProxies_.get(); }
  void setPortraitUploadProxies(List v) { portraitUploadProxies_.set(std::move(v)); }
  List recordDownloadProxies() const { return recordDownloadProxies_.get(); }
  void setRecordDownloadProxies(List v) { recordDownloadProxies_.set(std::move(v)); }
  List recordUploadProxies() const { return recordUploadProxies_.get(); }
  void setRecordUploadProxies(List v) { recordUploadProxies_.set(std::move(v)); }
  List vipEmotionProxies() const { return vipEmotionProxies_.get(); }
  void setVipEmotionProxies(List v) { vipEmotionProxies_.set(std::move(v)); }
  // The key the VIP emoticon files are decoded with.
  std::optional<std::string> vipEmotionDecodeKey() const { return vipEmotionDecodeKey_.get(); }
  void setVipEmotionDecodeKey(std::optional<std::string> v) { vipEmotionDecodeKey_.set(std::move(v)); }
  List galleryUploadUrl() const { return galleryUploadUrl_.get(); }
  void setGalleryUploadUrl(List v) { galleryUploadUrl_.set(std::move(v)); }
  List galleryDownloadUrl() const { return galleryDownloadUrl_.get(); }
  void setGalleryDownloadUrl(List v) { galleryDownloadUrl_.set(std::move(v)); }
  // Never handed out by the front end: always empty.
  List galleryRemoveUrl() const { return galleryRemoveUrl_.get(); }
  void setGalleryRemoveUrl(List v) { galleryRemoveUrl_.set(std::move(v)); }

 private:
  AtomicValue<std::optional<std::string>> username_;
  AtomicValue<std::optional<std::string>> password_;
  AtomicValue<std::optional<std::string>> pushId_;
  AtomicValue<uint32_t> uid_;
  AtomicValue<std::optional<platform::Bytes>> cookie_;
  AtomicValue<uint32_t> cookieKeyVersion_;
  AtomicValue<std::optional<std::string>> passport_;
  AtomicValue<List> imageDownloadProxies_;
  AtomicValue<List> imageUploadProxies_;
  AtomicValue<List> voiceDownloadProxies_;
  AtomicValue<List> voiceUploadProxies_;
  AtomicValue<List> pictureDownloadProxies_;
  AtomicValue<List> pictureUploadProxies_;
  AtomicValue<List> portraitDownloadProxies_;
  AtomicValue<List> portraitUploadProxies_;
  AtomicValue<List> recordDownloadProxies_;
  AtomicValue<List> recordUploadProxies_;
  AtomicValue<List> vipEmotionProxies_;
  AtomicValue<std::optional<std::string>> vipEmotionDecodeKey_;
  AtomicValue<List> galleryUploadUrl_;
  AtomicValue<List> galleryDownloadUrl_;
  AtomicValue<List> galleryRemoveUrl_;
};
