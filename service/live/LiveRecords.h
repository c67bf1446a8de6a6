#pragma once
// The records of the live-show service's answers and notices (programmes, lives, categories, follows, fans,
// live-world totals), which the live web client parses and the live screens show.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/storage/live/LiveInfo.h"
#include "service/storage/live/ProgramInfo.h"

// Value records of the live-show service's answers and notices. Numbers hold the integer the service sent;
// an empty optional is an absent value.

// One programme of the recommended-programme timeline. The timeline's items redraw when `sub` or `subNum`
// changes, so every set of either is announced to the observers registered here.
class NeoRecommendProgramInfo : public platform::Object {
 public:
  // The name of the changed field ("sub" or "subNum") and the record.
  using Observer = std::function<void(const std::string& key, NeoRecommendProgramInfo& info)>;
  using ObserverId = uint64_t;

  std::string className() const override { return "NeoRecommendProgramInfo"; }

  ObserverId addObserver(Observer observer);
  void removeObserver(ObserverId id);

  std::optional<int64_t> aid() const { return aid_; }
  void setAid(std::optional<int64_t> v) { aid_ = v; }
  std::optional<int64_t> sid() const { return sid_; }
  void setSid(std::optional<int64_t> v) { sid_ = v; }
  std::optional<int64_t> asid() const { return asid_; }
  void setAsid(std::optional<int64_t> v) { asid_ = v; }
  std::optional<int64_t> subSid() const { return subSid_; }
  void setSubSid(std::optional<int64_t> v) { subSid_ = v; }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  const std::optional<std::string>& hotText() const { return hotText_; }
  void setHotText(std::optional<std::string> v) { hotText_ = std::move(v); }
  const std::optional<std::string>& thumb() const { return thumb_; }
  void setThumb(std::optional<std::string> v) { thumb_ = std::move(v); }
  std::optional<int64_t> users() const { return users_; }
  void setUsers(std::optional<int64_t> v) { users_ = v; }
  // Subscribers; announced to the observers on every set.
  std::optional<int64_t> subNum() const { return subNum_; }
  void setSubNum(std::optional<int64_t> v);
  // Start time of day, "HH:mm:ss".
  const std::optional<std::string>& fromTime() const { return fromTime_; }
  void setFromTime(std::optional<std::string> v) { fromTime_ = std::move(v); }
  const std::optional<std::string>& week() const { return week_; }
  void setWeek(std::optional<std::string> v) { week_ = std::move(v); }
  // Weekdays of the programme, comma-separated numbers 0 to 6.
  const std::optional<std::string>& cycleDate() const { return cycleDate_; }
  void setCycleDate(std::optional<std::string> v) { cycleDate_ = std::move(v); }
  std::optional<int64_t> duration() const { return duration_; }
  void setDuration(std::optional<int64_t> v) { duration_ = v; }
  // 1 while on air.
  std::optional<int64_t> status() const { return status_; }
  void setStatus(std::optional<int64_t> v) { status_ = v; }
  std::optional<int64_t> include() const { return include_; }
  void setInclude(std::optional<int64_t> v) { include_ = v; }
  // 1 when the user has subscribed; announced to the observers on every set.
  std::optional<int64_t> sub() const { return sub_; }
  void setSub(std::optional<int64_t> v);

 private:
  void announce(const std::string& key);

  std::optional<int64_t> aid_;
  std::optional<int64_t> sid_;
  std::optional<int64_t> asid_;
  std::optional<int64_t> subSid_;
  std::optional<std::string> name_;
  std::optional<std::string> hotText_;
  std::optional<std::string> thumb_;
  std::optional<int64_t> users_;
  std::optional<int64_t> subNum_;
  std::optional<std::string> fromTime_;
  std::optional<std::string> week_;
  std::optional<std::string> cycleDate_;
  std::optional<int64_t> duration_;
  std::optional<int64_t> status_;
  std::optional<int64_t> include_;
  std::optional<int64_t> sub_;
  std::vector<std::pair<ObserverId, Observer>> observers_;
  ObserverId nextObserverId_ = 1;
};

// The fields an anchor and a fan share.
class LiveUserRecord : public platform::Object {
 public:
  std::optional<int64_t> uid() const { return uid_; }
  void setUid(std::optional<int64_t> v) { uid_ = v; }
  const std::optional<std::string>& nick() const { return nick_; }
  void setNick(std::optional<std::string> v) { nick_ = std::move(v); }
  std::optional<int64_t> sex() const { return sex_; }
  void setSex(std::optional<int64_t> v) { sex_ = v; }
  const std::optional<std::string>& headUrl() const { return headUrl_; }
  void setHeadUrl(std::optional<std::string> v) { headUrl_ = std::move(v); }
  // "<channel id>:<sub-channel id>" while the user is live; absent otherwise.
  const std::optional<std::string>& sidSsid() const { return sidSsid_; }
  void setSidSsid(std::optional<std::string> v) { sidSsid_ = std::move(v); }
  std::optional<int64_t> fansNum() const { return fansNum_; }
  void setFansNum(std::optional<int64_t> v) { fansNum_ = v; }
  std::optional<int64_t> flowerNum() const { return flowerNum_; }
  void setFlowerNum(std::optional<int64_t> v) { flowerNum_ = v; }
  std::optional<int64_t> isVip() const { return isVip_; }
  void setIsVip(std::optional<int64_t> v) { isVip_ = v; }
  std::optional<int64_t> vipGrade() const { return vipGrade_; }
  void setVipGrade(std::optional<int64_t> v) { vipGrade_ = v; }
  std::optional<int64_t> vipType() const { return vipType_; }
  void setVipType(std::optional<int64_t> v) { vipType_ = v; }

 private:
  std::optional<int64_t> uid_;
  std::optional<std::string> nick_;
  std::optional<int64_t> sex_;
  std::optional<std::string> headUrl_;
  std::optional<std::string> sidSsid_;
  std::optional<int64_t> fansNum_;
  std::optional<int64_t> flowerNum_;
  std::optional<int64_t> isVip_;
  std::optional<int64_t> vipGrade_;
  std::optional<int64_t> vipType_;
};

// An anchor the user (or another user) follows.
class MyFolloweeInfo : public LiveUserRecord {
 public:
  std::string className() const override { return "MyFolloweeInfo"; }
};

// A fan of the user (or of another user).
class MyFanInfo : public LiveUserRecord {
 public:
  std::string className() const override { return "MyFanInfo"; }
};

// The live-world totals.
class LiveWorldInfo : public platform::Object {
 public:
  std::string className() const override { return "LiveWorldInfo"; }
  std::optional<int64_t> channelCount() const { return channelCount_; }
  void setChannelCount(std::optional<int64_t> v) { channelCount_ = v; }
  std::optional<int64_t> onlineCount() const { return onlineCount_; }
  void setOnlineCount(std::optional<int64_t> v) { onlineCount_ = v; }

 private:
  std::optional<int64_t> channelCount_;
  std::optional<int64_t> onlineCount_;
};

// Whether the user follows a live's anchor.
class FollowStatus : public platform::Object {
 public:
  std::string className() const override { return "FollowStatus"; }
  std::optional<int64_t> users() const { return users_; }
  void setUsers(std::optional<int64_t> v) { users_ = v; }
  bool followed() const { return followed_; }
  void setFollowed(bool v) { followed_ = v; }

 private:
  std::optional<int64_t> users_;
  bool followed_ = false;
};

// The content of the user's subscriptions. The live model changes the lists in place.
class MySubscriteData : public platform::Object {
 public:
  std::string className() const override { return "MySubscriteData"; }
  using Lives = std::vector<std::shared_ptr<LiveInfo>>;
  using Programs = std::vector<std::shared_ptr<ProgramInfo>>;

  // Lives now playing among the followed anchors.
  Lives& playingLiveInMyFollows() { return playingLiveInMyFollows_; }
  const Lives& playingLiveInMyFollows() const { return playingLiveInMyFollows_; }
  void setPlayingLiveInMyFollows(Lives v) { playingLiveInMyFollows_ = std::move(v); }
  // Subscribed programmes on air, earliest start first.
  Programs& playingProgram() { return playingProgram_; }
  const Programs& playingProgram() const { return playingProgram_; }
  void setPlayingProgram(Programs v) { playingProgram_ = std::move(v); }
  // Subscribed programmes not begun yet, earliest start first.
  Programs& notStartProgram() { return notStartProgram_; }
  const Programs& notStartProgram() const { return notStartProgram_; }
  void setNotStartProgram(Programs v) { notStartProgram_ = std::move(v); }

 private:
  Lives playingLiveInMyFollows_;
  Programs playingProgram_;
  Programs notStartProgram_;
};

// One live system notice.
class SystemMessageInfo : public platform::Object {
 public:
  std::string className() const override { return "SystemMessageInfo"; }
  std::optional<int64_t> asid() const { return asid_; }
  void setAsid(std::optional<int64_t> v) { asid_ = v; }
  std::optional<int64_t> sid() const { return sid_; }
  void setSid(std::optional<int64_t> v) { sid_ = v; }
  std::optional<int64_t> subsid() const { return subsid_; }
  void setSubsid(std::optional<int64_t> v) { subsid_ = v; }
  std::optional<int64_t> aid() const { return aid_; }
  void setAid(std::optional<int64_t> v) { aid_ = v; }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }

 private:
  std::optional<int64_t> asid_;
  std::optional<int64_t> sid_;
  std::optional<int64_t> subsid_;
  std::optional<int64_t> aid_;
  std::optional<std::string> name_;
};

// One follow notice.
class FollowNoticeInfo : public platform::Object {
 public:
  std::string className() const override { return "FollowNoticeInfo"; }
  std::optional<int64_t> asid() const { return asid_; }
  void setAsid(std::optional<int64_t> v) { asid_ = v; }
  std::optional<int64_t> sid() const { return sid_; }
  void setSid(std::optional<int64_t> v) { sid_ = v; }
  std::optional<int64_t> subsid() const { return subsid_; }
  void setSubsid(std::optional<int64_t> v) { subsid_ = v; }
  std::optional<int64_t> tuid() const { return tuid_; }
  void setTuid(std::optional<int64_t> v) { tuid_ = v; }
  std::optional<int64_t> inviteId() const { return inviteId_; }
  void setInviteId(std::optional<int64_t> v) { inviteId_ = v; }
  const std::optional<std::string>& nick() const { return nick_; }
  void setNick(std::optional<std::string> v) { nick_ = std::move(v); }
  const std::optional<std::string>& avatar() const { return avatar_; }
  void setAvatar(std::optional<std::string> v) { avatar_ = std::move(v); }
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> v) { text_ = std::move(v); }

 private:
  std::optional<int64_t> asid_;
  std::optional<int64_t> sid_;
  std::optional<int64_t> subsid_;
  std::optional<int64_t> tuid_;
  std::optional<int64_t> inviteId_;
  std::optional<std::string> nick_;
  std::optional<std::string> avatar_;
  std::optional<std::string> text_;
};

// The counters behind the live-notice badges.
class MySubscribeNotifyInfo : public platform::Object {
 public:
  std::string className() const override { return "MySubscribeNotifyInfo"; }
  int32_t countOfAllShows() const { return countOfAllShows_; }
  void setCountOfAllShows(int32_t v) { countOfAllShows_ = v; }
  int32_t countOfNewShows() const { return countOfNewShows_; }
  void setCountOfNewShows(int32_t v) { countOfNewShows_ = v; }
  bool hasLiveProgram() const { return hasLiveProgram_; }
  void setHasLiveProgram(bool v) { hasLiveProgram_ = v; }
  bool hasLiveAnchor() const { return hasLiveAnchor_; }
  void setHasLiveAnchor(bool v) { hasLiveAnchor_ = v; }

 private:
  int32_t countOfAllShows_ = 0;
  int32_t countOfNewShows_ = 0;
  bool hasLiveProgram_ = false;
  bool hasLiveAnchor_ = false;
};
