#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/runtime/KivomobileSox.h"
#include "media/runtime/Sox.h"
#include "testing/support/media/runtime/TestBytes.h"

namespace {

using kivotest::bytes;
using kivotest::hex;

// The two marshalling namespaces, for the behaviour they share.
struct KivoSox {
  using PackBuffer = kivomobile::sox::PackBuffer;
  using Pack = kivomobile::sox::Pack;
  using Unpack = kivomobile::sox::Unpack;
  using WriteError = kivomobile::sox::PacketError;
  static constexpr uint32_t kBlock = 2048;
};
struct MediaSox {
  using PackBuffer = sox::PackBuffer;
  using Pack = sox::Pack;
  using Unpack = sox::Unpack;
  using WriteError = sox::PackError;
  static constexpr uint32_t kBlock = 4096;
};

template <class Ns>
class MarshalBothTest : public ::testing::Test {};
using Namespaces = ::testing::Types<KivoSox, MediaSox>;
TYPED_TEST_SUITE(MarshalBothTest, Namespaces);

template <class Pack>
std::string written(const Pack& p) {
  return hex(p.data(), p.size());
}

TYPED_TEST(MarshalBothTest, IntegersAreLittleEndianWithoutPadding) {
  typename TypeParam::PackBuffer buffer;
  typename TypeParam::Pack p(buffer);
  p << uint16_t(258);
  EXPECT_EQ(written(p), "02 01");
  p << uint32_t(1);
  EXPECT_EQ(written(p), "02 01 01 00 00 00");
  p << uint64_t(1) << uint8_t(0xAB);
  EXPECT_EQ(written(p), "02 01 01 00 00 00 01 00 00 00 00 00 00 00 AB");

  typename TypeParam::Unpack up(p.data(), p.size());
  uint16_t a;
  uint32_t b;
  uint64_t c;
  uint8_t d;
  up >> a >> b >> c >> d;
  EXPECT_EQ(a, 258);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(d, 0xAB);
  EXPECT_TRUE(up.empty());
}

TYPED_TEST(MarshalBothTest, VarstrLimitIs65535Bytes) {
  typename TypeParam::PackBuffer buffer;
  typename TypeParam::Pack p(buffer);
  p << std::string(65535, 'x');
  ASSERT_EQ(p.size(), 65537u);
  EXPECT_EQ(hex(p.data(), 2), "FF FF");

  try {
    p << std::string(65536, 'y');
    FAIL() << "a 65536-byte varstr must be refused";
  } catch (const typename TypeParam::WriteError& e) {
    EXPECT_STREQ(e.what(), "push_varstr: varstr too big");
  }
  EXPECT_EQ(p.size(), 65537u);  // nothing of the refused string was written
}

TYPED_TEST(MarshalBothTest, EmptyStringIsTwoZeroBytes) {
  typename TypeParam::PackBuffer buffer;
  typename TypeParam::Pack p(buffer);
  p << std::string();
  EXPECT_EQ(written(p), "00 00");
  typename TypeParam::Unpack up(p.data(), p.size());
  std::string s = "unchanged";
  up >> s;
  EXPECT_EQ(s, "");
  EXPECT_TRUE(up.empty());
}

TYPED_TEST(MarshalBothTest, WriterWithOffsetReservesZeroBytes) {
  typename TypeParam::PackBuffer buffer;
  typename TypeParam::Pack p(buffer, 10);
  EXPECT_EQ(p.size(), 0u);
  EXPECT_EQ(buffer.size(), 10u);
  EXPECT_EQ(p.data(), buffer.data() + 10);
  EXPECT_EQ(hex(buffer.data(), buffer.size()), "00 00 00 00 00 00 00 00 00 00");
  // A second writer on the same buffer appends at the buffer's end and sees what others wrote after its
  // origin.
  typename TypeParam::Pack whole(buffer, 0);
  p << uint8_t(7);
  EXPECT_EQ(whole.size(), 1u);
  EXPECT_EQ(p.size(), 1u);
}

TYPED_TEST(MarshalBothTest, PackBufferBeyondItsBlockLimitThrows) {
  typename TypeParam::PackBuffer buffer;
  typename TypeParam::Pack p(buffer);
  const char byte = 0;
  const uint32_t limit = TypeParam::kBlock * 65536u;
  try {
    // The limit is checked before anything is read from the source.
    p.push(&byte, limit + 1);
    FAIL();
  } catch (const typename TypeParam::WriteError& e) {
    EXPECT_STREQ(e.what(), "append buffer overflow");
  }
  try {
    typename TypeParam::Pack reserving(buffer, limit + 1);
    FAIL();
  } catch (const typename TypeParam::WriteError& e) {
    EXPECT_STREQ(e.what(), "resize buffer overflow");
  }
  EXPECT_EQ(buffer.size(), 0u);
}

TEST(MarshalBlockBuffer, GrowsToExactlyTheBlocksNeeded) {
  kivomobile::sox::PackBuffer buffer;
  const std::string chunk(2000, 'a');
  buffer.append(chunk.data(), 2000);
  EXPECT_EQ(buffer.block(), 1u);
  const char* before = buffer.data();
  buffer.append(chunk.data(), 48);  // fits in the first block
  EXPECT_EQ(buffer.block(), 1u);
  EXPECT_EQ(buffer.data(), before);

  kivomobile::sox::PackBuffer other;
  other.append(chunk.data(), 2000);
  other.append(chunk.data(), 100);
  EXPECT_EQ(other.block(), 2u);
  EXPECT_EQ(other.capacity(), 4096u);
  EXPECT_EQ(std::string(other.data(), other.size()), std::string(2100, 'a'));
}

TEST(MarshalBlockBuffer, SocketBufferStopsAt1024Blocks) {
  using SocketBlocks =
      kivomobile::sox::BlockBuffer<kivomobile::sox::default_block_allocator_malloc_free<8192>, 1024>;
  SocketBlocks buffer;
  std::vector<char> big(8192 * 1024, 'z');
  ASSERT_TRUE(buffer.append(big.data(), uint32_t(big.size())));
  EXPECT_EQ(buffer.block(), 1024u);
  EXPECT_FALSE(buffer.append("x", 1));
  EXPECT_EQ(buffer.size(), 8192u * 1024u);
}

TEST(MarshalBlockBuffer, ReplaceNearTheEndCutsAndAppends) {
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack p(buffer);
  p << uint32_t(0x04030201) << uint32_t(0x08070605);
  p.replace(6, "\xAA\xBB\xCC\xDD", 4);  // pos = size - 2
  EXPECT_EQ(hex(buffer.data(), buffer.size()), "01 02 03 04 05 06 AA BB CC DD");
  p.replace(50, "\xEE", 1);  // beyond the end: appended, not padded
  EXPECT_EQ(hex(buffer.data(), buffer.size()), "01 02 03 04 05 06 AA BB CC DD EE");
  EXPECT_EQ(p.replace_uint16(0, 0x1234), 2u);
  EXPECT_EQ(p.replace_uint32(2, 0xCAFEBABE), 6u);
  EXPECT_EQ(p.replace_uint8(10, 0x99), 11u);
  EXPECT_EQ(hex(buffer.data(), buffer.size()), "34 12 BE BA FE CA AA BB CC DD 99");
}

TEST(MarshalBlockBuffer, AppendFromItsOwnStorageSurvivesGrowth) {
  kivomobile::sox::PackBuffer buffer;
  const std::string block(2048, 'q');
  buffer.append(block.data(), 2048);
  buffer.append(buffer.data(), 2048);  // needs a second block while reading from the first
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(4096, 'q'));
}

TEST(MarshalBlockBuffer, EraseFromTheFrontKeepsTheRestAndFreesWhenEmpty) {
  kivomobile::sox::PackBuffer buffer;
  buffer.append("abcdef", 6);
  buffer.erase(0, 2, false);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "cdef");
  buffer.erase(0, 10, false);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.block(), 0u);
  EXPECT_EQ(buffer.data(), nullptr);
}

// Short input: the call engines' reader throws the read's text and consumes nothing of an integer; the
// media library's reader answers 0.
struct ShortRead {
  const char* name;
  uint32_t available;
  int width;
  const char* text;
};

class ShortReadTest : public ::testing::TestWithParam<ShortRead> {};

TEST_P(ShortReadTest, ThrowsInKivomobileAndYieldsZeroInSox) {
  const ShortRead c = GetParam();
  const std::string input(c.available, '\x11');
  kivomobile::sox::Unpack strict(input.data(), c.available);
  try {
    switch (c.width) {
      case 1:
        strict.pop_uint8();
        break;
      case 2:
        strict.pop_uint16();
        break;
      case 4:
        strict.pop_uint32();
        break;
      case 8:
        strict.pop_uint64();
        break;
      default:
        strict.peek_uint32();
        break;
    }
    FAIL() << c.name;
  } catch (const kivomobile::sox::UnpackError& e) {
    EXPECT_STREQ(e.what(), c.text);
  }
  EXPECT_EQ(strict.size(), c.available);

  sox::Unpack lenient(input.data(), c.available);
  uint64_t v = 1;
  switch (c.width) {
    case 1:
      v = lenient.pop_uint8();
      break;
    case 2:
      v = lenient.pop_uint16();
      break;
    case 4:
      v = lenient.pop_uint32();
      break;
    case 8:
      v = lenient.pop_uint64();
      break;
    default:
      v = 0;
      break;
  }
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(lenient.size(), c.available);
}

INSTANTIATE_TEST_SUITE_P(Widths, ShortReadTest,
                         ::testing::Values(ShortRead{"u8", 0, 1, "pop_uint8: not enough data"},
                                           ShortRead{"u16", 1, 2, "pop_uint16: not enough data"},
                                           ShortRead{"u32", 3, 4, "pop_uint32: not enough data"},
                                           ShortRead{"u64", 7, 8, "pop_uint64: not enough data"},
                                           ShortRead{"peek", 3, 0, "peek_uint32: not enough data"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarshalShortInput, VarstrLongerThanTheInput) {
  const auto input = bytes("05 00 41 42");
  sox::Unpack lenient(input.data(), uint32_t(input.size()));
  EXPECT_EQ(lenient.pop_varstr(), "AB");
  EXPECT_TRUE(lenient.empty());

  kivomobile::sox::Unpack strict(input.data(), uint32_t(input.size()));
  try {
    strict.pop_varstr();
    FAIL();
  } catch (const kivomobile::sox::UnpackError& e) {
    EXPECT_STREQ(e.what(), "pop_fetch_ptr: not enough data");
  }
  EXPECT_EQ(strict.size(), 2u);  // the length was consumed
}

TEST(MarshalShortInput, LenientFetchLowersTheCount) {
  const auto input = bytes("01 02 03");
  sox::Unpack up(input.data(), 3);
  uint32_t n = 10;
  const char* p = up.pop_fetch_ptr(n);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(p, reinterpret_cast<const char*>(input.data()));
  EXPECT_TRUE(up.empty());
}

TEST(MarshalShortInput, StrictPeekDoesNotConsume) {
  const auto input = bytes("0A 00 00 00 FF");
  kivomobile::sox::Unpack up(input.data(), 5);
  EXPECT_EQ(up.peek_uint32(), 10u);
  EXPECT_EQ(up.size(), 5u);
  EXPECT_EQ(up.data(), reinterpret_cast<const char*>(input.data()));
}

TEST(MarshalSox, BoolIsOneByte) {
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  p << true << false;
  EXPECT_EQ(written(p), "01 00");
  const auto input = bytes("07 00");
  sox::Unpack up(input.data(), 2);
  bool a = false, b = true;
  up >> a >> b;
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
}

TEST(MarshalSox, Varstr32HasAFourByteLength) {
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  p.push_varstr32(std::string("hi"));
  EXPECT_EQ(written(p), "02 00 00 00 68 69");
  sox::Unpack up(p.data(), p.size());
  EXPECT_EQ(up.pop_varstr32(), "hi");
}

TEST(MarshalSox, MapIsWrittenInKeyOrderAndKeepsTheFirstOfDuplicateKeys) {
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  const std::map<uint32_t, uint32_t> m{{7, 1}, {3, 2}};
  sox::marshal_container(p, m);
  EXPECT_EQ(written(p), "02 00 00 00 03 00 00 00 02 00 00 00 07 00 00 00 01 00 00 00");

  const auto input = bytes("02 00 00 00 03 00 00 00 02 00 00 00 03 00 00 00 09 00 00 00");
  sox::Unpack up(input.data(), uint32_t(input.size()));
  std::map<uint32_t, uint32_t> read;
  sox::unmarshal_container(up, std::inserter(read, read.begin()));
  EXPECT_EQ(read, (std::map<uint32_t, uint32_t>{{3, 2}}));
}

TEST(MarshalSox, MapOfStringsAndSetsRoundTrip) {
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  const std::map<uint32_t, std::string> names{{2, "two"}, {1, "one"}};
  const std::set<uint64_t> ids{9, 4, 4};
  sox::marshal_container(p, names);
  sox::marshal_container(p, ids);

  sox::Unpack up(p.data(), p.size());
  std::map<uint32_t, std::string> names2;
  std::set<uint64_t> ids2;
  sox::unmarshal_container(up, std::inserter(names2, names2.begin()));
  sox::unmarshal_container(up, std::inserter(ids2, ids2.begin()));
  EXPECT_EQ(names2, names);
  EXPECT_EQ(ids2, ids);
  EXPECT_TRUE(up.empty());
}

TEST(MarshalContainers, CountBeyondTheInputStopsAtWhatTheBytesHold) {
  // Count 0xFFFFFFFF with two uint32 elements behind it.
  const auto input = bytes("FF FF FF FF 01 00 00 00 02 00 00 00 03 00");
  sox::Unpack lenient(input.data(), uint32_t(input.size()));
  std::vector<uint32_t> read;
  sox::unmarshal_container(lenient, std::back_inserter(read));
  EXPECT_EQ(read, (std::vector<uint32_t>{1, 2}));

  kivomobile::sox::Unpack strict(input.data(), uint32_t(input.size()));
  std::vector<uint16_t> shorts;
  EXPECT_THROW(kivomobile::sox::unmarshal_container(strict, std::back_inserter(shorts)),
               kivomobile::sox::UnpackError);
  EXPECT_EQ(shorts.size(), 5u);  // the five whole uint16 values before the input ran out
}

TEST(MarshalContainers, VectorOfUint16RoundTrips) {
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack p(buffer);
  const std::vector<uint16_t> v{1, 0x0203};
  kivomobile::sox::marshal_container(p, v);
  EXPECT_EQ(written(p), "02 00 00 00 01 00 03 02");
  kivomobile::sox::Unpack up(p.data(), p.size());
  std::vector<uint16_t> read;
  kivomobile::sox::unmarshal_container(up, std::back_inserter(read));
  EXPECT_EQ(read, v);
}

class Point : public kivomobile::sox::Marshallable {
 public:
  void marshal(kivomobile::sox::Pack& p) const override { p << x << name; }
  void unmarshal(const kivomobile::sox::Unpack& p) override { p >> x >> name; }
  uint32_t x = 0;
  std::string name;
};

TEST(MarshalRecords, RecordFieldsFollowEachOtherAndStopAtTheFirstShortField) {
  Point a;
  a.x = 5;
  a.name = "ab";
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack p(buffer);
  p << a;
  EXPECT_EQ(written(p), "05 00 00 00 02 00 61 62");

  Point b;
  kivomobile::sox::Unpack cut(p.data(), 5);
  EXPECT_THROW(cut >> b, kivomobile::sox::UnpackError);
  EXPECT_EQ(b.x, 5u);  // assigned before the string ran short
}

TEST(MarshalRecords, TraceWritesTheDefaultText) {
  Point a;
  std::ostringstream os;
  a.trace(os);
  EXPECT_EQ(os.str(), "trace Marshallable [ not immplement ]");

  sox::Voidmable v;
  std::ostringstream os2;
  v.trace(os2);
  EXPECT_EQ(os2.str(), "trace Marshallable [ not immplement ]");
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  p << v;
  EXPECT_EQ(p.size(), 0u);
}

}  // namespace
