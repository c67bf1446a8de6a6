#pragma once
// The IM core between the IM model and the IM wrapper: one-to-one messages, receipts, buddies, the own
// profile and presence go down, answers come up, and voice messages are played and recorded here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/session/AudioPlayer.h"
#include "media/session/AudioRecorder.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/core/ImWrapper.h"

// What the IM core reports to the IM model: every wrapper report under the same name, and the voice
// message player's and recorder's progress in seconds. Every operation is optional. Main thread.
class ImCoreDelegate {
 public:
  virtual ~ImCoreDelegate() = default;

  virtual void onImLoggedin(std::optional<uint32_t> /*imid*/) {}
  virtual void onMyInfoChanged(const std::shared_ptr<UserInfo>& /*myInfo*/) {}
  virtual void onMyBuddyConfirmationPolicyChanged(
      const std::shared_ptr<ImBuddyConfirmationPolicy>& /*policy*/) {}
  virtual void onImBuddyGroups(const ImUserGroupList& /*groups*/) {}
  virtual void onImUserInfoQueried(const std::shared_ptr<ImUserInfo>& /*user*/, int32_t /*result*/) {}
  virtual void onImBuddyConfirmationPolicyQueried(
      const std::shared_ptr<ImBuddyConfirmationPolicy>& /*policy*/, bool /*qualifiedForExpirenceCheck*/,
      const std::shared_ptr<ImUserInfo>& /*user*/, int32_t /*result*/) {}
  virtual void onAddImBuddyResult(int32_t /*result*/, const std::optional<std::string>& /*responseMsg*/,
                                  const std::shared_ptr<ImUserInfo>& /*user*/) {}
  virtual void onImBuddyAdded(const std::shared_ptr<ImUserInfo>& /*user*/,
                              std::optional<uint32_t> /*groupId*/) {}
  virtual void onImBuddyRequest(const std::shared_ptr<ImUserInfo>& /*user*/,
                                const std::optional<std::string>& /*verificationMsg*/,
                                const std::optional<std::string>& /*invitationCode*/,
                                bool /*fromPhoneBook*/) {}
  virtual void onImBuddyRemoved(const std::shared_ptr<ImUserInfo>& /*user*/, int32_t /*result*/) {}
  virtual void onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>& /*user*/, int32_t /*result*/) {}
  virtual void onImMessagesArrived(const ImMessageList& /*messages*/) {}
  virtual void onImOfflineMessagesArrived(const ImMessageList& /*messages*/, uint32_t /*requestId*/) {}
  virtual void onImMessagesReachedServer(const ImMessageList& /*messages*/) {}
  virtual void onImMessagesSavedOnServer(const ImMessageList& /*messages*/) {}
  virtual void onImMessagesReachedPeer(const ImMessageList& /*messages*/) {}
  virtual void onImMessagesReadByPeer(const ImMessageList& /*messages*/) {}
  virtual void onImMessageSyncChat(uint32_t /*peerId*/, const ImMessageList& /*messages*/) {}
  virtual void onImMessageSyncRead(uint32_t /*peerId*/, uint32_t /*msgId*/) {}
  virtual void onAlbumRemoved(int32_t /*albumId*/) {}
  virtual void onUpdateMyInfoResult(int32_t /*result*/) {}
  virtual void onUpdateMyPortraitResult(int32_t /*result*/) {}
  virtual void onUpdateMyBuddyConfirmationPolicyResult(int32_t /*result*/) {}
  virtual void onVoiceMsgPlayingProgress(float /*seconds*/, float /*totalSeconds*/) {}
  virtual void onVoiceMsgStopped(int32_t /*reason*/) {}
  virtual void onVoiceMsgRecordingProgress(float /*seconds*/, float /*volumn*/) {}
  virtual void onVoiceMsgRecordRecorded(float /*seconds*/) {}
  virtual void onOtherClientsOnlineStatus(const ImClientInfoList& /*clients*/) {}
  virtual void onKickOtherClientResult(int32_t /*result*/) {}
  virtual void onSetImStateAck(bool /*success*/) {}
  virtual void onImStatusNoticeAnswered() {}
  virtual void onImMyTermList(const ImClientInfoList& /*terminals*/) {}
  virtual void onSetImGenericStoreAck(int32_t /*result*/, uint32_t /*type*/) {}
};

// The facade of one-to-one messaging between the IM model and the IM wrapper: requests go down, answers
// come up; it keeps the hidden-login flag in the shared sign-in state and plays and records voice messages
// through the media toolbox (at most one player and one recorder at a time). Main thread only.
class ImCore : private ImWrapperDelegate, private AudioPlayerDelegate, private AudioRecorderDelegate {
 public:
  static constexpr uint32_t kMaxVoiceRecordingMs = 60000;

  ImCore();
  // With a link of one's own (tests).
  explicit ImCore(std::shared_ptr<ProtoLink> link);
  ~ImCore() override;
  ImCore(const ImCore&) = delete;
  ImCore& operator=(const ImCore&) = delete;

  ImCoreDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(ImCoreDelegate* delegate) { delegate_.store(delegate); }

  void queryMyInfo() { wrapper_->queryMyInfo(); }
  void queryMyBuddyConfirmationPolicy() { wrapper_->queryMyConfirmationPolicy(); }
  void queryImUserInfoByImid(uint32_t imid) { wrapper_->queryImUserInfoByImid(imid); }
  void queryImBuddyConfirmationPolicy(const std::shared_ptr<ImUserInfo>& user) {
    wrapper_->queryImBuddyConfirmationPolicy(user);
  }
  void enableImPush(bool enable) { wrapper_->enableImPush(enable); }
  void markImMessagesReceived(const ImMessageList& messages) { wrapper_->markImMessagesReceived(messages); }
  void markImMessagesRead(const ImMessageList& messages) { wrapper_->markImMessagesRead(messages); }
  void markImOfflineMessagesReceived(uint32_t requestId) {
    wrapper_->markImOfflineMessagesReceived(requestId);
  }
  bool sendImMessages(const ImMessageList& messages) { return wrapper_->sendImMessages(messages); }
  // With a phone number the verification text ends in the phone-book mark, so the receiver can tell.
  void addImBuddy(const std::shared_ptr<ImUserInfo>& user, const std::optional<std::string>& verificationMsg,
                  const std::optional<std::string>& phoneNumber);
  void confirmImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                             const std::optional<std::string>& responseMsg,
                             const std::optional<std::string>& invitationCode, bool fromPhoneBook,
                             bool accepted) {
    wrapper_->confirmImBuddyRequest(user, responseMsg, invitationCode, fromPhoneBook, accepted);
  }
  void deleteImBuddy(const std::shared_ptr<ImUserInfo>& user) { wrapper_->removeImBuddy(user); }
  void blockUser(const std::shared_ptr<ImUserInfo>& user) { wrapper_->moveUserToBlackList(user); }
  void removeAlbum(int32_t albumId) { wrapper_->removeAlbum(albumId); }
  void updateMyInfo(const std::shared_ptr<UserInfo>& info) { wrapper_->updateMyInfo(info); }
  void updateMyPortrait(const std::optional<std::string>& portrait) { wrapper_->updateMyPortrait(portrait); }
  void updateMyBuddyConfirmationPolicy(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) {
    wrapper_->updateMyConfirmationPolicy(policy);
  }
  void queryOtherClientsOnlineStatus() { wrapper_->queryOtherClientsOnlineStatus(); }
  void kickOtherClient(int32_t clientType) { wrapper_->kickOtherClient(clientType); }
  void sendImMsgSyncRead(const std::shared_ptr<ImMessage>& message) { wrapper_->sendImMsgSyncRead(message); }
  void notifyImStatus(int32_t state) { wrapper_->notifyImStatus(state); }
  void setImGenericStore(const std::string& value, int32_t type) { wrapper_->setImGenericStore(value, type); }

  // Sends the hidden state only when it changes the stored flag.
  void setImStateHide(bool hide);
  bool getImHideState() const { return storage_->loginHide(); }

  // Stops a voice message that plays (reported with reason 0) before starting this one; false (logged)
  // when the toolbox cannot play the file.
  bool startPlayingVoiceMsg(const std::string& path);
  void stopPlayingVoiceMsg();
  bool startRecordingVoiceMsg(const std::string& path);
  void stopRecordingVoiceMsg();

  ImWrapper& wrapper() { return *wrapper_; }

 private:
  // ImWrapperDelegate: passed up unchanged.
  void onImLoggedin(std::optional<uint32_t> imid) override;
  void onMyInfoChanged(const std::shared_ptr<UserInfo>& myInfo) override;
  void onMyBuddyConfirmationPolicyChanged(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) override;
  void onImBuddyGroups(const ImUserGroupList& groups) override;
  void onImUserInfoQueried(const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onImBuddyConfirmationPolicyQueried(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy,
                                          bool qualifiedForExpirenceCheck,
                                          const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onAddImBuddyResult(int32_t result, const std::optional<std::string>& responseMsg,
                          const std::shared_ptr<ImUserInfo>& user) override;
  void onImBuddyAdded(const std::shared_ptr<ImUserInfo>& user, std::optional<uint32_t> groupId) override;
  void onImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                        const std::optional<std::string>& verificationMsg,
                        const std::optional<std::string>& invitationCode, bool fromPhoneBook) override;
  void onImBuddyRemoved(const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onImMessagesArrived(const ImMessageList& messages) override;
  void onImOfflineMessagesArrived(const ImMessageList& messages, uint32_t requestId) override;
  void onImMessagesReachedServer(const ImMessageList& messages) override;
  void onImMessagesSavedOnServer(const ImMessageList& messages) override;
  void onImMessagesReachedPeer(const ImMessageList& messages) override;
  void onImMessagesReadByPeer(const ImMessageList& messages) override;
  void onImMessageSyncChat(uint32_t peerId, const ImMessageList& messages) override;
  void onImMessageSyncRead(uint32_t peerId, uint32_t msgId) override;
  void onAlbumRemoved(int32_t albumId) override;
  void onUpdateMyInfoResult(int32_t result) override;
  void onUpdateMyPortraitResult(int32_t result) override;
  void onUpdateMyBuddyConfirmationPolicyResult(int32_t result) override;
  void onOtherClientsOnlineStatus(const ImClientInfoList& clients) override;
  void onKickOtherClientResult(int32_t result) override;
  void onSetImStateAck(bool success) override;
  void onImStatusNoticeAnswered() override;
  void onImMyTermList(const ImClientInfoList& terminals) override;
  void onSetImGenericStoreAck(int32_t result, uint32_t type) override;

  // AudioPlayerDelegate, AudioRecorderDelegate (the facades report on the main queue).
  void onAudioPlayerProgressPlayed(uint32_t playedMs, uint32_t totalDurationMs) override;
  void onAudioPlayerStoppedWithReason(int32_t reason) override;
  void onAudioRecorderProgressRecorded(uint32_t durationMs, float volumn) override;
  void onAudioRecorderStoppedWithReason(int32_t reason, uint32_t totalDurationMs) override;

  std::unique_ptr<ImWrapper> wrapper_;
  std::shared_ptr<CoreStorage> storage_;
  std::shared_ptr<AudioPlayer> audioPlayer_;
  std::shared_ptr<AudioRecorder> audioRecorder_;
  std::atomic<ImCoreDelegate*> delegate_{nullptr};
};
