// The chat-bubble style table as the style model reads it from its configuration text: the table is
// parsed and its ids sorted, and every style read whole.
#include <cstdint>
#include <string>

#include "ui/shell/MessageBubblesModel.h"

namespace {
size_t sink = 0;
double measures = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = MessageBubblesModel::parseStyleTable(std::string(reinterpret_cast<const char*>(data), size));
  for (const auto& id : MessageBubblesModel::sortedIds(parsed.styles)) {
    const auto& bubble = *parsed.styles.at(id);
    sink += bubble.bubbleName.size() + static_cast<size_t>(bubble.bubbleType) + bubble.animateRange.length;
    // Measures may be any number the text holds (negative, huge): kept as numbers, never cast to a size.
    measures += static_cast<double>(bubble.minHeight) + bubble.frameCount.value_or(0);
  }
  sink += parsed.defaultBubbleId ? parsed.defaultBubbleId->size() : 0;
  return 0;
}
