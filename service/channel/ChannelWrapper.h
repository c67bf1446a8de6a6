#pragma once
// The channel service's envelopes on the front-end link: joining, the sub-channel tree, users, the room,
// gifts and video requests out, and every channel answer or push handed to its delegates.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "service/channel/ChannelGiftsWrapperDelegate.h"
#include "service/channel/ChannelRoomWrapperDelegate.h"
#include "service/channel/ChannelVideoWrapperDelegate.h"
#include "service/channel/ChannelWrapperDelegate.h"
#include "service/link/BaseWrapper.h"

// The channel service's wrapper on the front-end link: each request of the channel core becomes one
// envelope, and each channel answer or push it takes becomes one call of its delegate. Answers are matched
// by envelope type only. It keeps no state and never retries. Main thread only.
class ChannelWrapper : public BaseWrapper {
 public:
  explicit ChannelWrapper(ChannelWrapperDelegate* delegate = nullptr);
  explicit ChannelWrapper(std::shared_ptr<ProtoLink> link, ChannelWrapperDelegate* delegate = nullptr);
  ~ChannelWrapper() override;

  ChannelWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(ChannelWrapperDelegate* delegate) { delegate_ = delegate; }

  // Each answers whether the request was handed to the connected link.
  bool sendJoinSessionReq(uint32_t sid, bool isRelogin, bool checkOtherClient);
  bool sendSessionFaceReq();
  bool sendSubSessionListAllReq();
  bool sendSubSessionNamesReq(const std::vector<uint32_t>& sids);
  bool sendSubSessionDetailReq(uint32_t subsid);
  // passwordMd5: 32 lower-case hexadecimal digits, absent without a password.
  bool sendVisitSubsession(uint32_t subsid, const std::optional<std::string>& passwordMd5);
  bool sendSessionPWDReq();
  bool sendSubSessionUserListReq(uint32_t subsid);
  bool sendSessionUserInfoReq(const std::vector<uint32_t>& uids);
  bool sendQuitSessionReq(uint32_t sid);
  // Without sids the counts of the whole tree are asked for.
  bool sendSessionOnlineCountReq(uint32_t sid, const std::vector<uint32_t>& sids);
  bool sendSessionUserSubsessionReq(uint32_t uid);
  bool sendSessionMicqueueStatusReq(uint32_t sid);
  // Channel search: matches of `name` from position `startIndex`, at most `count`.
  bool sendSearchChannelByNameReq(const std::string& name, uint32_t startIndex, uint32_t count);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

  // The channel room: speaker queue, chorus, text and the push switches.
  ChannelRoomWrapperDelegate* roomDelegate() const { return roomDelegate_; }
  void setRoomDelegate(ChannelRoomWrapperDelegate* delegate) { roomDelegate_ = delegate; }
  // text: UTF-8; it goes out as UTF-16LE.
  bool sendTextChatPublish(uint32_t subsid, const std::string& text);
  bool sendSubscribeSessionPushReq(bool subscribe);
  bool sendSessionMicqueueJoin(uint32_t subsid, uint32_t uid);
  bool sendSessionMicqueueLeave(uint32_t subsid, uint32_t uid);
  bool sendSessionMicqueueReq();
  // Channel pushes (push type 1) ignored or not.
  bool sendUpdateIgnorePushReq(bool ignore);
  bool sendSessionChorusInvitedResponse(uint32_t subsid, uint32_t firstMicUid, int32_t response);

  // Flowers, VIP and nobles, session cards and singer photos.
  ChannelGiftsWrapperDelegate* giftsDelegate() const { return giftsDelegate_; }
  void setGiftsDelegate(ChannelGiftsWrapperDelegate* delegate) { giftsDelegate_ = delegate; }
  bool sendFlowerGiftReq(uint32_t toUid, uint32_t count);
  bool sendSessionCardReq(const std::vector<uint32_t>& uids);
  // A social singer-photo request, transmitted as type 1 data.
  bool sendSingerPhotoReq(const std::vector<uint32_t>& uids);

  // Channel video, the own live, the channel's applications and template, props and education notices.
  ChannelVideoWrapperDelegate* videoDelegate() const { return videoDelegate_; }
  void setVideoDelegate(ChannelVideoWrapperDelegate* delegate) { videoDelegate_ = delegate; }
  bool sendGetSessionVideoInfo(uint32_t appId);
  // The ticket is the account's web token (sent as its UTF-8 bytes); the other fields go only when given.
  bool sendVideoStartReq(const std::optional<std::string>& programId, std::optional<uint32_t> sid,
                         std::optional<uint32_t> subsid, std::optional<uint32_t> bindRoomId,
                         const std::string& ticket, bool kickAllMicqueue);
  bool sendVideoStopReq();
  bool sendUpdateVideoDescriptionReq(const std::string& description, const std::optional<std::string>& tag);
  bool sendQueryVideoRoomReq();
  bool sendBindVideoRoomReq(uint32_t sid);
  // Nothing is sent for an application type the schema does not know, nor a template request for 0.
  bool sendAppSubscribeReq(int32_t appType);
  bool sendAppInfoReq(int32_t appType, uint32_t sid);
  bool sendSessionTemplateReq(uint32_t subsid);

 private:
  bool send(const KvProtos::KvProto& proto);
  // The room's envelopes; answers whether the envelope was taken.
  bool handleRoomProtocol(const KvProtos::KvProto& proto);
  ChannelRoomWrapperDelegate* roomDelegate_ = nullptr;
  // Flowers, VIP and nobles, cards and photos; answers whether the envelope was taken.
  bool handleGiftsProtocol(const KvProtos::KvProto& proto);
  ChannelGiftsWrapperDelegate* giftsDelegate_ = nullptr;
  // Video, live, applications, props and education; answers whether the envelope was taken.
  bool handleVideoProtocol(const KvProtos::KvProto& proto);
  ChannelVideoWrapperDelegate* videoDelegate_ = nullptr;

  ChannelWrapperDelegate* delegate_ = nullptr;
};
