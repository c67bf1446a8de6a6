/*
 * Checks the byte ring, the box header reader, the decoder configuration reader, the stream parser
 * and the entry that joins the last two. Files are built in memory and pushed whole or in pieces,
 * and what comes back through Sink is compared with what Expected builds from the same units. The
 * parameter sets are due in front of the first whole unit of a media-data box, so a file without a
 * whole unit yields nothing. The table and split tests clear the sink and reopen the parser
 * between files. The fuzz test checks bounds only, since damaged files have no one right answer.
 */
#include "media/codec/Mp4StreamParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "media/base/PooledBuffer.h"
#include "testing/support/media/codec/Mp4TestSupport.h"

namespace {

using mp4test::Box;
using mp4test::Bytes;
using mp4test::Cat;

struct Delivery {
  int32_t kind;
  Bytes bytes;
  bool operator==(const Delivery& o) const { return kind == o.kind && bytes == o.bytes; }
};

// Keeps the deliveries in the order they arrive. The context pointer is the sink itself, so it
// must stay alive while a parser opened with it is pushed to.
struct Sink {
  std::vector<Delivery> got;
  static int Callback(void* context, uint8_t* buffer, int32_t length, int32_t kind) {
    auto* sink = static_cast<Sink*>(context);
    // The copy has to come before the free: the buffer belongs to the callback, which must give it
    // back.
    sink->got.push_back({kind, Bytes(buffer, buffer + length)});
    FreeBuffer(buffer);
    return 0;
  }
};

Bytes Prefixed(const Bytes& unit) { return mp4test::LengthPrefixed({unit}); }

// What a file of these units delivers: the parameter sets, then each unit behind its 4-byte length.
std::vector<Delivery> Expected(const std::vector<Bytes>& units) {
  std::vector<Delivery> out = {{kMp4UnitSps, mp4test::Sps()}, {kMp4UnitPps, mp4test::Pps()}};
  for (const auto& u : units) out.push_back({kMp4UnitNal, Prefixed(u)});
  return out;
}

// Handed to Open directly, so the stream parser is tested without new_param. The length size of 4
// fits the prefixes the test files are built with.
H264Param Param() {
  H264Param p;
  p.nalLengthSize = 4;
  p.spsList = {mp4test::Sps()};
  p.ppsList = {mp4test::Pps()};
  return p;
}

// ---- CircleBuffer ----

TEST(CircleBufferTest, GrowsByTheShortfallPlusSlackAndKeepsOrderAcrossTheWrap) {
  CircleBuffer ring("mp4p");
  EXPECT_EQ(ring.BufLength(), 16384);
  Bytes big(20000);
  // A step of 7 runs through all 256 byte values before it repeats, so a piece copied to the wrong
  // place shows unless it is off by a multiple of 256.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  ASSERT_TRUE(ring.PushData(big.data(), int32_t(big.size())));
  // 20000 bytes are 3616 too many for 16384, and 16384 + 3616 + 4096 = 24096.
  EXPECT_EQ(ring.BufLength(), 24096);
  EXPECT_EQ(ring.DataLength(), 20000);

  // Move the start near the end so the next push wraps.
  Bytes out(19000);
  ASSERT_EQ(ring.PullData(out.data(), 19000), 0);
  EXPECT_EQ(out, Bytes(big.begin(), big.begin() + 19000));
  // 1000 bytes are still held, so 5000 more make 6000, well below 24096. Only 4096 bytes lie
  // behind position 20000, which puts the other 904 at the front of the ring.
  Bytes more(5000, 0xAB);
  ASSERT_TRUE(ring.PushData(more.data(), 5000));
  EXPECT_EQ(ring.BufLength(), 24096) << "fits without growing";
  Bytes all(6000);
  ASSERT_EQ(ring.PullData(all.data(), 6000), 0);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 1000), Bytes(big.begin() + 19000, big.end()));
  EXPECT_EQ(Bytes(all.begin() + 1000, all.end()), more);
  EXPECT_EQ(ring.DataLength(), 0);
}

TEST(CircleBufferTest, PullAnswers) {
  CircleBuffer ring("264p");
  const uint8_t three[] = {1, 2, 3};
  ring.PushData(three, 3);
  uint8_t out[5] = {};
  // A request for more than is held takes nothing, not even the three bytes there.
  EXPECT_EQ(ring.PullData(out, 5), -2);
  EXPECT_EQ(ring.DataLength(), 3);
  EXPECT_EQ(ring.PullData(nullptr, 2), -1);
  EXPECT_EQ(ring.PullData(out, 0), 0);
  EXPECT_EQ(ring.PullData(out, 3), 0);
  EXPECT_EQ(out[2], 3);
  EXPECT_TRUE(ring.PushData(three, 0));
  EXPECT_TRUE(ring.PushData(three, -4));
  EXPECT_EQ(ring.DataLength(), 0);
}

TEST(CircleBufferTest, SkipAndBoxHeaders) {
  CircleBuffer ring("mp4p");
  // Four headers: a box of 10008 bytes, a size field of 1 that points to the 64-bit size behind
  // the type, a size field of 0 for a box to the end, and a size of 5, less than the header's own
  // 8 bytes. The last three need no body here, as the reader consumes the header alone.
  Bytes b = Cat({Box("free", Bytes(10000, 1)), {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 40},
                 {0, 0, 0, 0, 'm', 'd', 'a', 't'}, {0, 0, 0, 5, 'b', 'a', 'd', '!'}});
  ring.PushData(b.data(), 6);
  Mp4BoxHeader h;
  EXPECT_EQ(ReadBoxHeader(ring, &h), 0);
  EXPECT_EQ(ring.DataLength(), 6) << "nothing consumed while the header is short";
  ring.PushData(b.data() + 6, int32_t(b.size() - 6));
  ASSERT_EQ(ReadBoxHeader(ring, &h), 1);
  EXPECT_EQ(h.type, Mp4FourCC("free"));
  EXPECT_EQ(h.size, 10008);
  EXPECT_EQ(SkipBytes(ring, 0), -1);
  EXPECT_EQ(SkipBytes(ring, 10000), 0);
  ASSERT_EQ(ReadBoxHeader(ring, &h), 1);
  EXPECT_EQ(h.size, 40);
  EXPECT_EQ(h.headerBytes, 16);
  ASSERT_EQ(ReadBoxHeader(ring, &h), 1);
  EXPECT_EQ(h.size, kBoxToEnd);
  EXPECT_EQ(ReadBoxHeader(ring, &h), -1);
  EXPECT_EQ(SkipBytes(ring, 100), 100) << "nothing held: all of it still to skip";
}

// ---- new_param ----

TEST(NewParamTest, ReadsTheAvcRecordOfACompleteFile) {
  const Bytes file = mp4test::CompleteFile({mp4test::Idr()}, mp4test::AvcC(mp4test::Sps(), mp4test::Pps(), 4));
  auto param = new_param(file.data(), int32_t(file.size()));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->configurationVersion, 1);
  EXPECT_EQ(param->profileIndication, 0x42);
  EXPECT_EQ(param->levelIndication, 0x1E);
  EXPECT_EQ(param->nalLengthSize, 4);
  EXPECT_EQ(param->spsList, std::vector<Bytes>{mp4test::Sps()});
  EXPECT_EQ(param->ppsList, std::vector<Bytes>{mp4test::Pps()});

  // Behind a sound track's description too.
  const Bytes both = Cat({mp4test::Ftyp(), mp4test::Moov(mp4test::AvcC(mp4test::Sps(), mp4test::Pps(), 2), true)});
  param = new_param(both.data(), int32_t(both.size()));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->nalLengthSize, 2);
}

TEST(NewParamTest, EveryTruncationAndBrokenSizeGivesNoRecord) {
  const Bytes file = mp4test::CompleteFile({mp4test::Idr()}, mp4test::AvcC(mp4test::Sps(), mp4test::Pps()));
  // The sample description ends where the time-to-sample box begins: the record needs all of it.
  const std::string stts = "stts";
  // The search finds the type field, which lies 4 bytes into its box, so 4 is taken off to reach
  // the start of the box.
  const size_t descriptionEnd =
      size_t(std::search(file.begin(), file.end(), stts.begin(), stts.end()) - file.begin()) - 4;
  // From descriptionEnd on, a prefix that cuts the enclosing movie box short still gives the
  // record.
  for (size_t n = 0; n < file.size(); ++n) {
    auto param = new_param(file.data(), int32_t(n));
    if (n < descriptionEnd) {
      EXPECT_EQ(param, nullptr) << "prefix " << n;
    } else {
      ASSERT_NE(param, nullptr) << "prefix " << n;
      EXPECT_EQ(param->ppsList, std::vector<Bytes>{mp4test::Pps()});
    }
  }
  EXPECT_EQ(new_param(nullptr, 10), nullptr);
  // A file without a movie box, and one whose avcC claims more parameter sets than it holds.
  const Bytes growing = mp4test::GrowingFile({mp4test::Idr()});
  EXPECT_EQ(new_param(growing.data(), int32_t(growing.size())), nullptr);
  Bytes avcC = mp4test::AvcC(mp4test::Sps(), mp4test::Pps());
  // The low five bits of this byte count the SPS: 0xE3 claims three where the record holds one.
  avcC[5] = 0xE3;
  const Bytes lying = Cat({mp4test::Ftyp(), mp4test::Moov(avcC)});
  EXPECT_EQ(new_param(lying.data(), int32_t(lying.size())), nullptr);
}

// ---- the stream parser ----

class StreamParserTest : public ::testing::Test {
 protected:
  void SetUp() override { parser.Open(&Sink::Callback, &sink, Param()); }
  // Pushes the half-open range from `from` to `to`. The default end is cut back to the size, and
  // the range may be empty.
  void Push(const Bytes& b, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, b.size());
    parser.Push(b.data() + from, int32_t(to - from));
  }
  // Declared before the parser and so destroyed after it, as the parser is given its address.
  Sink sink;
  Mp4StreamParser parser;
};

TEST_F(StreamParserTest, FileTypeBoxIsFoundAndStepped) {
  // 00 00 00 20 'ftyp' and 24 more bytes: all skipped; then a media-data box with one unit.
  Bytes ftyp = Box("ftyp", Bytes(24, 'x'));
  ASSERT_EQ(ftyp[3], 0x20);
  Bytes file = Cat({ftyp, Box("mdat", Prefixed(mp4test::Idr()), 0)});
  // Only the header goes in, so the parser has to remember across pushes that 24 bytes are still
  // to be skipped.
  Push(file, 0, 8);
  EXPECT_FALSE(parser.InMdat());
  Push(file, 8);
  // This media data has size 0 and runs to the end of the file, so the parser stays inside it
  // after the unit.
  EXPECT_TRUE(parser.InMdat());
  EXPECT_EQ(sink.got, Expected({mp4test::Idr()}));
}

TEST_F(StreamParserTest, MediaDataHeaderInTwoPushesAndALargeUnitInThree) {
  Bytes big(10000, 0x42);
  big[0] = 0x65;
  const Bytes file = mp4test::GrowingFile({big});
  // In a growing file the media-data box starts 8 bytes after the file type box. The first cut, 4
  // bytes in, falls between its size and its type.
  const size_t mdat = mp4test::Ftyp().size() + 8;
  Push(file, 0, mdat + 4);
  EXPECT_FALSE(parser.InMdat());
  Push(file, mdat + 4, mdat + 8 + 3000);
  EXPECT_TRUE(parser.InMdat());
  Push(file, mdat + 8 + 3000, mdat + 8 + 9000);
  // 9000 of 10004 bytes are in. The parameter sets are held back as well until the first unit is
  // whole.
  EXPECT_TRUE(sink.got.empty());
  Push(file, mdat + 8 + 9000);
  ASSERT_EQ(sink.got.size(), 3u);
  EXPECT_EQ(sink.got[2].bytes.size(), 10004u);
  EXPECT_EQ(sink.got, Expected({big}));
  EXPECT_EQ(parser.UnitsOut(), 1);
}

TEST_F(StreamParserTest, EverySplitOfAFileDeliversTheSameUnits) {
  const std::vector<Bytes> units = {mp4test::Idr(), mp4test::PSlice(1), mp4test::PSlice(2)};
  const Bytes file = mp4test::CompleteFile(units, mp4test::AvcC(mp4test::Sps(), mp4test::Pps()));
  // Both ends are included, so one of the two pushes is empty at cut 0 and at the full size.
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    sink.got.clear();
    parser.Close();
    parser.Open(&Sink::Callback, &sink, Param());
    Push(file, 0, cut);
    Push(file, cut);
    EXPECT_EQ(sink.got, Expected(units)) << "cut at " << cut;
  }
}

TEST_F(StreamParserTest, MediaDataSizeIsHonoured) {
  // After the sized media data come a movie box and a free box whose bytes read like unit lengths.
  const std::vector<Bytes> units = {mp4test::Idr(), mp4test::PSlice(1)};
  Bytes trailing = Box("free", Prefixed(mp4test::PSlice(9)));
  const Bytes file = Cat({mp4test::CompleteFile(units, mp4test::AvcC(mp4test::Sps(), mp4test::Pps())), trailing});
  Push(file);
  EXPECT_EQ(sink.got, Expected(units));
  EXPECT_FALSE(parser.InMdat());
  EXPECT_FALSE(parser.Broken());

  // A second media-data box is read again, behind the parameter sets.
  sink.got.clear();
  // The same file is still open; the sets are due again because a new media-data box begins.
  Push(Box("mdat", Prefixed(mp4test::PSlice(3))));
  EXPECT_EQ(sink.got, Expected({mp4test::PSlice(3)}));
}

TEST_F(StreamParserTest, SizesThatCannotBeRight) {
  // `broken` tells two kinds of damage apart. Where the end of a box is known, the parser drops
  // the rest of it and goes on with the next box; where no end can be worked out, it gives up
  // until it is closed.
  struct Case {
    const char* what;
    Bytes file;
    std::vector<Bytes> units;  // what comes out
    bool broken;
  };
  const Bytes idr = mp4test::Idr();
  Bytes overrun = Prefixed(idr);
  // Only the low byte changes, so the claim is 127 bytes: far below the limit for a unit, and
  // refused because the box ends sooner.
  overrun[3] = 0x7F;  // the unit claims more than its media data holds
  // The length 0xFFFFFFF0 is about 4.29 billion, far above the 8 MiB limit, and its box has no end
  // to resume from, so the good unit behind it is lost.
  const std::vector<Case> cases = {
      {"zero-length units are skipped",
       Cat({mp4test::Ftyp(), Box("mdat", Cat({Bytes(4, 0), Prefixed(idr), Bytes(4, 0)}), 0)}), {idr}, false},
      {"a unit longer than its sized media data ends that box",
       Cat({mp4test::Ftyp(), Box("mdat", overrun), Box("mdat", Prefixed(idr))}), {idr}, false},
      {"a unit that would need gigabytes gives the file up",
       Cat({mp4test::Ftyp(), Box("mdat", Cat({Prefixed(idr), {0xFF, 0xFF, 0xFF, 0xF0}, Prefixed(idr)}), 0)}),
       {idr}, true},
      {"a box smaller than its header gives the file up",
       Cat({mp4test::Ftyp(), {0, 0, 0, 4, 'f', 'r', 'e', 'e'}, Box("mdat", Prefixed(idr))}), {}, true},
      {"a box other than the media data running to the end",
       Cat({mp4test::Ftyp(), Box("free", Prefixed(idr), 0)}), {}, true},
      {"a file type box smaller than its header", Cat({{0, 0, 0, 3, 'f', 't', 'y', 'p'}, Box("mdat", Prefixed(idr))}), {}, true},
      {"a media-data box too short for a length",
       Cat({mp4test::Ftyp(), Box("mdat", {0, 0}), Box("mdat", Prefixed(idr))}), {idr}, false},
  };
  for (const auto& c : cases) {
    sink.got.clear();
    parser.Close();
    parser.Open(&Sink::Callback, &sink, Param());
    Push(c.file);
    std::vector<Delivery> want = c.units.empty() ? std::vector<Delivery>{} : Expected(c.units);
    EXPECT_EQ(sink.got, want) << c.what;
    EXPECT_EQ(parser.Broken(), c.broken) << c.what;
    // A size claimed in a file must not make the ring grow. These files are small, so nothing
    // justifies more than 64 KiB.
    EXPECT_LE(parser.RingLength(), 65536) << c.what;
  }
}

TEST_F(StreamParserTest, ShorterLengthFieldsAreWidenedToFourBytes) {
  H264Param p = Param();
  p.nalLengthSize = 2;
  parser.Close();
  parser.Open(&Sink::Callback, &sink, p);
  const Bytes idr = mp4test::Idr();
  // Two length bytes, high byte first. Writing the high one as 0 works only for a unit below 256
  // bytes.
  Bytes mdat = {0, uint8_t(idr.size())};
  mdat.insert(mdat.end(), idr.begin(), idr.end());
  Push(Cat({mp4test::Ftyp(), Box("mdat", mdat)}));
  EXPECT_EQ(sink.got, Expected({idr}));
}

TEST_F(StreamParserTest, CloseFreesAHalfUnitAndForgetsTheFile) {
  Bytes big(5000, 0x42);
  const Bytes file = mp4test::GrowingFile({big});
  // Stops inside the 5000-byte unit, so the parser holds a part of it when it is closed.
  Push(file, 0, 2000);
  parser.Close();
  EXPECT_FALSE(parser.IsOpen());
  Push(file, 2000);  // not open: dropped
  EXPECT_TRUE(sink.got.empty());
  parser.Open(&Sink::Callback, &sink, Param());
  // Had the half unit survived the close, the start of this file would be taken for its missing
  // bytes.
  Push(file);
  EXPECT_EQ(sink.got, Expected({big}));
}

TEST(StreamParserFuzzTest, GeneratedFilesInRandomPiecesStayBounded) {
  // A fixed seed gives the same files and cuts on each run, so a failing round can be repeated.
  std::mt19937 rng(29);
  const Bytes file = mp4test::CompleteFile({mp4test::Idr(), mp4test::PSlice(1), Bytes(3000, 0x41)},
                                           mp4test::AvcC(mp4test::Sps(), mp4test::Pps()));
  for (int round = 0; round < 2000; ++round) {
    Bytes mutated = file;
    const int flips = 1 + int(rng() % 6);
    for (int f = 0; f < flips; ++f) mutated[rng() % mutated.size()] = uint8_t(rng());
    Sink sink;
    Mp4StreamParser parser;
    parser.Open(&Sink::Callback, &sink, Param());
    size_t at = 0;
    while (at < mutated.size()) {
      size_t n = std::min<size_t>(1 + rng() % 700, mutated.size() - at);
      parser.Push(mutated.data() + at, int32_t(n));
      at += n;
    }
    for (const auto& d : sink.got) {
      // The parameter sets come from Param() and not from the damaged file.
      if (d.kind != kMp4UnitNal) continue;
      // Four length bytes and at least one byte of the unit, as empty units are skipped. No unit
      // can be longer than the file it was cut from.
      ASSERT_GE(d.bytes.size(), 5u);
      ASSERT_LE(d.bytes.size(), mutated.size());
    }
    EXPECT_LE(parser.RingLength(), 65536);
    (void)new_param(mutated.data(), int32_t(mutated.size()));
  }
}

// ---- the entry of the movie writer ----

TEST(Mp4ParseTest, FirstFileThenGrowingFilesThenClose) {
  Sink sink;
  Mp4Parse parse;
  const Bytes growing = mp4test::GrowingFile({mp4test::PSlice(1)});
  parse.mp4_parse(growing.data(), int32_t(growing.size()), 0, &Sink::Callback, &sink);
  EXPECT_TRUE(sink.got.empty()) << "no parameter record yet";
  EXPECT_FALSE(parse.parser().IsOpen());

  const Bytes first = mp4test::CompleteFile({mp4test::Idr()}, mp4test::AvcC(mp4test::Sps(), mp4test::Pps()));
  parse.mp4_parse(first.data(), int32_t(first.size()), 1, &Sink::Callback, &sink);
  EXPECT_EQ(sink.got, Expected({mp4test::Idr()}));
  // Null data closes the file but keeps the parameter record, which the growing file below depends
  // on.
  parse.mp4_parse(nullptr, 0, 0, &Sink::Callback, &sink);
  EXPECT_FALSE(parse.parser().IsOpen());

  sink.got.clear();
  parse.mp4_parse(growing.data(), 30, 0, &Sink::Callback, &sink);
  parse.mp4_parse(growing.data() + 30, int32_t(growing.size() - 30), 0, &Sink::Callback, &sink);
  EXPECT_EQ(sink.got, Expected({mp4test::PSlice(1)})) << "each file starts with the parameter sets";

  // A new first file while a file is open starts afresh; one without a record stops delivery.
  sink.got.clear();
  // No close came in between: the parser is still inside the growing file's media data, and
  // `first` alone has to restart it.
  parse.mp4_parse(first.data(), int32_t(first.size()), 1, &Sink::Callback, &sink);
  EXPECT_EQ(sink.got, Expected({mp4test::Idr()}));
  sink.got.clear();
  // A growing file has no movie box, so new_param gives null. That null replaces the earlier
  // record, which is not used again.
  parse.mp4_parse(growing.data(), int32_t(growing.size()), 1, &Sink::Callback, &sink);
  EXPECT_EQ(parse.param(), nullptr);
  EXPECT_TRUE(sink.got.empty());
  EXPECT_FALSE(parse.parser().IsOpen());
}

}  // namespace
