// The T9 and pinyin matcher over contact names and typed keys. After two control bytes (sentence flags and
// search mode) the input is UTF-16 (little-endian) text: zero units separate the sentences, and the last
// piece is the key. The same bytes also go to the pinyin sorting keys as UTF-8 text.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "utils/pinyin/CT9SearchEngine.h"
#include "utils/pinyin/PinyingUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t flagByte = in.byte();
  const uint8_t mode = in.byte();
  const std::vector<uint8_t> rest = in.rest();

  const std::string utf8(rest.begin(), rest.end());
  (void)PinyingUtils::getPinyinSortingKeyOfHanziString(utf8);
  (void)PinyingUtils::getFirstPinyinSortingKeyOfHanziString(utf8);

  std::vector<std::u16string> pieces(1);
  for (size_t i = 0; i + 1 < rest.size(); i += 2) {
    const char16_t unit = char16_t(rest[i] | rest[i + 1] << 8);
    if (unit == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(unit);
    }
  }
  const std::u16string key = pieces.back();
  pieces.pop_back();

  CT9SearchEngine engine;
  // Flag bits 0, 1 and 8 to 10 (skip words, single characters, modes switched off), one set per sentence.
  const uint32_t baseFlag = uint32_t(flagByte & 0x03) | uint32_t(flagByte & 0x1C) << 6;
  int32_t token = 0;
  for (const std::u16string& sentence : pieces) {
    engine.addSentence(sentence.c_str(), baseFlag ^ uint32_t(token & 1), token);
    ++token;
  }
  std::deque<int32_t> result;
  engine.search(key.c_str(), mode & 7, result);
  if (result.size() > pieces.size()) __builtin_trap();
  if (flagByte & 0x80) {
    const std::set<int32_t> include{0, 2, 4};
    const std::set<int32_t> exclude{2};
    std::deque<int32_t> limited;
    engine.search(key.c_str(), mode & 7, limited, &include, &exclude);
  }
  return 0;
}
