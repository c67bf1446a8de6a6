/*
 * Makes the bubbles and cells a chat screen's rows are built from. Bubbles come from one set of
 * widths, font and parsers, so a measured height fits the bubble shown later.
 */
#include "ui/im/MessageCellFactoryBase.h"

MessageCellFactoryBase::MessageCellFactoryBase(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                                               std::optional<platform::Font> textFont)
    : minBubbleWidth_(minBubbleWidth),
      maxBubbleWidth_(maxBubbleWidth),
      textFont_(textFont.value_or(platform::Font::systemFontOfSize(15))),
      textParsers_(std::move(textParsers)) {}

std::shared_ptr<BubbleTextView> MessageCellFactoryBase::makeBubble() const {
  return std::make_shared<BubbleTextView>(minBubbleWidth_, maxBubbleWidth_, textFont_, textParsers_);
}

float MessageCellFactoryBase::bubbleHeight(MessageKey message,
                                           const std::function<void(BubbleTextView&)>& setUp) {
  if (auto it = messageHeightCache_.find(message); it != messageHeightCache_.end()) return it->second;
  auto bubble = makeBubble();
  setUp(*bubble);
  const float height = bubble->preferredSize().height;
  // A height taken while a picture is missing is returned but not stored, so the next request
  // measures again.
  if (bubble->isRealSize()) messageHeightCache_[message] = height;
  return height;
}

std::shared_ptr<MessageCell> MessageCellFactoryBase::reusedOrNewCell(platform::TableView* reuseFromTableView) {
  std::shared_ptr<MessageCell> cell;
  if (reuseFromTableView)
    cell = std::dynamic_pointer_cast<MessageCell>(
        reuseFromTableView->dequeueReusableCellWithIdentifier(MessageCell::kReuseIdentifier));
  // Also reached when the dequeued cell is of another class; the result is nullptr if the layout
  // yields no MessageCell.
  if (!cell) cell = MessageCell::loadFromNib();
  return cell;
}
