#pragma once
// The outside accounts' types and the two texts (public and private) the phone keeps for every bound outside
// account, shared by the platform clients and the share model.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Value.h"

// Account types of the outside social networks as the stored texts and the service number them.
enum WeiboAccountType : int {
  kWeiboAccountSina = 1,
  kWeiboAccountTencent = 2,
  kWeiboAccountRenren = 3,
  kWeiboAccountQZone = 4,
};

// Member names of the account texts.
inline constexpr const char* kWeiboTextType = "TYPE_V2";
inline constexpr const char* kWeiboTextNickName = "NickName_V2";
inline constexpr const char* kWeiboTextUserId = "UserID_V2";
inline constexpr const char* kWeiboTextAccessToken = "AccessToken_V2";
inline constexpr const char* kWeiboTextExpireTime = "ExpireTime_V2";
inline constexpr const char* kWeiboTextOpenId = "OpenId_V2";
inline constexpr const char* kWeiboTextOpenKey = "Openkey_V2";
inline constexpr const char* kWeiboTextSessionKey = "Session_Key_V2";
inline constexpr const char* kWeiboTextSecretKey = "Secret_Key_V2";

// The two texts the phone keeps for every bound outside account: a public one (network number, nickname
// and for some networks the account's id there) and a private one (access token, expiry in milliseconds
// and the network's other credentials). Both are compact JSON objects whose values are all strings; the
// service stores them and hands them back byte for byte, so they are its interchange format too.
//
// Keys are "<type>-public_info" and "<type>-private_info", the same for every user. The public texts live
// in the user defaults. The private texts hold secrets: they live in a file of their own under the
// preferences directory, readable by the owner only, together with the uid of the user they belong to, and
// are never logged. Every save and removal is written to disk before it returns.
//
// Process-wide, made on first use. Main thread only (the lock only guards the in-memory copy).
class ShareStorage {
 public:
  using Members = std::vector<std::pair<std::string, std::string>>;

  static ShareStorage& shareInst();
  // Forgets the shared object (tests, between application homes).
  static void resetSharedObject();

  ShareStorage();  // <preferences>/share_accounts.json
  explicit ShareStorage(std::string privatePath);

  std::optional<std::string> getWeiboInfo(int type, bool isPublic) const;
  // Storing nullopt removes the entry.
  void saveWeiboInfo(int type, const std::optional<std::string>& info, bool isPublic);
  std::optional<std::string> getWeiboPrivateInfo(int type) const { return getWeiboInfo(type, false); }
  std::optional<std::string> getWeiboPublicInfo(int type) const { return getWeiboInfo(type, true); }
  void saveWeiboPrivateInfo(int type, const std::optional<std::string>& info) { saveWeiboInfo(type, info, false); }
  void saveWeiboPublicInfo(int type, const std::optional<std::string>& info) { saveWeiboInfo(type, info, true); }
  // Removes the private text, then the public one.
  void removeWeiboAccount(int type);

  // The uid of the user the private texts belong to; nullopt while none was recorded.
  std::optional<uint32_t> ownerUid() const;
  void setOwnerUid(uint32_t uid);

  const std::string& privatePath() const { return privatePath_; }
  static std::string keyFor(int type, bool isPublic);

  // --- The texts' form ---
  // A compact JSON object of string members in the given order, values escaped as JSON asks.
  static std::string formatText(const Members& members);
  // The members of a stored text; an empty dictionary when it is no JSON object.
  static platform::Value::Dictionary parseText(const std::string& text);
  // The string member of a parsed text; empty when missing or no string.
  static std::string member(const platform::Value::Dictionary& members, const char* name);
  // The expiry member: the seconds since 1970 followed by three zeros, "0000" without an expiry.
  static std::string expiryText(std::optional<int64_t> seconds);
  // The seconds of an expiry member (its milliseconds divided by 1000); 0 when it is no number.
  static int64_t expirySeconds(const std::string& text);

 private:
  void load();
  bool write() const;

  std::string privatePath_;
  mutable platform::Mutex mutex_;
  platform::Value::Dictionary privateTexts_ GUARDED_BY(mutex_);
  std::optional<uint32_t> ownerUid_ GUARDED_BY(mutex_);
};
