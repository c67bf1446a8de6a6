#pragma once
// The channel core under the channel model: joining and leaving a channel with its timers, the in-memory
// session record, the channel's media session, and the room's text, voice and microphone switches.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "media/facade/ChannelSession.h"
#include "platform/core/RunLoop.h"
#include "service/channel/ChannelWrapper.h"
#include "service/channel/ChannelWrapperDelegate.h"

// The session record of the channel the client is in or is joining: kept in memory only, like AuthStorage.
struct ChannelStorage {
  uint32_t pendingSid = 0;  // the top channel asked for by the join under way; 0 when none
  bool pendingRelogin = false;
  bool accepted = false;  // the front end accepted the join under way (or the one held)
  bool opened = false;    // the media session logged in for the held channel
  uint32_t topSid = 0;    // set when a join answer is accepted
  uint32_t asid = 0;
  uint32_t subSid = 0;   // the current sub-channel; 0 before the first move
  uint32_t realSid = 0;  // the ids the front end confirmed once the user is in
  uint32_t realAsid = 0;
  std::vector<MediaProxyInfo> proxies;
  bool hasProxies = false;
  uint32_t timestamp = 0;      // of the connect
  uint32_t lastTimestamp = 0;  // the latest the front end gave
  int32_t appType = 0;
  int32_t textChatType = 0;  // 1..3, else 0
  MediaFrameInfo frameInfo;
  uint32_t lastOpenedSid = 0;  // the last top channel whose media session opened
};

// What the channel core reports to its owner. The channel messages the core does not act on itself are
// handed through unchanged (the ChannelWrapperDelegate operations).
class ChannelCoreDelegate : public ChannelWrapperDelegate,
                            public ChannelRoomWrapperDelegate,
                            public ChannelGiftsWrapperDelegate,
                            public ChannelVideoWrapperDelegate {
 public:
  // The media session logged in after an accepted join answer.
  virtual void onChannelJoinSucceeded(uint32_t /*topSid*/, uint32_t /*asid*/) {}
  // The join under way ended: the answer's result, -1 for the time-out, 1 when the login was lost.
  // `relogin`: the join was a re-entry of a channel the user was in.
  virtual void onChannelJoinFailed(uint32_t /*sid*/, int32_t /*reason*/, bool /*relogin*/) {}
  // The front end confirmed the user is in the channel; the sub-channel move should follow.
  virtual void onChannelJoinConfirmed(uint32_t /*asid*/, uint32_t /*sid*/) {}
  // The move never came: the channel was left and is now to be entered again as a re-login. Answers whether
  // the owner started that join; when not, the core starts it itself.
  virtual bool onChannelRejoinDue(uint32_t /*sid*/) { return false; }

  // The channel room: what the channel's media session reports.
  virtual void onChannelMediaText(const std::string& /*text*/, uint32_t /*uid*/,
                                  const std::optional<std::string>& /*nickname*/, uint32_t /*channelId*/) {}
  virtual void onChannelAudioStreamStarted(uint32_t /*uid*/) {}
  virtual void onChannelAudioStreamStopped(uint32_t /*uid*/) {}
  virtual void onChannelMicClosed() {}

  // The channel's video as the media session reports it: streams announced, a stream's first picture, streams
  // stopped, and the video link lost.
  virtual void onChannelVideoStreamNotify(uint64_t /*userGroupId*/,
                                          const std::vector<uint64_t>& /*streamIds*/) {}
  virtual void onChannelVideoStreamStarted(uint64_t /*userGroupId*/,
                                           const std::vector<uint64_t>& /*streamIds*/) {}
  virtual void onChannelVideoStreamStopped(uint64_t /*userGroupId*/,
                                           const std::vector<int64_t>& /*streamIds*/) {}
  virtual void onChannelVideoLinkDisconnected() {}
};

// The channel service's business state: the join road with its timers, the session record, the media
// session of the channel, and the wrapper whose delegate it is. Main thread only.
class ChannelCore : private ChannelWrapperDelegate, private ChannelSessionDelegate {
 public:
  static constexpr int kDefaultJoinTimeout = 30;
  static constexpr double kSubSessionWait = 5.0;  // from the confirmation to the first sub-channel move
  static constexpr double kRejoinDelay = 3.0;     // after leaving for a missing move
  static constexpr int32_t kJoinTimedOut = -1;
  static constexpr int32_t kJoinLoginLost = 1;
  static constexpr int32_t kAppTypeLiveVideo = 3;

  explicit ChannelCore(ChannelCoreDelegate* delegate, std::shared_ptr<ProtoLink> link = ProtoLink::shared());
  ~ChannelCore() override;
  ChannelCore(const ChannelCore&) = delete;
  ChannelCore& operator=(const ChannelCore&) = delete;

  // Leaves another top channel, records the requested one, sends the join and starts its timer (a time-out
  // below 1 becomes 30 s). False when the request could not be written; nothing is then under way.
  bool joinChannel(uint32_t sid, int timeoutSeconds, bool isRelogin, bool checkOtherClient);
  // Leaves the held channel (or drops the join under way): tells the front end when an answer was
  // accepted, closes the media and clears the record.
  void quitChannel();
  // Ends a join under way because the front-end login was lost; reported with reason 1.
  void endJoinForLostLogin();
  // Asks to move to a sub-channel; false when the request could not be written.
  bool changeSubChannel(uint32_t subsid, const std::optional<std::string>& passwordMd5);
  void networkStateChange(int32_t state);

  bool isJoining() const { return storage_.pendingSid != 0; }
  bool isLiveVideo() const { return liveVideo_; }
  const ChannelStorage& storage() const { return storage_; }
  ChannelWrapper& wrapper() { return *wrapper_; }
  // The toolbox owns the session; null once the toolbox is gone.
  std::shared_ptr<ChannelSession> channelSession() const { return session_.lock(); }

  // The channel room. A text goes out by the channel's text-chat type: the media session (0, 3), the front
  // end (2) or both (1); false when it could not be handed on.
  bool sendText(const std::string& text, const std::string& nickname);
  // Text on or off: the front end's push subscription (types 1 and 2) or the media session's text.
  void switchText(bool on, bool suspended);
  void switchVoice(bool on);
  // The listening pause: the media session, the text subscription and the channel pushes.
  void suspendListening();
  void resumeListening(bool textOn);
  bool openMic();
  bool closeMic();

  // Channel video and the own live. A live start marks the channel as a live-video session before its join
  // is answered; quitting clears the mark.
  void setLiveVideo(bool live) { liveVideo_ = live; }

 private:
  void onJoinTimeout();
  void onSubSessionWaitExpired();
  void rejoin();
  void cancelTimers();
  void endJoin();
  void openMedia();
  void closeMedia();

  // ChannelWrapperDelegate
  void onJoinSessionAck(const KvProtos::JoinSessionAck& ack) override;
  void onJoinSessionReal(const KvProtos::JoinSessionReal& real) override;
  void onSubSessionChanged(const KvProtos::SubSessionChanged& changed) override;
  void onSessionMediaInfoChanged(const KvProtos::SessionMediaInfoChanged& changed) override;
  void onQuitSessionAck(const KvProtos::QuitSessionAck& ack) override;
  void onSessionPWDAck(const KvProtos::SessionPWDAck& ack) override;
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
  // Channel search: handed through.
  void onSearchChannelByNameAck(const KvProtos::SearchChannelByNameAck& ack) override;

  // ChannelSessionDelegate
  void onChannelSessionLogined() override;
  void onChannelSessionLoginFailed() override;
  // The channel room's media events.
  void onChannelSessionText(const std::string& text, uint32_t color, uint32_t uid,
                            const std::optional<std::string>& nickname, uint32_t channelId) override;
  void onChannelSessionAudioStreamStarted(uint32_t uid) override;
  void onChannelSessionAudioStreamStopped(uint32_t uid) override;
  void onChannelSessionMicIsClosed() override;
  // The channel's video (ChannelCoreVideo.cpp).
  void onChannelSessionVideoLinkConnected() override;
  void onChannelSessionVideoLinkDisconnected() override;
  void onChannelSessionVideoStreamStartedOfUserGroupId(uint64_t userGroupId,
                                                         const std::vector<uint64_t>& streamIds) override;
  void onChannelSessionVideoStreamStoppedOfUserGroupId(uint64_t userGroupId,
                                                         const std::vector<int64_t>& streamIds) override;
  void onChannelSessionVideoStreamNotifyOfUserGroupId(uint64_t userGroupId,
                                                        const std::vector<uint64_t>& streamIds) override;
  void onRefetchVideoProxyInfo(uint32_t appId) override;

  ChannelCoreDelegate* delegate_;
  std::unique_ptr<ChannelWrapper> wrapper_;
  std::weak_ptr<ChannelSession> session_;
  ChannelStorage storage_;
  bool liveVideo_ = false;
  std::optional<platform::RunLoop::Id> joinTimer_;
  std::optional<platform::RunLoop::Id> subSessionWait_;
  std::optional<platform::RunLoop::Id> rejoinTimer_;
};
