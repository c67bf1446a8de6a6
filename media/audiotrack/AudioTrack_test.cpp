/*
 * Checks both kinds of file track against files built on the spot in a temporary directory. ".aud"
 * files are put together byte by byte, MP4 files either by FFmpeg's muxer or from hand-made boxes,
 * so the expected frames, times and sizes are known exactly. The tests create tracks through
 * CreateAudioTrack, as a player would, then compare the reported info, the time and index lookups
 * and the delivered bytes. The later ones cover files still downloading, which are complete on
 * disk while the track is told a smaller size, and randomly damaged boxes.
 */
#include "media/audiotrack/AudioTrack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "media/codec/AacCodec.h"
#include "media/codec/Mp4Demux.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/codec/CodecTestSupport.h"
#include "testing/support/media/codec/Mp4FileTestSupport.h"

namespace {

using mp4test::Box;
using mp4test::Bytes;
using mp4test::Cat;
using mp4test::EsDescriptor;
using mp4test::FullBox;
using mp4test::Movie;
using mp4test::Mp4a;
using mp4test::MuxedTrack;
using mp4test::TrackTables;
using mp4test::Trak;
using mp4test::U32s;

// Deletes through the base class, whose virtual destructor lets the concrete track close its
// stream.
struct TrackDeleter {
  void operator()(AudioTrackBase* t) const { delete t; }
};
using Track = std::unique_ptr<AudioTrackBase, TrackDeleter>;

// An ".aud" file: the header (magic, codec, total duration) and frames of the given size.
Bytes AudFile(uint8_t codec, uint32_t totalMs, uint32_t frames, uint32_t frameBytes, uint32_t extra = 0) {
  // Zero filled, so byte 11, which must be 0 for the file to be accepted, already is.
  Bytes b(20, 0);
  b[8] = 0xAA;
  b[9] = 0xAA;
  b[12] = codec;
  for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(totalMs >> (8 * i));
  // The value depends on the frame number as well as the position, so bytes read from a
  // neighbouring frame do not compare equal. The extra bytes follow the last whole frame and stand
  // for a torn one.
  for (uint32_t i = 0; i < frames * frameBytes + extra; ++i) b.push_back(uint8_t(i / frameBytes * 7 + i));
  return b;
}

// Starts the library before each test. GoogleTest builds a fresh fixture for each test, so each
// one also gets its own directory and the file names can repeat between tests.
class AudioTrackTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
  }
  std::string Write(const Bytes& bytes, const std::string& name) {
    const std::string path = dir_ + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
  }
  Track Create(const std::string& path, int32_t* result, uint32_t available = kAudioTrackSizeUnknown,
               const char* forced = nullptr) {
    // A non-null junk pointer goes in, so a failing call that forgets to clear the output shows
    // up. It must be null on failure, also because the returned Track would otherwise delete it.
    AudioTrackBase* t = reinterpret_cast<AudioTrackBase*>(1);
    *result = CreateAudioTrack(path.c_str(), available, forced, &t);
    if (*result != 0) {
      EXPECT_EQ(t, nullptr);
    }
    return Track(t);
  }
  // An MP4 file written by FFmpeg with one AAC track of `frames` samples of the sizes given by the index.
  std::string Ffmpeg(const Bytes& config, int rate, int channels, int frames = 100, const std::string& name = "a.m4a") {
    MuxedTrack t;
    t.audioConfig = config;
    t.sampleRate = rate;
    t.channels = channels;
    // Sizes run from 400 to 460 bytes in steps of 10 and then start again. A hundred of them come
    // to 42,950 bytes, which lifts the file over the 40,960 that must be present before its boxes
    // are read.
    for (int i = 0; i < frames; ++i) t.samples.push_back(mp4test::Pattern(400 + size_t(i % 7) * 10, uint8_t(i)));
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(mp4test::MuxWithFfmpeg(path, {t}));
    return path;
  }
  // Ten samples of 2,000 bytes back to back from offset 40,000 in a 60,000-byte file.
  std::string Growing(const std::string& name = "growing.mp4") {
    // One run of 10 samples lasting 1024 units each, all in a single chunk: sample i covers the
    // bytes from 40,000 + 2,000 * i up to the start of the next.
    TrackTables t;
    t.stts = FullBox("stts", U32s({1, 10, 1024}));
    t.stsc = FullBox("stsc", U32s({1, 1, 10, 1}));
    t.stsz = FullBox("stsz", U32s({2000, 10}));
    t.stco = FullBox("stco", U32s({1, 40000}));
    Bytes movie = Movie({Trak(1, t)});
    // The free box fills up to offset 39,992; the 8-byte header of the mdat box then puts the
    // first media byte at exactly 40,000, where the chunk offset points.
    Bytes file = Cat({movie, Box("free", Bytes(39992 - movie.size() - 8, 0)), Box("mdat", mp4test::Pattern(20000, 3))});
    EXPECT_EQ(file.size(), 60000u);
    return Write(file, name);
  }
  std::string dir_ = kivotest::makeTempDir("audiotrack");
};

TEST_F(AudioTrackTest, TheExtensionChoosesTheKindOfTrack) {
  const Bytes aud = AudFile(3, 1000, 50, 41);
  struct Case {
    std::string name;
    const char* forced;
    int32_t result;
    AudioTrackType type;
  };
  // The type is compared only when a track comes back, so its value in the refused rows has no
  // effect. The ".AUD" row fails because a forced extension is matched as written, while the one
  // taken from the path is lower-cased first.
  const std::vector<Case> cases = {
      {"voice.aud", nullptr, 0, kAudioTrackAud},     {"VOICE.AUD", nullptr, 0, kAudioTrackAud},
      {"voice.bin", ".aud", 0, kAudioTrackAud},      {"voice.aud", ".AUD", -955, kAudioTrackAud},
      {"voice", nullptr, -955, kAudioTrackAud},      {"voice.wav", nullptr, -955, kAudioTrackAud},
      {"voice.m4a", nullptr, -955, kAudioTrackMp4},  // an ".aud" body is no MP4 file
  };
  for (const Case& c : cases) {
    // Starts at a value that no row expects, so a result left unwritten would fail the comparison.
    int32_t result = 1;
    Track t = Create(Write(aud, c.name), &result, kAudioTrackSizeUnknown, c.forced);
    EXPECT_EQ(result, c.result) << c.name;
    if (t) {
      EXPECT_EQ(t->GetTrackType(), c.type);
    }
  }
  // A null path is answered like a file that cannot be used, before any extension is looked at.
  AudioTrackBase* t = nullptr;
  EXPECT_EQ(CreateAudioTrack(nullptr, 0, nullptr, &t), -955);
  int32_t result = 0;
  // The MP4 side folds the case of the path's extension too.
  Create(Ffmpeg({0x12, 0x10}, 44100, 2, 100, "MUSIC.M4A"), &result);
  EXPECT_EQ(result, 0);
}

TEST_F(AudioTrackTest, AnAudFileHoldsTheFramesItsHeaderAndLengthBothAllow) {
  struct Case {
    uint32_t totalMs, frames, extra;
    uint32_t count, total;
  };
  // Frames are 41 bytes and 20 ms. In the second row the header is the limit: 990 / 20 gives 49
  // frames and 980 ms. In the last the bytes are: 163 / 41 gives 3 frames, so 60 ms remain of the
  // 5000 declared. The 40 extra bytes are one short of a frame and never count.
  for (const Case& c : std::vector<Case>{{1000, 50, 0, 50, 1000}, {990, 50, 0, 49, 980}, {1000, 50, 40, 50, 1000},
                                         {5000, 3, 40, 3, 60}}) {
    int32_t result = 1;
    Track t = Create(Write(AudFile(3, c.totalMs, c.frames, 41, c.extra), "v.aud"), &result);
    ASSERT_EQ(result, 0);
    const AudioTrackInfo* info = t->GetInfo();
    EXPECT_EQ(info->frameCount, c.count);
    EXPECT_EQ(info->availableFrameCount, c.count);
    EXPECT_EQ(info->totalDuration, c.total);
    EXPECT_EQ(info->frameDuration, 20u);
    EXPECT_EQ(info->frameBytes, 41u);
    EXPECT_EQ(info->maxFrameBytes, 41u);
    // The format code is not the codec number of the header: codec 3 in the file is reported as
    // format 2.
    EXPECT_EQ(info->format.formatCode, 2u);
    EXPECT_EQ(info->format.sampleRate, 16000u);
    EXPECT_EQ(info->format.samplesPerFrame, 320u);
    EXPECT_EQ(info->errorCode, 0);
  }
}

TEST_F(AudioTrackTest, AudFilesItCannotReadAreRefused) {
  // Each broken copy differs from a good file in one byte, so the refusal can only come from the
  // check on that byte.
  Bytes badMagic = AudFile(3, 1000, 50, 41);
  badMagic[9] = 0xAB;
  Bytes byte11 = AudFile(3, 1000, 50, 41);
  byte11[11] = 1;
  struct Case {
    Bytes bytes;
    int32_t result;
  };
  // Codecs 1 and 9 are outside the accepted list and answer -974. Codec 2 is on the list, but its
  // frames have no fixed size to divide the file by, so it answers -955. The last row declares 10
  // ms, and 10 / 20 leaves no whole frame.
  const std::vector<Case> cases = {
      {AudFile(1, 1000, 50, 41), -974},  {AudFile(9, 1000, 50, 41), -974},
      {AudFile(2, 1000, 50, 41), -955},  // frames of varying size
      {AudFile(3, 0, 50, 41), -955},     {badMagic, -955},
      {byte11, -955},                    {AudFile(3, 1000, 0, 41), -955},
      {AudFile(3, 1000, 0, 41, 40), -955},  // less than one frame
      {AudFile(3, 10, 5, 41), -955},     // less than one frame's duration
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    int32_t result = 1;
    Create(Write(cases[i].bytes, "v.aud"), &result);
    EXPECT_EQ(result, cases[i].result) << i;
  }
  // Every prefix of a good file, the header itself included, is refused or read within its bytes.
  const Bytes good = AudFile(0, 2000, 5, 38);
  // The declared 2000 ms are more than the five frames need, so the bytes present decide the
  // count. A length of 58 is the first to hold a whole 38-byte frame behind the header; 209, the
  // longest prefix, holds four.
  for (size_t n = 0; n < good.size(); ++n) {
    int32_t result = 1;
    Track t = Create(Write(Bytes(good.begin(), good.begin() + long(n)), "p.aud"), &result);
    if (n < 20 + 38) {
      EXPECT_EQ(result, -955) << n;
    }
    if (t) {
      EXPECT_EQ(t->GetInfo()->frameCount, (n - 20) / 38);
    }
  }
  int32_t result = 1;
  Create(dir_ + "/missing.aud", &result);
  EXPECT_EQ(result, -955);
}

TEST_F(AudioTrackTest, AudFramesAreFoundByTimeAndReadInRuns) {
  // 500 frames: more than the file stream reads ahead, so a frame far in is read from the file itself.
  const Bytes file = AudFile(3, 10000, 500, 41);
  int32_t result = 1;
  const std::string path = Write(file, "v.aud");
  Track t = Create(path, &result);
  ASSERT_EQ(result, 0);
  uint32_t index = 0, begin = 0, duration = 0;
  // The last millisecond of the track still belongs to the last frame, since 9999 / 20 is 499; the
  // total duration itself is already outside.
  EXPECT_EQ(t->GetFrameIdxFromTimePoint(9999, &index), 0);
  EXPECT_EQ(index, 499u);
  EXPECT_EQ(t->GetFrameIdxFromTimePoint(45, &index), 0);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(t->GetFrameIdxFromTimePoint(10000, &index), -999);
  EXPECT_EQ(t->GetFrameTimespan(499, &begin, &duration), 0);
  EXPECT_EQ(begin, 9980u);
  EXPECT_EQ(duration, 20u);
  // A frame index past the end has its own code here, unlike a time past the end.
  EXPECT_EQ(t->GetFrameTimespan(500, &begin, &duration), -964);

  // Ten frames wanted from the third from last: three delivered.
  uint32_t count = 10, length = 0;
  // With no buffer the call only measures: frames 497 to 499 are left, so 3 * 41 bytes and 3 * 20
  // ms.
  EXPECT_EQ(t->GetFrameData(497, &count, nullptr, &length, &duration), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(length, 123u);
  EXPECT_EQ(duration, 60u);
  Bytes buffer(123);
  // Count and length carry results out as well as wishes in, so both are set again before each
  // call. One byte too few is refused, yet the length comes back as the 123 needed.
  count = 10;
  length = 122;
  EXPECT_EQ(t->GetFrameData(497, &count, buffer.data(), &length, &duration), -969);
  EXPECT_EQ(length, 123u);
  count = 10;
  length = 123;
  ASSERT_EQ(t->GetFrameData(497, &count, buffer.data(), &length, &duration), 0);
  // The data starts after the 20-byte header, so frame 497 is at 20 + 497 * 41 = 20,397 and the
  // run reaches the end of the file.
  EXPECT_EQ(buffer, Bytes(file.begin() + 20 + 497 * 41, file.end()));
  count = 1;
  EXPECT_EQ(t->GetFrameData(500, &count, buffer.data(), &length, &duration), -999);

  // A file cut short under the track: the short read fails the track for good.
  truncate(path.c_str(), 20 + 10 * 41);
  // Ten frames are left, 430 bytes in all, while frame 400 would start at offset 16,420, so the
  // read comes back empty.
  count = 2;
  length = 123;
  EXPECT_EQ(t->GetFrameData(400, &count, buffer.data(), &length, &duration), -955);
  EXPECT_EQ(count, 0u);
  count = 1;
  length = 123;
  // Frame 0 is still in the file, but the stored error is answered before anything is read.
  EXPECT_EQ(t->GetFrameData(0, &count, buffer.data(), &length, &duration), -955);
  EXPECT_EQ(t->GetInfo()->errorCode, -955);
}

// ---- MP4 tracks ----

struct AacCase {
  // The configuration and the declared rate and channels go into the file; the fields after them
  // are what the track must report. The two sides differ for the band replication profiles, where
  // the sample entry names the core.
  const char* what;
  Bytes config;
  int declaredRate, declaredChannels;
  uint32_t option, rate, channels, samplesPerFrame, frameDuration;
  uint8_t adts2, adts3;  // profile, sampling index and channel bits of the ADTS header
};

TEST_F(AudioTrackTest, AnAacTrackReportsTheFormatOfItsOwnProfile) {
  const std::vector<AacCase> cases = {
      // Low complexity: 1,024 samples a frame at the stated rate.
      {"lc stereo", {0x12, 0x10}, 44100, 2, 2, 44100, 2, 1024, 23, 0x50, 0x80},
      {"lc mono 16k", {0x14, 0x08}, 16000, 1, 2, 16000, 1, 1024, 64, 0x60, 0x40},
      // Band replication: twice the core rate and 2,048 samples a frame; a stereo file stays stereo.
      {"he stereo", {0x2B, 0x92, 0x08}, 22050, 2, 5, 44100, 2, 2048, 46, 0x5C, 0x80},
      // Parametric stereo over a mono core: the one profile that doubles the channels.
      {"he v2", {0xEB, 0x8A, 0x08}, 22050, 1, 5, 44100, 2, 2048, 46, 0x5C, 0x40},
  };
  for (const AacCase& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t result = 1;
    Track t = Create(Ffmpeg(c.config, c.declaredRate, c.declaredChannels), &result);
    ASSERT_EQ(result, 0);
    const AudioTrackInfo* info = t->GetInfo();
    EXPECT_EQ(info->format.formatCode, 16u);
    // The profile option travels in this field of the format: 2 for the low complexity rows, 5 for
    // both band replication ones.
    EXPECT_EQ(info->format.reserved1, c.option);
    EXPECT_EQ(info->format.sampleRate, c.rate);
    EXPECT_EQ(info->format.channels, c.channels);
    EXPECT_EQ(info->format.samplesPerFrame, c.samplesPerFrame);
    EXPECT_EQ(info->frameDuration, c.frameDuration);
    EXPECT_EQ(info->frameCount, 100u);
    EXPECT_EQ(info->availableFrameCount, 100u);
    // Computed from all samples at once, not from the rounded frame duration: 102,400 samples at
    // 44,100 Hz give 2321 ms, where 100 * 23 would give 2300.
    EXPECT_EQ(info->totalDuration, uint32_t(uint64_t(c.samplesPerFrame) * 100 * 1000 / c.rate));
    // The largest sample plus the 7 bytes of its ADTS header. Because the sizes vary, the fixed
    // frame size stays 0.
    EXPECT_EQ(info->maxFrameBytes, 460u + 7);
    EXPECT_EQ(info->frameBytes, 0u);

    // Frames come behind ADTS headers that name the AAC core.
    uint32_t count = 2, length = 0, duration = 0;
    // A size query reserves the largest frame for each one wanted, 934 bytes for two. The real
    // read below reports the smaller number written, 824.
    ASSERT_EQ(t->GetFrameData(0, &count, nullptr, &length, &duration), 0);
    EXPECT_EQ(length, 2 * 467u);
    Bytes buffer(length);
    ASSERT_EQ(t->GetFrameData(0, &count, buffer.data(), &length, &duration), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(length, 407u + 417u);
    EXPECT_EQ(duration, c.samplesPerFrame * 2 * 1000 / c.rate);
    const Bytes head(buffer.begin(), buffer.begin() + 7);
    // The length field counts the header, 400 + 7. Its upper two bits are 0, so the fourth byte
    // shows just the channel bits; the next eight give 0x32, and the low three, all set, join five
    // further set bits to make 0xFF.
    EXPECT_EQ(head, (Bytes{0xFF, 0xF1, c.adts2, c.adts3, 0x32, 0xFF, 0xFC}));  // 407 = 0x197
    EXPECT_EQ(Bytes(buffer.begin() + 7, buffer.begin() + 407), mp4test::Pattern(400, 0));
    // The second header starts at 407, so its payload begins at 414 and ends at 414 + 410 = 824.
    EXPECT_EQ(Bytes(buffer.begin() + 414, buffer.begin() + 824), mp4test::Pattern(410, 1));
  }
}

TEST_F(AudioTrackTest, AStereoFileDecodesToStereoAtItsOwnFrameLength) {
  // Three seconds of a stereo chord, encoded to AAC and muxed as FFmpeg does: the track's frames and format
  // are all a decoder needs to play it again, whether the sample entry is the plain one or a QuickTime sound
  // description of version 1 (phone recorders) or 2.
  const auto pcm = codectest::Chord(44100, 2, 3 * 44100);
  CAacEncoder encoder;
  ASSERT_TRUE(encoder.Open(codectest::Format(16, 44100, 2, 16, 1024, kAacProfileAdts, 2)));
  const auto stream = codectest::RunCodec(encoder, codectest::Bytes(pcm), 1 << 16, 1 << 16);
  MuxedTrack aac;
  // MP4 samples are bare AAC frames, so the encoder's ADTS header is cut off each one before
  // muxing; the track has to put an equivalent one back.
  for (size_t at = 0; at + kAdtsHeaderBytes <= stream.size();) {
    const size_t length = size_t(AdtsFrameLength(&stream[at]));
    // A length below the header size would cut a wrong range, and a length of 0 would keep the
    // loop in place for ever.
    ASSERT_GE(length, size_t(kAdtsHeaderBytes));
    aac.samples.emplace_back(stream.begin() + long(at + kAdtsHeaderBytes), stream.begin() + long(at + length));
    at += length;
  }
  const std::string muxed = dir_ + "/chord.m4a";
  ASSERT_TRUE(mp4test::MuxWithFfmpeg(muxed, {aac}));
  for (uint16_t version : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "sound description version " << version);
    std::string path = muxed;
    if (version != 0) {
      // Only the sample entry is rewritten for versions 1 and 2; the audio is the same in all
      // three rounds, so a difference comes from how the entry is read.
      const Bytes file = mp4test::WithSoundDescription(mp4test::ReadFile(muxed), version, 2, 44100);
      ASSERT_FALSE(file.empty());
      path = Write(file, "chord-v" + std::to_string(version) + ".m4a");
    }
    int32_t result = 1;
    Track t = Create(path, &result);
    ASSERT_EQ(result, 0);
    const AudioTrackInfo* info = t->GetInfo();
    ASSERT_EQ(info->frameCount, aac.samples.size());
    EXPECT_EQ(info->format.channels, 2u);
    EXPECT_EQ(info->format.samplesPerFrame, 1024u);

    uint32_t count = info->frameCount, length = 0, duration = 0;
    ASSERT_EQ(t->GetFrameData(0, &count, nullptr, &length, &duration), 0);
    Bytes frames(length);
    ASSERT_EQ(t->GetFrameData(0, &count, frames.data(), &length, &duration), 0);
    // The query gave an upper bound, so the unused tail is dropped; otherwise the decoder would be
    // fed zero bytes after the last frame.
    frames.resize(length);
    EXPECT_EQ(duration, info->totalDuration);
    CAacDecoder decoder;
    ASSERT_TRUE(decoder.Open(info->format));
    const auto decoded = codectest::RunCodec(decoder, frames, 3000, 8 * decoder.outputFrameBytes());
    // Each frame must decode to 1024 samples for 2 channels at 2 bytes. A stereo file taken for
    // mono, or a doubled frame length, would change the total.
    EXPECT_EQ(decoded.size(), size_t(info->frameCount) * info->format.samplesPerFrame * 2 * 2);
    // AAC is lossy and delays the signal, so the chord is aligned and compared by its
    // signal-to-noise ratio instead of byte for byte.
    EXPECT_GT(codectest::AlignedSnrDb(pcm, codectest::Samples(decoded.data(), decoded.size()), 2, 3000, 4096),
              25.0);
  }
}

TEST_F(AudioTrackTest, TheAdtsLengthOfAFrameCountsItsHeader) {
  MuxedTrack aac;
  // 120 samples of 371 bytes make 44,520, again more than the 40,960 the parse waits for.
  for (int i = 0; i < 120; ++i) aac.samples.push_back(mp4test::Pattern(371, uint8_t(i)));
  const std::string path = dir_ + "/371.m4a";
  ASSERT_TRUE(mp4test::MuxWithFfmpeg(path, {aac}));
  int32_t result = 1;
  Track t = Create(path, &result);
  ASSERT_EQ(result, 0);
  uint32_t count = 1, length = 378, duration = 0;
  Bytes buffer(378);
  // A capacity of exactly one frame with its header, 371 + 7, is enough.
  ASSERT_EQ(t->GetFrameData(5, &count, buffer.data(), &length, &duration), 0);
  EXPECT_EQ(length, 378u);
  // 378 = 0x17A: bits 12-11 0, bits 10-3 0x2F, bits 2-0 2.
  EXPECT_EQ(buffer[3] & 3, 0);
  EXPECT_EQ(buffer[4], 0x2F);
  EXPECT_EQ(buffer[5], (2 << 5) | 0x1F);
}

TEST_F(AudioTrackTest, MP4TimesIndicesAndMetadata) {
  int32_t result = 1;
  Track t = Create(Ffmpeg({0x12, 0x10}, 44100, 2), &result);
  ASSERT_EQ(result, 0);
  auto* mp4 = static_cast<MP4AudioTrack*>(t.get());
  const uint32_t total = t->GetInfo()->totalDuration;  // 2321 ms
  uint32_t index = 0, begin = 0, duration = 0;
  EXPECT_EQ(t->GetFrameIdxFromTimePoint(total - 1, &index), 0);
  EXPECT_EQ(index, 99u);
  // Frame 50 starts after 51,200 samples, at 1160.997 ms, so 1161 is the first whole millisecond
  // inside it, while its reported start is rounded down to 1160.
  EXPECT_EQ(t->GetFrameIdxFromTimePoint(1161, &index), 0);
  EXPECT_EQ(index, 50u);
  EXPECT_EQ(t->GetFrameIdxFromTimePoint(total, &index), -999);
  EXPECT_EQ(t->GetFrameTimespan(50, &begin, &duration), 0);
  EXPECT_EQ(begin, 1160u);
  EXPECT_EQ(duration, 23u);
  // The codes differ from the ".aud" track: an index past the end gives -999 for the timespan, and
  // -968 when its data is asked for.
  EXPECT_EQ(t->GetFrameTimespan(100, &begin, &duration), -999);
  uint32_t count = 1, length = 0;
  EXPECT_EQ(t->GetFrameData(100, &count, nullptr, &length, &duration), -968);

  uint32_t kind = 0;
  length = 0;
  ASSERT_EQ(mp4->GetUData(0xA9746F6F, nullptr, &length, &kind), 0);
  ASSERT_GE(length, 4u);
  EXPECT_EQ(kind, 1u);
  Bytes tool(length);
  // One byte short must be refused and not cut off; the full length then goes through with the
  // same buffer.
  uint32_t small = length - 1;
  EXPECT_EQ(mp4->GetUData(0xA9746F6F, tool.data(), &small, &kind), -969);
  ASSERT_EQ(mp4->GetUData(0xA9746F6F, tool.data(), &length, &kind), 0);
  // Only the start is compared, since FFmpeg writes its library version after the name.
  EXPECT_EQ(std::string(tool.begin(), tool.begin() + 4), "Lavf");
  length = 8;
  // A key the file does not hold is no error: the call succeeds and sets the length to 0.
  EXPECT_EQ(mp4->GetUData(Mp4Fourcc("none"), tool.data(), &length, &kind), 0);
  EXPECT_EQ(length, 0u);
}

TEST_F(AudioTrackTest, MP4FilesWithoutAnUsableAacTrackAreRefused) {
  // Pushes the small movies over the 40,960-byte minimum, so a refusal comes from the track's
  // contents and not from the file's size. The "too short" row leaves it out and has 30,000 bytes.
  const Bytes pad = Box("free", Bytes(41000, 0));
  TrackTables t;
  t.stts = FullBox("stts", U32s({1, 10, 1024}));
  t.stsc = FullBox("stsc", U32s({1, 1, 10, 1}));
  t.stsz = FullBox("stsz", U32s({100, 10}));
  // The offset need not point at audio, because this test creates the tracks and never reads a
  // frame.
  t.stco = FullBox("stco", U32s({1, 100}));
  TrackTables mp3 = t;
  mp3.stsd = FullBox("stsd", Cat({U32s({1}), Mp4a(EsDescriptor({0x12, 0x10}, 107))}));
  TrackTables noConfig = t;
  noConfig.stsd = FullBox("stsd", Cat({U32s({1}), Mp4a(EsDescriptor({}, 64))}));
  TrackTables oddRate = t;
  oddRate.stsd = FullBox("stsd", Cat({U32s({1}), Mp4a(EsDescriptor({0x13, 0x10}))}));  // 22050 LC: fine
  TrackTables badRate = t;
  badRate.stsd = FullBox("stsd", Cat({U32s({1}), Mp4a(EsDescriptor({0x16, 0x10}))}));  // 12000: unsupported
  // Without a specific config an MPEG-2 AAC track has only its sample entry to describe it. The
  // rows pin down that a version 1 entry is accepted and a version 0 entry is not.
  TrackTables mpeg2NoConfigV0 = t;
  mpeg2NoConfigV0.stsd = FullBox("stsd", Cat({U32s({1}), Mp4a(EsDescriptor({}, 103))}));
  TrackTables mpeg2NoConfigV1 = t;
  mpeg2NoConfigV1.stsd = FullBox("stsd", Cat({U32s({1}), Mp4a(EsDescriptor({}, 103), 1)}));
  struct Case {
    const char* what;
    Bytes file;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"only video", Cat({Movie({Trak(1, t, "vide")}), pad}), -955},
      {"mp3 indication", Cat({Movie({Trak(1, mp3)}), pad}), -955},
      {"no specific config", Cat({Movie({Trak(1, noConfig)}), pad}), -955},
      {"22050", Cat({Movie({Trak(1, oddRate)}), pad}), 0},
      {"12000", Cat({Movie({Trak(1, badRate)}), pad}), -955},
      {"mpeg-2 without config, entry version 0", Cat({Movie({Trak(1, mpeg2NoConfigV0)}), pad}), -955},
      {"mpeg-2 without config, entry version 1", Cat({Movie({Trak(1, mpeg2NoConfigV1)}), pad}), 0},
      {"the second track is the aac one", Cat({Movie({Trak(1, mp3), Trak(2, t)}), pad}), 0},
      {"too short", Box("free", Bytes(29992, 0)), -955},
  };
  for (const Case& c : cases) {
    int32_t result = 1;
    Track track = Create(Write(c.file, "x.mp4"), &result);
    EXPECT_EQ(result, c.result) << c.what;
  }
}

TEST_F(AudioTrackTest, AGrowingFileOffersTheFramesWhollyPresent) {
  const std::string path = Growing();
  int32_t result = 1;
  // The whole file is on disk; only the size told to the track is small. The third sample ends at
  // 46,000 and the fourth needs one byte more than the 47,999 announced.
  Track t = Create(path, &result, 47999);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(t->GetInfo()->availableFrameCount, 3u);  // the fourth ends at 48,000
  uint32_t count = 1, length = 0, duration = 0;
  // The frame exists but has not arrived, which has its own code; the same request works once the
  // size grows.
  EXPECT_EQ(t->GetFrameData(3, &count, nullptr, &length, &duration), -968);
  t->SetAvailableFileSize(48000);
  EXPECT_EQ(t->GetInfo()->availableFrameCount, 4u);
  count = 1;
  EXPECT_EQ(t->GetFrameData(3, &count, nullptr, &length, &duration), 0);
  // Smaller sizes change nothing; sizes beyond the file count as the file.
  t->SetAvailableFileSize(41000);
  EXPECT_EQ(t->GetInfo()->availableFrameCount, 4u);
  t->SetAvailableFileSize(kAudioTrackSizeUnknown);
  EXPECT_EQ(t->GetInfo()->availableFrameCount, 10u);
  Bytes buffer(2007);
  count = 1;
  length = 2007;
  ASSERT_EQ(t->GetFrameData(9, &count, buffer.data(), &length, &duration), 0);
  const Bytes media = mp4test::Pattern(20000, 3);
  // The tenth sample starts 9 * 2,000 bytes into the media; the first 7 bytes of the buffer are
  // its ADTS header.
  EXPECT_EQ(Bytes(buffer.begin() + 7, buffer.end()), Bytes(media.begin() + 18000, media.end()));
}

TEST_F(AudioTrackTest, ATrackCreatedBeforeEnoughOfItsFileWaitsUntilTheParseCanRun) {
  const std::string path = Growing();
  int32_t result = 1;
  // Below 40,960 bytes nothing is parsed, yet creation succeeds: the waiting state shows in the
  // error code, and each query answers the same -968.
  Track t = Create(path, &result, 20000);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(t->GetInfo()->errorCode, -968);
  uint32_t index = 0, begin = 0, duration = 0, count = 1, length = 0;
  EXPECT_EQ(t->GetFrameIdxFromTimePoint(0, &index), -968);
  EXPECT_EQ(t->GetFrameTimespan(0, &begin, &duration), -968);
  EXPECT_EQ(t->GetFrameData(0, &count, nullptr, &length, &duration), -968);
  // One byte under the limit still waits. The next size passes it, and that single call both
  // parses the file and counts the frames present.
  t->SetAvailableFileSize(40959);
  EXPECT_EQ(t->GetInfo()->errorCode, -968);
  t->SetAvailableFileSize(47999);
  EXPECT_EQ(t->GetInfo()->errorCode, 0);
  EXPECT_EQ(t->GetInfo()->frameCount, 10u);
  EXPECT_EQ(t->GetInfo()->availableFrameCount, 3u);
  // Times come from the sample table, so frame 9 can be placed although only three frames have
  // arrived. It starts at 208 ms, rounded down.
  EXPECT_EQ(t->GetFrameTimespan(9, &begin, &duration), 0);
  EXPECT_EQ(begin, 9u * 1024 * 1000 / 44100);

  // A waiting file that turns out to hold no AAC track fails for good.
  TrackTables v;
  const std::string video = Write(Cat({Movie({Trak(1, v, "vide")}), Box("free", Bytes(50000, 0))}), "v.mp4");
  // Creation succeeds even here, since the lack of an AAC track cannot be known until the boxes
  // are read.
  Track w = Create(video, &result, 100);
  ASSERT_EQ(result, 0);
  w->SetAvailableFileSize(50000);
  EXPECT_EQ(w->GetInfo()->errorCode, -955);
  // A failed parse is final: a larger size neither repeats it nor brings the waiting state back.
  w->SetAvailableFileSize(60000);
  EXPECT_EQ(w->GetInfo()->errorCode, -955);
  EXPECT_EQ(w->GetFrameData(0, &count, nullptr, &length, &duration), -955);
}

// Damages the boxes of a good file in 400 rounds and drives the whole interface over each result.
// The generator has a fixed seed, so a failing round comes up again on the next run.
TEST_F(AudioTrackTest, HostileMP4FilesNeverCrashTheTrack) {
  // Every prefix is cut at a box boundary somewhere; mutations flip bytes of the tables.
  std::mt19937 random(11);
  const Bytes good = [&] {
    const std::string p = Growing("seed.mp4");
    FILE* f = fopen(p.c_str(), "rb");
    Bytes b(60000);
    fread(b.data(), 1, b.size(), f);
    fclose(f);
    return b;
  }();
  // The flips stay within the first 400 bytes, where the movie box starts; changed media bytes
  // would not test the parser.
  const size_t movieBytes = 400;
  mediatest::SetRecording(false);
  for (int round = 0; round < 400; ++round) {
    Bytes b = good;
    const int flips = 1 + int(random() % 4);
    for (int i = 0; i < flips; ++i) b[random() % movieBytes] = uint8_t(random());
    const std::string path = Write(b, "h.mp4");
    int32_t result = 1;
    // Sizes from 0 to 69,999 cover a track that waits, one with part of its frames and one told
    // more than the 60,000 bytes there are.
    Track t = Create(path, &result, uint32_t(random() % 70000));
    if (!t) continue;
    // The second size may wake a waiting track, add frames or be smaller than the first.
    t->SetAvailableFileSize(uint32_t(random() % 70000));
    Bytes buffer(1 << 16);
    // Runs past the ten frames of the undamaged file, so indices beyond the end are tried too.
    for (uint32_t i = 0; i < 12; ++i) {
      uint32_t count = 3, length = uint32_t(buffer.size()), duration = 0, index = 0, begin = 0;
      // A refusal is a fine answer to a damaged file; only a success that claims more bytes than
      // the buffer holds is a failure.
      if (t->GetFrameData(i, &count, buffer.data(), &length, &duration) == 0) {
        ASSERT_LE(length, buffer.size());
      }
      t->GetFrameIdxFromTimePoint(i * 100, &index);
      t->GetFrameTimespan(i, &begin, &duration);
    }
  }
  mediatest::SetRecording(true);
}

}  // namespace
