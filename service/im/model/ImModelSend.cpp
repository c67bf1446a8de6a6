// Sending in the IM model: outgoing messages with their attachment uploads, the hand-over to the IM core,
// the delivery states the server reports, the 120 s send-failure check, resend, and lines that are stored
// but never sent.
#include <algorithm>
#include <cctype>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/account/core/AuthModel.h"
#include "service/http/HTTPCore.h"
#include "service/im/model/ImModel.h"
#include "service/storage/im/ImStorage.h"
#include "utils/device/CoreUtils.h"

namespace {

// Builds outgoing messages, saves them, and passes each to internalSendMessage, at once or after a
// wait in waitingForTheirSecond_. That method either starts the missing uploads or hands the
// message to the IM core; a finished upload leads back into it, so a message with attachments goes
// through more than once. Meanwhile msgsInSending_ holds the message under the time it was last
// tried, until a delivery report or the send-failure check takes it out. State changes go through
// changeOutgoingMsg, which sets the message in memory or, when it is not there, asks the store for
// its row. The methods share these lists without locks and rely on running on the main thread.
constexpr const char* kHttpPrefix = "http://";

bool startsWithHttp(const std::string& url) {
  if (url.size() < 7) return false;
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
  // be.
  for (size_t i = 0; i < 7; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kHttpPrefix[i]) return false;
  return true;
}

// The position of the last "http://" in any case, or npos.
size_t lastHttp(const std::string& url) {
  if (url.size() < 7) return std::string::npos;
  // Counts down from the last position where seven characters still fit. For a length of 7, i
  // starts at 1 and the body sees 0; testing before the decrement keeps the unsigned index from
  // wrapping.
  for (size_t i = url.size() - 7 + 1; i-- > 0;)
    if (startsWithHttp(url.substr(i, 7))) return i;
  return std::string::npos;
}

// Text made of whitespace alone gives an empty string. For "  0:07  " begin is 2 and the last kept
// character is at 5, so 5 - 2 + 1 = 4 characters remain.
std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t begin = text.find_first_not_of(space);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

}  // namespace

// ---- Markup

std::string ImModel::imageMessageText(const std::string& url) { return "[zqimg]" + url + "[/zqimg]"; }

// The sound tag sits inside an image tag because createOutgogingMsgAttachments looks for image
// tags first and for sounds only within them. The label stands before the first tag, where
// onUploadImMsgAttachmentCompleted finds it again.
std::string ImModel::voiceMessageText(const std::string& url, const std::optional<std::string>& label) {
  return "  " + label.value_or("") + "  " + "[zqimg][zqsnd]" + url + "[/zqsnd][/zqimg]";
}

// Makes one record per image tag, or one per sound when the tag holds sounds. The records come
// back with a remote address but no owning message and no local file; the caller has to set those.
std::vector<std::shared_ptr<ImMsgAttachment>> ImModel::createOutgogingMsgAttachments(
    const std::string& text) {
  std::vector<std::shared_ptr<ImMsgAttachment>> out;
  const auto images = CoreUtils::extractContentsBetweenTags(text, "[zqimg]", "[/zqimg]");
  if (!images) return out;
  const auto make = [&](int32_t type, const TagRange& range, const std::string& url) {
    auto attachment = std::make_shared<ImMsgAttachment>();
    attachment->setType(type);
    attachment->setState(ImMsgAttachmentStateToUpload);
    attachment->setRangeInMessage(TextRange{range.location, range.length});
    auto file = std::make_shared<RemoteFile>();
    file->setRemoteUrl(url);
    attachment->setAttachment(std::move(file));
    out.push_back(std::move(attachment));
  };
  for (const auto& image : *images) {
    const std::string content = image->content();
    if (const auto sounds = CoreUtils::extractContentsBetweenTags(content, "[zqsnd]", "[/zqsnd]")) {
      // Each sound takes the range of the enclosing image tag, not its own, so the record refers
      // to the whole outer piece of markup.
      for (const auto& sound : *sounds) make(ImMsgAttachmentTypeVoice, image->range(), sound->content());
    } else {
      make(ImMsgAttachmentTypeImage, image->range(), content);
    }
  }
  return out;
}

// ---- Outgoing messages

std::shared_ptr<ImMessage> ImModel::sendTextMessage(const std::optional<std::string>& text,
                                                    const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  auto message = newTextMessage(text, user, false, nullptr);
  if (!message) return nullptr;
  // Saved before it is sent, so the message is already with the model when uploads or delivery
  // states come to change it.
  saveImMessages({message});
  internalSendMessage(message);
  return message;
}

std::shared_ptr<ImMessage> ImModel::sendTextMessageInItsSecond(const std::optional<std::string>& text,
                                                               const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  int64_t due = 0;
  auto message = newTextMessage(text, user, true, &due);
  if (!message) return nullptr;
  sendInItsSecond(message, due);
  return message;
}

// Stores the message at once, but sends it at once only if its time has come and nothing is
// queued. A message already due still goes behind earlier ones, which keeps the sending order.
void ImModel::sendInItsSecond(const std::shared_ptr<ImMessage>& message, int64_t dueMonotonicMicros) {
  saveImMessages({message});
  if (waitingForTheirSecond_.empty() && dueMonotonicMicros <= platform::Clock::current().monotonicMicros()) {
    internalSendMessage(message);
  } else {
    waitingForTheirSecond_.emplace_back(dueMonotonicMicros, message);
    scheduleWaitingTexts();
  }
}

// Drops the waiting messages the predicate picks and keeps the others in order, which the queue
// needs because only its front is checked for being due. A timer already set may stay: when it
// fires it sends what is due and sets the next one.
void ImModel::forgetWaitingMessages(const std::function<bool(const ImMessage&)>& removed) {
  waitingForTheirSecond_.erase(std::remove_if(waitingForTheirSecond_.begin(), waitingForTheirSecond_.end(),
                                              [&](const auto& waiting) { return removed(*waiting.second); }),
                               waitingForTheirSecond_.end());
}

// Builds the message without saving or sending it. With inItsSecond the stamp is taken through
// takeMessageTimeStamp, which receives the due-time pointer; otherwise the pointer is not used,
// and a missing stamp means no message.
std::shared_ptr<ImMessage> ImModel::newTextMessage(const std::optional<std::string>& text,
                                                   const std::shared_ptr<ImUserInfo>& user, bool inItsSecond,
                                                   int64_t* dueMonotonicMicros) {
  // Only a missing or zero-length text is refused; one made of spaces passes.
  if (!text || text->empty()) {
    logError("ImModel::sendTextMessage", "Failed to send blank message");
    return nullptr;
  }
  const auto peer = user && user->baseInfo() ? user->baseInfo()->uid() : std::nullopt;
  if (!peer) {
    logError("ImModel::sendTextMessage", "Failed to send message, invalid peer id");
    return nullptr;
  }
  const auto stamp =
      inItsSecond ? std::optional(takeMessageTimeStamp(dueMonotonicMicros)) : getMessageTimeStamp();
  if (!stamp) return nullptr;
  auto message = std::make_shared<ImMessage>();
  message->setPeerId(peer);
  // The id is the whole second of the stamp: 1700000000.6 gives 1700000000. Two messages stamped
  // within one second would therefore get the same id.
  message->setMsgId(static_cast<uint32_t>(stamp->floorSeconds()));
  message->setMsgDirection(ImMessageDirectionOutgoing);
  message->setMsgType(ImMessageTypeChat);
  message->setMsgSubType(ImMessageSubTypeText);
  message->setMsgState(ImMessageStateSending);
  message->setMsgText(text);
  message->setSendTime(*stamp);
  message->setRecvTime(*stamp);
  message->setBubbleData(myInfo_ ? myInfo_->bubbleData() : std::nullopt);
  return message;
}

// Sends the whole queue in order, whether due or not. A timer still pending then finds an empty
// queue, or picks up messages added since.
void ImModel::sendWaitingTextsNow() {
  platform::assertMainThread();
  handOverWaitingTexts(true);
}

void ImModel::scheduleWaitingTexts() {
  // One timer at a time is enough: it aims at the front of the queue, and handOverWaitingTexts
  // sets the next one for whatever remains.
  if (waitingTextsScheduled_ || waitingForTheirSecond_.empty()) return;
  waitingTextsScheduled_ = true;
  const int64_t wait =
      waitingForTheirSecond_.front().first - platform::Clock::current().monotonicMicros();
  auto alive = alive_;
  // A microsecond more, so that the seconds' rounding never wakes it just before its second.
  platform::dispatchAfterMain(static_cast<double>(std::max<int64_t>(wait, 0) + 1) / 1e6, [this, alive] {
    // The lambda holds its own copy of the alive handle, so it can tell that the model is gone
    // before touching any member.
    if (!*alive) return;
    // Cleared before the hand-over, because the scheduling at its end would otherwise return early
    // and leave the remaining texts without a timer.
    waitingTextsScheduled_ = false;
    handOverWaitingTexts(false);
  });
}

void ImModel::handOverWaitingTexts(bool all) {
  // The link is another user's once he signed in: this model's texts stay stored as they are, and the
  // next login of their user fails them, to be sent again by hand.
  if (!waitingForTheirSecond_.empty() && AuthModel::sharedObject().myUid() != uid_) {
    logError("ImModel::handOverWaitingTexts", "The user changed, %zu typed texts are not sent",
             waitingForTheirSecond_.size());
    waitingForTheirSecond_.clear();
    return;
  }
  // The clock is read once for the whole pass. With messages due at 5, 6 and 7 s and a clock at
  // 6.2 s, two are sent and the next timer is set for about 0.8 s.
  const int64_t mono = platform::Clock::current().monotonicMicros();
  while (!waitingForTheirSecond_.empty() && (all || waitingForTheirSecond_.front().first <= mono)) {
    auto message = std::move(waitingForTheirSecond_.front().second);
    // The entry leaves the queue before the send starts, so nothing the send sets off can find the
    // message still waiting.
    waitingForTheirSecond_.pop_front();
    internalSendMessage(message);
  }
  scheduleWaitingTexts();
}

void ImModel::restoreWaitingTextsInTheStore() {
  // Queued after the change that failed them, on the same queue: a stored row of a text the queue still
  // sends never reads as failed, so no resend by hand sends it twice.
  auto store = ImStorage::sharedObject();
  if (!store) return;
  for (const auto& waiting : waitingForTheirSecond_) store->updateImMessageState(waiting.second);
}

// Sends the same object again under its old id and stamps, without saving a new row. Attachments
// already uploaded are not uploaded again.
void ImModel::resendMessage(const std::shared_ptr<ImMessage>& message) {
  platform::assertMainThread();
  if (message) internalSendMessage(message);
}

// Needs a non-null message. If any attachment is not uploaded, this pass only starts uploads, and
// the pass made after their completion hands the message to the core. A message without
// attachments goes to the core straight away.
void ImModel::internalSendMessage(const std::shared_ptr<ImMessage>& message) {
  bool allUploaded = true;
  for (const auto& attachment : message->attachmentList()) {
    if (!attachment || attachment->state() == ImMsgAttachmentStateUploaded) continue;
    allUploaded = false;
    // Resets a failed or interrupted upload. uploadMessageAttachment refuses an attachment whose
    // state is already Uploading, so without this a retry could be turned down.
    attachment->setState(ImMsgAttachmentStateToUpload);
    if (!uploadMessageAttachment(attachment)) {
      logInfo("ImModel::internalSendMessage", "internal send message attachement failed");
      changeOutgoingMsg({message}, ImMessageStateFailed);
      return;
    }
    addMsgToSendFailTestArray(message);
  }
  if (allUploaded) {
    imCore_->sendImMessages({message});
    addMsgToSendFailTestArray(message);
  }
  // A resent message may still be marked failed. checkSendMessageFail fails only messages in the
  // Sending state, so without this line a second failure would go unnoticed.
  if (message->msgState() != ImMessageStateSending) message->setMsgState(ImMessageStateSending);
  auto alive = alive_;
  // Set after the message was entered in msgsInSending_, so the entry is old enough when this
  // timer fires. Each timer checks all entries, not just this message.
  platform::dispatchAfterMain(kSendFailCheckSeconds, [this, alive] {
    if (*alive) checkSendMessageFail();
  });
}

// Replaces any earlier entry for the same message, which restarts its time limit. If an upload
// started at 0 s ends at 90 s, the entry moves to 90: the check at 120 s sees an age of 30 and
// leaves it, and the one set at 90 s decides at 210 s.
void ImModel::addMsgToSendFailTestArray(const std::shared_ptr<ImMessage>& message) {
  for (auto it = msgsInSending_.begin(); it != msgsInSending_.end(); ++it) {
    if (it->second->isEqual(*message)) {
      msgsInSending_.erase(it);
      break;
    }
  }
  msgsInSending_.emplace(platform::Date::now().timeIntervalSince1970(), message);
}

void ImModel::checkSendMessageFail() {
  platform::assertMainThread();
  const double now = platform::Date::now().timeIntervalSince1970();
  ImMessageList failed;
  for (auto it = msgsInSending_.begin(); it != msgsInSending_.end();) {
    if (now - it->first < kSendFailCheckSeconds) {
      ++it;
      continue;
    }
    // Every entry that reached the limit is removed, but only one still in Sending is failed; a
    // message whose state has moved on keeps that state.
    if (it->second->msgState() == ImMessageStateSending) {
      failed.push_back(it->second);
    } else {
      logInfo("ImModel::checkSendMessageFail",
              "im message send failed, but the message is already sent success, ignore");
    }
    it = msgsInSending_.erase(it);
  }
  if (!failed.empty()) changeOutgoingMsg(failed, ImMessageStateFailed);
}

// ---- Uploads

bool ImModel::uploadMessageAttachment(const std::shared_ptr<ImMsgAttachment>& attachment) {
  // Returns true only if the upload was started; the result arrives later in
  // onUploadImMsgAttachmentCompleted. On false the state may be left at Uploading, which
  // internalSendMessage resets at the next try.
  platform::assertMainThread();
  const auto before = attachment->state();
  attachment->setState(ImMsgAttachmentStateUploading);
  if (attachment->state() == before) return false;
  auto message = attachment->message();
  // The list holds a message once, however many of its attachments are uploaded or tried again.
  if (message && std::none_of(pendingMessageList_.begin(), pendingMessageList_.end(),
                              [&](const auto& m) { return m->isEqual(*message); }))
    pendingMessageList_.push_back(message);
  auto file = attachment->attachment();
  const std::string local = file ? file->localFile().value_or("") : "";
  const std::string remote = file ? file->remoteUrl().value_or("") : "";
  if (!httpCore_ || !httpCore_->uploadImMsgAttachment(attachment, platform::Value(), true)) {
    logError("ImModel::uploadMessageAttachment", "Failed to upload messsage attachment %s", local.c_str());
    return false;
  }
  logInfo("ImModel::uploadMessageAttachment", "Start uploading message attachment %s to %s", local.c_str(),
          remote.c_str());
  return true;
}

void ImModel::onUploadImMsgAttachmentCompleted(const platform::Notification& notification) {
  platform::assertMainThread();
  auto attachment = std::dynamic_pointer_cast<ImMsgAttachment>(
      notification.userInfo[kHTTPCoreKeyImMsgAttachment].asObject());
  if (!attachment) return;
  auto file = attachment->attachment();
  const std::string local = file ? file->localFile().value_or("") : "";
  const std::string remote = file ? file->remoteUrl().value_or("") : "";
  if (const auto error = HTTPCoreError::fromUserInfo(notification.userInfo)) {
    logError("ImModel::onUploadImMsgAttachmentCompleted",
             "Failed to upload message attachment %s to %s, error:%s", local.c_str(), remote.c_str(),
             error->description.c_str());
    attachment->setState(ImMsgAttachmentStateUploadFailed);
    return;  // the send-failure check fails the message
  }
  logInfo("ImModel::onUploadImMsgAttachmentCompleted", "Message attachment %s has been uploaded to %s",
          local.c_str(), remote.c_str());
  std::string url = notification.userInfo[kHTTPCoreKeyUploadedURL].isString()
                        ? notification.userInfo[kHTTPCoreKeyUploadedURL].asString()
                        : std::string();
  // An address the server repeated is cut before its second "http://".
  const size_t again = lastHttp(url);
  if (again != std::string::npos && again != 0) url = url.substr(0, again);
  auto message = attachment->message();
  // The markup was written with an address worked out beforehand; here it gets the one the server
  // returned. Without a usable address the text stays as it was, and sending still goes on.
  if (startsWithHttp(url) && message) {
    const auto subType = message->msgSubType();
    if (subType == ImMessageSubTypeImage) {
      message->setMsgText(imageMessageText(url));
      updateImMessagesText({message});
    } else if (subType == ImMessageSubTypeVoice) {
      const std::string text = message->msgText().value_or("");
      const size_t tag = text.find("[zqimg]");
      std::optional<std::string> label;
      // Trimming removes the two spaces voiceMessageText puts on each side of the label, so
      // rebuilding the text does not add to them each time.
      if (tag != std::string::npos) label = trimmed(text.substr(0, tag));
      message->setMsgText(voiceMessageText(url, label));
      updateImMessagesText({message});
    }
  }
  // Must come before internalSendMessage, which would otherwise take the attachment as missing and
  // upload it again.
  attachment->setState(ImMsgAttachmentStateUploaded);
  if (message) internalSendMessage(message);
}

// ---- Delivery states

void ImModel::onImMessagesReachedServer(const ImMessageList& messages) {
  platform::assertMainThread();
  changeOutgoingMsg(messages, ImMessageStateOnServer);
}

void ImModel::onImMessagesSavedOnServer(const ImMessageList& messages) {
  platform::assertMainThread();
  changeOutgoingMsg(messages, ImMessageStateOnServer);
}

void ImModel::onImMessagesReachedPeer(const ImMessageList& messages) {
  platform::assertMainThread();
  changeOutgoingMsg(messages, ImMessageStateAcknowledged);
}

void ImModel::onImMessagesReadByPeer(const ImMessageList& messages) {
  platform::assertMainThread();
  changeOutgoingMsg(messages, ImMessageStateReadByPeer);
}

void ImModel::changeOutgoingMsg(const ImMessageList& messages, int32_t state) {
  platform::assertMainThread();
  if (messages.empty()) return;
  // Relies on the states from OnServer to ReadByPeer being consecutive numbers. Such a report ends
  // the wait for the send-failure check; Failed does not touch msgsInSending_.
  if (state >= ImMessageStateOnServer && state <= ImMessageStateReadByPeer) {
    for (const auto& message : messages) {
      for (auto it = msgsInSending_.begin(); it != msgsInSending_.end(); ++it) {
        if (it->second->isEqual(*message)) {
          msgsInSending_.erase(it);
          break;
        }
      }
    }
  }
  for (const auto& message : messages) {
    if (auto shown = locateMessage(message, locateConversation(locateUser(message->peerId())))) {
      // A delivery state names a text of mine: a call-log line that shares its id keeps none.
      if (shown->msgType() != std::optional<int32_t>(ImMessageTypeCallLog)) shown->setMsgState(state);
    } else {
      // Not found among the messages in memory: the new state is kept on the passed object, which
      // waits in the list until didReadOutgoingMessages finds its stored copy.
      message->setMsgState(state);
      outgoingMsgListToChangeState_.push_back(message);
    }
  }
  // The list outlives this call. Entries whose stored copy has not turned up, or that had no store
  // to ask, are queried again with the next change.
  if (outgoingMsgListToChangeState_.empty()) return;
  if (auto store = ImStorage::sharedObject()) {
    auto alive = alive_;
    store->queryOutgoingMessages(outgoingMsgListToChangeState_, [this, alive](ImMessageList stored) {
      if (*alive) didReadOutgoingMessages(stored);
    });
  }
}

// Matches each stored copy with a waiting message, passes the state on and removes the entry.
// Messages without a stored copy stay in the list.
void ImModel::didReadOutgoingMessages(const ImMessageList& stored) {
  for (const auto& copy : stored) {
    auto it = std::find_if(outgoingMsgListToChangeState_.begin(), outgoingMsgListToChangeState_.end(),
                           [&](const auto& m) { return m->isEqual(*copy); });
    if (it == outgoingMsgListToChangeState_.end()) {
      logInfo("ImModel::didReadOutgoingMessages",
              "Cannot locate message in outgoing message list, the message state would not be changed");
      continue;
    }
    if (auto state = (*it)->msgState()) copy->setMsgState(*state);
    outgoingMsgListToChangeState_.erase(it);
  }
}

// ---- Lines stored and never sent

void ImModel::addLocalMessage(const std::string& text, int32_t direction, std::optional<uint32_t> peerUid) {
  platform::assertMainThread();
  if (!peerUid || text.empty()) {
    logError("ImModel::addLocalMessage", "add local message failed, no peer Id or no text");
    return;
  }
  const auto now = platform::Date::now();
  auto message = std::make_shared<ImMessage>();
  message->setPeerId(peerUid);
  message->setMsgId(static_cast<uint32_t>(now.floorSeconds()));
  message->setMsgDirection(direction);
  message->setMsgType(ImMessageTypeChat);
  message->setMsgSubType(ImMessageSubTypeText);
  message->setMsgText(text);
  message->setSendTime(now);
  message->setRecvTime(now);
  // Only an incoming line gets a state. An outgoing one is left without Sending, since it never
  // goes to the core and no delivery report would move it on.
  if (direction == ImMessageDirectionIncoming) message->setMsgState(ImMessageStateUnread);
  saveImMessages({message});
}
