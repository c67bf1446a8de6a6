/*
 * Checks the H.264 parsers (NALUnit, SeqParamSet, SliceHeader) against bitstreams built in memory.
 * BitWriter turns fields into a NAL payload, MakeSps uses it to lay out a sequence parameter set
 * from an SpsShape, and UnitOver frames a payload and returns a unit located in it. The tests go
 * from finding units and reading bits up to parameter sets and slice headers, mostly as tables of
 * cases. Besides well-formed input they feed truncated, random and oversized values, which the
 * parsers have to stop at and refuse.
 */
#include "media/codec/H264Parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a NAL payload bit by bit: header byte, fields, stop bit, then emulation prevention.
class BitWriter {
 public:
  // Appends the low n bits of value, highest first, and returns the writer so that fields chain in
  // stream order. With n = 0 it adds nothing, which UE(0) relies on.
  BitWriter& Bits(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back(int((value >> i) & 1));
    return *this;
  }
  BitWriter& Bit(int b) { return Bits(uint64_t(b), 1); }
  // Unsigned Exp-Golomb: as many zeros as v + 1 has bits after its leading one, then v + 1 itself.
  // For v = 3 the code is 4, binary 100, so width is 2 and 00100 is written. The 64-bit type keeps
  // v + 1 from wrapping at 0xFFFFFFFF.
  BitWriter& UE(uint64_t v) {
    uint64_t code = v + 1;
    int width = 0;
    while ((code >> width) > 1) ++width;
    Bits(0, width);
    return Bits(code, width + 1);
  }
  // The signed values 0, 1, -1, 2, -2 go out as ue 0, 1, 2, 3, 4.
  BitWriter& SE(int64_t v) { return UE(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }
  // Stop bit, byte alignment, and 03 after every two zero bytes that precede a byte <= 3.
  Bytes Payload() const {
    // Works on a copy, so the call leaves the writer as it was.
    std::vector<int> b = bits_;
    b.push_back(1);
    while (b.size() % 8 != 0) b.push_back(0);
    Bytes raw;
    for (size_t i = 0; i < b.size(); i += 8) {
      uint8_t v = 0;
      for (size_t k = 0; k < 8; ++k) v = uint8_t((v << 1) | b[i + k]);
      raw.push_back(v);
    }
    Bytes out;
    int zeros = 0;
    for (uint8_t v : raw) {
      // The count restarts at an inserted 03 and then takes in v itself: raw 00 00 00 01 becomes
      // 00 00 03 00 01, with no second 03 because just one zero stands before the 01.
      if (zeros >= 2 && v <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(v);
      zeros = v == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<int> bits_;
};

// Values in their coded form: the defaults give (10 + 1) * 16 = 176 by (8 + 1) * 16 = 144. The
// 64-bit fields leave room for values far beyond what the parser may accept.
struct SpsShape {
  int profile = 66;
  uint64_t widthMbsMinus1 = 10;
  uint64_t heightUnitsMinus1 = 8;
  int frameMbsOnly = 1;
  uint64_t pocType = 2;
  uint64_t pocCycle = 0;
  bool scalingMatrix = false;
  bool crop = false;
  uint64_t cropBottom = 0;
  bool timing = false;
  uint32_t unitsInTick = 0;
  uint32_t timeScale = 0;
  bool hrd = false;
  uint64_t cpbCountMinus1 = 0;
  uint64_t log2FrameNumMinus4 = 0;
};

// Writes the fields in the order the standard fixes; one left out or moved shifts all that follow,
// and the parser would read wrong values. The video usability block is written when timing or hrd
// asks for it.
Bytes MakeSps(const SpsShape& s) {
  BitWriter w;
  w.Bits(0x67, 8).Bits(uint64_t(s.profile), 8).Bits(0, 8).Bits(40, 8).UE(0);
  if (s.profile == 100) {
    w.UE(1).UE(0).UE(0).Bit(0).Bit(s.scalingMatrix ? 1 : 0);
    if (s.scalingMatrix) {
      for (int i = 0; i < 8; ++i) {
        // Two of the eight lists are present: list 0, a 4x4 one with all 16 deltas, and list 6,
        // the first 8x8 one, which ends early.
        w.Bit(i == 0 || i == 6 ? 1 : 0);
        if (i == 0)
          for (int k = 0; k < 16; ++k) w.SE(k % 3 - 1);
        if (i == 6) w.SE(-8);  // next becomes 0: the rest of the list repeats the last value
      }
    }
  }
  w.UE(s.log2FrameNumMinus4).UE(s.pocType);
  if (s.pocType == 0) w.UE(2);
  if (s.pocType == 1) {
    w.Bit(0).SE(1).SE(-1).UE(s.pocCycle);
    // The cap keeps the row that declares 0xFFFFFFFE entries from writing billions of codes; the
    // declared count still goes out in full.
    for (uint64_t i = 0; i < s.pocCycle && i < 300; ++i) w.SE(int64_t(i) - 2);
  }
  w.UE(1).Bit(0).UE(s.widthMbsMinus1).UE(s.heightUnitsMinus1).Bit(s.frameMbsOnly);
  if (s.frameMbsOnly == 0) w.Bit(0);
  w.Bit(1).Bit(s.crop ? 1 : 0);
  if (s.crop) w.UE(0).UE(0).UE(0).UE(s.cropBottom);
  bool vui = s.timing || s.hrd;
  w.Bit(vui ? 1 : 0);
  if (vui) {
    w.Bit(1).Bits(255, 8).Bits(1, 16).Bits(1, 16);  // aspect ratio with explicit sample aspect
    w.Bit(0).Bit(1).Bits(5, 3).Bit(0).Bit(1).Bits(1, 8).Bits(1, 8).Bits(1, 8);
    w.Bit(1).UE(0).UE(0);
    w.Bit(s.timing ? 1 : 0);
    if (s.timing) w.Bits(s.unitsInTick, 32).Bits(s.timeScale, 32).Bit(1);
    w.Bit(s.hrd ? 1 : 0);
    if (s.hrd) {
      w.UE(s.cpbCountMinus1).Bits(4, 4).Bits(2, 4);
      // There is one entry more than the coded count: 31 writes 32. The cap of 40 leaves that row
      // whole and bounds the huge one.
      for (uint64_t i = 0; i <= s.cpbCountMinus1 && i < 40; ++i) w.UE(1000).UE(2000).Bit(0);
      w.Bits(23, 5).Bits(23, 5).Bits(23, 5).Bits(24, 5);
    }
    w.Bit(0);
    // The low-delay flag exists in the stream just when a buffer description was written.
    if (s.hrd) w.Bit(0);
    w.Bit(0).Bit(1).Bit(1).UE(2).UE(1).UE(16).UE(16).UE(0).UE(4);
  }
  return w.Payload();
}

// The size goes in front as a big-endian 4-byte number, so 3 bytes of payload get 00 00 00 03. An
// empty payload has to be located too, since the prefix test starts at length 0. The buffer's
// address is taken after the insert, which may move the bytes.
NALUnit UnitOver(const Bytes& payload) {
  NALUnit unit;
  // Length-prefixed framing of exactly the payload. Each call reuses one buffer, so a unit is valid until
  // the next call.
  static thread_local Bytes buffer;
  buffer = {uint8_t(payload.size() >> 24), uint8_t(payload.size() >> 16), uint8_t(payload.size() >> 8),
            uint8_t(payload.size())};
  buffer.insert(buffer.end(), payload.begin(), payload.end());
  EXPECT_TRUE(unit.Locate(buffer.data(), int32_t(buffer.size()), 4, false));
  return unit;
}

}  // namespace

TEST(NALUnitTest, LocatesAnnexBUnitsBetweenStartCodes) {
  const Bytes buf = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80};
  NALUnit unit;
  ASSERT_TRUE(unit.Locate(buf.data(), int32_t(buf.size()), 0, false));
  EXPECT_EQ(unit.Prefix(), buf.data());
  EXPECT_EQ(unit.Start(), buf.data() + 4);
  EXPECT_EQ(unit.Length(), 2);  // the zero run of the next start code stays outside
  EXPECT_EQ(unit.Type(), kNalSps);

  // Walks on from the end of the last unit: offset 4 + 2 = 6, which leaves 8 bytes.
  const uint8_t* next = unit.Start() + unit.Length();
  int32_t rest = int32_t(buf.data() + buf.size() - next);
  EXPECT_FALSE(unit.Locate(next, rest, 0, false));  // the last unit needs lastRunsToEnd
  ASSERT_TRUE(unit.Locate(next, rest, 0, true));
  EXPECT_EQ(unit.Prefix(), buf.data() + 6);
  EXPECT_EQ(unit.Start(), buf.data() + 10);
  EXPECT_EQ(unit.Length(), 4);
  EXPECT_EQ(unit.Type(), kNalPps);
}

// Every row passes lastRunsToEnd as true, so a single start code is enough to bound a unit.
TEST(NALUnitTest, LocateFailures) {
  struct Case {
    std::string name;
    Bytes buf;
    int lengthSize;
    bool found;
    int length;
  };
  // The six-byte prefix declares length 1 and one byte follows, so the unit would fit; it is the
  // prefix width that gets refused. The length 0xFFFFFFFF covers a value that is negative as a
  // signed 32-bit number.
  const Case cases[] = {
      {"start code whose 01 ends the buffer", {0xAA, 0x00, 0x00, 0x01}, 0, false, 0},
      {"one byte after the start code", {0x00, 0x00, 0x01, 0x65}, 0, true, 1},
      {"no start code", {0x00, 0x00, 0x02, 0x65, 0x00}, 0, false, 0},
      {"empty", {}, 0, false, 0},
      {"length prefix fits", {0x00, 0x00, 0x00, 0x02, 0x65, 0x88}, 4, true, 2},
      {"length prefix one byte too long", {0x00, 0x00, 0x00, 0x03, 0x65, 0x88}, 4, false, 0},
      {"prefix longer than the buffer", {0x00, 0x00}, 4, false, 0},
      {"huge declared length", {0xFF, 0xFF, 0xFF, 0xFF, 0x65}, 4, false, 0},
      {"two-byte prefix", {0x00, 0x01, 0x41}, 2, true, 1},
      {"prefix wider than four bytes", {0, 0, 0, 0, 0, 1, 0x41}, 6, false, 0},
  };
  for (const auto& c : cases) {
    NALUnit unit;
    EXPECT_EQ(unit.Locate(c.buf.data(), int32_t(c.buf.size()), c.lengthSize, true), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(unit.Length(), c.length) << c.name;
    }
  }
}

TEST(NALUnitTest, NextByteDropsEmulationPrevention) {
  struct Case {
    Bytes payload;
    Bytes read;
  };
  // Reading goes on past the payload's end where an escape was dropped: 00 00 03 01 holds three
  // real bytes, and the fourth read gives 0.
  const Case cases[] = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01, 0x00}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {{0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03}},  // a third zero does not start an escape
      {{0x05, 0x00, 0x03}, {0x05, 0x00, 0x03}},
  };
  for (const auto& c : cases) {
    NALUnit unit;
    Bytes framed = {0, 0, 0, uint8_t(c.payload.size())};
    framed.insert(framed.end(), c.payload.begin(), c.payload.end());
    ASSERT_TRUE(unit.Locate(framed.data(), int32_t(framed.size()), 4, false));
    Bytes read;
    for (size_t i = 0; i < c.read.size(); ++i) read.push_back(unit.NextByte());
    EXPECT_EQ(read, c.read);
  }
}

TEST(NALUnitTest, ExpGolombCodes) {
  // Bits 1 010 011 00100 00101 0001000: ue 0 1 2 3 4 7; se 0 1 -1 2 -2 4.
  const Bytes payload = {0xA6, 0x42, 0x88, 0x00};
  // The codes take 1 + 3 + 3 + 5 + 5 + 7 = 24 bits and end exactly with the third byte, so the
  // last read must not count as an overrun.
  NALUnit unit = UnitOver(payload);
  const uint32_t ue[] = {0, 1, 2, 3, 4, 7};
  for (uint32_t v : ue) EXPECT_EQ(unit.ReadUE(), v);
  unit.RewindBits();
  const int32_t se[] = {0, 1, -1, 2, -2, 4};
  for (int32_t v : se) EXPECT_EQ(unit.ReadSE(), v);
  EXPECT_FALSE(unit.Overrun());
}

TEST(NALUnitTest, HugeAndEndlessExpGolombCodesStop) {
  // 31 zeros, a one and 31 ones: the largest value a 32-bit ue can carry.
  BitWriter w;
  // The value is 2^31 + (2^31 - 1) - 1 = 0xFFFFFFFE. Being even, it maps to the signed value
  // -(0xFFFFFFFE / 2) = -2147483647, which still fits in int32_t.
  w.Bits(0, 31).Bit(1).Bits(0x7FFFFFFF, 31);
  Bytes biggest = w.Payload();
  NALUnit unit = UnitOver(biggest);
  EXPECT_EQ(unit.ReadUE(), 0xFFFFFFFEu);
  EXPECT_FALSE(unit.Overrun());
  unit.RewindBits();
  EXPECT_EQ(unit.ReadSE(), -2147483647);

  BitWriter more;
  // One leading zero more than a 32-bit code can have. The bits are all there, yet the read gives
  // 0 and sets Overrun(), so that flag also stands for a code that is too long.
  more.Bits(0, 32).Bit(1).Bits(0, 32);
  Bytes tooLong = more.Payload();
  unit = UnitOver(tooLong);
  EXPECT_EQ(unit.ReadUE(), 0u);
  EXPECT_TRUE(unit.Overrun());

  // A payload of zeros, and reading past the end of one: every bit reads 0, and the read still ends.
  for (const Bytes& zeros : {Bytes(4096, 0), Bytes{0x80}}) {
    unit = UnitOver(zeros);
    // Uses up the single byte of the second payload, so the next read starts past its end.
    unit.ReadBits(8);
    EXPECT_EQ(unit.ReadUE(), 0u);
    EXPECT_TRUE(unit.Overrun());
    unit.RewindBits();
    EXPECT_FALSE(unit.Overrun());
  }
}

TEST(NALUnitTest, SkipBitsCountsExactly) {
  const Bytes payload = {0xFE, 0x80, 0x40};
  NALUnit unit = UnitOver(payload);
  // BitsLeft() counts the unread bits of the current byte, not of the unit: after 7 + 1 bits it is
  // 0 although two bytes remain.
  unit.ReadBits(7);
  unit.SkipBits(1);
  EXPECT_EQ(unit.BitsLeft(), 0);
  EXPECT_EQ(unit.ReadBit(), 1u);  // first bit of the next byte
  unit.SkipBits(10);              // 7 bits of 0x80, then 3 of 0x40
  EXPECT_EQ(unit.BitsLeft(), 5);
  EXPECT_EQ(unit.ReadBits(5), 0u);
  unit.RewindBits();
  unit.SkipBits(16);
  EXPECT_EQ(unit.BitsLeft(), 0);
  EXPECT_EQ(unit.ReadBits(8), 0x40u);
}

TEST(SeqParamSetTest, ParsesShapes) {
  struct Case {
    std::string name;
    SpsShape shape;
    bool ok;
    int width;
    int height;
    uint32_t maxFps;
  };
  SpsShape base;
  // Edits a copy of the base shape, so each row names just what sets it apart and no row affects
  // another.
  auto with = [&](auto edit) {
    SpsShape s = base;
    edit(s);
    return s;
  };
  // Sizes are coded as macroblock counts less one: 124 gives 125 * 16 = 2000, the last width
  // taken, and 125 gives 2016. Field coding doubles the height, so 34 map units give 34 * 16 * 2 =
  // 1088. The time scale counts fields, so the rate is halved and rounded: 60000 / 1001 / 2 =
  // 29.97 becomes 30.
  const Case cases[] = {
      {"176x144 baseline", base, true, 176, 144, 0},
      {"width 2000 accepted", with([](SpsShape& s) { s.widthMbsMinus1 = 124; }), true, 2000, 144, 0},
      {"width 2016 refused", with([](SpsShape& s) { s.widthMbsMinus1 = 125; }), false, 0, 0, 0},
      {"1920x1080 high with crop", with([](SpsShape& s) {
         // Cropping is reported apart from the encoded size: the height stays 68 * 16 = 1088, and
         // a coded bottom crop of 4 stands for 8 lines, leaving 1080 visible.
         s.profile = 100;
         s.widthMbsMinus1 = 119;
         s.heightUnitsMinus1 = 67;
         s.crop = true;
         s.cropBottom = 4;
         s.pocType = 0;
       }),
       true, 1920, 1088, 0},
      {"high with scaling matrix", with([](SpsShape& s) {
         s.profile = 100;
         s.scalingMatrix = true;
       }),
       true, 176, 144, 0},
      {"field coded, 34 map units", with([](SpsShape& s) {
         s.frameMbsOnly = 0;
         s.heightUnitsMinus1 = 33;
       }),
       true, 176, 1088, 0},
      {"field coded, limit tested before doubling", with([](SpsShape& s) {
         s.frameMbsOnly = 0;
         // 80 map units are 1280 lines when the limit is tested and 2560 once doubled.
         s.heightUnitsMinus1 = 79;
       }),
       true, 176, 2560, 0},
      {"poc type 1 with a cycle", with([](SpsShape& s) {
         s.pocType = 1;
         s.pocCycle = 5;
       }),
       true, 176, 144, 0},
      {"poc type 3 refused", with([](SpsShape& s) { s.pocType = 3; }), false, 0, 0, 0},
      {"timing 60000/1001", with([](SpsShape& s) {
         s.timing = true;
         s.unitsInTick = 1001;
         s.timeScale = 60000;
       }),
       true, 176, 144, 30},
      {"timing 50/1", with([](SpsShape& s) {
         s.timing = true;
         s.unitsInTick = 1;
         s.timeScale = 50;
       }),
       true, 176, 144, 25},
      {"zero tick gives no rate", with([](SpsShape& s) {
         s.timing = true;
         s.unitsInTick = 0;
         s.timeScale = 50;
       }),
       true, 176, 144, 0},
      {"tick beyond 2^31 gives no rate", with([](SpsShape& s) {
         s.timing = true;
         s.unitsInTick = 0x80000000u;
         s.timeScale = 50;
       }),
       true, 176, 144, 0},
      {"hrd with 32 buffers", with([](SpsShape& s) {
         s.hrd = true;
         s.cpbCountMinus1 = 31;
         s.timing = true;
         s.unitsInTick = 1;
         s.timeScale = 60;
       }),
       true, 176, 144, 30},
      // Values no stream can carry must fail rather than drive loops or overflow.
      {"huge width", with([](SpsShape& s) { s.widthMbsMinus1 = 0xFFFFFFFEu; }), false, 0, 0, 0},
      {"huge height", with([](SpsShape& s) { s.heightUnitsMinus1 = 0xFFFFFFFEu; }), false, 0, 0, 0},
      {"huge poc cycle", with([](SpsShape& s) {
         s.pocType = 1;
         s.pocCycle = 0xFFFFFFFEu;
       }),
       false, 0, 0, 0},
      {"huge poc type", with([](SpsShape& s) { s.pocType = 0xFFFFFFFEu; }), false, 0, 0, 0},
      {"huge frame number width", with([](SpsShape& s) { s.log2FrameNumMinus4 = 0xFFFFFFFEu; }), false, 0, 0,
       0},
      {"frame number width 16 accepted", with([](SpsShape& s) { s.log2FrameNumMinus4 = 12; }), true, 176, 144,
       0},
      {"frame number width 17 refused", with([](SpsShape& s) { s.log2FrameNumMinus4 = 13; }), false, 0, 0, 0},
      {"huge hrd count", with([](SpsShape& s) {
         s.hrd = true;
         s.cpbCountMinus1 = 0xFFFFFFFEu;
       }),
       false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Bytes payload = MakeSps(c.shape);
    NALUnit unit = UnitOver(payload);
    SeqParamSet sps;
    EXPECT_EQ(sps.Parse(unit), c.ok) << c.name;
    // The sizes in a refused row are placeholders and are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(sps.EncodedWidth(), c.width) << c.name;
    EXPECT_EQ(sps.EncodedHeight(), c.height) << c.name;
    EXPECT_EQ(sps.MaxFps(), c.maxFps) << c.name;
    EXPECT_EQ(sps.Profile(), c.shape.profile) << c.name;
    EXPECT_EQ(sps.Interlaced(), c.shape.frameMbsOnly == 0) << c.name;
    // The coded width is 4 less than the real one, so 12 stands for 16 bits, the widest accepted.
    EXPECT_EQ(sps.FrameBits(), int(c.shape.log2FrameNumMinus4) + 4) << c.name;
    // The factor 2 holds for 4:2:0 frame coding; the field-coded rows have no crop, so 0 fits them
    // too.
    EXPECT_EQ(sps.Crop()[3], int(c.shape.cropBottom * 2)) << c.name;
    // Parsing again rewinds the reader and gives the same answer.
    EXPECT_TRUE(sps.Parse(unit)) << c.name;
    EXPECT_EQ(sps.EncodedWidth(), c.width) << c.name;
  }
}

TEST(SeqParamSetTest, FieldCodingDoublesVerticalCrop) {
  SpsShape s;
  s.frameMbsOnly = 0;
  s.crop = true;
  s.cropBottom = 3;
  Bytes payload = MakeSps(s);
  NALUnit unit = UnitOver(payload);
  SeqParamSet sps;
  ASSERT_TRUE(sps.Parse(unit));
  // One coded crop step is 2 lines in 4:2:0 and 4 with field coding, so 3 becomes 12. The height
  // is 9 * 16 * 2 = 288.
  EXPECT_EQ(sps.Crop()[3], 12);
  EXPECT_EQ(sps.EncodedHeight(), 288);
}

TEST(SeqParamSetTest, RefusesOtherUnits) {
  // The header 0x68 carries type 8, a picture parameter set. The second unit below was never
  // located, so it has no payload at all.
  Bytes pps = {0x68, 0xCE, 0x3C, 0x80};
  NALUnit unit = UnitOver(pps);
  SeqParamSet sps;
  EXPECT_FALSE(sps.Parse(unit));
  NALUnit empty;
  EXPECT_FALSE(sps.Parse(empty));
}

TEST(SeqParamSetTest, SurvivesEveryPrefixAndRandomInput) {
  SpsShape rich;
  rich.profile = 100;
  rich.scalingMatrix = true;
  rich.pocType = 1;
  rich.pocCycle = 3;
  rich.crop = true;
  rich.cropBottom = 4;
  rich.timing = true;
  rich.unitsInTick = 1001;
  rich.timeScale = 60000;
  rich.hrd = true;
  rich.cpbCountMinus1 = 2;
  // Cuts the plainest and the fullest set at each byte, from empty to whole. A prefix may still
  // parse, so the result itself is not checked; a set that parses is held to the limits.
  for (const SpsShape& shape : {SpsShape{}, rich}) {
    Bytes golden = MakeSps(shape);
    for (size_t n = 0; n <= golden.size(); ++n) {
      Bytes prefix(golden.begin(), golden.begin() + long(n));
      NALUnit unit = UnitOver(prefix);
      SeqParamSet sps;
      if (sps.Parse(unit)) {
        EXPECT_LE(sps.EncodedWidth(), 2000);
        EXPECT_LE(sps.FrameBits(), 16);
      }
    }
  }
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 rng(26);
  for (int i = 0; i < 100000; ++i) {
    // Sizes run from 2 to 49, so input[0] and input[1] exist for the writes below.
    Bytes input(2 + rng() % 48);
    for (auto& b : input) b = uint8_t(rng());
    // Keeps the random top three bits and sets the five type bits; left random, about 31 of 32
    // inputs would be refused by type alone.
    input[0] = uint8_t((input[0] & 0xE0) | kNalSps);
    if (i % 3 == 0) input[1] = 100;  // reach the high-profile block
    NALUnit unit = UnitOver(input);
    SeqParamSet sps;
    if (sps.Parse(unit)) {
      EXPECT_GT(sps.EncodedWidth(), 0);
      EXPECT_LE(sps.EncodedWidth(), 2000);
      EXPECT_LE(sps.FrameBits(), 16);
    }
    // The frame-number width is taken from the set whether or not it parsed, so the slice reader
    // also runs after a failed parse.
    SliceHeader slice(sps.FrameBits());
    input[0] = uint8_t((input[0] & 0xE0) | kNalSliceIdr);
    // This refills the buffer behind `unit`, which must not be read from here on.
    NALUnit sliceUnit = UnitOver(input);
    if (slice.Parse(sliceUnit, i % 2 == 0)) {
      EXPECT_GE(slice.SliceType(), 1);
    }
  }
}

TEST(SliceHeaderTest, ReadsTypeFrameNumberAndField) {
  struct Case {
    int nalType;
    uint64_t sliceType;
    bool frameMbsOnly;
    bool ok;
    int32_t mapped;
    uint32_t bottom;
  };
  // Slice types 5 to 9 repeat 0 to 4, so 7 is I, 6 is B, 9 is SI and 5 is P, while 10 is the first
  // value refused. A bottom of 0xFFFFFFFF means that no field flags were read; the field row
  // writes both flags as 1 and expects 1.
  const Case cases[] = {
      {kNalSliceIdr, 7, true, true, kSliceTypeI, 0xFFFFFFFFu},
      {kNalSliceNonIdr, 0, true, true, kSliceTypeP, 0xFFFFFFFFu},
      {kNalSliceNonIdr, 6, true, true, kSliceTypeB, 0xFFFFFFFFu},
      {kNalSliceNonIdr, 3, true, true, kSliceTypeSP, 0xFFFFFFFFu},
      {kNalSliceNonIdr, 9, true, true, kSliceTypeSI, 0xFFFFFFFFu},
      {kNalSliceNonIdr, 5, false, true, kSliceTypeP, 1u},
      {kNalSliceNonIdr, 10, true, false, 0, 0},
      {kNalSps, 0, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    BitWriter w;
    // The 6 bits of the frame number have to match the 6 given to SliceHeader below, because a
    // slice header does not carry that width itself.
    w.Bits(0x60 | uint64_t(c.nalType), 8).UE(0).UE(c.sliceType).UE(3).Bits(9, 6);
    if (!c.frameMbsOnly) w.Bit(1).Bit(1);
    Bytes payload = w.Payload();
    NALUnit unit = UnitOver(payload);
    SliceHeader slice(6);
    ASSERT_EQ(slice.Parse(unit, c.frameMbsOnly), c.ok) << c.sliceType;
    if (!c.ok) continue;
    EXPECT_EQ(slice.SliceType(), c.mapped) << c.sliceType;
    EXPECT_EQ(slice.FrameNum(), 9u);
    EXPECT_EQ(slice.PpsId(), 3u);
    EXPECT_EQ(slice.BottomField(), c.bottom);
  }
}
