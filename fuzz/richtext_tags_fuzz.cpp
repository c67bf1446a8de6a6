// The tag recognisers of chat markup (pictures, voice messages, call records, community links) over any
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
  kivofuzz::checkCandidates(text, ChatMarkup::findTagElements(text, recognisers));
  kivofuzz::checkCut(
      text, recognisers | kMarkupPictures | kMarkupVoice | kMarkupCallRecords | kMarkupCommunityLinks);
  return 0;
}
