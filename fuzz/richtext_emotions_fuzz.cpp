// The emotion recognisers of chat markup (smiley codes, VIP emotion keys) and the VIP tag rewriting over any
// bytes from other users; then the whole cut and its line layout.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/RichTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint32_t high = in.byte();
  const uint32_t recognisers = (high << 8 | in.byte()) & 0x1FF;
  const auto rest = in.rest();
  const std::string text = ChatMarkup::sanitize(std::string(rest.begin(), rest.end()));
  kivofuzz::checkCandidates(text, ChatMarkup::findEmotions(text, recognisers, kivofuzz::fuzzSmileys()));
  kivofuzz::checkCut(text, recognisers | kMarkupSmileys | kMarkupVipEmotions);
  const std::string plain = SmileyUtil::filterOutVipEmotionTagIfNeeded(text, false);
  if (plain.size() > text.size() || plain.find(kVipEmotionTagOpener) != std::string::npos) __builtin_trap();
  return 0;
}
