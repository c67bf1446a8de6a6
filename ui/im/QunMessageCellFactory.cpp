#include "ui/im/QunMessageCellFactory.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "service/account/core/AuthModel.h"
#include "service/account/types/UserInfo.h"
#include "service/im/types/QunMessage.h"

QunMessageCellFactory::QunMessageCellFactory(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                                             std::optional<platform::Font> textFont)
    : minBubbleWidth_(minBubbleWidth),
      maxBubbleWidth_(maxBubbleWidth),
      textFont_(textFont.value_or(platform::Font::systemFontOfSize(15))),
      textParsers_(std::move(textParsers)) {}

std::shared_ptr<BubbleTextView> QunMessageCellFactory::makeBubble() const {
  return std::make_shared<BubbleTextView>(minBubbleWidth_, maxBubbleWidth_, textFont_, textParsers_);
}

bool QunMessageCellFactory::isOwnMessage(const QunMessage& message) {
  if (message.senderUid() && *message.senderUid() == AuthModel::sharedObject().myUid()) return true;
  return message.state().value_or(0) != 100;
}

float QunMessageCellFactory::heightForCellWithMessage(const std::shared_ptr<QunMessage>& message,
                                                      const platform::Value& /*userInfo*/, bool hasPortrait,
                                                      bool hasTime) {
  if (!message || !message->msgId()) {
    logError("QunMessageCellFactory::heightForCellWithMessage", "nil msgId for message");
    return 0;
  }
  const uint64_t id = *message->msgId();
  float b = 0;
  if (auto it = messageHeightCache_.find(id); it != messageHeightCache_.end()) {
    b = it->second;
  } else {
    auto bubble = makeBubble();
    platform::Value info;
    info.set("Message", platform::Value(std::static_pointer_cast<platform::Object>(message)));
    bubble->setUserInfo(std::move(info));
    bubble->setMessageText(message->text().value_or(""));
    bubble->setBubbleId(message->bubbleData());
    b = bubble->preferredSize().height;
    if (bubble->isRealSize()) messageHeightCache_[id] = b;
  }
  if (!isOwnMessage(*message)) b += kTitleHeight;
  if (hasPortrait) b = std::max(b, MessageCell::fixedPortraitSize());
  if (hasTime) b += MessageCell::fixedTimeHeight();
  return b + MessageCell::extraVerticalPadding();
}

std::shared_ptr<MessageCell> QunMessageCellFactory::cellForMessage(const std::shared_ptr<QunMessage>& message,
                                                                   const platform::Value& userInfo,
                                                                   bool hasPortrait, bool hasTime,
                                                                   platform::TableView* reuseFromTableView) {
  std::shared_ptr<MessageCell> cell;
  if (reuseFromTableView)
    cell = std::dynamic_pointer_cast<MessageCell>(
        reuseFromTableView->dequeueReusableCellWithIdentifier(MessageCell::kReuseIdentifier));
  if (!cell) cell = MessageCell::loadFromNib();
  if (!cell || !message) return cell;
  cell->setHasPortrait(hasPortrait);
  cell->setHasTime(hasTime);
  auto bubble = cell->messageBody() ? cell->messageBody() : makeBubble();
  const bool own = isOwnMessage(*message);
  bubble->setUserInfo(userInfo);
  bubble->setBubbleOrientation(own ? 2 : 1);
  cell->portraitImageView().setUserInfo(std::dynamic_pointer_cast<UserInfo>(userInfo["UserInfo"].asObject()));
  cell->setHasTitle(!own);
  cell->setTitleHeight(own ? 0 : kTitleHeight);
  cell->setMessageId(message->msgId());
  cell->setUserId(message->senderUid());
  cell->setIsOutgoingMessage(own);
  cell->setOutgoingState(std::nullopt);
  bubble->setBubbleId(message->bubbleData());
  bubble->setMessageText(message->text().value_or(""));
  cell->setMessageBody(bubble);
  return cell;
}
