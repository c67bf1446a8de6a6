// Notices of the IM model for a stored new message: a local push request in the background, the message
// sound otherwise.
#include <algorithm>

#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "service/account/core/AuthModel.h"
#include "service/im/core/KvPhoneUtil.h"
#include "service/im/model/ImModel.h"
#include "service/storage/im/ImStorage.h"
#include "utils/date/AudioUtils.h"
#include "utils/device/CoreUtils.h"
#include "utils/smiley/SmileyUtil.h"

// Incoming messages take one of two routes: in the background a local push request is posted, in
// any other application state a sound is played. Null and outgoing messages leave everything
// untouched. Call logs raise neither a push nor a sound, yet in the background they still update
// uidInBackground_.
void ImModel::notifyNewMessageReceived(const std::shared_ptr<ImMessage>& message) {
  platform::assertMainThread();
  if (!message || message->msgDirection() == ImMessageDirectionOutgoing) return;
  const bool callLog = message->msgSubType() == ImMessageSubTypeCallLog;
  if (platform::Application::sharedApplication().applicationState() ==
      platform::ApplicationState::Background) {
    // Set before the call-log check, so a call log also counts here. A message without a peer id
    // stores 0.
    uidInBackground_ = static_cast<int32_t>(message->peerId().value_or(0));
    if (callLog) return;
    std::string name;
    if (auto user = locateUser(message->peerId()); user && user->baseInfo()) {
      const auto remark = user->baseInfo()->remark().value_or("");
      // The remark wins over the nickname, and an empty remark counts as absent. If the user or
      // its base info is not found, name stays empty and the push text carries no prefix.
      name = remark.empty() ? user->baseInfo()->nickName().value_or("") : remark;
    }
    platform::NotificationCenter::defaultCenter().post(
        kImAddLocalPushNotification, nullptr,
        platform::Value::Dictionary{{kImModelKeyDispText, getDisplayTextForMessage(message, name, false)}});
    return;
  }
  if (!callLog) AudioUtils::playMessageReceivedSoundForUid(AuthModel::sharedObject().myUid());
}

namespace {

std::string localized(const char* key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

// Only the presence of a result matters here; the extracted contents are discarded.
bool hasPiece(const std::string& text, const char* opening, const char* closing) {
  return CoreUtils::extractContentsBetweenTags(text, opening, closing).has_value();
}

}  // namespace

// ---- One-line texts

bool ImModel::isAudioMessage(const std::string& text) { return hasPiece(text, "[zqsnd]", "[/zqsnd]"); }

bool ImModel::isImageMessage(const std::string& text) { return hasPiece(text, "[zqimg]", "[/zqimg]"); }

bool ImModel::isCallLogMessage(const std::string& text) { return KvPhoneUtil::canParseToKvPhone(text); }

// Picks the text in a fixed order: attachments first, then voice tags, picture tags, call log, and
// plain text with smileys converted. forRecentDisplay changes only the voice and picture wording.
// A null message gives just the name. For plain text, name "Ann" and text "hi" give "Ann: hi",
// while an empty name gives "hi".
std::string ImModel::getDisplayTextForMessage(const std::shared_ptr<ImMessage>& message,
                                              const std::optional<std::string>& userName,
                                              bool forRecentDisplay) {
  const std::string name = userName.value_or("");
  const char* pictureKey = forRecentDisplay ? "send_a_picture_for_recent_display" : "send_a_picture";
  const char* voiceKey = forRecentDisplay ? "send_a_voice_for_recent_display" : "send_a_voice";
  if (!message) return name;
  const auto attachments = message->attachmentList();
  if (!attachments.empty()) {
    // One voice attachment makes the whole message a voice message; any other non-empty list is
    // shown as a picture. Null entries are skipped.
    const bool voice = std::any_of(attachments.begin(), attachments.end(),
                                   [](const auto& a) { return a && a->type() == ImMsgAttachmentTypeVoice; });
    // Name and localized text are joined directly, so any separator must come from the localized
    // string itself.
    return name + localized(voice ? voiceKey : pictureKey);
  }
  const std::string text = message->msgText().value_or("");
  if (isAudioMessage(text)) return name + localized(voiceKey);
  if (isImageMessage(text)) return name + localized(pictureKey);
  // The call text stands alone: the name is left out here, unlike in the other branches.
  if (isCallLogMessage(text)) return KvPhoneUtil::convertToReadableText(text).value_or("");
  const std::string display = SmileyUtil::convertSmileyToDisplayMode(text).value_or("");
  return name.empty() ? display : name + ": " + display;
}

// ---- Ten-minute map

void ImModel::addIntoTimeMap(const std::shared_ptr<ImMessage>& message, uint32_t peerUid) {
  platform::assertMainThread();
  if (!message || !message->recvTime()) return;
  auto it = msgHistoryTimeMap_.find(peerUid);
  if (it == msgHistoryTimeMap_.end()) {
    msgHistoryTimeMap_.emplace(peerUid, *message->recvTime());
  } else if (*message->recvTime() > it->second || it->second > platform::Date::now()) {
    // A time ahead of the clock came before the clock was set back: it gives way, so a peer who wrote
    // since then counts as having written.
    it->second = *message->recvTime();
  }
}

void ImModel::loadIntoTimeMap(uint32_t peerUid) {
  platform::assertMainThread();
  auto store = ImStorage::sharedObject();
  if (!store) return;
  // The answer may come after this model is gone, so the callback holds its own copy of the flag
  // and reads it before touching any member.
  auto alive = alive_;
  store->queryLastIncomingMessage(peerUid, [this, alive, peerUid](std::shared_ptr<ImMessage> message) {
    if (*alive) addIntoTimeMap(message, peerUid);
  });
}

// Walks the list from its end, so the incoming message nearest the end is returned. A missing
// conversation, or one with only outgoing messages, gives null.
std::shared_ptr<ImMessage> ImModel::getLastIncomingMsgOfConversation(
    const std::shared_ptr<ImUserInfo>& user) const {
  platform::assertMainThread();
  auto conversation = locateConversation(user);
  if (!conversation) return nullptr;
  const auto& list = conversation->messageList();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->msgDirection() == ImMessageDirectionIncoming) return *it;
  return nullptr;
}

bool ImModel::isEverTalkInTenMinutes(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  const auto uid = user && user->baseInfo() ? user->baseInfo()->uid() : std::nullopt;
  if (!uid) return false;
  // Merges the conversation's last incoming message first, so the answer does not depend on
  // loadIntoTimeMap having run. If there is none, a time already in the map still counts.
  addIntoTimeMap(getLastIncomingMsgOfConversation(user), *uid);
  auto it = msgHistoryTimeMap_.find(*uid);
  if (it == msgHistoryTimeMap_.end()) return false;
  const double elapsed = platform::Date::now().timeIntervalSinceDate(it->second);
  // Both bounds are exclusive: a receive time equal to now or ahead of the clock gives false, and
  // so does one exactly at the limit.
  return elapsed > 0 && elapsed < kTenMinutesSeconds;
}
