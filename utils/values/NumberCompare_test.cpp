#include "utils/values/NumberCompare.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using platform::Value;

TEST(NumberCompareTest, ComparesByValueAcrossKinds) {
  struct Case {
    Value a, b;
    bool equal;
  };
  const Case cases[] = {
      {Value(3), Value(3.0), true},
      {Value(3.0), Value(3), true},
      {Value(3), Value(4), false},
      {Value(3), Value(3.5), false},
      {Value(2.5), Value(2.5), true},
      {Value(true), Value(1), true},
      {Value(false), Value(0.0), true},
      {Value(int64_t{9007199254740993}), Value(9007199254740992.0), false},  // not equal once rounded
      {Value(int64_t{9007199254740993}), Value(int64_t{9007199254740993}), true},
      {Value(int64_t{INT64_MAX}), Value(9223372036854775808.0), false},
      {Value(1), Value(std::nan("")), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isSafeEqualToNumber(c.a, c.b), c.equal) << c.a.debugDescription() << " vs " << c.b.debugDescription();
}

TEST(NumberCompareTest, AbsentOrNonNumberIsNeverEqual) {
  EXPECT_FALSE(isSafeEqualToNumber(Value(3), Value()));
  EXPECT_FALSE(isSafeEqualToNumber(Value(), Value(3)));
  EXPECT_FALSE(isSafeEqualToNumber(Value(), Value()));
  EXPECT_FALSE(isSafeEqualToNumber(Value(3), Value::null()));
  EXPECT_FALSE(isSafeEqualToNumber(Value(3), Value("3")));
}

}  // namespace
