#pragma once
// One line of the channel room's text list: a chat message, a switch or warning notice, a gift or a bulletin,
// made by the channel model and drawn by the room's text cells.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"

class PropsGiftInfo;

// One line of the channel's text as the room shows it.
class ChannelText : public platform::Object {
 public:
  // Kinds of line.
  static constexpr int32_t kCategoryChat = 0;
  static constexpr int32_t kCategoryWarning = 1;
  static constexpr int32_t kCategoryTextOn = 2;
  static constexpr int32_t kCategoryTextOff = 3;
  static constexpr int32_t kCategorySoundOn = 4;
  static constexpr int32_t kCategorySoundOff = 5;
  static constexpr int32_t kCategorySuspended = 6;
  static constexpr int32_t kCategoryResumed = 7;
  static constexpr int32_t kCategoryGift = 8;
  static constexpr int32_t kCategoryBulletin = 100;

  std::string className() const override { return "ChannelText"; }

  int32_t category = kCategoryChat;
  std::string name;                         // the sender's nickname, or the line's title
  std::string content;                      // the chat markup
  std::optional<platform::Color> myColor;   // the title colour; none: the cell's own
  std::shared_ptr<PropsGiftInfo> giftInfo;  // gift notices only
};
