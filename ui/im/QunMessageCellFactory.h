#pragma once
// Measures and fills the message cells of the group chat screen: the user's own on the right, others under the
// sender's name.
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "ui/im/MessageCell.h"
#include "ui/im/MessageCellFactoryBase.h"

class QunMessage;

// Measures and fills the cells of group messages: the user's own messages (his uid, or any state other
// than received) on the right without a name line, the others on the left under the sender's name.
class QunMessageCellFactory : public MessageCellFactoryBase {
 public:
  static constexpr float kTitleHeight = 22;

  QunMessageCellFactory(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                        std::optional<platform::Font> textFont);

  // The user-info argument is not used.
  float heightForCellWithMessage(const std::shared_ptr<QunMessage>& message, const platform::Value& userInfo,
                                 bool hasPortrait, bool hasTime);
  // userInfo: {"UserInfo": the sender's UserInfo, "Message": the message}.
  std::shared_ptr<MessageCell> cellForMessage(const std::shared_ptr<QunMessage>& message,
                                              const platform::Value& userInfo, bool hasPortrait, bool hasTime,
                                              platform::TableView* reuseFromTableView);
  static bool isOwnMessage(const QunMessage& message);
};
