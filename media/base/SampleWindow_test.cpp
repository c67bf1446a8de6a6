#include "media/base/SampleWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using MediaLibrary::SampleWindow;

namespace {

struct Stats {
  int32_t average, minimum, maximum;
  bool operator==(const Stats& o) const {
    return average == o.average && minimum == o.minimum && maximum == o.maximum;
  }
};

Stats statsOf(const SampleWindow& w) {
  Stats s{};
  w.GetStats(&s.average, &s.minimum, &s.maximum);
  return s;
}

std::ostream& operator<<(std::ostream& os, const Stats& s) {
  return os << "{avg " << s.average << ", min " << s.minimum << ", max " << s.maximum << "}";
}

}  // namespace

TEST(SampleWindowTest, EmptyWindowReportsItsStartValues) {
  SampleWindow w;
  EXPECT_EQ(statsOf(w), (Stats{0, INT_MAX, -1}));
}

TEST(SampleWindowTest, WorkedExamples) {
  struct Case {
    int32_t capacity;
    std::vector<int32_t> values;
    Stats expected;
  };
  const Case cases[] = {
      {2, {5, 3}, {4, 3, 5}},
      {2, {5, 3, 7}, {5, 3, 7}},          // 5 (the maximum) left: rescan
      {30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {5, 1, 10}},  // average over 10 values, not 30
      {3, {1, 5, 9, 5}, {6, 5, 9}},       // 1 (the minimum) left: rescan
      {3, {4, 1, 9, 5, 6}, {6, 5, 9}},    // ring {5,6,9}
      {3, {4, 1, 9, 4}, {4, 1, 9}},       // 4 left, neither extreme: no rescan needed
      {2, {-5, -3}, {-4, -5, -1}},        // meant for non-negative values: maximum stays -1
      {1, {2, 4, 6}, {5, 4, 6}},          // capacity raised to 2
      {1000, std::vector<int32_t>(300, 7), {7, 7, 7}},  // capacity lowered to 256
  };
  for (const Case& c : cases) {
    SampleWindow w;
    w.SetCapacity(c.capacity);
    for (int32_t v : c.values) w.Add(v);
    EXPECT_EQ(statsOf(w), c.expected) << "capacity " << c.capacity << ", " << c.values.size() << " values";
  }
}

TEST(SampleWindowTest, CapacityIsBoundedAndResetsTheWindow) {
  SampleWindow w;
  w.SetCapacity(1000);
  for (int i = 1; i <= 257; ++i) w.Add(i);
  // 256 slots: 1 has left, the average is over 2..257.
  EXPECT_EQ(statsOf(w), (Stats{129, 2, 257}));
  w.SetCapacity(0);
  EXPECT_EQ(statsOf(w), (Stats{0, INT_MAX, -1}));
  w.Add(4);
  w.Add(8);
  w.Add(6);
  EXPECT_EQ(statsOf(w), (Stats{7, 6, 8}));
}
