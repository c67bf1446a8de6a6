#pragma once
// What the one-to-one and group chat screens' message cell factories share: the measured bubble, cached heights and
// cell reuse.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/TableView.h"
#include "ui/im/MessageCell.h"

class RichTextParser;

// What the one-to-one and the group message cell factories share: the bubble they measure and fill, the
// bubble heights cached by message, and the cell taken from the table's reuse queue or made anew.
class MessageCellFactoryBase {
 public:
  using Parsers = std::vector<std::shared_ptr<RichTextParser>>;
  // A message's id and direction: a peer's message and the user's answer may share an id (seconds of two
  // clocks), and only the direction tells them apart.
  using MessageKey = std::pair<uint64_t, int32_t>;

  // Bubble heights by message id and direction.
  std::map<MessageKey, float>& messageHeightCache() { return messageHeightCache_; }
  void setMessageHeightCache(std::map<MessageKey, float> cache) { messageHeightCache_ = std::move(cache); }

 protected:
  // No font: the 15-point system font.
  MessageCellFactoryBase(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                         std::optional<platform::Font> textFont);

  std::shared_ptr<BubbleTextView> makeBubble() const;
  // The height of the message's bubble: the cached one, else that of a new bubble prepared by `setUp`,
  // cached once the bubble was measured with its real sizes.
  float bubbleHeight(MessageKey message, const std::function<void(BubbleTextView&)>& setUp);
  // A cell from the table's reuse queue (when a table is given), else a new one.
  static std::shared_ptr<MessageCell> reusedOrNewCell(platform::TableView* reuseFromTableView);

 private:
  std::map<MessageKey, float> messageHeightCache_;
  float minBubbleWidth_;
  float maxBubbleWidth_;
  platform::Font textFont_;
  Parsers textParsers_;
};
