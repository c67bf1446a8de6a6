#pragma once
// A user's profile as the IM and user-information services describe it (nick name, remark, signature, area,
// portrait, album, VIP, current channel); the IM models, their tables and the profile screens use it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AlbumInfo.h"
#include "service/types/account/AtomicValue.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserStatus.h"

// A user's profile as the service describes it. Absent values (the service gave none) are nullopt or null.
class UserInfo : public platform::Object {
 public:
  std::string className() const override { return "UserInfo"; }

  std::optional<uint32_t> uid() const { return uid_.get(); }
  void setUid(std::optional<uint32_t> v) { uid_.set(v); }
  std::shared_ptr<UserStatus> status() const { return status_.get(); }
  void setStatus(std::shared_ptr<UserStatus> v) { status_.set(std::move(v)); }
  std::optional<std::string> nickName() const { return nickName_.get(); }
  void setNickName(std::optional<std::string> v) { nickName_.set(std::move(v)); }
  // The public IM number shown to other users.
  std::optional<uint32_t> imid() const { return imid_.get(); }
  void setImid(std::optional<uint32_t> v) { imid_.set(v); }
  std::optional<uint32_t> experience() const { return experience_.get(); }
  void setExperience(std::optional<uint32_t> v) { experience_.set(v); }
  // The name the signed-in user gave this buddy.
  std::optional<std::string> remark() const { return remark_.get(); }
  void setRemark(std::optional<std::string> v) { remark_.set(std::move(v)); }
  std::optional<std::string> signature() const { return signature_.get(); }
  void setSignature(std::optional<std::string> v) { signature_.set(std::move(v)); }
  // 0 female, any other value male.
  std::optional<int32_t> gender() const { return gender_.get(); }
  void setGender(std::optional<int32_t> v) { gender_.set(v); }
  std::optional<platform::Date> birthday() const { return birthday_.get(); }
  void setBirthday(std::optional<platform::Date> v) { birthday_.set(v); }
  std::optional<uint32_t> area() const { return area_.get(); }
  void setArea(std::optional<uint32_t> v) { area_.set(v); }
  std::optional<uint32_t> province() const { return province_.get(); }
  void setProvince(std::optional<uint32_t> v) { province_.set(v); }
  std::optional<uint32_t> city() const { return city_.get(); }
  void setCity(std::optional<uint32_t> v) { city_.set(v); }
  std::optional<std::string> selfIntro() const { return selfIntro_.get(); }
  void setSelfIntro(std::optional<std::string> v) { selfIntro_.set(std::move(v)); }
  std::shared_ptr<RemoteFile> portrait() const { return portrait_.get(); }
  void setPortrait(std::shared_ptr<RemoteFile> v) { portrait_.set(std::move(v)); }
  // Ids of the pictures of the user's gallery.
  std::optional<std::vector<int64_t>> album() const { return album_.get(); }
  void setAlbum(std::optional<std::vector<int64_t>> v) { album_.set(std::move(v)); }
  std::optional<std::vector<std::shared_ptr<AlbumInfo>>> albumUrls() const { return albumUrls_.get(); }
  void setAlbumUrls(std::optional<std::vector<std::shared_ptr<AlbumInfo>>> v) {
    albumUrls_.set(std::move(v));
  }
  // The channel the user is in; nullopt when none.
  std::optional<uint32_t> currentChannel() const { return currentChannel_.get(); }
  void setCurrentChannel(std::optional<uint32_t> v) { currentChannel_.set(v); }
  std::optional<std::string> currentChannelDesc() const { return currentChannelDesc_.get(); }
  void setCurrentChannelDesc(std::optional<std::string> v) { currentChannelDesc_.set(std::move(v)); }
  // The information's time stamp as the IM service sends it.
  std::optional<int64_t> timestamp() const { return timestamp_.get(); }
  void setTimestamp(std::optional<int64_t> v) { timestamp_.set(v); }
  std::optional<int64_t> flowerCount() const { return flowerCount_.get(); }
  void setFlowerCount(std::optional<int64_t> v) { flowerCount_.set(v); }
  std::optional<int64_t> fansCount() const { return fansCount_.get(); }
  void setFansCount(std::optional<int64_t> v) { fansCount_.set(v); }
  // 0 or absent for a user without VIP.
  std::optional<int32_t> vipGrade() const { return vipGrade_.get(); }
  void setVipGrade(std::optional<int32_t> v) { vipGrade_.set(v); }
  std::optional<int32_t> vipType() const { return vipType_.get(); }
  void setVipType(std::optional<int32_t> v) { vipType_.set(v); }
  std::optional<std::string> bubbleData() const { return bubbleData_.get(); }
  void setBubbleData(std::optional<std::string> v) { bubbleData_.set(std::move(v)); }
  // When the user was last seen going offline, seconds since 1970-01-01 UTC.
  std::optional<int64_t> lastLogoutTimestamp() const { return lastLogoutTimestamp_.get(); }
  void setLastLogoutTimestamp(std::optional<int64_t> v) { lastLogoutTimestamp_.set(v); }
  // True once bubbleData came from the service, so a stored copy no longer overwrites it.
  std::optional<bool> bubbleDataRefreshed() const { return bubbleDataRefreshed_.get(); }
  void setBubbleDataRefreshed(std::optional<bool> v) { bubbleDataRefreshed_.set(v); }

  // A positive VIP grade; an absent grade counts as 0.
  bool isVip() const;
  // Same user: both uids present and equal. A profile without uid equals nothing, itself included.
  bool isEqual(const UserInfo& other) const;

 private:
  AtomicValue<std::optional<uint32_t>> uid_;
  AtomicValue<std::shared_ptr<UserStatus>> status_;
  AtomicValue<std::optional<std::string>> nickName_;
  AtomicValue<std::optional<uint32_t>> imid_;
  AtomicValue<std::optional<uint32_t>> experience_;
  AtomicValue<std::optional<std::string>> remark_;
  AtomicValue<std::optional<std::string>> signature_;
  AtomicValue<std::optional<int32_t>> gender_;
  AtomicValue<std::optional<platform::Date>> birthday_;
  AtomicValue<std::optional<uint32_t>> area_;
  AtomicValue<std::optional<uint32_t>> province_;
  AtomicValue<std::optional<uint32_t>> city_;
  AtomicValue<std::optional<std::string>> selfIntro_;
  AtomicValue<std::shared_ptr<RemoteFile>> portrait_;
  AtomicValue<std::optional<std::vector<int64_t>>> album_;
  AtomicValue<std::optional<std::vector<std::shared_ptr<AlbumInfo>>>> albumUrls_;
  AtomicValue<std::optional<uint32_t>> currentChannel_;
  AtomicValue<std::optional<std::string>> currentChannelDesc_;
  AtomicValue<std::optional<int64_t>> timestamp_;
  AtomicValue<std::optional<int64_t>> flowerCount_;
  AtomicValue<std::optional<int64_t>> fansCount_;
  AtomicValue<std::optional<int32_t>> vipGrade_;
  AtomicValue<std::optional<int32_t>> vipType_;
  AtomicValue<std::optional<std::string>> bubbleData_;
  AtomicValue<std::optional<int64_t>> lastLogoutTimestamp_;
  AtomicValue<std::optional<bool>> bubbleDataRefreshed_;
};
