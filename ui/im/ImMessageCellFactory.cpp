#include "ui/im/ImMessageCellFactory.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImMessage.h"

ImMessageCellFactory::ImMessageCellFactory(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                                           std::optional<platform::Font> textFont)
    : MessageCellFactoryBase(minBubbleWidth, maxBubbleWidth, std::move(textParsers), std::move(textFont)) {}

float ImMessageCellFactory::heightForCellWithImMessage(const std::shared_ptr<ImMessage>& message,
                                                       const platform::Value& userInfo, bool hasPortrait,
                                                       bool hasTime) {
  if (!message || !message->msgId()) {
    logError("ImMessageCellFactory::heightForCellWithImMessage", "nil msgId for message %p.",
             static_cast<const void*>(message.get()));
    return 0;
  }
  const MessageKey key{*message->msgId(), message->msgDirection().value_or(0)};
  float h = bubbleHeight(key, [&](BubbleTextView& bubble) {
    bubble.setUserInfo(userInfo);
    bubble.setMessageText(message->msgText().value_or(""));
    bubble.setBubbleId(message->bubbleData());
  });
  if (hasPortrait) h = std::max(h, MessageCell::fixedPortraitSize());
  if (hasTime) h += MessageCell::fixedTimeHeight();
  return h + MessageCell::extraVerticalPadding();
}

std::shared_ptr<MessageCell> ImMessageCellFactory::cellForImMessage(const std::shared_ptr<ImMessage>& message,
                                                                    const platform::Value& userInfo,
                                                                    bool hasPortrait, bool hasTime,
                                                                    platform::TableView* reuseFromTableView) {
  std::shared_ptr<MessageCell> cell = reusedOrNewCell(reuseFromTableView);
  if (!cell || !message) return cell;
  cell->setHasTitle(false);
  cell->setHasPortrait(hasPortrait);
  cell->setHasTime(hasTime);
  auto bubble = cell->messageBody() ? cell->messageBody() : makeBubble();
  bubble->setUserInfo(userInfo);
  const bool outgoing = message->msgDirection().value_or(0) == 1;
  bubble->setBubbleOrientation(outgoing ? 2 : 1);
  bubble->setImMsgSubType(message->msgSubType().value_or(0));
  cell->setUserInfo(message);
  if (outgoing) {
    auto im = ImModel::sharedObject();
    auto me = im ? im->myInfo() : nullptr;
    cell->setUserId(me ? me->uid() : std::nullopt);
  } else {
    cell->setUserId(message->peerId());
  }
  cell->setMessageId(message->msgId());
  cell->setIsOutgoingMessage(outgoing);
  cell->setOutgoingState(message->msgState());
  bubble->setMessageText(message->msgText().value_or(""));
  bubble->setBubbleId(message->bubbleData());
  cell->setMessageBody(bubble);
  return cell;
}
