// The channel core's part in the channel room: texts by the channel's text-chat type, the text and voice
// switches, the listening pause, the microphone, and the media session's room events.
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelCore.h"

namespace {

constexpr int32_t kTextMediaV0 = 0;
constexpr int32_t kTextBoth = 1;
constexpr int32_t kTextFrontEnd = 2;
constexpr int32_t kTextMediaV1 = 3;
// Media text versions by text-chat type.
constexpr int32_t kMediaVersionPlain = 0;
constexpr int32_t kMediaVersionNamed = 1;
constexpr int32_t kMediaVersionBoth = 2;

bool usesFrontEndText(int32_t type) { return type == kTextBoth || type == kTextFrontEnd; }

}  // namespace

bool ChannelCore::sendText(const std::string& text, const std::string& nickname) {
  platform::assertMainThread();
  if (storage_.subSid == 0) return false;  // no sub-channel to talk in yet
  const int32_t type = storage_.textChatType;
  auto session = session_.lock();
  TextChatInfo info;
  info.text = text;
  switch (type) {
    case kTextMediaV0:
      return session && session->sendText(&info, kMediaVersionPlain);
    case kTextMediaV1:
      info.nickname = nickname;
      return session && session->sendText(&info, kMediaVersionNamed);
    case kTextBoth:
      // The front end's copy is the one listeners show; the media copy is for older clients.
      if (session) session->sendText(&info, kMediaVersionBoth);
      return wrapper_->sendTextChatPublish(storage_.subSid, text);
    case kTextFrontEnd:
      return wrapper_->sendTextChatPublish(storage_.subSid, text);
    default:
      return false;
  }
}

void ChannelCore::switchText(bool on, bool suspended) {
  platform::assertMainThread();
  if (usesFrontEndText(storage_.textChatType)) {
    wrapper_->sendSubscribeSessionPushReq(on && !suspended);
    return;
  }
  if (auto session = session_.lock()) session->switchMediaText(on);
}

void ChannelCore::switchVoice(bool on) {
  platform::assertMainThread();
  if (auto session = session_.lock()) session->switchMediaVoice(on);
}

void ChannelCore::suspendListening() {
  platform::assertMainThread();
  if (auto session = session_.lock()) session->pause();
  if (usesFrontEndText(storage_.textChatType)) wrapper_->sendSubscribeSessionPushReq(false);
  wrapper_->sendUpdateIgnorePushReq(true);
}

void ChannelCore::resumeListening(bool textOn) {
  platform::assertMainThread();
  if (auto session = session_.lock()) session->resume();
  if (usesFrontEndText(storage_.textChatType)) wrapper_->sendSubscribeSessionPushReq(textOn);
  wrapper_->sendUpdateIgnorePushReq(false);
}

bool ChannelCore::openMic() {
  platform::assertMainThread();
  auto session = session_.lock();
  return session && session->openMic();
}

bool ChannelCore::closeMic() {
  platform::assertMainThread();
  auto session = session_.lock();
  return session && session->closeMic();
}

void ChannelCore::onChannelSessionText(const std::string& text, uint32_t /*color*/, uint32_t uid,
                                       const std::optional<std::string>& nickname, uint32_t channelId) {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelMediaText(text, uid, nickname, channelId);
}

void ChannelCore::onChannelSessionAudioStreamStarted(uint32_t uid) {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelAudioStreamStarted(uid);
}

void ChannelCore::onChannelSessionAudioStreamStopped(uint32_t uid) {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelAudioStreamStopped(uid);
}

void ChannelCore::onChannelSessionMicIsClosed() {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelMicClosed();
}
