/*
 * Exercises JSON parsing and writing of Value, its comparisons and conversions, and the copying of
 * a struct's fields to and from a dictionary by PropertyList. Parsing answers something that may
 * be empty, so the tests assert on it before they look inside.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"

using platform::Value;

TEST(ValueTest, JsonRoundTripKeepsKinds) {
  auto v = Value::fromJson(R"({"a":1,"b":2.5,"c":"x","d":[true,null],"e":{"f":-3},"g":18446744073709551615})");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)["a"].isInt());
  EXPECT_TRUE((*v)["b"].isDouble());
  EXPECT_TRUE((*v)["d"].at(1).isNull());
  EXPECT_TRUE((*v)["missing"].isNone());
  EXPECT_EQ((*v)["e"]["f"].asInt(), -3);
  EXPECT_TRUE((*v)["g"].isDouble());  // beyond int64 range
  auto again = Value::fromJson(v->toJson());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *v);
}

TEST(ValueTest, MalformedJsonAnswersNothing) {
  // Covers empty text, an unclosed object, an array cut off after a comma, a member without a
  // value and a shortened literal; the input is printed when a case fails.
  for (const char* bad : {"", "{", "[1,", "{\"a\":}", "nul"}) EXPECT_FALSE(Value::fromJson(bad)) << bad;
}

TEST(ValueTest, DeeplyNestedJsonIsRefusedNotOverflowed) {
  // 100000 levels could exhaust the stack of a recursive parser. The next cases place the nesting
  // limit between 200, accepted, and 300, refused.
  EXPECT_FALSE(Value::fromJson(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_FALSE(Value::fromJson(std::string(300, '[') + std::string(300, ']')));
  auto fine = Value::fromJson(std::string(200, '[') + std::string(200, ']'));
  ASSERT_TRUE(fine);
  EXPECT_TRUE(fine->isArray());
}

TEST(ValueTest, TaggedJsonKeepsBytes) {
  Value v;
  v.set("blob", platform::Bytes{1, 2, 3, 250});
  // JSON has no byte type, so both the writer and the reader are given the flag for the tagged
  // form.
  auto back = Value::fromJson(v.toJson(false, true), true);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["blob"].asBytes(), (platform::Bytes{1, 2, 3, 250}));
}

TEST(ValueTest, NumbersCompareAcrossKinds) {
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_EQ(Value(true), Value(1));
  EXPECT_NE(Value(1), Value("1"));
  // Text that is no number answers the fallback passed in.
  EXPECT_EQ(Value("s").asInt(7), 7);
}

struct Rec {
  uint32_t uid = 0;
  std::string name;
  bool vip = false;
  double score = 0;
  static const platform::PropertyList& properties() {
    // Built once, on the first call; the names given here become the dictionary's keys.
    static const platform::PropertyList list = platform::PropertyList::of<Rec>()
                                                   .add("uid", &Rec::uid)
                                                   .add("name", &Rec::name)
                                                   .add("vip", &Rec::vip)
                                                   .add("score", &Rec::score);
    return list;
  }
};

TEST(PropertyListTest, DictionaryRoundTrip) {
  Rec r{42, "kv", true, 1.5};
  auto dict = Rec::properties().toDictionary(&r);
  EXPECT_EQ(dict["uid"].asInt(), 42);
  Rec back;
  back.name = "keep";
  dict.erase("name");
  Rec::properties().fromDictionary(&back, dict);
  EXPECT_EQ(back.uid, 42u);
  EXPECT_EQ(back.name, "keep");  // absent keys leave fields alone
  EXPECT_TRUE(back.vip);
  EXPECT_DOUBLE_EQ(back.score, 1.5);
}
