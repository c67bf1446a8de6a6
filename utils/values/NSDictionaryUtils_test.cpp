#include "utils/values/NSDictionaryUtils.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using platform::Value;

Value parsed() {
  auto v = Value::fromJson(R"({"text":"abc","empty":"","list":[1,2],"none":[],"dict":{"a":1},"int":7,
                               "real":2.5,"flag":true,"nul":null})");
  EXPECT_TRUE(v.has_value());
  return *v;
}

TEST(NSDictionaryUtilsTest, EachReadAnswersOnlyItsOwnKind) {
  const Value json = parsed();
  struct Case {
    const char* key;
    bool string, array, dictionary, number;
  };
  const Case cases[] = {
      {"text", true, false, false, false},  {"empty", true, false, false, false},
      {"list", false, true, false, false},  {"none", false, true, false, false},
      {"dict", false, false, true, false},  {"int", false, false, false, true},
      {"real", false, false, false, true},  {"flag", false, false, false, true},
      {"nul", false, false, false, false},  {"missing", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!NSDictionaryUtils::stringSafeGet(json, c.key).isNone(), c.string) << c.key;
    EXPECT_EQ(!NSDictionaryUtils::arraySafeGet(json, c.key).isNone(), c.array) << c.key;
    EXPECT_EQ(!NSDictionaryUtils::dictionarySafeGet(json, c.key).isNone(), c.dictionary) << c.key;
    EXPECT_EQ(!NSDictionaryUtils::numberSafeGet(json, c.key).isNone(), c.number) << c.key;
  }
}

TEST(NSDictionaryUtilsTest, AnsweredValuesAreTheStoredOnes) {
  const Value json = parsed();
  EXPECT_EQ(NSDictionaryUtils::stringSafeGet(json, "text").asString(), "abc");
  EXPECT_TRUE(NSDictionaryUtils::stringSafeGet(json, "empty").isString());
  EXPECT_EQ(NSDictionaryUtils::stringSafeGet(json, "empty").asString(), "");
  EXPECT_EQ(NSDictionaryUtils::arraySafeGet(json, "list").size(), 2u);
  EXPECT_TRUE(NSDictionaryUtils::arraySafeGet(json, "none").isArray());
  EXPECT_EQ(NSDictionaryUtils::dictionarySafeGet(json, "dict")["a"].asInt(), 1);
  EXPECT_EQ(NSDictionaryUtils::numberSafeGet(json, "int").asInt(), 7);
  EXPECT_DOUBLE_EQ(NSDictionaryUtils::numberSafeGet(json, "real").asDouble(), 2.5);
}

TEST(NSDictionaryUtilsTest, NoDictionaryGivesNothing) {
  const Value notDicts[] = {Value(), Value::null(), Value("text"), Value(3), Value(Value::Array{Value("text")})};
  for (const auto& d : notDicts) {
    EXPECT_TRUE(NSDictionaryUtils::stringSafeGet(d, "text").isNone());
    EXPECT_TRUE(NSDictionaryUtils::arraySafeGet(d, "text").isNone());
    EXPECT_TRUE(NSDictionaryUtils::dictionarySafeGet(d, "text").isNone());
    EXPECT_TRUE(NSDictionaryUtils::numberSafeGet(d, "text").isNone());
  }
}

TEST(NSDictionaryUtilsTest, GeneratedValuesAnswerTheStoredValueOrNothing) {
  std::mt19937 rng(11);
  auto randomValue = [&rng]() -> Value {
    switch (rng() % 8) {
      case 0: return Value();
      case 1: return Value::null();
      case 2: return Value(static_cast<int64_t>(rng()));
      case 3: return Value(static_cast<double>(rng()) / 7);
      case 4: return Value(rng() % 2 == 0);
      case 5: return Value(std::string(rng() % 4, 'x'));
      case 6: return Value(Value::Array(rng() % 3, Value(1)));
      default: return Value(Value::Dictionary{{"k", Value(1)}});
    }
  };
  for (int i = 0; i < 20000; ++i) {
    Value dict = rng() % 10 == 0 ? randomValue() : Value(Value::Dictionary{{"k", randomValue()}});
    const Value& stored = dict["k"];
    const std::pair<Value, bool> answers[] = {
        {NSDictionaryUtils::stringSafeGet(dict, "k"), stored.isString()},
        {NSDictionaryUtils::arraySafeGet(dict, "k"), stored.isArray()},
        {NSDictionaryUtils::dictionarySafeGet(dict, "k"), stored.isDictionary()},
        {NSDictionaryUtils::numberSafeGet(dict, "k"), stored.isNumber()},
    };
    for (const auto& [answer, expected] : answers) {
      if (expected)
        ASSERT_EQ(answer, stored);
      else
        ASSERT_TRUE(answer.isNone());
    }
  }
}

}  // namespace
