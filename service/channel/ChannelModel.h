#pragma once
// The channel model the channel room and sub-channel screens use: the channel the user is in, its sub-channel
// tree, users and roles, permission checks, speaker queue, text, gifts and video, all announced as notifications.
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
#include "service/types/channel/ChannelBaseInfo.h"
#include "service/types/channel/ChannelFreeStyleSpeakingUserInfo.h"
#include "service/types/channel/ChannelGiftsNotifications.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelText.h"
#include "service/types/channel/ChannelUserVideoStatus.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/types/channel/PropsConfigInfo.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/types/channel/VideoLiveInfo.h"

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
  // The signed-in user's own channel record (nickname, roles), asked for on entering a channel; null until
  // it arrives.
  std::shared_ptr<ChannelUserInfo> ownUser() const;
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
  const std::vector<std::shared_ptr<ChannelText>>& channelTexts() const { return channelTexts_; }
  // The password kept for the next join (and for re-entry after a re-login).
  const std::optional<std::string>& keptChannelPassword() const { return keptPassword_; }

  // Stay totals in seconds since the last statClear.
  int statTotalUnsuspendTime() const { return int(totalUnsuspend_ / 1000); }
  int statTotalSuspendTime() const { return int(totalSuspend_ / 1000); }
  int statTotalFreeTalkTime() const { return int(totalFreeTalk_ / 1000); }
  int statTotalMicqueueTime() const { return int(totalMicqueue_ / 1000); }
  int statTotalChairmanTime() const { return int(totalChairman_ / 1000); }
  void statClear();
  // Closes the running stay interval into the totals and starts the next one where the user is, so that a
  // report made now counts the stay up to now.
  void closeStayInterval();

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
  // ---- The channel room: speaker queue, speaking and chorus, text, the listening pause. ----
  static constexpr int kNotInMicqueue = 2147483647;
  static constexpr size_t kMaxChannelTexts = 200;
  static constexpr double kTextAnnounceDelay = 1.0;
  static constexpr double kMicqueueTick = 1.0;
  // takeMicStatus
  static constexpr int kMicFree = 0;
  static constexpr int kMicQueueMuted = 2;
  static constexpr int kMicNotFirst = 3;
  static constexpr int kMicGuestsSilent = 4;
  static constexpr int kMicChairman = 5;
  static constexpr int kMicNoChannel = 6;
  static constexpr int kMicVoiceBarred = 7;
  // sendText answers
  static constexpr int kTextEmpty = 1;
  static constexpr int kTextSent = 2;
  static constexpr int kTextNotSent = 3;
  static constexpr int kTextGuestTooLong = 4;
  static constexpr int kTextTooFrequent = 5;
  static constexpr int kTextGuestMustWait = 6;
  static constexpr int kTextGuestsSilent = 7;
  static constexpr int kTextDisabled = 8;
  static constexpr int kTextBarred = 9;

  // Speaker queue.
  int checkIfCanJoinMicQueu();
  int joinMicQueu();
  bool leaveMicQueu();
  int selfPositionInMicqueue();
  uint32_t firstMicqueueRemainTime() const;
  uint32_t firstMicqueueFlowerCount() const;
  // Speaking and chorus.
  bool canTakeMic() const { return canTakeMic_; }
  int takeMicStatus();
  bool startSpeak();
  void stopSpeak();
  bool isUserSpeaking(uint32_t uid) const;
  const std::vector<uint32_t>& speakingUsers() const { return speakingUsers_; }
  const std::vector<std::shared_ptr<ChannelFreeStyleSpeakingUserInfo>>& freeStyleSpeakingUserList() const {
    return freeStyleSpeakingUserList_;
  }
  const std::vector<uint32_t>& sessionChorusList() const { return sessionChorusList_; }
  void sendResponseToChorusInvite(int response);
  // Text.
  int sendText(const std::string& text, uint32_t* waitingSeconds);
  void setTextEnabled(bool on);
  void setVoiceEnabled(bool on);
  void setShowSuspendTip(bool show);
  // The logical length of a text to send: every smiley code counts as one character.
  static size_t textLengthForSending(const std::string& text);
  // Listening pause.
  void setIsSuspend(bool suspend);
  uint32_t totalSuspendTime() const;
  void pauseChannel();
  void resumeChannel();
  bool channelPushEnabled() const { return channelPushEnabled_; }
  // The channel bulletin's address, to which the top channel's id is appended; by default the "Info"
  // property "ChannelBulletinURL" (none: no bulletin is fetched).
  void setChannelBulletinUrl(std::optional<std::string> url) { bulletinUrl_ = std::move(url); }

 private:
  // The channel room's own steps.
  void observeRoomNotifications();
  void resetRoomState();
  void onRoomSubChannelChanged();
  std::shared_ptr<ChannelBaseInfo> micqueueChannel(uint32_t subsid);
  void micqueueChanged(const std::shared_ptr<ChannelBaseInfo>& info);
  void removeFromMicqueue(const std::shared_ptr<ChannelBaseInfo>& info, uint32_t uid);
  void updateMicqueueTimer();
  void onMicqueueTick();
  void refreshCanTakeMic();
  void setSpeaking(uint32_t uid, bool speaking);
  void stopOwnSpeaking();
  void addChannelText(std::shared_ptr<ChannelText> line, bool local, bool sendByMe = false);
  void addLocalLine(const std::string& content, int32_t category, platform::Color color);
  void announceTexts(bool sendByMe);
  void clearChannelTexts();
  void onApplicationBackground();
  void fetchBulletin(uint32_t top);
  void addBulletinLine();
  void onApplicationForeground();
  void onChannelJoinConfirmed(uint32_t asid, uint32_t sid) override;

  // ChannelRoomWrapperDelegate
  void onTextChatNotify(const KvProtos::TextChatNotify& notify) override;
  void onSubscribeSessionPushAck(const KvProtos::SubscribeSessionPushAck& ack) override;
  void onUpdateIgnorePushAck(const KvProtos::UpdateIgnorePushAck& ack) override;
  void onSessionMicqueueDisable(const KvProtos::SessionMicqueueDisable& m) override;
  void onSessionMicqueueDrag(const KvProtos::SessionMicqueueDrag& m) override;
  void onSessionMicqueueLeave(const KvProtos::SessionMicqueueLeave& m) override;
  void onSessionMicqueueJoin(const KvProtos::SessionMicqueueJoin& m) override;
  void onSessionMicqueueKick(const KvProtos::SessionMicqueueKick& m) override;
  void onSessionMicqueueKickAll(const KvProtos::SessionMicqueueKickAll& m) override;
  void onSessionMicqueueDoubleTime(const KvProtos::SessionMicqueueDoubleTime& m) override;
  void onSessionMicqueueMute(const KvProtos::SessionMicqueueMute& m) override;
  void onSessionMicqueueMove(const KvProtos::SessionMicqueueMove& m) override;
  void onSessionMicqueueTurn(const KvProtos::SessionMicqueueTurn& m) override;
  void onSessionMicqueueTimeout(const KvProtos::SessionMicqueueTimeout& m) override;
  void onSessionMicqueueTop(const KvProtos::SessionMicqueueTop& m) override;
  void onSessionMicqueueListNotify(const KvProtos::SessionMicqueueListNotify& m) override;
  void onSessionMicqueueAck(const KvProtos::SessionMicqueueAck& m) override;
  void onCardMicqueueNotify(const KvProtos::CardMicqueueNotify& m) override;
  void onSessionChorusInvited(const KvProtos::SessionChorusInvited& m) override;
  void onSessionChorusListChanged(const KvProtos::SessionChorusListChanged& m) override;
  // ChannelCoreDelegate: media events
  void onChannelMediaText(const std::string& text, uint32_t uid, const std::optional<std::string>& nickname,
                          uint32_t channelId) override;
  void onChannelAudioStreamStarted(uint32_t uid) override;
  void onChannelAudioStreamStopped(uint32_t uid) override;
  void onChannelMicClosed() override;

  bool canTakeMic_ = false;
  std::vector<uint32_t> speakingUsers_;
  std::vector<std::shared_ptr<ChannelFreeStyleSpeakingUserInfo>> freeStyleSpeakingUserList_;
  std::vector<uint32_t> sessionChorusList_;
  std::optional<platform::RunLoop::Id> micqueueTimer_;
  std::optional<int64_t> lastFlowerPostMs_;
  std::optional<platform::RunLoop::Id> flowerPostTimer_;
  std::optional<platform::RunLoop::Id> textTimer_;
  bool textsPending_ = false;
  std::optional<int64_t> lastTextMs_;
  std::optional<int64_t> joinConfirmedMs_;
  std::optional<int64_t> suspendStartMs_;
  // The listening state before each pause for a call that has not ended yet; none: not in a channel then.
  std::vector<std::optional<bool>> callPauses_;
  bool channelPushEnabled_ = true;
  std::optional<std::string> bulletinUrl_;
  std::map<uint32_t, std::string> bulletins_;  // by top channel, as fetched
  uint32_t ownRecordAskedFor_ = 0;             // the signed-in uid whose record was asked, in the channel

 private:
  void post(const std::string& name, platform::Value info = platform::Value());
  void postWithoutSender(const std::string& name, platform::Value info = platform::Value());
  void resetChannelState();
  void openStay(uint32_t sid);
  void closeStay();
  std::shared_ptr<ChannelBaseInfo> node(uint32_t sid);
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
  std::vector<std::shared_ptr<ChannelText>> channelTexts_;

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

  // ---- Flowers, VIP and nobles, session cards and singer photos. ----
 public:
  static constexpr uint32_t kSingerPhotoLifeSpan = 86400;  // seconds a stored singer photo stays valid
  static constexpr int32_t kNobleAppType = 6;  // the application of nobles

  bool flowerAppEnabled() const { return flowerAppEnabled_; }
  // The ready flowers plus the grown part of the next one, at most the configured maximum.
  double flowerCount() const;
  // Sends `count` ready flowers to the first user of the current speaker queue.
  bool sendFlower(uint32_t count);
  bool queryChannelSessionCard(const std::vector<uint32_t>& uids);
  // Serves the singers the public store still holds and asks the front end for the others.
  bool queryChannelSingerPhoto(const std::vector<uint32_t>& uids);
  void downloadSingerPhoto(const std::string& url, uint32_t uid);
  void downloadChannelSessionCard(const std::string& url, uint32_t uid);

 private:
  // A timer of the main loop that is cancelled with its owner.
  struct OwnedTimer {
    std::optional<platform::RunLoop::Id> id;
    ~OwnedTimer() { cancel(); }
    void cancel();
  };

  std::shared_ptr<ChannelUserInfo> roomUser(uint32_t uid);
  void setReadyFlowers(uint32_t ready);
  void scheduleFlowerGrowth();
  void onFlowerGrown();
  void fillSingerPhotos(const std::map<uint32_t, std::vector<std::string>>& photos, bool store);
  void download(int kind, const std::string& url, uint32_t uid, const char* notification);

  // ChannelGiftsWrapperDelegate
  void onFlowerConfigNotify(const KvProtos::FlowerConfigNotify& m) override;
  void onFlowerGiftNotify(const KvProtos::FlowerGiftNotify& m) override;
  void onFlowerSyncMyData(const KvProtos::FlowerSyncMyData& m) override;
  void onFlowerChannelConfigNotify(const KvProtos::FlowerChannelConfigNotify& m) override;
  void onSessionVipList(const KvProtos::SessionVipList& m) override;
  void onSessionNobleNotify(const KvProtos::SessionNobleNotify& m) override;
  void onSessionCardAck(const KvProtos::SessionCardAck& m) override;
  void onSingerCardPush(const KvProtos::SingerCardPush& m) override;
  void onSingerPhotoAck(const KvSocProtos::SingerPhotoAck& m) override;
  void onAppAddedNotify(const KvProtos::AppAddedNotify& m) override;
  void onAppRemovedNotify(const KvProtos::AppRemovedNotify& m) override;
  bool hasChannelApp(int32_t appType) const;

  // The applications of the channel `appsTopSid_`, as announced while in it.
  uint32_t appsTopSid_ = 0;
  std::set<int32_t> channelApps_;
  bool flowerAppEnabled_ = false;
  uint32_t flowerReady_ = 0;
  uint32_t flowerMax_ = 0;
  uint32_t flowerPeriod_ = 0;    // seconds one flower takes to grow; 0: none grow
  int64_t flowerGrowStartMs_ = 0;  // when the flower now growing started
  OwnedTimer flowerTimer_;

  // ---- Channel video, the own live broadcast, the channel's applications and template, props gifts. ----
 public:
  // liveState
  static constexpr int32_t kLiveNone = 0;
  static constexpr int32_t kLiveLiving = 1;
  static constexpr int32_t kLivePaused = 2;
  // The posted live start results besides 0 (success); anything else is a general failure.
  static constexpr uint32_t kLiveStartFailed = 1;
  static constexpr uint32_t kLiveStartNeedsRoom = 4;
  static constexpr uint32_t kLiveStartMicqueueOccupied = 5;
  static constexpr uint32_t kLiveStartFrozen = 6;
  static constexpr uint32_t kLiveStartCreateFailed = 7;
  static constexpr uint32_t kLiveStartStorageFull = 8;
  // Video live terminate reasons.
  static constexpr uint32_t kLiveTerminatedTimeOver = 1;
  static constexpr uint32_t kLiveTerminatedKicked = 2;
  static constexpr uint32_t kLiveTerminatedQueueCleared = 3;

  // Watching the channel's video (ChannelModelVideo.cpp). rotationAngle: 0 portrait, 1 or 3 sideways.
  std::shared_ptr<VideoView> createVideoViewWithSize(platform::Size size, int32_t rotationAngle);
  void releaseVideoView();
  void openVideo(const std::optional<VideoInfo>& info, bool inPrimaryView);
  void closeVideoOfUid(uint32_t uid);
  // The user's stream in the current sub-channel; nothing when he sends no video.
  std::optional<VideoInfo> getVideoInfoByUid(uint32_t uid) const;
  std::shared_ptr<ChannelUserVideoStatus> getChannelUserVideoStatus(uint32_t uid) const;
  void pauseVideo();
  void resumeVideo();
  // The user group id held for a video application of the current sub-channel; nothing when none is held.
  std::optional<uint64_t> videoUserGroupId(uint32_t appId) const;
  // The answer the live start result is posted with, from the front end's result (none: absent or unknown).
  static uint32_t postedLiveStartResult(std::optional<int32_t> ackResult);
  // The video application id a programme id starts with: its leading decimal digits (up to "_" or "|").
  static std::optional<uint32_t> appIdOfProgramId(const std::string& programId);

  // The own live broadcast (ChannelModelLive.cpp).
  int32_t liveState() const { return liveState_; }
  const std::shared_ptr<VideoLiveInfo>& videoLiveInfo() const { return videoLiveInfo_; }
  std::shared_ptr<VideoView> createVideoPreview(platform::Size size, int32_t mediaQuality);
  void videoLiveStart(const std::shared_ptr<VideoLiveInfo>& info, const std::string& ticket,
                      bool kickAllMicqueue);
  void videoLiveStop();
  void videoLivePause();
  std::shared_ptr<VideoView> videoLiveResume(platform::Size size, int32_t mediaQuality);
  bool startVideoRecord();
  void stopVideoRecord();
  // 1 front, 0 rear.
  bool switchCamera(int32_t position);
  // 0 off, 1 on, 2 automatic.
  bool setCameraFlashlightMode(int32_t mode);
  int32_t getLivingVideoSignalStrength();
  void updateVideoLiveDescription(const std::string& title, const std::optional<std::string>& tag);
  bool queryVideoRoom();
  bool bindVideoRoom(uint32_t topSid);

  // The channel's applications and template (ChannelModelApps.cpp).
  bool queryChannelTemplateInfo(uint32_t subsid);
  bool queryChannelAppInfoForAppType(int32_t appType, uint32_t sid);

 private:
  // The video information of one application in the current sub-channel.
  struct VideoApp {
    std::vector<MediaProxyInfo> proxies;
    uint64_t userGroupId = 0;
    bool newProtocol = false;
    uint32_t videoGroupId = 0;
  };
  void resetVideoWatching();
  void onVideoSubChannelChanged();
  // Records streams of an application of the current sub-channel; answers whether any was new.
  bool recordVideoStreams(uint32_t appId, const std::vector<uint64_t>& streamIds);
  void setVideoStatus(uint32_t uid, int32_t status);
  bool startPreview(platform::Size size, int32_t mediaQuality, std::shared_ptr<VideoView>* view);
  void endOwnLive();
  // The speaker queue's notices about the own live (U19 in the room's handlers).
  void onOwnLiveQueueNotice(uint32_t reason, uint32_t uid, std::optional<uint32_t> adminUid);
  void onOwnLiveLinkBroken();
  std::string nextGiftStamp();

  // ChannelVideoWrapperDelegate
  void onSessionVideoStreamNotify(const KvProtos::SessionVideoStreamNotify& m) override;
  void onSessionVideoInfoChanged(const KvProtos::SessionVideoInfoChanged& m) override;
  void onSessionVideoConfigNotify(const KvProtos::SessionVideoConfigNotify& m) override;
  void onVideoQueuePositionNotify(const KvProtos::VideoQueuePositionNotify& m) override;
  void onVideoPunishNotify(const KvProtos::VideoPunishNotify& m) override;
  void onVideoStartAck(const KvProtos::VideoStartAck& m) override;
  void onUpdateVideoDescriptionAck(const KvProtos::UpdateVideoDescriptionAck& m) override;
  void onQueryVideoRoomAck(const KvProtos::QueryVideoRoomAck& m) override;
  void onBindVideoRoomAck(const KvProtos::BindVideoRoomAck& m) override;
  void onChannelAppAdded(const KvProtos::AppAddedNotify& m) override;
  void onChannelAppRemoved(const KvProtos::AppRemovedNotify& m) override;
  void onAppInfoAck(const KvProtos::AppInfoAck& m) override;
  void onSessionTemplateAck(const KvProtos::SessionTemplateAck& m) override;
  void onPropsGiftNotify(const KvProtos::PropsGiftNotify& m) override;
  void onPropsConfigNotify(const KvProtos::PropsConfigNotify& m) override;
  // ChannelCoreDelegate: the media session's video events
  void onChannelVideoStreamNotify(uint64_t userGroupId, const std::vector<uint64_t>& streamIds) override;
  void onChannelVideoStreamStarted(uint64_t userGroupId, const std::vector<uint64_t>& streamIds) override;
  void onChannelVideoStreamStopped(uint64_t userGroupId, const std::vector<int64_t>& streamIds) override;
  void onChannelVideoLinkDisconnected() override;

  std::map<uint32_t, VideoApp> videoApps_;                  // by application id
  std::map<uint32_t, std::set<uint64_t>> videoStreams_;     // stream ids seen, by application id
  std::map<uint32_t, VideoInfo> userVideos_;                // the latest stream of each user
  std::map<uint32_t, std::shared_ptr<ChannelUserVideoStatus>> videoStatuses_;  // by uid
  std::optional<uint32_t> videoQueuePosition_;
  int32_t liveState_ = kLiveNone;
  std::shared_ptr<VideoLiveInfo> videoLiveInfo_;
  std::shared_ptr<VideoLiveInfo> requestedLive_;  // what the start under way asked for
  bool liveStartPending_ = false;
  // A title change under way: the channel and the name it had.
  uint32_t descriptionSid_ = 0;
  std::optional<std::string> descriptionOldName_;
  double lastGiftStamp_ = 0;
};
