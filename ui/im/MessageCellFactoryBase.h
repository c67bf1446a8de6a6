#pragma once
// What the one-to-one and group chat screens' message cell factories share: the measured bubble, cached heights and
// cell reuse.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/TableView.h"
#include "ui/im/MessageCell.h"

class RichTextParser;

// What the one-to-one and the group message cell factories share: the bubble they measure and fill, the
// bubble heights cached by message id, and the cell taken from the table's reuse queue or made anew.
class MessageCellFactoryBase {
 public:
  using Parsers = std::vector<std::shared_ptr<RichTextParser>>;

  // Bubble heights by message id.
  std::map<uint64_t, float>& messageHeightCache() { return messageHeightCache_; }
  void setMessageHeightCache(std::map<uint64_t, float> cache) { messageHeightCache_ = std::move(cache); }

 protected:
  // No font: the 15-point system font.
  MessageCellFactoryBase(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                         std::optional<platform::Font> textFont);

  std::shared_ptr<BubbleTextView> makeBubble() const;
  // The height of the message's bubble: the cached one, else that of a new bubble prepared by `setUp`,
  // cached once the bubble was measured with its real sizes.
  float bubbleHeight(uint64_t messageId, const std::function<void(BubbleTextView&)>& setUp);
  // A cell from the table's reuse queue (when a table is given), else a new one.
  static std::shared_ptr<MessageCell> reusedOrNewCell(platform::TableView* reuseFromTableView);

 private:
  std::map<uint64_t, float> messageHeightCache_;
  float minBubbleWidth_;
  float maxBubbleWidth_;
  platform::Font textFont_;
  Parsers textParsers_;
};
