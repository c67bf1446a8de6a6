/*
 * Sizes a group message row and fills the cell that shows it, in two separate passes over the same
 * message. Both passes ask isOwnMessage, which settles the side of the bubble and whether a title
 * line is present. The hasPortrait and hasTime flags of a row have to be the same in both calls,
 * or the filled cell won't fit the height measured for it.
 */
#include "ui/im/QunMessageCellFactory.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/UserInfo.h"
#include "service/types/im/QunMessage.h"

QunMessageCellFactory::QunMessageCellFactory(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                                             std::optional<platform::Font> textFont)
    : MessageCellFactoryBase(minBubbleWidth, maxBubbleWidth, std::move(textParsers), std::move(textFont)) {}

bool QunMessageCellFactory::isOwnMessage(const QunMessage& message) {
  if (message.senderUid() && *message.senderUid() == AuthModel::sharedObject().myUid()) return true;
  // A message without a state counts as 0 and so as the user's own. State 100 gives false, but
  // only after the uid test above has failed.
  return message.state().value_or(0) != 100;
}

float QunMessageCellFactory::heightForCellWithMessage(const std::shared_ptr<QunMessage>& message,
                                                      const platform::Value& /*userInfo*/, bool hasPortrait,
                                                      bool hasTime) {
  // The id is dereferenced below as part of the key for bubbleHeight, so a message without one
  // gets height 0 instead.
  if (!message || !message->msgId()) {
    logError("QunMessageCellFactory::heightForCellWithMessage", "nil msgId for message");
    return 0;
  }
  float b = bubbleHeight({*message->msgId(), 0}, [&](BubbleTextView& bubble) {
    platform::Value info;
    info.set("Message", platform::Value(std::static_pointer_cast<platform::Object>(message)));
    bubble.setUserInfo(std::move(info));
    bubble.setMessageText(message->text().value_or(""));
    bubble.setBubbleId(message->bubbleData());
  });
  if (!isOwnMessage(*message)) b += kTitleHeight;
  // The title is added before this comparison because title and bubble stand beside the portrait,
  // while the time line adds to whichever is taller. With a bubble of 30 and a portrait of, say,
  // 40, another user's row gives max(52, 40) = 52 and an own row gives max(30, 40) = 40, both
  // before time and padding.
  if (hasPortrait) b = std::max(b, MessageCell::fixedPortraitSize());
  if (hasTime) b += MessageCell::fixedTimeHeight();
  return b + MessageCell::extraVerticalPadding();
}

std::shared_ptr<MessageCell> QunMessageCellFactory::cellForMessage(const std::shared_ptr<QunMessage>& message,
                                                                   const platform::Value& userInfo,
                                                                   bool hasPortrait, bool hasTime,
                                                                   platform::TableView* reuseFromTableView) {
  std::shared_ptr<MessageCell> cell = reusedOrNewCell(reuseFromTableView);
  if (!cell || !message) return cell;
  cell->setHasPortrait(hasPortrait);
  cell->setHasTime(hasTime);
  // A reused cell keeps its bubble and has it refilled; a new bubble is made only when the cell
  // has none.
  auto bubble = cell->messageBody() ? cell->messageBody() : makeBubble();
  const bool own = isOwnMessage(*message);
  bubble->setUserInfo(userInfo);
  bubble->setBubbleOrientation(own ? 2 : 1);
  cell->portraitImageView().setUserInfo(std::dynamic_pointer_cast<UserInfo>(userInfo["UserInfo"].asObject()));
  // Title flag and height are set for own messages too, since a reused cell may come from a row of
  // the other kind.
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
