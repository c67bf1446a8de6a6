// Address-book numbers and names as the user typed them: every line is normalised (a result is always the
// eleven digits of a mainland mobile number, and normalising it again changes nothing), and the pinyin
// keys of neighbouring lines compare consistently (reflexive, antisymmetric).
#include <cstdint>
#include <string>
#include <vector>

#include "service/im/model/PhoneBookModel.h"
#include "utils/pinyin/PinyingUtils.h"

namespace {
int sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = input.find('\n'); lines.size() < 256; at = input.find('\n', start)) {
    lines.push_back(input.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  std::string previous;
  for (const auto& line : lines) {
    if (const auto number = PhoneBookModel::normalizedMobileNumber(line)) {
      if (number->size() != 11 || (*number)[0] != '1') __builtin_trap();
      if (PhoneBookModel::normalizedMobileNumber(*number) != number) __builtin_trap();
    }
    const std::string key = PinyingUtils::getPinyinSortingKeyOfHanziString(line).value_or("");
    if (PhoneBookModel::comparePinyin(key, key) != 0) __builtin_trap();
    if (sign(PhoneBookModel::comparePinyin(key, previous)) !=
        -sign(PhoneBookModel::comparePinyin(previous, key)))
      __builtin_trap();
    previous = key;
  }
  return 0;
}
