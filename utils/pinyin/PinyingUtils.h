#pragma once
// The pinyin sorting keys of Chinese texts, by which the phone-book model sorts the address-book contacts.
#include <optional>
#include <string>

// Sorting keys of Chinese texts: each UTF-16 unit becomes "<reading>_<c>`" when it has a reading and
// " <c>`" when not, where <c> is the unit's low byte written as one character (bytes of 0x80 and above as
// the Latin-1 character of that value, in UTF-8).
class PinyingUtils {
 public:
  // nullopt for nullopt.
  static std::optional<std::string> getPinyinSortingKeyOfHanziString(const std::optional<std::string>& text);
  // The key of the first unit only; empty for an empty text or nullopt.
  static std::string getFirstPinyinSortingKeyOfHanziString(const std::optional<std::string>& text);
};
