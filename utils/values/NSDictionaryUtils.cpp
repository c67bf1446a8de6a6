#include "utils/values/NSDictionaryUtils.h"

namespace {

template <class Pred>
platform::Value typedGet(const platform::Value& dict, const std::string& key, Pred isExpected) {
  if (!dict.isDictionary()) return {};
  const platform::Value& v = dict[key];
  return isExpected(v) ? v : platform::Value();
}

}  // namespace

platform::Value NSDictionaryUtils::stringSafeGet(const platform::Value& dict, const std::string& key) {
  return typedGet(dict, key, [](const platform::Value& v) { return v.isString(); });
}

platform::Value NSDictionaryUtils::arraySafeGet(const platform::Value& dict, const std::string& key) {
  return typedGet(dict, key, [](const platform::Value& v) { return v.isArray(); });
}

platform::Value NSDictionaryUtils::dictionarySafeGet(const platform::Value& dict, const std::string& key) {
  return typedGet(dict, key, [](const platform::Value& v) { return v.isDictionary(); });
}

platform::Value NSDictionaryUtils::numberSafeGet(const platform::Value& dict, const std::string& key) {
  return typedGet(dict, key, [](const platform::Value& v) { return v.isNumber(); });
}
