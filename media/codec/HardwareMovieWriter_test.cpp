/*
 * Drives ios_h264_encoder with small generated pictures under a test clock and compares what
 * reaches the unit callback after each one. Feed queues a picture, waits for the queue, moves the
 * clock by 40 ms and returns the events of that step. Because a sample is appended after the file
 * has been read, a unit shows up in the step after its own picture, or later. Injected faults
 * cover busy, failing and unstartable writers, and a separate test checks the growing file view
 * alone.
 */
#include "media/codec/HardwareMovieWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "media/base/PooledBuffer.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

using platform::video::AssetWriter;
using platform::video::PixelBuffer;
using platform::video::SampleBuffer;

// What reached the unit callback: a unit (its NAL type), a parameter set, or a report about a picture.
struct Event {
  int32_t kind;
  int32_t value;  // NAL type of a unit; ordinal of a report; 0 for parameter sets
  bool operator==(const Event& o) const { return kind == o.kind && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << "{" << e.kind << ", " << e.value << "}"; }

Event Unit(int nalType) { return {kMp4UnitNal, nalType}; }
const Event kSps{kMp4UnitSps, 0};
const Event kPps{kMp4UnitPps, 0};
Event Started(int ordinal) { return {kMovieFileStarted, ordinal}; }
Event Dropped(int ordinal) { return {kMovieSampleDropped, ordinal}; }

struct Recorder {
  // The callback runs on the writer's queue, or on the test thread when the writer is destroyed
  // there, so the list is locked.
  std::mutex mutex;
  std::vector<Event> events;
  static int Callback(void* context, uint8_t* buffer, int32_t length, int32_t kind) {
    auto* r = static_cast<Recorder*>(context);
    std::lock_guard<std::mutex> lock(r->mutex);
    if (kind == kMp4UnitNal) {
      // Four length bytes come before the NAL header, whose low five bits are the type: 0x65 gives
      // 5 (IDR) and 0x41 gives 1 (other slice). A unit with no byte after the prefix is recorded
      // as -1.
      r->events.push_back(Unit(length > 4 ? buffer[4] & 0x1F : -1));
    } else if (kind == kMp4UnitSps || kind == kMp4UnitPps) {
      r->events.push_back({kind, 0});
    } else {
      // A report has no buffer, and its length argument is the picture's ordinal.
      r->events.push_back({kind, length});
    }
    // The receiver owns the buffer; for reports this call gets null.
    FreeBuffer(buffer);
    return 0;
  }
  std::vector<Event> take() {
    std::lock_guard<std::mutex> lock(mutex);
    auto out = events;
    events.clear();
    return out;
  }
};

// Names that begin with a dot are skipped, which covers the two directory entries. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

class MovieWriterTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    // A rate of 0 leaves the choice to the picture size.
    writer = ios_h264_encoder::init(&Recorder::Callback, &recorder, 0, "ignored");
    ASSERT_NE(writer, nullptr);
  }
  void TearDown() override {
    // The writer goes first, while the recorder and the library still exist, because its
    // destructor may finish a file and call back. It must also be gone before live samples are
    // counted.
    writer.reset();
    AssetWriter::faults().clear();
    MovieFileView::initialWindow() = size_t(1) << 20;
    KivoTest::TearDown();
    EXPECT_EQ(SampleBuffer::liveCount(), 0);
  }

  // Picture n (64 x 48 NV12, at n/30 s), handed to the writer 40 ms of clock time after the previous one.
  std::vector<Event> Feed(int n) {
    PixelBuffer* pixels = PixelBuffer::create(64, 48);
    pixels->lock(false);
    // The pattern shifts with n so that successive pictures differ.
    for (int i = 0; i < 64 * 48; ++i) pixels->baseAddressOfPlane(0)[i] = uint8_t(i * 13 + n * 29);
    // NV12 keeps both colour components interleaved in one plane of half height, so 64 x 24 bytes.
    for (int i = 0; i < 64 * 24; ++i) pixels->baseAddressOfPlane(1)[i] = uint8_t(128 + (i & 15));
    pixels->unlock(false);
    SampleBuffer* sample = SampleBuffer::createForImage(pixels, {{1, n, n, 30}});
    pixels->release();
    writer->input(sample);
    // Waiting before the clock moves means that picture n is handled at 40 * n ms, which the 200
    // ms cut in the tests relies on.
    writer->sync();
    clock().advance(std::chrono::milliseconds(40));
    return recorder.take();
  }

  // Declared before the writer so that it is destroyed after it; the writer keeps a bare pointer
  // to it.
  Recorder recorder;
  std::shared_ptr<ios_h264_encoder> writer;
};

TEST(MovieFileViewTest, TheViewGrowsWithTheFile) {
  const std::string dir = kivotest::makeTempDir("movieview");
  const std::string path = dir + "/grow.bin";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));

  MovieFileView::initialWindow() = 4096;
  MovieFileView view;
  EXPECT_FALSE(view.refresh()) << "not open";
  EXPECT_FALSE(MovieFileView().open(dir + "/missing"));
  ASSERT_TRUE(view.open(path));
  ASSERT_TRUE(view.refresh());
  EXPECT_EQ(view.size(), 1000u);
  // Twice the size is 2000, below the window, so the window of 4096 is mapped.
  EXPECT_EQ(view.mappedBytes(), 4096u);
  EXPECT_EQ(std::vector<uint8_t>(view.address(), view.address() + 1000), bytes);

  // Far past the first window: the view is mapped again and reads the new end.
  std::vector<uint8_t> more(50000);
  for (size_t i = 0; i < more.size(); ++i) more[i] = uint8_t(i * 7 + 3);
  ASSERT_EQ(::write(fd, more.data(), more.size()), ssize_t(more.size()));
  ASSERT_TRUE(view.refresh());
  EXPECT_EQ(view.size(), 51000u);
  // Now the doubled size counts: 102000 bytes, rounded up to whole pages.
  EXPECT_GE(view.mappedBytes(), 51000u);
  EXPECT_EQ(std::vector<uint8_t>(view.address() + 1000, view.address() + 51000), more);
  const size_t mapped = view.mappedBytes();
  ASSERT_EQ(::write(fd, more.data(), 10), 10);
  ASSERT_TRUE(view.refresh());
  // 51010 bytes still fit, so the size is updated and the mapping stays.
  EXPECT_EQ(view.mappedBytes(), mapped) << "a little growth fits the room left";
  view.close();
  EXPECT_FALSE(view.isOpen());
  ::close(fd);
  // This test has no fixture to restore the shared window length, so it does so itself.
  MovieFileView::initialWindow() = size_t(1) << 20;
  kivotest::removeTree(dir);
}

TEST(MovieWriterRateTest, BitRates) {
  EXPECT_EQ(ios_h264_encoder::DefaultBitRate(640, 480), 3502080u);
  EXPECT_EQ(ios_h264_encoder::DefaultBitRate(352, 288), 410572u);  // 410572.8 cut
  EXPECT_EQ(ios_h264_encoder::DefaultBitRate(1280, 720), uint32_t(1280 * 720 * 11.4));
}

TEST_F(MovieWriterTest, FirstFileWholeAfter200msThenEachSampleHandsOverThePreviousOne) {
  EXPECT_EQ(writer->bitsPerSec(), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(writer->directory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  writer->input(nullptr);  // finishing with no file ever started does nothing
  writer->sync();
  EXPECT_TRUE(recorder.take().empty());
  EXPECT_TRUE(FilesIn(writer->directory()).empty());

  // The file has been started, but the report is the sole event: a first file is not read while it
  // grows.
  EXPECT_EQ(Feed(0), (std::vector<Event>{Started(0)}));
  EXPECT_EQ(writer->maxMs(), kFirstMovieFileMs);
  EXPECT_EQ(FilesIn(writer->directory()), std::vector<std::string>{"Movie.MOV"});
  for (int n = 1; n < 5; ++n) EXPECT_TRUE(Feed(n).empty()) << n;
  // 200 ms: the first file is finished and read whole, once, with its parameter sets.
  EXPECT_EQ(Feed(5), (std::vector<Event>{kSps, kPps, Unit(5), Unit(1), Unit(1), Unit(1), Unit(1), Started(5)}));
  EXPECT_EQ(writer->maxMs(), kMovieFileMs);
  // The second file is read as it grows. This step returns picture 5, the file's first, and
  // picture 6 is appended afterwards.
  EXPECT_EQ(Feed(6), (std::vector<Event>{kSps, kPps, Unit(5)}));
  EXPECT_EQ(Feed(7), (std::vector<Event>{Unit(1)}));

  // A picture the writer is not ready for is reported; nothing of it reaches the file.
  AssetWriter::faults().busyChecks = 1;
  EXPECT_EQ(Feed(8), (std::vector<Event>{Unit(1), Dropped(8)}));
  // Picture 8 never reached the file, so there is nothing new to read; the unit of picture 9
  // follows one step later.
  EXPECT_TRUE(Feed(9).empty());
  EXPECT_EQ(Feed(10), (std::vector<Event>{Unit(1)}));

  // 300 s later the file is finished; what was written since the last hand-over is not read.
  clock().advance(std::chrono::seconds(300));
  // Picture 10 was written but no later sample came in time to read it, so its unit is lost. The
  // report tells the receiver to give up its time.
  EXPECT_EQ(Feed(11), (std::vector<Event>{Started(11)}));
  EXPECT_EQ(Feed(12), (std::vector<Event>{kSps, kPps, Unit(5)}));

  const std::string dir = writer->directory();
  writer.reset();
  EXPECT_NE(::stat(dir.c_str(), &st), 0) << "the folder goes with the writer";
}

TEST_F(MovieWriterTest, FailedAppendStartsANewFileWithTheSamePicture) {
  Feed(0);
  for (int n = 1; n < 6; ++n) Feed(n);
  EXPECT_EQ(Feed(6), (std::vector<Event>{kSps, kPps, Unit(5)}));
  AssetWriter::faults().failingAppends = 1;
  // The unit belongs to picture 6, read before the append fails. Picture 7 then opens the new file
  // and comes back in the next step as its IDR unit.
  EXPECT_EQ(Feed(7), (std::vector<Event>{Unit(1), Started(7)}));
  EXPECT_EQ(Feed(8), (std::vector<Event>{kSps, kPps, Unit(5)}));

  // Twice in a row: the picture is dropped.
  AssetWriter::faults().failingAppends = 2;
  // The unit is that of picture 8. The first refusal starts a new file and the second drops the
  // picture, so both reports carry ordinal 9.
  EXPECT_EQ(Feed(9), (std::vector<Event>{Unit(1), Started(9), Dropped(9)}));
  EXPECT_TRUE(mediatest::HasLine("appendSampleBuffer failed\n"));
  // The new file's writer failed as well and is never ready again, so this picture replaces it at
  // once and no unit comes out of the empty file.
  EXPECT_EQ(Feed(10), (std::vector<Event>{Started(10)}));
  EXPECT_EQ(Feed(11), (std::vector<Event>{kSps, kPps, Unit(5)}));
}

TEST_F(MovieWriterTest, AFirstFileWithoutParameterSetsIsFollowedByAnotherFirstFile) {
  Feed(0);
  AssetWriter::faults().failingAppends = 1;
  // The first file ends early without its movie box; the next file is a short first file again.
  EXPECT_EQ(Feed(1), (std::vector<Event>{Started(1)}));
  // No parameter sets were found, so the limit falls back from 300 s to 200 ms. The unit of
  // picture 0 is lost with the first file.
  EXPECT_EQ(writer->maxMs(), kFirstMovieFileMs);
  for (int n = 2; n < 6; ++n) EXPECT_TRUE(Feed(n).empty()) << n;
  // This file began with picture 1 at 40 ms, so picture 6 at 240 ms reaches the limit and the five
  // units are those of pictures 1 to 5.
  EXPECT_EQ(Feed(6), (std::vector<Event>{kSps, kPps, Unit(5), Unit(1), Unit(1), Unit(1), Unit(1), Started(6)}));
}

TEST_F(MovieWriterTest, WritingThatCannotStartDropsThePictureAndTheNextOneTriesAgain) {
  AssetWriter::faults().failingStarts = 1;
  // There is no start report, because it is sent only after writing has begun.
  EXPECT_EQ(Feed(0), (std::vector<Event>{Dropped(0)}));
  // The dropped picture used up ordinal 0, so this one is number 1.
  EXPECT_EQ(Feed(1), (std::vector<Event>{Started(1)}));
}

TEST_F(MovieWriterTest, ReleaseFinishesAndHandsOverTheFirstFile) {
  Feed(0);
  Feed(1);
  writer.reset();
  // After 80 ms the file was far from its limit; the destructor forces the end and has both
  // pictures read before it returns.
  EXPECT_EQ(recorder.take(), (std::vector<Event>{kSps, kPps, Unit(5), Unit(1)}));
}

}  // namespace
