/*
 * Drives the player job over files written by the tests themselves and compares its states,
 * positions and output with worked numbers. PlayerJobTest makes the job through CreateMediaJob as
 * an owner would; playOut and pumpPeriods then move the test device on, since playback advances as
 * the device pulls, and runUntil and runUntilIdle let posted reports arrive. Voice files use
 * frames of 20 ms, so a time divided by 20 gives the frame index. The last two tests leave the
 * voice files: one gives a player an undecodable track, the other plays a partly present MP4 file.
 */
#include "media/session/MJAudioPlayerImp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "media/audiotrack/AudioTrack.h"
#include "media/codec/AacCodec.h"
#include "testing/support/media/codec/CodecTestSupport.h"
#include "testing/support/media/codec/Mp4FileTestSupport.h"
#include "media/device/AudioFormat.h"
#include "testing/support/media/session/VoiceMessageTestSupport.h"

namespace {

using voicetest::Bytes;
using voicetest::Owner;

using voicetest::Decoded;
using voicetest::kPeriodSamples;
using voicetest::kSampleBytes;

class PlayerJobTest : public voicetest::VoiceTest {
 protected:
  // The job is released while the base fixture is still up. It is null here in a test that made
  // none.
  void TearDown() override {
    ReleaseMediaJob(job);
    job = nullptr;
    voicetest::VoiceTest::TearDown();
  }
  // A voice message of n frames (20 ms each) of a tone.
  std::string voice(uint32_t n, const std::string& name = "voice.aud") {
    // 160 samples make a frame, so voice(100) encodes 16000 samples, or 2000 ms. frames keeps the
    // frames of the last file written, for comparison with the output.
    frames = voicetest::EncodeFrames(voicetest::Tone(n * 160));
    const std::string p = path(name);
    voicetest::WriteFile(p, voicetest::VoiceFile(frames));
    return p;
  }
  // Overwrites job without releasing it, so a test that creates twice releases the first one
  // itself; after a refusal job is null. The size counts only when flags has the bit of value 1.
  int32_t create(const std::string& file, uint32_t flags = 0, uint32_t size = 0) {
    InstallAudioPlayerJobMaker();
    MediaJobPlayerRecord r{flags, file.c_str(), size};
    MediaLibrary::MediaJobBase* made = nullptr;
    const int32_t result = CreateMediaJob(kMediaJobTypeAudioPlayer, owner.anchor, &r, &made);
    job = static_cast<MJAudioPlayerImp*>(made);
    return result;
  }
  void playOut(uint32_t samples) { VoiceTest::playOut(job->Player(), samples); }
  Owner owner;
  MJAudioPlayerImp* job = nullptr;
  std::vector<Bytes> frames;
};

TEST_F(PlayerJobTest, AVoiceMessagePlaysThroughTheDeviceToItsEndAndTheOwnerHearsOnTheMainThread) {
  ASSERT_EQ(create(voice(100)), 0);
  EXPECT_EQ(job->GetTotalDuration(), 2000u);
  EXPECT_EQ(job->GetPlayerInfo().state, kPlayerStateStopped);
  ASSERT_EQ(job->Play(0, 0), 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(job->Play(0, 0), -962);
  MediaLibrary::MediaJobPlayerInfo info = job->GetPlayerInfo();
  EXPECT_EQ(info.state, kPlayerStatePlaying);
  EXPECT_EQ(info.endTime, 2000u);
  EXPECT_EQ(info.endFrameIndex, 100u);

  playOut(100 * kPeriodSamples);
  ASSERT_TRUE(runUntil([&] { return job->GetState() == kMediaJobStateNotActived; }));
  // The job turns inactive before its message is posted, so the state alone does not show that the
  // owner has heard.
  ASSERT_TRUE(runUntil([&] { return !owner.of(kMJPlayerMsgStateChanged).empty(); }));
  for (const auto& m : owner.of(kMJPlayerMsgStateChanged)) EXPECT_EQ(m.thread, std::this_thread::get_id());
  info = job->GetPlayerInfo();
  EXPECT_EQ(info.state, kPlayerStateStopped);
  EXPECT_EQ(info.reason, 0);
  EXPECT_EQ(info.currentTime, 2000u);
  EXPECT_FALSE(job->HasDevice());
  EXPECT_TRUE(MediaJobMgr::Instance().OwnershipQueue().empty());

  // The device played exactly the decoded file.
  const Bytes played = hardware().takePlayout();
  const Bytes expected = Decoded(frames, 0, 100);
  ASSERT_EQ(expected.size(), 100u * kPeriodSamples * kSampleBytes);
  // The device may have taken more than the file holds, so only the first 100 periods are
  // compared.
  ASSERT_GE(played.size(), expected.size());
  EXPECT_EQ(Bytes(played.begin(), played.begin() + long(expected.size())), expected);

  // Played again from a later start, the position counts from the new begin.
  ASSERT_EQ(job->Play(1000, 0), 0);
  playOut(10 * kPeriodSamples);
  EXPECT_EQ(job->GetPlayerInfo().currentTime, 1200u);
  EXPECT_EQ(job->Stop(), 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_EQ(job->Stop(), 0);
}

TEST_F(PlayerJobTest, PlayChecksTheWindowAgainstTheFile) {
  const std::string shortFile = voice(20, "short.aud");  // 400 ms
  ASSERT_EQ(create(shortFile), 0);
  EXPECT_EQ(job->Play(0, 0), -968);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  ReleaseMediaJob(job);

  ASSERT_EQ(create(voice(100)), 0);
  // Worked through for {510, 1000}: 510 / 20 is frame 25, which begins at 500; the end at 1510
  // falls in frame 75, which runs from 1500 to 1520, hence 1520 and 75.
  struct Case {
    uint32_t start, duration;
    int32_t result;
    uint32_t beginTime, beginIndex, endTime, endIndex;
  } cases[] = {
      {1950, 0, -968, 0, 0, 0, 0},           // less than 100 ms beyond the start
      {0, 100, -999, 0, 0, 0, 0},            // a window of 100 ms
      {0, 0, 0, 0, 0, 2000, 100},            // the whole file
      {510, 1000, 0, 500, 25, 1520, 75},     // aligned to the frames that hold both ends
      {1500, 5000, 0, 1500, 75, 2000, 100},  // cut at the end of the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(job->Play(c.start, c.duration), c.result);
    // A refused Play leaves the job inactive, so the next case can start without a Stop.
    if (c.result != 0) continue;
    const MediaLibrary::MediaJobPlayerInfo info = job->GetPlayerInfo();
    EXPECT_EQ(info.beginTime, c.beginTime);
    EXPECT_EQ(info.beginFrameIndex, c.beginIndex);
    EXPECT_EQ(info.endTime, c.endTime);
    EXPECT_EQ(info.endFrameIndex, c.endIndex);
    EXPECT_EQ(info.currentTime, c.beginTime);
    job->Stop();
  }
}

TEST_F(PlayerJobTest, PauseKeepsTheDeviceSeekMovesThePositionAndResumePlaysOn) {
  ASSERT_EQ(create(voice(100)), 0);
  ASSERT_EQ(job->Play(0, 0), 0);
  playOut(5 * kPeriodSamples);
  EXPECT_EQ(job->Pause(), 0);
  EXPECT_EQ(job->Pause(), -962);
  MediaLibrary::MediaJobPlayerInfo info = job->GetPlayerInfo();
  EXPECT_EQ(info.state, kPlayerStatePaused);
  EXPECT_EQ(info.currentTime, 100u);
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_TRUE(job->HasDevice());
  hardware().pumpPeriods(3);  // the device is stopped: nothing is pulled
  EXPECT_EQ(job->GetPlayerInfo().currentTime, 100u);

  // The cases run in order and each starts where the one before left off: 1150 is 150 ms from 1000
  // and is kept, while 10 is 990 ms away and moves.
  struct Case {
    uint32_t target, position;
  } seeks[] = {
      {1000, 1000},  // moves, and stays paused
      {1150, 1000},  // within 200 ms: kept
      {1950, 1000},  // not 100 ms before the end of the file: kept
      {10, 0},       // to the start of its frame
      {1500, 1500},
  };
  for (const auto& s : seeks) {
    // Seek writes the position it settled on back through the pointer, so the table's value is
    // copied.
    uint32_t target = s.target;
    EXPECT_EQ(job->Seek(&target), 0);
    EXPECT_EQ(target, s.position) << s.target;
    EXPECT_EQ(job->GetPlayerInfo().currentTime, s.position) << s.target;
  }
  EXPECT_EQ(job->GetPlayerInfo().state, kPlayerStatePaused);
  // 1500 / 20 = 75, the frame that Resume plays next; after it the position is 1520.
  EXPECT_EQ(job->Player()->NextFrameIndex(), 75u);
  EXPECT_EQ(job->Seek(nullptr), -999);

  EXPECT_EQ(job->Resume(), 0);
  EXPECT_EQ(job->Resume(), -962);
  playOut(kPeriodSamples);
  EXPECT_EQ(job->GetPlayerInfo().currentTime, 1520u);
  job->Stop();
  uint32_t target = 500;
  EXPECT_EQ(job->Seek(&target), -962);
}

TEST_F(PlayerJobTest, LosingTheDeviceStopsPlaybackAtOnce) {
  ASSERT_EQ(create(voice(100)), 0);
  ASSERT_EQ(job->Play(0, 0), 0);
  playOut(2 * kPeriodSamples);
  // Progress reports may already have reached the owner, so the test counts from here.
  const size_t before = owner.of(kMJPlayerMsgStateChanged).size();
  // These bits name what is still there: capture without play-out means that play-out is lost.
  int32_t captureOnly = kAudioDeviceCapture;
  MediaJobMgr::Instance().OnAudioDeviceAvailableChanged(nullptr, &captureOnly);
  // Told at once, on the thread that reported the loss.
  ASSERT_EQ(owner.of(kMJPlayerMsgStateChanged).size(), before + 1);
  EXPECT_EQ(owner.of(kMJPlayerMsgStateChanged).back().thread, std::this_thread::get_id());
  EXPECT_EQ(job->GetPlayerInfo().reason, -991);
  EXPECT_EQ(job->GetPlayerInfo().state, kPlayerStateStopped);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_FALSE(job->HasDevice());
}

TEST_F(PlayerJobTest, AFileThatCannotBeReadAnyMoreStopsWithMinus955) {
  // Ten seconds, of which the first two stay; reading from the seventh fails.
  const std::string file = voice(500);
  ASSERT_EQ(create(file), 0);
  // Cut after creation, so the track still counts 500 frames and Play accepts the start at 7000;
  // the failure shows when frame 350 is read. What stays is 100 frames of 20 bytes after the first
  // 20 bytes.
  ASSERT_EQ(truncate(file.c_str(), 20 + 100 * 20), 0);
  ASSERT_EQ(job->Play(7000, 0), 0);
  ASSERT_TRUE(runUntil([&] { return job->GetState() == kMediaJobStateNotActived; }));
  runUntilIdle();
  EXPECT_FALSE(owner.of(kMJPlayerMsgStateChanged).empty());
  EXPECT_EQ(job->GetPlayerInfo().reason, -955);
  EXPECT_EQ(job->GetPlayerInfo().state, kPlayerStateStopped);
  EXPECT_FALSE(job->HasDevice());
}

TEST_F(PlayerJobTest, CreationRefusesWhatItCannotPlay) {
  // The content is a valid voice file; the name alone makes creation refuse it.
  voicetest::WriteFile(path("note.txt"), voicetest::VoiceFile(voicetest::EncodeFrames(voicetest::Tone(1600))));
  InstallAudioPlayerJobMaker();
  // A start value other than null shows that a refusal clears the result.
  MediaLibrary::MediaJobBase* made = reinterpret_cast<MediaLibrary::MediaJobBase*>(1);
  EXPECT_EQ(CreateMediaJob(kMediaJobTypeAudioPlayer, owner.anchor, nullptr, &made), -999);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(create(path("missing.aud")), -955);
  EXPECT_EQ(create(path("note.txt")), -955);
  EXPECT_EQ(job, nullptr);
  ASSERT_EQ(create(voice(50)), 0);
  EXPECT_EQ(job->SetAvailableFileLength(10), 0);
  EXPECT_EQ(job->GetTotalDuration(), 1000u);
  uint32_t length = 16, kind = 0;
  EXPECT_EQ(job->ReadUserData(0x40646179, nullptr, &length, &kind), -992);
}

// A track whose frames no processor decodes.
class UndecodableTrack : public AudioTrackBase {
 public:
  UndecodableTrack() : AudioTrackBase(kAudioTrackAud) {
    // 100 frames of 20 ms agree with the 2000 ms total, so that the missing converter is the one
    // thing that keeps Play from starting.
    info_.format = {64, 0, 8000, 1, 16, 160, 0, 0, 20, 0, 0};
    info_.totalDuration = 2000;
    info_.frameDuration = 20;
    info_.frameBytes = info_.maxFrameBytes = 20;
    info_.frameCount = info_.availableFrameCount = 100;
  }
  int32_t GetFrameIdxFromTimePoint(uint32_t ms, uint32_t* index) override {
    *index = ms / 20;
    return 0;
  }
  int32_t GetFrameTimespan(uint32_t index, uint32_t* begin, uint32_t* duration) override {
    *begin = index * 20;
    *duration = 20;
    return 0;
  }
  int32_t GetFrameData(uint32_t, uint32_t*, uint8_t*, uint32_t*, uint32_t*) override { return 0; }
};

TEST_F(PlayerJobTest, APlayerWithoutAConverterForItsTrackRefusesToPlay) {
  // Declared before the player, which keeps its address, so that the track is destroyed after it.
  UndecodableTrack track;
  CommonAudioPlayer player(owner.anchor, &track, AudioDeviceFormat());
  EXPECT_FALSE(player.HasConverter());
  EXPECT_EQ(player.Play(0, 0), -974);
  EXPECT_EQ(player.GetInfo().state, kPlayerStateStopped);
}

// An MP4 file with its movie first and a real AAC stream in its media data, of which only a part has
// arrived: the player plays what is there, then pauses until more comes.
TEST_F(PlayerJobTest, APartialFilePausesWhenItsPresentPartIsUsedUp) {
  using namespace mp4test;
  const auto pcm = codectest::Chord(44100, 2, 2 * 44100);
  CAacEncoder encoder;
  ASSERT_TRUE(encoder.Open(codectest::Format(16, 44100, 2, 16, 1024, kAacProfileAdts, 2)));
  const Bytes stream = codectest::RunCodec(encoder, codectest::Bytes(pcm), 1 << 16, 1 << 16);
  std::vector<Bytes> samples;
  for (size_t at = 0; at + kAdtsHeaderBytes <= stream.size();) {
    const size_t length = size_t(AdtsFrameLength(&stream[at]));
    // A length below the header's would turn the copied range around, and a zero would keep the
    // loop from moving on. The header itself is cut off because MP4 stores AAC frames bare.
    ASSERT_GE(length, size_t(kAdtsHeaderBytes));
    samples.emplace_back(stream.begin() + long(at + kAdtsHeaderBytes), stream.begin() + long(at + length));
    at += length;
  }
  const uint32_t n = uint32_t(samples.size());
  ASSERT_GT(n, 60u);
  TrackTables t;
  // One entry: n samples of 1024 ticks each. The stsc below puts all n in a single chunk, and the
  // leading 0 in stsz says that each sample has its own size.
  t.stts = FullBox("stts", U32s({1, n, 1024}));
  t.stsc = FullBox("stsc", U32s({1, 1, n, 1}));
  Bytes sizes = U32s({0, n});
  Bytes media;
  for (const Bytes& s : samples) {
    Be32(sizes, uint32_t(s.size()));
    media.insert(media.end(), s.begin(), s.end());
  }
  t.stsz = FullBox("stsz", sizes);
  t.stco = FullBox("stco", U32s({1, 50000}));
  const Bytes movie = Movie({Trak(1, t)});
  // The free box pads the file so that the media data begins at 50000, the offset in stco: the
  // movie, an 8-byte header, 50000 - 16 - movie.size() bytes of padding and the 8-byte mdat header
  // add up to it.
  const Bytes file = Cat({movie, Box("free", Bytes(50000 - 8 - movie.size() - 8, 0)), Box("mdat", media)});
  const std::string p = path("growing.m4a");
  voicetest::WriteFile(p, file);
  // Thirty frames present.
  uint32_t present = 50000;
  for (uint32_t i = 0; i < 30; ++i) present += uint32_t(samples[i].size());

  ASSERT_EQ(create(p, 1, present), 0);
  ASSERT_EQ(job->Play(0, 0), 0);
  const MediaLibrary::MediaJobPlayerInfo started = job->GetPlayerInfo();
  // The window comes from the movie's tables, which list all n frames, not from the part that is
  // present.
  EXPECT_EQ(started.endFrameIndex, n);
  ASSERT_TRUE(runUntil([&] {
    hardware().pumpPeriods(1);
    return job->GetPlayerInfo().state == kPlayerStatePaused;
  }));
  EXPECT_EQ(job->Player()->NextFrameIndex(), 30u);
  runUntilIdle();
  EXPECT_FALSE(owner.of(kMJPlayerMsgStateChanged).empty());
  const MediaLibrary::MediaJobPlayerInfo info = job->GetPlayerInfo();
  EXPECT_EQ(info.state, kPlayerStatePaused);
  EXPECT_EQ(info.reason, -968);
  // Paused, the device stays open and owned.
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_TRUE(job->HasDevice());
  EXPECT_EQ(job->Stop(), 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
}

}  // namespace
