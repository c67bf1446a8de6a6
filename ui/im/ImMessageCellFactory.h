#pragma once
// Measures and fills the message cells of the one-to-one chat screen.
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "ui/im/MessageCell.h"
#include "ui/im/MessageCellFactoryBase.h"

class ImMessage;

// Measures and fills the cells of one-to-one messages. Heights come from a bubble set up as the shown one
// will be, and are cached per message id once the bubble was measured with its real sizes.
class ImMessageCellFactory : public MessageCellFactoryBase {
 public:
  // factoryWithMinBubbleWidth:maxBubbleWidth:textParsers:textFont: (no font: the 15-point system font)
  ImMessageCellFactory(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                       std::optional<platform::Font> textFont);

  float heightForCellWithImMessage(const std::shared_ptr<ImMessage>& message, const platform::Value& userInfo,
                                   bool hasPortrait, bool hasTime);
  std::shared_ptr<MessageCell> cellForImMessage(const std::shared_ptr<ImMessage>& message,
                                                const platform::Value& userInfo, bool hasPortrait, bool hasTime,
                                                platform::TableView* reuseFromTableView);
};
