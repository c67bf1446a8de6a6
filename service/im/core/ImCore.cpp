#include "service/im/core/ImCore.h"

#include "media/facade/IntelligentMediaToolbox.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

ImCore::ImCore()
    : wrapper_(std::make_unique<ImWrapper>(static_cast<ImWrapperDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

ImCore::ImCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(std::make_unique<ImWrapper>(std::move(link), static_cast<ImWrapperDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

ImCore::~ImCore() {
  wrapper_->setDelegate(nullptr);
  if (audioPlayer_) {
    audioPlayer_->setDelegate(nullptr);
    audioPlayer_->stop();
    IntelligentMediaToolbox::sharedObject().releaseAudioPlayer(audioPlayer_);
  }
  if (audioRecorder_) {
    audioRecorder_->setDelegate(nullptr);
    auto recorder = audioRecorder_;
    recorder->stop();
    IntelligentMediaToolbox::sharedObject().releaseAudioRecorder(recorder);
  }
}

void ImCore::addImBuddy(const std::shared_ptr<ImUserInfo>& user,
                        const std::optional<std::string>& verificationMsg,
                        const std::optional<std::string>& phoneNumber) {
  platform::assertMainThread();
  std::optional<std::string> verification;
  if (phoneNumber && !phoneNumber->empty()) {
    verification = verificationMsg.value_or("") + ImWrapper::kPhoneBookMark;
  } else if (verificationMsg && !verificationMsg->empty()) {
    verification = verificationMsg;
  }
  wrapper_->addImBuddy(user, verification, phoneNumber);
}

void ImCore::setImStateHide(bool hide) {
  platform::assertMainThread();
  if (hide == storage_->loginHide()) return;
  storage_->setLoginHide(hide);
  wrapper_->setImHideState(storage_->loginHide());
}

bool ImCore::startPlayingVoiceMsg(const std::string& path) {
  platform::assertMainThread();
  stopPlayingVoiceMsg();
  auto player = IntelligentMediaToolbox::sharedObject().createAudioPlayerWithFullFileName(path);
  if (!player) {
    logError("ImCore::startPlayingVoiceMsg", "Audio player create failed, as voice file %s is invalid.",
             path.c_str());
    return false;
  }
  audioPlayer_ = player;
  player->setDelegate(this);
  return player->play();
}

void ImCore::stopPlayingVoiceMsg() {
  platform::assertMainThread();
  if (!audioPlayer_) return;
  // The stop is reported here, once: the player's own late report must not repeat it.
  audioPlayer_->setDelegate(nullptr);
  audioPlayer_->stop();
  onAudioPlayerStoppedWithReason(kAudioPlayerStopNormal);
}

bool ImCore::startRecordingVoiceMsg(const std::string& path) {
  platform::assertMainThread();
  stopRecordingVoiceMsg();
  auto recorder =
      IntelligentMediaToolbox::sharedObject().createAudioRecorderWithFullFileName(path, kMaxVoiceRecordingMs);
  if (!recorder) {
    logError("ImCore::startRecordingVoiceMsg", "Audio recorder create failed for voice file %s.",
             path.c_str());
    return false;
  }
  audioRecorder_ = recorder;
  recorder->setDelegate(this);
  return recorder->start();
}

void ImCore::stopRecordingVoiceMsg() {
  platform::assertMainThread();
  if (!audioRecorder_) return;
  // The recorder reports its stop (and is released) before stop() returns: keep it alive until then.
  const auto recorder = audioRecorder_;
  recorder->stop();
  if (audioRecorder_) {
    IntelligentMediaToolbox::sharedObject().releaseAudioRecorder(audioRecorder_);
    audioRecorder_.reset();
  }
}

void ImCore::onAudioPlayerProgressPlayed(uint32_t playedMs, uint32_t totalDurationMs) {
  platform::assertMainThread();
  if (auto* d = delegate()) d->onVoiceMsgPlayingProgress(playedMs / 1000.0f, totalDurationMs / 1000.0f);
}

void ImCore::onAudioPlayerStoppedWithReason(int32_t reason) {
  platform::assertMainThread();
  if (audioPlayer_) {
    IntelligentMediaToolbox::sharedObject().releaseAudioPlayer(audioPlayer_);
    audioPlayer_.reset();
  }
  if (auto* d = delegate()) d->onVoiceMsgStopped(reason);
}

void ImCore::onAudioRecorderProgressRecorded(uint32_t durationMs, float volumn) {
  platform::assertMainThread();
  if (auto* d = delegate()) d->onVoiceMsgRecordingProgress(durationMs / 1000.0f, volumn);
}

void ImCore::onAudioRecorderStoppedWithReason(int32_t /*reason*/, uint32_t totalDurationMs) {
  platform::assertMainThread();
  if (audioRecorder_) {
    IntelligentMediaToolbox::sharedObject().releaseAudioRecorder(audioRecorder_);
    audioRecorder_.reset();
  }
  if (auto* d = delegate()) d->onVoiceMsgRecordRecorded(totalDurationMs / 1000.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Wrapper reports, passed up unchanged.

#define IM_CORE_PASS_UP(call) \
  if (auto* d = delegate()) d->call

void ImCore::onImLoggedin(std::optional<uint32_t> imid) { IM_CORE_PASS_UP(onImLoggedin(imid)); }
void ImCore::onMyInfoChanged(const std::shared_ptr<UserInfo>& myInfo) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onMyInfoChanged(myInfo));
}
void ImCore::onMyBuddyConfirmationPolicyChanged(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onMyBuddyConfirmationPolicyChanged(policy));
}
void ImCore::onImBuddyGroups(const ImUserGroupList& groups) { IM_CORE_PASS_UP(onImBuddyGroups(groups)); }
void ImCore::onImUserInfoQueried(const std::shared_ptr<ImUserInfo>& user, int32_t result) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImUserInfoQueried(user, result));
}
void ImCore::onImBuddyConfirmationPolicyQueried(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy,
                                                bool qualified, const std::shared_ptr<ImUserInfo>& user,
                                                int32_t result) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImBuddyConfirmationPolicyQueried(policy, qualified, user, result));
}
void ImCore::onAddImBuddyResult(int32_t result, const std::optional<std::string>& responseMsg,
                                const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onAddImBuddyResult(result, responseMsg, user));
}
void ImCore::onImBuddyAdded(const std::shared_ptr<ImUserInfo>& user, std::optional<uint32_t> groupId) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImBuddyAdded(user, groupId));
}
void ImCore::onImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                              const std::optional<std::string>& verificationMsg,
                              const std::optional<std::string>& invitationCode, bool fromPhoneBook) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImBuddyRequest(user, verificationMsg, invitationCode, fromPhoneBook));
}
void ImCore::onImBuddyRemoved(const std::shared_ptr<ImUserInfo>& user, int32_t result) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImBuddyRemoved(user, result));
}
void ImCore::onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>& user, int32_t result) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onUserMovedToBlackList(user, result));
}
void ImCore::onImMessagesArrived(const ImMessageList& messages) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImMessagesArrived(messages));
}
void ImCore::onImOfflineMessagesArrived(const ImMessageList& messages, uint32_t requestId) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImOfflineMessagesArrived(messages, requestId));
}
void ImCore::onImMessagesReachedServer(const ImMessageList& messages) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImMessagesReachedServer(messages));
}
void ImCore::onImMessagesSavedOnServer(const ImMessageList& messages) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImMessagesSavedOnServer(messages));
}
void ImCore::onImMessagesReachedPeer(const ImMessageList& messages) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImMessagesReachedPeer(messages));
}
void ImCore::onImMessagesReadByPeer(const ImMessageList& messages) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImMessagesReadByPeer(messages));
}
void ImCore::onImMessageSyncChat(uint32_t peerId, const ImMessageList& messages) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImMessageSyncChat(peerId, messages));
}
void ImCore::onImMessageSyncRead(uint32_t peerId, uint32_t msgId) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onImMessageSyncRead(peerId, msgId));
}
void ImCore::onAlbumRemoved(int32_t albumId) { IM_CORE_PASS_UP(onAlbumRemoved(albumId)); }
void ImCore::onUpdateMyInfoResult(int32_t result) { IM_CORE_PASS_UP(onUpdateMyInfoResult(result)); }
void ImCore::onUpdateMyPortraitResult(int32_t result) { IM_CORE_PASS_UP(onUpdateMyPortraitResult(result)); }
void ImCore::onUpdateMyBuddyConfirmationPolicyResult(int32_t result) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onUpdateMyBuddyConfirmationPolicyResult(result));
}
void ImCore::onOtherClientsOnlineStatus(const ImClientInfoList& clients) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onOtherClientsOnlineStatus(clients));
}
void ImCore::onKickOtherClientResult(int32_t result) { IM_CORE_PASS_UP(onKickOtherClientResult(result)); }
void ImCore::onSetImStateAck(bool success) { IM_CORE_PASS_UP(onSetImStateAck(success)); }
void ImCore::onImStatusNoticeAnswered() { IM_CORE_PASS_UP(onImStatusNoticeAnswered()); }
void ImCore::onImMyTermList(const ImClientInfoList& terminals) { IM_CORE_PASS_UP(onImMyTermList(terminals)); }
void ImCore::onSetImGenericStoreAck(int32_t result, uint32_t type) {
  platform::assertMainThread();
  IM_CORE_PASS_UP(onSetImGenericStoreAck(result, type));
}

#undef IM_CORE_PASS_UP
