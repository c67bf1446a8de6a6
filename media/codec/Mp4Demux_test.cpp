/*
 * Drives the demuxer through its front interface on real files, since opening takes a path and not
 * a buffer. Input comes either from FFmpeg's muxer, to show that ordinary files read back byte for
 * byte, or from boxes assembled by hand, to place one odd or broken field at a time. The usual
 * path is to build the bytes, write them to the fixture's directory, open, query and close. Many
 * tests loop over a table of cases that pairs files or lookups with the expected answer. Handles
 * are closed by the test that opened them, also where the open is expected to fail, because
 * closing a null handle is allowed.
 */
#include "media/codec/Mp4Demux.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testing/support/media/codec/Mp4FileTestSupport.h"
#include "testing/fixture/KivoTest.h"

namespace {

using mp4test::Be32;
using mp4test::Box;
using mp4test::Bytes;
using mp4test::Cat;
using mp4test::EsDescriptor;
using mp4test::FullBox;
using mp4test::Movie;
using mp4test::Mp4a;
using mp4test::MuxedTrack;
using mp4test::MuxWithFfmpeg;
using mp4test::Pattern;
using mp4test::ReadFile;
using mp4test::TrackTables;
using mp4test::Trak;
using mp4test::U32s;

// GoogleTest builds a new fixture object for each test, so dir_ is initialised again for each one
// and no test depends on a file another one left there.
class Mp4DemuxTest : public kivotest::KivoTest {
 protected:
  // With the default name, a second call in the same test truncates and replaces the earlier
  // movie.mp4. Close a handle opened on the old content before writing the next file.
  std::string Write(const Bytes& bytes, const std::string& name = "movie.mp4") {
    const std::string path = dir_ + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    // An empty vector may have a null data pointer, so the write is skipped. The file is still
    // created with length 0, which the "empty" root box case needs.
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
  }
  // The temporary path string lives until the end of the full expression, so its character pointer
  // stays valid for the whole open call. The result is null when the file is refused.
  mp4_file* Open(const Bytes& bytes, int mode = 0) { return mp4demux_open(Write(bytes).c_str(), mode); }

  std::string dir_ = kivotest::makeTempDir("mp4demux");
};

// ---- files written by FFmpeg's own muxer ----
TEST_F(Mp4DemuxTest, ReadsTheAacTrackOfAFileWrittenByFfmpeg) {
  MuxedTrack aac;
  // Sizes run through 100 + (13 * i mod 300). Sample 23 gives 299 and so 399 bytes, the largest;
  // sample 24 wraps to 12 and has 112. The maximum size expected further down comes from sample
  // 23, so changing this formula or the sample count can change that number.
  for (int i = 0; i < 40; ++i) aac.samples.push_back(Pattern(100 + size_t(i) * 13 % 300, uint8_t(i)));
  const std::string path = dir_ + "/ffmpeg.m4a";
  ASSERT_TRUE(MuxWithFfmpeg(path, {aac}));
  ASSERT_EQ(mp4demux_probe_file(path.c_str()), 1);
  mp4_file* f = mp4demux_open(path.c_str(), 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(mp4demux_get_track_count(f), 1);
  const uint32_t id = mp4demux_get_track_id(f, 0);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(mp4demux_get_track_handler_type(f, id), Mp4Fourcc("soun"));
  EXPECT_EQ(mp4demux_get_sample_entry_type(f, id), Mp4Fourcc("mp4a"));
  EXPECT_EQ(mp4demux_get_media_timescale(f, id), 44100u);
  uint32_t rate = 0, channels = 0;
  // Outputs that the caller does not need may be null, here and in the audio configuration call
  // below; the call still returns 0.
  ASSERT_EQ(mp4demux_get_audio_info(f, id, &rate, &channels, nullptr, nullptr), 0);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(channels, 2u);
  uint8_t objectType = 0, streamType = 0;
  ASSERT_EQ(mp4demux_get_audio_config(f, id, &objectType, &streamType, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(objectType, 64);
  EXPECT_EQ(streamType, 5);
  const uint8_t* asc = nullptr;
  uint32_t ascLength = 0;
  ASSERT_EQ(mp4demux_get_audio_specific_info(f, id, &asc, &ascLength), 0);
  ASSERT_EQ(ascLength, 2u);
  EXPECT_EQ(asc[0], 0x12);
  EXPECT_EQ(asc[1], 0x10);

  ASSERT_EQ(mp4demux_get_sample_count(f, id), 40u);
  EXPECT_EQ(mp4demux_get_max_sample_size(f, id), 399u);
  for (uint32_t i = 0; i < 40; ++i) {
    // A buffer of the track's largest sample size fits whichever sample is read. The size argument
    // goes in as the capacity and comes back as the sample's length, so it is set again for each
    // read.
    Bytes buffer(mp4demux_get_max_sample_size(f, id));
    uint32_t size = uint32_t(buffer.size());
    uint64_t dts = 0, cts = 0, duration = 0;
    uint8_t sync = 0;
    ASSERT_EQ(mp4demux_read_sample(f, id, i, buffer.data(), &size, &dts, &cts, &duration, &sync), 0) << i;
    buffer.resize(size);
    EXPECT_EQ(buffer, aac.samples[i]) << i;
    // Times count in the media timescale of 44100, and one AAC frame lasts 1024 ticks, so sample
    // 39 starts at 39936. Audio is not reordered, hence the equal composition time, and each
    // sample counts as a sync sample.
    EXPECT_EQ(dts, uint64_t(i) * 1024);
    EXPECT_EQ(cts, dts);
    EXPECT_EQ(sync, 1);
  }
  // The muxer names itself in the movie's metadata list.
  const uint8_t* tool = nullptr;
  uint32_t indicator = 0;
  const uint32_t length = mp4demux_get_udata(f, 0xA9746F6F /* (c)too */, &tool, &indicator);
  // The length must be asserted first: the string below is built from exactly four bytes of the
  // value. The text after that prefix depends on the library's version and is not compared.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tool), 4), "Lavf");
  EXPECT_EQ(indicator, 1u);
  mp4demux_close(f);
}

TEST_F(Mp4DemuxTest, ReadsTheVideoTrackBesideTheAudioOfAFileWrittenByFfmpeg) {
  MuxedTrack video{true, {}};
  // Key frames fall on samples 0, 3 and 6, with two predicted slices after each. The sync flags
  // and the sync searches below rely on this spacing.
  for (int i = 0; i < 9; ++i) video.samples.push_back(mp4test::LengthPrefixed({i % 3 == 0 ? mp4test::Idr() : mp4test::PSlice(uint8_t(i))}));
  MuxedTrack aac;
  for (int i = 0; i < 20; ++i) aac.samples.push_back(Pattern(50 + size_t(i), uint8_t(i)));
  const std::string path = dir_ + "/ffmpeg.mp4";
  ASSERT_TRUE(MuxWithFfmpeg(path, {video, aac}));
  mp4_file* f = mp4demux_open(path.c_str(), 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(mp4demux_get_track_count(f), 2);
  // Track indexes follow the order in which the tracks were given to the muxer, video first. The
  // other calls take the track id, not the index.
  const uint32_t v = mp4demux_get_track_id(f, 0), a = mp4demux_get_track_id(f, 1);
  EXPECT_EQ(mp4demux_get_track_handler_type(f, v), Mp4Fourcc("vide"));
  uint32_t width = 0, height = 0;
  ASSERT_EQ(mp4demux_get_visual_info(f, v, &width, &height), 0);
  EXPECT_EQ(width, 320u);
  EXPECT_EQ(height, 240u);
  // Asking a video track for audio data is an error even when no output is requested, so a caller
  // can use the return value alone to tell the kinds apart.
  EXPECT_EQ(mp4demux_get_audio_info(f, v, nullptr, nullptr, nullptr, nullptr), -1);
  uint8_t nalSize = 0, profile = 0;
  ASSERT_EQ(mp4demux_get_h264_dec_config_info(f, v, &nalSize, nullptr, &profile, nullptr, nullptr), 0);
  EXPECT_EQ(nalSize, 4);
  // Byte 0 of a sequence parameter set is the NAL unit header and byte 1 the profile, which the
  // configuration record repeats.
  EXPECT_EQ(profile, mp4test::Sps()[1]);
  uint8_t spsCount = 0, ppsCount = 0;
  const uint8_t* const* sps = nullptr;
  const uint8_t* const* pps = nullptr;
  const uint16_t *spsSizes = nullptr, *ppsSizes = nullptr;
  // The arrays returned here belong to the handle. They are compared through copies while it is
  // still open; after the close at the end of the reads these pointers must not be used.
  ASSERT_EQ(mp4demux_get_h264_seq_pic_hdrs(f, v, &spsCount, &sps, &spsSizes, &ppsCount, &pps, &ppsSizes), 0);
  ASSERT_EQ(spsCount, 1);
  ASSERT_EQ(ppsCount, 1);
  EXPECT_EQ(Bytes(sps[0], sps[0] + spsSizes[0]), mp4test::Sps());
  EXPECT_EQ(Bytes(pps[0], pps[0] + ppsSizes[0]), mp4test::Pps());

  for (uint32_t i = 0; i < 9; ++i) {
    Bytes buffer(256);
    uint32_t size = 256;
    uint64_t dts = 0, cts = 0, duration = 0;
    uint8_t sync = 0;
    ASSERT_EQ(mp4demux_read_sample(f, v, i, buffer.data(), &size, &dts, &cts, &duration, &sync), 0);
    buffer.resize(size);
    EXPECT_EQ(buffer, video.samples[i]);
    EXPECT_EQ(sync, i % 3 == 0 ? 1 : 0) << i;
  }
  // Key frames at 0, 3, 6: from sample 4 the previous sync sample is 3, the next is 6.
  const uint64_t timeOf4 = 4 * 3000 * uint64_t(mp4demux_get_media_timescale(f, v)) / 90000;
  // A frame lasts 3000 ticks of 1/90000 s, so sample 4 starts at 12000 of them. That is rescaled
  // to the timescale the muxer chose, multiplying before dividing to keep precision: a timescale
  // of 15360 would give 2048.
  EXPECT_EQ(mp4demux_get_sample_from_time(f, v, timeOf4, kMp4SearchPrevSync), 3);
  EXPECT_EQ(mp4demux_get_sample_from_time(f, v, timeOf4, kMp4SearchNextSync), 6);
  for (uint32_t i = 0; i < 20; ++i) {
    Bytes buffer(256);
    uint32_t size = 256;
    uint64_t dts = 0, cts = 0, duration = 0;
    uint8_t sync = 0;
    ASSERT_EQ(mp4demux_read_sample(f, a, i, buffer.data(), &size, &dts, &cts, &duration, &sync), 0);
    buffer.resize(size);
    EXPECT_EQ(buffer, aac.samples[i]);
  }
  mp4demux_close(f);

  // A file cut anywhere before its end does not open (its movie box comes last).
  const Bytes whole = ReadFile(path);
  // Steps of 7 bytes keep the number of opens down, while the cuts still land inside headers,
  // tables and media data alike. The loop stops short of the full length, so the complete file is
  // not among them.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    mp4_file* partial = Open(Bytes(whole.begin(), whole.begin() + long(cut)));
    EXPECT_EQ(partial, nullptr) << cut;
    mp4demux_close(partial);
  }
}

// ---- sample tables ----

TEST_F(Mp4DemuxTest, QuickTimeSoundDescriptionsOfVersions1And2Open) {
  // The AAC track of an FFmpeg-made file, its sample entry rewritten as recorders write it.
  MuxedTrack aac;
  for (int i = 0; i < 12; ++i) aac.samples.push_back(Pattern(90 + size_t(i), uint8_t(i)));
  const std::string muxed = dir_ + "/ffmpeg.m4a";
  ASSERT_TRUE(MuxWithFfmpeg(muxed, {aac}));
  struct Case {
    uint16_t version, channels;
    uint32_t rate;
  };
  for (const Case& c : {Case{1, 1, 16000}, Case{1, 2, 44100}, Case{2, 2, 48000}, Case{2, 6, 96000}}) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.rate << " Hz");
    const Bytes file = mp4test::WithSoundDescription(ReadFile(muxed), c.version, c.channels, c.rate);
    ASSERT_FALSE(file.empty());
    mp4_file* f = Open(file);
    ASSERT_NE(f, nullptr);
    uint32_t rate = 0, channels = 0;
    // Starts at a value that no case expects, so an output the call forgot to fill would fail the
    // comparison.
    uint8_t version = 9;
    ASSERT_EQ(mp4demux_get_audio_info(f, 1, &rate, &channels, nullptr, &version), 0);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(version, c.version);
    // The elementary-stream box after the version's fields is the entry's child, as in version 0.
    uint8_t objectType = 0;
    EXPECT_EQ(mp4demux_get_audio_config(f, 1, &objectType, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(objectType, 64);
    ASSERT_EQ(mp4demux_get_sample_count(f, 1), 12u);
    Bytes buffer(200);
    uint32_t size = 200;
    uint64_t dts = 0, cts = 0, duration = 0;
    uint8_t sync = 0;
    // Reading the last sample and comparing it with the bytes given to the muxer shows that the
    // sample tables beside the rewritten entry are still understood, not just the entry itself.
    ASSERT_EQ(mp4demux_read_sample(f, 1, 11, buffer.data(), &size, &dts, &cts, &duration, &sync), 0);
    buffer.resize(size);
    EXPECT_EQ(buffer, aac.samples[11]);
    mp4demux_close(f);
  }
}

TEST_F(Mp4DemuxTest, SoundDescriptionsWhoseFieldsCannotBeReadFailTheOpen) {
  const Bytes esds = FullBox("esds", EsDescriptor({0x12, 0x10}));
  // Wraps the given entry fields in a complete one-track movie. The cut-short cases leave out the
  // child box, because its first bytes would otherwise be taken for the missing fields and the
  // file would fail, if at all, for another reason.
  auto entry = [&](const Bytes& fields, bool withEsds = true) {
    TrackTables t;
    t.stsd = FullBox("stsd", Cat({U32s({1}), Box("mp4a", withEsds ? Cat({fields, esds}) : fields)}));
    return Movie({Trak(1, t)});
  };
  const Bytes v1 = mp4test::SoundDescription(1, 2, 44100);
  const Bytes v2 = mp4test::SoundDescription(2, 2, 44100);
  // Overwrites the version 2 sample rate, a big-endian 64-bit float at bytes 32 to 39, and the
  // channel count at 40 to 43. For 0x40E5888000000000 the exponent is 0x40E - 1023 = 15 and the
  // fraction gives 1.3458 * 2^15 = 44100.
  auto withRate = [&](uint64_t bits, uint32_t channels = 2) {
    Bytes b = v2;
    for (int i = 0; i < 8; ++i) b[32 + size_t(i)] = uint8_t(bits >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) b[40 + size_t(i)] = uint8_t(channels >> (24 - 8 * i));
    return b;
  };
  Bytes v3 = mp4test::SoundDescription(0, 2, 44100);
  // The entry's version is a 16-bit field at bytes 8 and 9, most significant byte first, so
  // setting the low byte turns a version 0 description into version 3.
  v3[9] = 3;
  struct Case {
    const char* name;
    Bytes file;
    bool opens;
  };
  // The refused values sit just outside what the outputs can mean: 2^32 is one more than a 32-bit
  // rate can hold, and 65536 channels one more than 16 bits can. The 44100 Hz case uses the same
  // patching helper and must open, which shows that the refusals come from the values and not from
  // the patching.
  const std::vector<Case> cases = {
      {"version 1", entry(v1), true},
      {"version 1 without children", entry(v1, false), true},
      {"version 1 cut short", entry(Bytes(v1.begin(), v1.end() - 4), false), false},
      {"version 2 without children", entry(v2, false), true},
      {"version 2 cut short", entry(Bytes(v2.begin(), v2.end() - 1), false), false},
      {"version 2 rate NaN", entry(withRate(0x7FF8000000000000)), false},
      {"version 2 rate infinite", entry(withRate(0x7FF0000000000000)), false},
      {"version 2 rate 0", entry(withRate(0)), false},
      {"version 2 rate 2^32", entry(withRate(0x41F0000000000000)), false},
      {"version 2 rate negative", entry(withRate(0xC0E5888000000000)), false},
      {"version 2 without channels", entry(withRate(0x40E5888000000000, 0)), false},
      {"version 2 with 65536 channels", entry(withRate(0x40E5888000000000, 65536)), false},
      {"version 2 at 44100 Hz", entry(withRate(0x40E5888000000000)), true},
      {"version 3", entry(v3), false},
  };
  for (const Case& c : cases) {
    mp4_file* f = Open(c.file);
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    mp4demux_close(f);
  }
}

TEST_F(Mp4DemuxTest, SampleOffsetsFollowTheChunkTable) {
  struct Case {
    Bytes stsc, stco, stsz;
    std::vector<std::pair<uint32_t, uint64_t>> expected;  // sample index, file offset
  };
  // A leading size of 0 announces a table of individual sizes: the count 12, then 10, 11 and so on
  // up to 21 bytes. The expected offsets below are sums of these.
  Bytes sizes12;
  Be32(sizes12, 0);
  Be32(sizes12, 12);
  for (uint32_t i = 0; i < 12; ++i) Be32(sizes12, 10 + i);
  const std::vector<Case> cases = {
      // One run of 10 samples a chunk: sample 9 lies after samples 0 to 8 (10+..+18 = 126).
      {U32s({1, 1, 10, 1}), U32s({2, 100, 5000}), sizes12, {{0, 100}, {9, 226}, {10, 5000}, {11, 5020}}},
      // Runs (1, 4) and (3, 2): chunks 0 and 1 hold 0..7, sample 8 opens chunk 2, sample 10 chunk 3.
      {U32s({2, 1, 4, 1, 3, 2, 1}), U32s({4, 100, 200, 300, 400}), sizes12,
       {{0, 100}, {5, 214}, {8, 300}, {9, 318}, {10, 400}, {11, 420}}},
      // A constant size of 6: the fourth sample of a chunk lies 18 bytes in.
      {U32s({1, 1, 10, 1}), U32s({2, 100, 5000}), U32s({6, 12}), {{3, 118}, {13, 0}}},
  };
  for (const Case& c : cases) {
    TrackTables t;
    t.stsc = FullBox("stsc", c.stsc);
    t.stco = FullBox("stco", c.stco);
    t.stsz = FullBox("stsz", c.stsz);
    t.stts = FullBox("stts", U32s({1, 12, 1024}));
    // No media data follows the movie. Opening does not need the chunk offsets to point at real
    // data, and the offset lookup is answered from the tables.
    mp4_file* f = Open(Movie({Trak(1, t)}));
    ASSERT_NE(f, nullptr);
    for (const auto& [index, offset] : c.expected) {
      const uint64_t want = index >= 12 ? UINT64_MAX : offset;  // beyond the samples: no offset
      EXPECT_EQ(mp4demux_get_sample_offset(f, 1, index), want) << index;
    }
    mp4demux_close(f);
  }
}

TEST_F(Mp4DemuxTest, TimeSearchAndSyncSamples) {
  TrackTables t;
  // Three samples of 1024 ticks and nine of 512 put the decode times at 0, 1024, 2048, 3072, 3584,
  // 4096, 4608 and on to 7168 for sample 11. Sample 4 therefore starts at 3 * 1024 + 512 = 3584.
  t.stts = FullBox("stts", U32s({2, 3, 1024, 9, 512}));
  t.stsc = FullBox("stsc", U32s({1, 1, 12, 1}));
  t.stco = FullBox("stco", U32s({1, 0}));
  t.stsz = FullBox("stsz", U32s({1, 12}));
  // The file numbers sync samples from 1 while the interface counts from 0, so 1, 5 and 9 are
  // samples 0, 4 and 8 in the expected results.
  t.stss = FullBox("stss", U32s({3, 1, 5, 9}));
  // The id 7 differs from the track's index 0, so a lookup by id is not confused with one by
  // position.
  mp4_file* f = Open(Movie({Trak(7, t)}));
  ASSERT_NE(f, nullptr);
  uint64_t dts = 0, duration = 0;
  ASSERT_EQ(mp4demux_get_sample_times(f, 7, 4, &dts, &duration), 0);
  EXPECT_EQ(dts, 3584u);
  EXPECT_EQ(duration, 512u);
  struct Case {
    uint64_t time;
    int mode;
    int64_t sample;
  };
  // Time 3000 lies between samples 2 and 3 and shows the two directions. Time 6144 is sample 9,
  // after the last sync sample: the search for a next sync sample then answers with the sample
  // itself, while 8192 has no sample at or after it and gives -1. Without shadow sync samples,
  // mode 5 behaves as previous sync.
  const Case cases[] = {
      {3072, kMp4SearchNext, 3},      {3072, kMp4SearchPrevious, 3}, {3000, kMp4SearchNext, 3},
      {3000, kMp4SearchPrevious, 2},  {100000, kMp4SearchNext, -1},  {100000, kMp4SearchPrevious, 11},
      {0, kMp4SearchPrevious, 0},     {4608, kMp4SearchPrevSync, 4}, {4608, kMp4SearchNextSync, 8},
      {6144, kMp4SearchNextSync, 9},  {7168, kMp4SearchNextSync, 11}, {4608, kMp4SearchShadowSync, 4},
      {8192, kMp4SearchNextSync, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mp4demux_get_sample_from_time(f, 7, c.time, c.mode), c.sample) << c.time << " mode " << c.mode;
  mp4demux_close(f);
}

TEST_F(Mp4DemuxTest, ReadingASampleChecksTheBufferAndTheFile) {
  TrackTables t;
  t.stts = FullBox("stts", U32s({1, 3, 1024}));
  t.ctts = FullBox("ctts", U32s({1, 3, 2048}));
  t.stsc = FullBox("stsc", U32s({1, 1, 3, 1}));
  // Individual sizes of 4, 5 and 6 bytes make up the 15 bytes of media, so sample 1 occupies bytes
  // 4 to 8 and sample 2 needs one byte more than the buffer has.
  t.stsz = FullBox("stsz", U32s({0, 3, 4, 5, 6}));
  // The media data follows the movie: the chunk offset points into it.
  t.stco = FullBox("stco", U32s({1, 0}));
  // The movie is built once just to measure it. A chunk offset takes four bytes whatever its
  // value, so the second build with the real offset has the same length. The 8 skips the header of
  // the media data box.
  const uint32_t mdatStart = uint32_t(Movie({Trak(1, t)}).size()) + 8;
  t.stco = FullBox("stco", U32s({1, mdatStart}));
  const Bytes movie = Movie({Trak(1, t)});
  const Bytes media = Pattern(15, 1);
  mp4_file* f = Open(Cat({movie, Box("mdat", media)}));
  ASSERT_NE(f, nullptr);
  Bytes buffer(5);
  uint32_t size = 5;
  uint64_t dts = 0, cts = 0, duration = 0;
  uint8_t sync = 0;
  ASSERT_EQ(mp4demux_read_sample(f, 1, 1, buffer.data(), &size, &dts, &cts, &duration, &sync), 0);
  EXPECT_EQ(buffer, Bytes(media.begin() + 4, media.begin() + 9));
  EXPECT_EQ(dts, 1024u);
  // Decode time 1024 plus the composition offset of 2048 that the table gives to all three
  // samples.
  EXPECT_EQ(cts, 3072u);
  size = 5;
  EXPECT_EQ(mp4demux_read_sample(f, 1, 2, buffer.data(), &size, &dts, &cts, &duration, &sync), -1);
  EXPECT_EQ(size, 5u);  // too small: nothing read, size untouched
  EXPECT_EQ(mp4demux_read_sample(f, 1, 3, buffer.data(), &size, &dts, &cts, &duration, &sync), -1);
  // An unknown track id answers for the first track.
  EXPECT_EQ(mp4demux_get_sample_count(f, 99), 3u);
  mp4demux_close(f);

  // Media data cut short: the box runs past the end of the file, so the file does not open.
  const Bytes cut = Cat({movie, Box("mdat", media)});
  EXPECT_EQ(Open(Bytes(cut.begin(), cut.end() - 1)), nullptr);
}

// ---- the box tree ----

TEST_F(Mp4DemuxTest, RootBoxRules) {
  const Bytes movie = Movie({});
  struct Case {
    const char* name;
    Bytes file;
    bool opens;
  };
  // A 32-bit size of 1 means that the real size follows the type as 64 bits. The header is then 16
  // bytes, and 8 filler bytes bring the box to the 24 it declares.
  Bytes size64 = {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 24};
  size64.resize(24, 0xAB);
  Bytes uuid = Box("uuid", Bytes(20, 1));
  // The third argument of Box replaces the declared size. Seven stray bytes cannot hold an 8-byte
  // header, a size of 4 is smaller than the header itself, and a size of 30 claims more than the
  // 18 bytes present. Repeated media data boxes are accepted, unlike a second movie or file type
  // box.
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"moov only", movie, true},
      {"seven stray bytes", Cat({movie, Bytes(7, 0)}), false},
      {"size zero runs to the end", Cat({movie, Box("free", Bytes(5, 0), 0)}), true},
      {"64-bit size", Cat({size64, movie}), true},
      {"size below the header", Cat({Box("free", {}, 4), movie}), false},
      {"mdat past the end", Cat({movie, Box("mdat", Bytes(10, 0), 30)}), false},
      {"two moov", Cat({movie, Box("moov", {})}), false},
      {"two ftyp", Cat({movie, mp4test::Ftyp()}), false},
      {"no moov", mp4test::Ftyp(), false},
      {"uuid skipped", Cat({uuid, movie}), true},
      {"two mdat", Cat({movie, Box("mdat", {1}), Box("mdat", {2})}), true},
  };
  for (const Case& c : cases) {
    mp4_file* f = Open(c.file);
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    mp4demux_close(f);
  }
}

TEST_F(Mp4DemuxTest, ChildBoxRules) {
  const Bytes esds = EsDescriptor({0x12, 0x10});
  // The entry count is passed separately from the entries, so that a case can announce two entries
  // and supply one.
  auto withStsd = [](const Bytes& entries, uint32_t count) {
    TrackTables t;
    t.stsd = FullBox("stsd", Cat({U32s({count}), entries}));
    return Movie({Trak(1, t)});
  };
  struct Case {
    const char* name;
    Bytes file;
    bool opens;
  };
  const Bytes mp4a = Mp4a(esds);
  Bytes mp4aWithWave = mp4a;
  {
    // Drops the 8-byte box header and wraps the fields and children again with one child more, so
    // the new header's size covers the added box and the refusal cannot come from a wrong size.
    Bytes inner(mp4a.begin() + 8, mp4a.end());
    mp4aWithWave = Box("mp4a", Cat({inner, Box("wave", {})}));
  }
  const Bytes twoHeaders = Movie({Box("trak", Box("mdia", Box("minf", Cat({FullBox("smhd", {0, 0, 0, 0}),
                                                                           FullBox("vmhd", Bytes(8, 0))}))))});
  const Bytes unknownInMinf =
      Movie({Box("trak", Box("mdia", Box("minf", Cat({FullBox("smhd", {0, 0, 0, 0}), Box("zzzz", {1, 2})}))))});
  // Trailing bytes after the ES descriptor are skipped with the box, not read as the next box.
  const Bytes trailing = withStsd(Box("mp4a", Cat({Bytes(mp4a.begin() + 8, mp4a.end() - long(esds.size() + 12)),
                                                    FullBox("esds", Cat({esds, {0xAA, 0xBB, 0xCC}}))})),
                                  1);
  // Each size byte carries 7 bits and a high bit that says another follows, so 0x80 0x80 0x80 0x05
  // is 5: the two-byte id, the flags and an empty descriptor with tag 6. The next array encodes
  // the same 5 in five bytes and must fail for the length of the size field, not for its value.
  Bytes descr5 = {3, 0x80, 0x80, 0x80, 0x05, 0, 1, 0, 6, 0};  // ES with a 4-byte size field
  Bytes descrTooLong = {3, 0x80, 0x80, 0x80, 0x80, 0x05, 0, 1, 0, 6, 0};
  // The sizes add up: 13 bytes of fixed fields and two 3-byte descriptors make 19, and with its
  // own 2-byte header and the 3 bytes before it 24. The repeated descriptor is thus the one thing
  // wrong.
  Bytes twoDsi = {3, 24, 0, 1, 0, 4, 19, 64, 0x15, 0, 0x10, 0, 0, 1, 0xF4, 0, 0, 0, 0xFA, 0, 5, 1, 0x12, 5, 1, 0x12};
  Bytes urlZero = {3, 4, 0, 1, 0x40, 0};  // URL flag with an empty URL
  // Bytes 8 to 35 of the mp4a box are its 28 fixed field bytes without the box header; the
  // descriptor cases keep these and put their own elementary-stream box behind them. An unknown
  // sample entry needs at least the 8 bytes that sample entries have in common, hence the pair
  // with 8 and 4.
  const std::vector<Case> cases = {
      {"mp4a then wave", withStsd(mp4aWithWave, 1), false},
      {"smhd and vmhd", twoHeaders, false},
      {"unknown in minf discarded", unknownInMinf, true},
      {"unknown entry of 8 bytes kept", withStsd(Box("xxxx", Bytes(8, 0)), 1), true},
      {"unknown entry of 4 bytes", withStsd(Box("xxxx", Bytes(4, 0)), 1), false},
      {"esds with trailing bytes", trailing, true},
      {"descriptor size in four bytes", withStsd(Box("mp4a", Cat({Bytes(mp4a.begin() + 8, mp4a.begin() + 36), FullBox("esds", descr5)})), 1), true},
      {"descriptor size in five bytes", withStsd(Box("mp4a", Cat({Bytes(mp4a.begin() + 8, mp4a.begin() + 36), FullBox("esds", descrTooLong)})), 1), false},
      {"two decoder-specific infos", withStsd(Box("mp4a", Cat({Bytes(mp4a.begin() + 8, mp4a.begin() + 36), FullBox("esds", twoDsi)})), 1), false},
      {"empty url", withStsd(Box("mp4a", Cat({Bytes(mp4a.begin() + 8, mp4a.begin() + 36), FullBox("esds", urlZero)})), 1), true},
      {"more entries than the box holds", withStsd(mp4a, 2), false},
      {"urn without a NUL", Movie({Box("trak", Box("mdia", Box("minf", Box("dinf", FullBox("dref", Cat({U32s({1}), FullBox("urn ", {'a', 'b'})}))))))}), false},
  };
  for (const Case& c : cases) {
    mp4_file* f = Open(c.file);
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    mp4demux_close(f);
  }
  // Opening alone would also succeed if the descriptor had been skipped together with the trailing
  // bytes, so the configuration is read back as well.
  mp4_file* f = Open(trailing);
  ASSERT_NE(f, nullptr);
  uint8_t objectType = 0;
  EXPECT_EQ(mp4demux_get_audio_config(f, 1, &objectType, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(objectType, 64);
  mp4demux_close(f);
}

TEST_F(Mp4DemuxTest, HostileTablesFailTheOpen) {
  struct Case {
    const char* name;
    Bytes stts, stsc, stsz, stco, stss;
  };
  const Bytes threeSamples = FullBox("stsz", U32s({10, 3}));
  // The huge counts also test the arithmetic of the bounds check: 0x40000000 entries of 8 bytes
  // are 2^33 bytes, which a 32-bit product would wrap to 0 and let through.
  const std::vector<Case> cases = {
      {"stts count beyond its box", FullBox("stts", U32s({0x40000000, 1, 1})), {}, {}, {}, {}},
      {"stsz count beyond its box", {}, {}, FullBox("stsz", U32s({0, 0xFFFFFFFF, 1})), {}, {}},
      {"stco count beyond its box", {}, {}, {}, FullBox("stco", U32s({3, 1, 2})), {}},
      {"stsc zero samples per chunk", {}, FullBox("stsc", U32s({1, 1, 0, 1})), {}, {}, {}},
      {"stsc first chunks not rising", {}, FullBox("stsc", U32s({2, 2, 1, 1, 2, 1, 1})), {}, {}, {}},
      {"stsc first chunk zero", {}, FullBox("stsc", U32s({1, 0, 1, 1})), {}, {}, {}},
      // Sync samples are numbered from 1 up to the sample count, wherever the size box stands.
      {"stss names sample 65 of 3", {}, {}, threeSamples, {}, FullBox("stss", U32s({2, 1, 65}))},
      {"stss names sample 4 of 3", {}, {}, threeSamples, {}, FullBox("stss", U32s({1, 4}))},
      {"stss names sample 0", {}, {}, threeSamples, {}, FullBox("stss", U32s({1, 0}))},
  };
  for (const Case& c : cases) {
    TrackTables t;
    t.stts = c.stts;
    t.stsc = c.stsc;
    t.stsz = c.stsz;
    t.stco = c.stco;
    t.stss = c.stss;
    mp4_file* f = Open(Movie({Trak(1, t)}));
    EXPECT_EQ(f, nullptr) << c.name;
    mp4demux_close(f);
  }
  // The last sample is a sync sample like any other, whichever box comes first.
  TrackTables last;
  // The upper bound is inclusive, as numbering starts at 1: sample 3 of 3 is valid where 4 of 3
  // was refused above.
  last.stss = FullBox("stss", U32s({2, 1, 3}));
  last.stsz = threeSamples;
  mp4_file* f = Open(Movie({Trak(1, last)}));
  EXPECT_NE(f, nullptr);
  mp4demux_close(f);
}

TEST_F(Mp4DemuxTest, TimeSearchAnswersOnlySamplesOfTheTrack) {
  // Three samples, a time table of ten: times beyond the third sample find no sample.
  TrackTables t;
  t.stts = FullBox("stts", U32s({1, 10, 1024}));
  t.stsc = FullBox("stsc", U32s({1, 1, 3, 1}));
  t.stco = FullBox("stco", U32s({1, 0}));
  t.stsz = FullBox("stsz", U32s({1, 3}));
  t.stss = FullBox("stss", U32s({1, 1}));
  mp4_file* f = Open(Movie({Trak(1, t)}));
  ASSERT_NE(f, nullptr);
  struct Case {
    uint64_t time;
    int mode;
    int64_t sample;
  };
  // By the time table 5120 is sample 5, but the track ends with sample 2. Searching forward finds
  // nothing, searching back settles on sample 2, and its previous sync sample is 0. At 1024 no
  // sync sample follows, so sample 1 itself is the answer.
  const Case cases[] = {
      {2048, kMp4SearchNext, 2},      {5120, kMp4SearchNext, -1},     {5120, kMp4SearchPrevious, 2},
      {3000, kMp4SearchPrevious, 2},  {5120, kMp4SearchNextSync, -1}, {5120, kMp4SearchPrevSync, 0},
      {1024, kMp4SearchNextSync, 1},  {3000, kMp4SearchShadowSync, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mp4demux_get_sample_from_time(f, 1, c.time, c.mode), c.sample) << c.time << " mode " << c.mode;
  mp4demux_close(f);

  // A track without samples answers none in any mode.
  t.stsz = FullBox("stsz", U32s({1, 0}));
  t.stss = FullBox("stss", U32s({0}));
  f = Open(Movie({Trak(1, t)}));
  ASSERT_NE(f, nullptr);
  // Relies on the mode constants being consecutive from 1 to 5; a new mode outside that run would
  // be missed here and in the mutation test.
  for (int mode = kMp4SearchNext; mode <= kMp4SearchShadowSync; ++mode)
    EXPECT_EQ(mp4demux_get_sample_from_time(f, 1, 0, mode), -1) << mode;
  mp4demux_close(f);
}

TEST_F(Mp4DemuxTest, MetadataItems) {
  // Builds an item whose data box has a 16-byte head: size, type, type indicator and four zero
  // bytes. With the item's own 8-byte header that makes 24 plus the value. An override of 0 means
  // the computed size, so a size of 0 has to be patched in afterwards.
  auto item = [](const char* type, const Bytes& value, uint32_t sizeOverride = 0) {
    Bytes b;
    Be32(b, sizeOverride != 0 ? sizeOverride : uint32_t(24 + value.size()));
    b.insert(b.end(), type, type + 4);
    Be32(b, uint32_t(16 + value.size()));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Be32(b, 1);
    Be32(b, 0);
    b.insert(b.end(), value.begin(), value.end());
    return b;
  };
  auto movieWith = [](const Bytes& items) {
    return Movie({}, Box("udta", Box("meta", Cat({{0, 0, 0, 0}, Box("ilst", items)}))));
  };
  mp4_file* f = Open(movieWith(Cat({item("nam ", {'h', 'i'}), item("empt", {})})));
  ASSERT_NE(f, nullptr);
  const uint8_t* value = nullptr;
  uint32_t indicator = 0;
  EXPECT_EQ(mp4demux_get_udata(f, Mp4Fourcc("nam "), &value, &indicator), 2u);
  // The string is built without a length, so this also checks that a NUL follows the 2 bytes
  // counted in the result. The empty item below depends on the same terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value)), "hi");
  EXPECT_EQ(mp4demux_get_udata(f, Mp4Fourcc("empt"), &value, &indicator), 0u);
  EXPECT_EQ(value[0], 0);
  // A missing key and an empty value both return length 0; the pointer tells them apart, so it is
  // cleared before the lookup.
  value = nullptr;
  EXPECT_EQ(mp4demux_get_udata(f, Mp4Fourcc("none"), &value, &indicator), 0u);
  EXPECT_EQ(value, nullptr);
  mp4demux_close(f);
  // An item of size 0 would never advance; an item larger than its list runs outside it.
  EXPECT_EQ(Open(movieWith(item("zero", {1}, 0xFFFFFFFF))), nullptr);
  Bytes zero = item("zero", {});
  // The size of an item without a value is 24 and fits in the last of its four size bytes, so
  // clearing that byte makes the whole size 0.
  zero[3] = 0;
  EXPECT_EQ(Open(movieWith(zero)), nullptr);
}

TEST_F(Mp4DemuxTest, NestingIsBounded) {
  Bytes nested = Box("udta", {});
  // Each round adds two levels, so the innermost box lies 80 levels below the outermost one. Boxes
  // are parsed recursively with a depth argument, and without a bound the file could choose how
  // much stack is used.
  for (int i = 0; i < 40; ++i) nested = Box("udta", Box("moov", nested));
  EXPECT_EQ(Open(Movie({}, nested)), nullptr);
}

TEST_F(Mp4DemuxTest, ProbeAndOpenArguments) {
  EXPECT_EQ(mp4demux_probe_file(Write(Movie({})).c_str()), 1);
  // Seven bytes are one too few for a box header. Probing answers 0 for this and for a missing
  // file alike, without a separate error value.
  EXPECT_EQ(mp4demux_probe_file(Write({0, 0, 0, 8, 'a', 'b', 'c'}).c_str()), 0);
  EXPECT_EQ(mp4demux_probe_file((dir_ + "/missing").c_str()), 0);
  // The file is valid and opens in mode 0, so it is the mode that is refused.
  EXPECT_EQ(mp4demux_open(Write(Movie({})).c_str(), 2), nullptr);
  EXPECT_EQ(mp4demux_get_track_count(nullptr), -1);
  // An offset of 0 can be a real answer, so failure is reported as the largest 64-bit value
  // instead.
  EXPECT_EQ(mp4demux_get_sample_offset(nullptr, 1, 0), UINT64_MAX);
  mp4demux_close(nullptr);
}

TEST_F(Mp4DemuxTest, EveryPrefixAndManyMutationsOfAHandMadeFileAreSafe) {
  TrackTables t;
  t.stts = FullBox("stts", U32s({2, 3, 1024, 2, 512}));
  t.stsc = FullBox("stsc", U32s({2, 1, 2, 1, 2, 1, 1}));
  t.stsz = FullBox("stsz", U32s({0, 5, 1, 2, 3, 4, 5}));
  t.stco = FullBox("stco", U32s({3, 0, 3, 10}));
  t.stss = FullBox("stss", U32s({2, 1, 4}));
  t.ctts = FullBox("ctts", U32s({1, 5, 7}));
  const Bytes file = Cat({Movie({Trak(1, t)}), Box("mdat", Pattern(16, 0))});
  // Opens the bytes, runs reads and searches if that succeeds, and tells whether it did. Read
  // results are ignored, since a damaged table may make a read fail; what must hold is that a
  // search gives -1 or an index below the sample count.
  auto exercise = [&](const Bytes& bytes) {
    mp4_file* f = Open(bytes);
    if (f == nullptr) return false;
    const uint32_t n = mp4demux_get_sample_count(f, 1);
    Bytes buffer(64);
    // With a constant sample size the count has no table behind it, so one changed byte can
    // announce billions of samples. The cap keeps each round short.
    for (uint32_t i = 0; i < std::min<uint32_t>(n, 8); ++i) {
      uint32_t size = 64;
      uint64_t a, b, c;
      uint8_t s;
      mp4demux_read_sample(f, 1, i, buffer.data(), &size, &a, &b, &c, &s);
      for (int mode = kMp4SearchNext; mode <= kMp4SearchShadowSync; ++mode) {
        // Multiples of 700 fall mostly between the 1024 and 512 tick boundaries, so the searches
        // have to choose a direction and not just find exact hits.
        const int64_t found = mp4demux_get_sample_from_time(f, 1, i * 700, mode);
        EXPECT_TRUE(found >= -1 && found < int64_t(n)) << found << " of " << n;
      }
    }
    mp4demux_close(f);
    return true;
  };
  // The intact file must open first; otherwise the prefixes and mutations below would start from
  // something already refused.
  ASSERT_TRUE(exercise(file));
  // Every prefix but the one that ends with the movie box (the media data left out) fails.
  const size_t movieEnd = file.size() - 24;
  for (size_t cut = 0; cut < file.size(); ++cut)
    EXPECT_EQ(exercise(Bytes(file.begin(), file.begin() + long(cut))), cut == movieEnd) << cut;
  // The fixed seed gives the same sequence of mutations in each run, so a failing round can be
  // repeated.
  std::mt19937 rng(28);
  for (int round = 0; round < 3000; ++round) {
    Bytes m = file;
    const int flips = 1 + int(rng() % 4);
    // The right side of an assignment is evaluated first, so the new value is drawn before the
    // position. The value may equal the old byte, and positions may repeat, so a round can change
    // fewer bytes than drawn.
    for (int k = 0; k < flips; ++k) m[rng() % m.size()] = uint8_t(rng());
    // The return value is not checked: a change inside the media bytes leaves a file that still
    // opens, one in a box size usually does not.
    exercise(m);
  }
}

}  // namespace
