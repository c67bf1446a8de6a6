#pragma once
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/TableView.h"
#include "ui/im/MessageCell.h"

class ImMessage;
class RichTextParser;

// Measures and fills the cells of one-to-one messages. Heights come from a bubble set up as the shown one
// will be, and are cached per message id once the bubble was measured with its real sizes.
class ImMessageCellFactory {
 public:
  using Parsers = std::vector<std::shared_ptr<RichTextParser>>;

  // factoryWithMinBubbleWidth:maxBubbleWidth:textParsers:textFont: (no font: the 15-point system font)
  ImMessageCellFactory(float minBubbleWidth, float maxBubbleWidth, Parsers textParsers,
                       std::optional<platform::Font> textFont);

  float heightForCellWithImMessage(const std::shared_ptr<ImMessage>& message, const platform::Value& userInfo,
                                   bool hasPortrait, bool hasTime);
  std::shared_ptr<MessageCell> cellForImMessage(const std::shared_ptr<ImMessage>& message,
                                                const platform::Value& userInfo, bool hasPortrait, bool hasTime,
                                                platform::TableView* reuseFromTableView);

  // Bubble heights by message id.
  std::map<uint64_t, float>& messageHeightCache() { return messageHeightCache_; }
  void setMessageHeightCache(std::map<uint64_t, float> cache) { messageHeightCache_ = std::move(cache); }

 private:
  std::shared_ptr<BubbleTextView> makeBubble() const;

  std::map<uint64_t, float> messageHeightCache_;
  float minBubbleWidth_;
  float maxBubbleWidth_;
  platform::Font textFont_;
  Parsers textParsers_;
};
