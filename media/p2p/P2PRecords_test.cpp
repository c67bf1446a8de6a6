#include "media/p2p/P2PRecords.h"

#include <gtest/gtest.h>

#include "media/runtime/TestBytes.h"

namespace {

TEST(DelayCalculatorTest, MeanIsTruncatedAndEmptyIsZero) {
  DelayCalculator d;
  EXPECT_EQ(d.getDelay(), 0u);
  for (uint32_t v : {10u, 20u, 31u}) d.addDelay(v);
  EXPECT_EQ(d.getDelay(), 20u);  // 61 / 3
  d.reset();
  EXPECT_EQ(d.getDelay(), 0u);
  d.addDelay(7);
  EXPECT_EQ(d.getDelay(), 7u);
}

TEST(DelayCalculatorTest, TotalWrapsModulo32Bits) {
  DelayCalculator d;
  d.addDelay(0xFFFFFFF0u);
  d.addDelay(0x20u);
  EXPECT_EQ(d.total(), 0x10u);
  EXPECT_EQ(d.getDelay(), 8u);
}

TEST(SubStreamStatusTest, MarshalsTheWorkedExample) {
  protocol::session::SubStreamStatus s;
  s.first = 1, s.second = 2, s.values = {3, 4}, s.delay = 5, s.last = 6;
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  s.marshal(p);
  EXPECT_EQ(kivotest::hex(p.data(), p.size()),
            "01 00 02 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00");

  protocol::session::SubStreamStatus back;
  back.values = {9};  // items are appended to what is there
  sox::Unpack u(p.data(), p.size());
  back.unmarshal(u);
  EXPECT_EQ(back.first, 1);
  EXPECT_EQ(back.second, 2u);
  EXPECT_EQ(back.values, (std::vector<uint32_t>{9, 3, 4}));
  EXPECT_EQ(back.delay, 5u);
  EXPECT_EQ(back.last, 6);
  back.reset();
  EXPECT_TRUE(back.values.empty());
}

TEST(SubStreamStatusTest, EmptyListIs16BytesAndShortInputReadsZeros) {
  protocol::session::SubStreamStatus s;
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  s.marshal(p);
  EXPECT_EQ(p.size(), 16u);
  // A count that promises more items than the bytes hold stops at the end of the input.
  const auto bytes = kivotest::bytes("01 00 02 00 00 00 FF FF FF FF 03 00 00 00");
  protocol::session::SubStreamStatus r;
  for (size_t n = 0; n <= bytes.size(); ++n) {
    sox::Unpack u(bytes.data(), n);
    r.reset();
    r.unmarshal(u);
    EXPECT_LE(r.values.size(), 1u);
  }
  EXPECT_EQ(r.values, (std::vector<uint32_t>{3}));
}

}  // namespace
