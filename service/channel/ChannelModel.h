#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/channel/ChannelCore.h"
#include "service/channel/ChannelPasswordModel.h"
#include "service/channel/types/ChannelBaseInfo.h"
#include "service/channel/types/ChannelNotifications.h"

// The channel client as the screens see it: the channel the user is in, its tree of sub-channels with their
// settings and counts, the channel users and their roles, the permission checks, the stay totals, and the
// notifications of everything that changes. Main thread only.
class ChannelModel : public platform::Object, private ChannelCoreDelegate {
 public:
  static constexpr int32_t kGuestRole = 25;
  static constexpr int32_t kMemberRole = 100;
  static constexpr double kUserInfoBatchDelay = 0.2;
  // Answers of changeSubChannel and checkChangeSubChannelPermission.
  static constexpr int kChangeStarted = 0;
  static constexpr int kChangeRefused = 1;
  static constexpr int kChangeAlreadyThere = 2;
  static constexpr int kChangeNeedsPassword = 3;
  static constexpr int kChangeMembersOnly = 4;
  static constexpr int kChangeNoGuestsInTop = 5;

  static ChannelModel& sharedObject();
  static std::shared_ptr<ChannelModel> shared();
  static void resetSharedObject();

  ChannelModel();
  explicit ChannelModel(std::shared_ptr<ProtoLink> link);
  ~ChannelModel() override;
  std::string className() const override { return "ChannelModel"; }

  // The channel.
  uint32_t topSid() const { return core_->storage().topSid; }
  uint32_t sid() const { return core_->storage().subSid; }
  uint32_t asid() const { return core_->storage().asid; }
  const std::optional<std::string>& iconUrl() const { return iconUrl_; }
  uint32_t myUid() const;
  int32_t myRole();
  std::shared_ptr<ChannelBaseInfo> topChannelInfo() const;
  std::shared_ptr<ChannelBaseInfo> curChannelInfo() const;
  std::shared_ptr<ChannelBaseInfo> getChannelInfo(uint32_t sid) const;

  bool isSuspend() const { return suspended_; }
  bool textEnabled() const { return textEnabled_; }
  bool voiceEnabled() const { return voiceEnabled_; }
  bool autoPlayVideo() const { return autoPlayVideo_; }
  void setAutoPlayVideo(bool v) { autoPlayVideo_ = v; }
  const std::shared_ptr<ChannelPasswordModel>& channelPassword() const { return channelPassword_; }
  const std::vector<std::shared_ptr<platform::Object>>& channelTexts() const { return channelTexts_; }
  // The password kept for the next join (and for re-entry after a re-login).
  const std::optional<std::string>& keptChannelPassword() const { return keptPassword_; }

  // Stay totals in seconds since the last statClear.
  int statTotalUnsuspendTime() const { return int(totalUnsuspend_ / 1000); }
  int statTotalSuspendTime() const { return int(totalSuspend_ / 1000); }
  int statTotalFreeTalkTime() const { return int(totalFreeTalk_ / 1000); }
  int statTotalMicqueueTime() const { return int(totalMicqueue_ / 1000); }
  int statTotalChairmanTime() const { return int(totalChairman_ / 1000); }
  void statClear();

  // Joining, leaving, following.
  bool joinChannel(uint32_t sid, uint32_t subSid, int timeOut, bool isRelogin, bool checkOtherClient);
  bool quitChannel();
  bool followChannelWithFriendId(uint32_t sid, uint32_t friendUid);
  bool followChannelWithSubSid(uint32_t sid, uint32_t subSid);
  void setChannelPassword(const std::optional<std::string>& password) { keptPassword_ = password; }

  // Sub-channels and the tree.
  int changeSubChannel(uint32_t sid, const std::string& password);
  int checkChangeSubChannelPermission(uint32_t sid);
  bool queryAllSubChannelTopMicqueueUser(uint32_t topSid);
  bool queryChannelOnlineCount();

  // Users and roles.
  std::shared_ptr<ChannelUserInfo> getUserInfo(uint32_t uid);
  bool querySubChannelAllUserInfos();
  int32_t getRoleForUser(const std::shared_ptr<ChannelUserInfo>& user, uint32_t sid) const;
  const std::set<uint32_t>& textBarredSids() const { return textBarred_; }
  const std::set<uint32_t>& voiceBarredSids() const { return voiceBarred_; }

  // The sub-channel change result the screens are told, from the front end's result and the target.
  int32_t postedSubChannelResult(int32_t serverResult, uint32_t target);

  ChannelCore& core() { return *core_; }

  // Channel search and logos (ChannelModelSearch.cpp).
  // Asks for the matches of `keyword` from position `index`, at most `length`; the answer is posted as
  // "ChannelSearchResultsNotification" and its channels are stored.
  void queryChannelInfoByName(const std::string& keyword, int index, int length);
  // Fetches the logo; on status 200 writes its local file and posts "ChannelLogoDownloadedNotification".
  void downloadChannelLogo(const std::string& url);
  void onSearchChannelByNameAck(const KvProtos::SearchChannelByNameAck& ack) override;

 private:
  void post(const std::string& name, platform::Value info = platform::Value());
  void postWithoutSender(const std::string& name, platform::Value info = platform::Value());
  void resetChannelState();
  void openStay(uint32_t sid);
  void closeStay();
  std::shared_ptr<ChannelBaseInfo> node(uint32_t sid);
  std::shared_ptr<ChannelUserInfo> ownUser() const;
  void sortChildren(ChannelBaseInfo& info, int depth);
  void applyDetail(const KvProtos::SessionDetail& detail, bool complete);
  void sendUserInfoBatch();
  std::shared_ptr<ChannelUserInfo> storeUser(const KvProtos::SessionUserInfo& record);
  void followError(int32_t result);
  void onLoginState(bool loggedIn);

  // ChannelCoreDelegate
  void onChannelJoinSucceeded(uint32_t topSid, uint32_t asid) override;
  void onChannelJoinFailed(uint32_t sid, int32_t reason, bool relogin) override;
  bool onChannelRejoinDue(uint32_t sid) override;
  void onSubSessionChanged(const KvProtos::SubSessionChanged& changed) override;
  void onSessionFaceAck(const KvProtos::SessionFaceAck& ack) override;
  void onSubSessionListAllAck(const KvProtos::SubSessionListAllAck& ack) override;
  void onSubSessionNamesAck(const KvProtos::SubSessionNamesAck& ack) override;
  void onSubSessionDetailAck(const KvProtos::SubSessionDetailAck& ack) override;
  void onSubSessionDetailChanged(const KvProtos::SubSessionDetailChanged& changed) override;
  void onSubSessionUserListAck(const KvProtos::SubSessionUserListAck& ack) override;
  void onSessionUserInfoAck(const KvProtos::SessionUserInfoAck& ack) override;
  void onSessionEvent(const KvProtos::SessionEvent& event) override;
  void onSessionOnlineCountAck(const KvProtos::SessionOnlineCountAck& ack) override;
  void onSessionUserRoleChanged(const KvProtos::SessionUserRoleChanged& changed) override;
  void onSessionUserCapabilityChanged(const KvProtos::SessionUserCapabilityChanged& changed) override;
  void onSessionTextLimitModeChanged(const KvProtos::SessionTextLimitModeChanged& changed) override;
  void onImUserChannelChanged(const KvProtos::ImUserChannelChanged& changed) override;
  void onSessionUserSubsessionAck(const KvProtos::SessionUserSubsessionAck& ack) override;
  void onSessionMicqueueStatusAck(const KvProtos::SessionMicqueueStatusAck& ack) override;

  std::unique_ptr<ChannelCore> core_;
  std::shared_ptr<ChannelPasswordModel> channelPassword_ = std::make_shared<ChannelPasswordModel>();

  // The tree of the joined channel.
  std::map<uint32_t, std::shared_ptr<ChannelBaseInfo>> nodes_;
  bool treeRequested_ = false;
  std::optional<std::string> iconUrl_;
  std::vector<std::shared_ptr<platform::Object>> channelTexts_;

  // Channel users.
  std::map<uint32_t, std::shared_ptr<ChannelUserInfo>> users_;
  std::vector<uint32_t> queuedUids_;
  std::optional<platform::RunLoop::Id> userInfoTimer_;
  std::set<uint32_t> textBarred_, voiceBarred_;

  // The join under way and what is to follow it.
  bool joinRelogin_ = false;
  bool movedSinceJoin_ = false;
  uint32_t joinSubSid_ = 0;        // a sub-channel to move to once in
  uint32_t followFriend_ = 0;      // a friend to follow into his sub-channel
  bool followAskPending_ = false;  // ask where he is once in
  bool followChanging_ = false;    // the change under way follows him
  uint32_t changeTarget_ = 0;
  std::optional<std::string> candidatePassword_;
  std::optional<std::string> keptPassword_;

  bool suspended_ = false;
  bool textEnabled_ = true;
  bool voiceEnabled_ = true;
  bool autoPlayVideo_ = false;

  // The running stay interval; totals in milliseconds.
  std::optional<int64_t> stayStartMs_;
  uint32_t staySid_ = 0;
  int64_t totalUnsuspend_ = 0, totalSuspend_ = 0, totalFreeTalk_ = 0, totalMicqueue_ = 0, totalChairman_ = 0;
};
