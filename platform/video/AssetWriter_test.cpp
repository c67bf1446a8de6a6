/*
 * Drives the writer through real files in a temporary folder and checks the result on two levels:
 * the raw box and NAL unit bytes while the file grows, and the pictures a libavformat demuxer
 * reads back. The fixture builds a started writer and synthetic frames at 30 per second, and
 * afterwards checks that no sample or pixel buffer is left alive. Test code therefore releases the
 * samples it makes. Fault counters are shared by the whole process, so they are cleared after each
 * test.
 */
#include "platform/video/AssetWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "testing/fixture/KivoTest.h"

using namespace platform::video;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A file that cannot be opened gives an empty vector, so a missing file shows up as failed size
// checks.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Box sizes and NAL unit lengths are stored high byte first: 0, 0, 1, 44 reads as 300. The caller
// must make sure that four bytes exist at the offset.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Offsets of the top-level boxes of a file by type (the last box of a kind wins).
std::vector<std::pair<std::string, std::pair<size_t, uint32_t>>> topBoxes(const std::vector<uint8_t>& b) {
  std::vector<std::pair<std::string, std::pair<size_t, uint32_t>>> boxes;
  size_t at = 0;
  // A box starts with a 4-byte size and a 4-byte type, and the size counts those 8 bytes too, so
  // adding it leads to the next box.
  while (at + 8 <= b.size()) {
    uint32_t size = be32(b, at);
    boxes.push_back({std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8), {at, size}});
    // Size 0 means the box runs to the end of the file. Nothing can follow it, and adding 0 would
    // loop forever.
    if (size == 0) break;
    at += size;
  }
  return boxes;
}

class AssetWriterTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    dir_ = kivotest::makeTempDir("assetwriter");
    path_ = dir_ + "/movie.mp4";
  }
  void TearDown() override {
    // Faults a test did not use up would otherwise hit the next test's writers.
    AssetWriter::faults().clear();
    kivotest::removeTree(dir_);
    KivoTest::TearDown();
    // A count above zero means that a test or the writer kept a reference to a buffer.
    EXPECT_EQ(SampleBuffer::liveCount(), 0);
    EXPECT_EQ(PixelBuffer::liveCount(), 0);
  }

  static VideoOutputSettings settings(int width = kWidth, int height = kHeight) {
    VideoOutputSettings s;
    s.codec = kVideoCodecH264;
    s.width = width;
    s.height = height;
    s.averageBitRate = 200000;
    s.maxKeyFrameInterval = 30;
    s.profileLevel = kVideoProfileLevelH264Baseline41;
    return s;
  }

  // A video sample of frame n at n/30 s: a gradient that moves with n.
  static SampleBuffer* frame(int64_t n, int width = kWidth, int height = kHeight) {
    PixelBuffer* pixels = PixelBuffer::create(width, height);
    pixels->lock(false);
    // The brightness wraps at 256. For n = 3, the pixel at x = 10, y = 2 is 30 + 2 + 15 = 47; each
    // step of n adds 5, so successive frames differ.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels->baseAddressOfPlane(0)[y * width + x] = uint8_t(x * 3 + y + n * 5);
    // The colour plane has half the rows but full-width ones, as Cb and Cr bytes alternate within
    // a row.
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width; ++x) pixels->baseAddressOfPlane(1)[y * width + x] = uint8_t(128 + (x & 7));
    pixels->unlock(false);
    SampleBuffer* sample = SampleBuffer::createForImage(pixels, {SampleTimingInfo{1, n, n, 30}});
    // Gives up this function's own reference; the sample keeps the pixels available for the
    // encoder. The caller must release the returned sample.
    pixels->release();
    return sample;
  }

  // Runs the setup calls in the order the writer demands. The session starts at 0, so frame n
  // lands at n * 3000 ticks of the track.
  std::shared_ptr<AssetWriter> startedWriter(std::shared_ptr<AssetWriterInput>* inputOut) {
    std::string error;
    auto writer = AssetWriter::create(path_, kFileTypeMPEG4, &error);
    EXPECT_NE(writer, nullptr) << error;
    auto input = AssetWriterInput::create(kMediaTypeVideo, settings());
    EXPECT_TRUE(writer->canAddInput(input));
    writer->addInput(input);
    EXPECT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(SourceTime{0, 30});
    *inputOut = input;
    return writer;
  }

  bool append(AssetWriterInput& input, int64_t n) {
    SampleBuffer* s = frame(n);
    bool ok = input.appendSampleBuffer(s);
    // The append has finished encoding by the time it returns, so the sample can go whatever the
    // result.
    s->release();
    return ok;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(AssetWriterTest, FileGrowsWithEveryAppendAndEndsWithTheMovieBox) {
  std::shared_ptr<AssetWriterInput> input;
  auto writer = startedWriter(&input);
  EXPECT_EQ(writer->status(), AssetWriterStatus::Writing);

  auto head = readAll(path_);
  auto boxes = topBoxes(head);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.front().first, "ftyp");
  EXPECT_EQ(boxes.back().first, "mdat");
  EXPECT_EQ(boxes.back().second.second, 0u) << "the media data's size is written at the end";
  // The payload begins after the box's 8-byte header. The next check shows that the file ends
  // right there before any append.
  const size_t mdatPayload = boxes.back().second.first + 8;
  EXPECT_EQ(head.size(), mdatPayload);

  size_t last = head.size();
  for (int n = 0; n < 5; ++n) {
    ASSERT_TRUE(input->isReadyForMoreMediaData());
    ASSERT_TRUE(append(*input, n));
    auto bytes = readAll(path_);
    // Compares the size on disk after each append, which holds only because the writer flushes
    // each picture.
    EXPECT_GT(bytes.size(), last) << "frame " << n << " is in the file when the append returns";
    last = bytes.size();
  }
  // The media data holds length-prefixed units that end exactly at the file's end, the first an IDR slice.
  auto bytes = readAll(path_);
  size_t at = mdatPayload;
  int units = 0;
  while (at + 4 <= bytes.size()) {
    if (units == 0) {
      // The low five bits of a unit's first byte are its type, and 5 is an IDR slice. Parameter
      // sets in the stream would make the first type differ.
      EXPECT_EQ(bytes[at + 4] & 0x1F, 5);
    }
    at += 4 + be32(bytes, at);
    ++units;
  }
  // Each step skips a length and its unit, so landing exactly on the end shows that no length is
  // wrong and no unit is cut short.
  EXPECT_EQ(at, bytes.size());
  // A lower bound, because a picture may take more than one unit.
  EXPECT_GE(units, 5);

  ASSERT_TRUE(writer->finishWriting());
  EXPECT_EQ(writer->status(), AssetWriterStatus::Completed);
  EXPECT_FALSE(input->isReadyForMoreMediaData());
  // Frame 5 would have a valid next time; it is refused only because the writer is no longer
  // writing.
  EXPECT_FALSE(append(*input, 5));

  auto done = readAll(path_);
  boxes = topBoxes(done);
  EXPECT_EQ(boxes.back().first, "moov");
  for (auto& b : boxes) {
    if (b.first == "mdat") {
      // last is the file size before the movie box was added, so the media data must reach from
      // its own start to there. With a start at 40 and last at 1000, the size would be 960.
      EXPECT_EQ(b.second.second, last - b.second.first);
    }
  }

  // A demuxer reads the five pictures back with their times.
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, path_.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  ASSERT_EQ(format->nb_streams, 1u);
  EXPECT_EQ(format->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(format->streams[0]->codecpar->width, kWidth);
  EXPECT_EQ(format->streams[0]->codecpar->height, kHeight);
  AVPacket* packet = av_packet_alloc();
  std::vector<int64_t> times;
  while (av_read_frame(format, packet) >= 0) {
    // Converts back to frame numbers: in a time base of 1/90000, a time of 12000 becomes 4.
    times.push_back(av_rescale_q(packet->pts, format->streams[0]->time_base, AVRational{1, 30}));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  EXPECT_EQ(times, (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

TEST_F(AssetWriterTest, CreationAndSettingsAreChecked) {
  std::string error;
  EXPECT_EQ(AssetWriter::create(path_, "com.apple.quicktime-movie", &error), nullptr);
  EXPECT_EQ(error, "unsupported file type");
  EXPECT_EQ(AssetWriter::create(dir_ + "/missing/movie.mp4", kFileTypeMPEG4, &error), nullptr);
  { std::ofstream(path_) << "x"; }
  EXPECT_EQ(AssetWriter::create(path_, kFileTypeMPEG4, &error), nullptr);
  EXPECT_EQ(error, "file exists");
  ::unlink(path_.c_str());

  auto writer = AssetWriter::create(path_, kFileTypeMPEG4, &error);
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->canApplyOutputSettings(settings(), kMediaTypeVideo));
  EXPECT_FALSE(writer->canApplyOutputSettings(settings(), "soun"));
  EXPECT_FALSE(writer->canApplyOutputSettings(settings(63, 48), kMediaTypeVideo));
  EXPECT_FALSE(writer->canApplyOutputSettings(settings(0, 48), kMediaTypeVideo));
  auto other = settings();
  other.codec = "jpeg";
  EXPECT_FALSE(writer->canApplyOutputSettings(other, kMediaTypeVideo));
  EXPECT_EQ(AssetWriterInput::create("soun", settings()), nullptr);

  // No input: writing cannot start.
  EXPECT_FALSE(writer->startWriting());
  EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);

  // One fault refuses one call. The same path then works, since a refused create leaves no file
  // behind.
  AssetWriter::faults().failingCreates = 1;
  EXPECT_EQ(AssetWriter::create(dir_ + "/b.mp4", kFileTypeMPEG4, &error), nullptr);
  EXPECT_NE(AssetWriter::create(dir_ + "/b.mp4", kFileTypeMPEG4, &error), nullptr);
}

TEST_F(AssetWriterTest, AppendsThatCannotBeWrittenFailTheWriter) {
  struct Case {
    const char* what;
    // A function instead of a ready sample, so that each buffer is made only when its case runs
    // and is released within it.
    std::function<SampleBuffer*()> sample;
  };
  const std::vector<Case> cases = {
      {"other size", [] { return frame(1, 32, 32); }},
      {"time not after the last", [] { return frame(0); }},
      {"audio", [] { return SampleBuffer::createForAudio(64, {SampleTimingInfo{1, 1, 1, 30}}); }},
  };
  // Each case gets a new writer, as a failed one stays failed, and the file left by the previous
  // case must go first or create would refuse the path.
  for (const auto& c : cases) {
    ::unlink(path_.c_str());
    std::shared_ptr<AssetWriterInput> input;
    auto writer = startedWriter(&input);
    // This frame takes time 0, which makes the repeated frame 0 a duplicate. The other two cases
    // use time 1, so only their size or kind can be at fault.
    ASSERT_TRUE(append(*input, 0));
    SampleBuffer* s = c.sample();
    EXPECT_FALSE(input->appendSampleBuffer(s)) << c.what;
    s->release();
    EXPECT_EQ(writer->status(), AssetWriterStatus::Failed) << c.what;
    // Frame 2 is valid in itself, which shows that the earlier failure is lasting.
    EXPECT_FALSE(append(*input, 2)) << c.what;
    EXPECT_FALSE(writer->finishWriting()) << c.what;
  }
}

TEST_F(AssetWriterTest, InjectedFaults) {
  std::shared_ptr<AssetWriterInput> input;
  auto writer = startedWriter(&input);
  // Two busy answers are used up one by one, and the third check reports the true state again.
  AssetWriter::faults().busyChecks = 2;
  EXPECT_FALSE(input->isReadyForMoreMediaData());
  EXPECT_FALSE(input->isReadyForMoreMediaData());
  EXPECT_TRUE(input->isReadyForMoreMediaData());
  AssetWriter::faults().failingAppends = 1;
  EXPECT_FALSE(append(*input, 0));
  EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);

  ::unlink(path_.c_str());
  std::string error;
  auto second = AssetWriter::create(path_, kFileTypeMPEG4, &error);
  // The writer's own reference keeps this unnamed input alive. With an input present, only the
  // injected fault can make the start fail.
  second->addInput(AssetWriterInput::create(kMediaTypeVideo, settings()));
  AssetWriter::faults().failingStarts = 1;
  EXPECT_FALSE(second->startWriting());
  EXPECT_EQ(second->status(), AssetWriterStatus::Failed);
}

}  // namespace
