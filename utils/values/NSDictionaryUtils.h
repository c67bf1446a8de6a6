#pragma once
// Typed reads of texts, arrays, objects and numbers out of parsed JSON objects, for the plug-in, live, shop
// and IM answers.
#include <string>

#include "platform/foundation/Value.h"

// Typed reads out of parsed JSON objects. Each read answers the value only when it is of the expected kind;
// an absent key, the null marker, another kind or no dictionary at all give a None value. Nothing is
// converted: a number where a text is expected is None.
class NSDictionaryUtils {
 public:
  static platform::Value stringSafeGet(const platform::Value& dict, const std::string& key);
  static platform::Value arraySafeGet(const platform::Value& dict, const std::string& key);
  static platform::Value dictionarySafeGet(const platform::Value& dict, const std::string& key);
  // Integers, doubles and booleans all count as numbers.
  static platform::Value numberSafeGet(const platform::Value& dict, const std::string& key);
};
