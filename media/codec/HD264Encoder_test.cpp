/*
 * Checks how CHD264Encoder joins two flows that run apart: picture times recorded by Process, and
 * coded units that arrive later through OnUnit. Several tests play both sides by hand on an
 * encoder that is never opened: Step records a picture or just collects, Give delivers a unit, and
 * the returned types and times are compared. Two tests open encoders to check who receives units
 * and how long a writer and its folder live. The last one sends camera frames through the movie
 * file and decodes the result, so a time that slipped by one picture shows up as a wrong match.
 */
#include "media/codec/HD264Encoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "media/base/PooledBuffer.h"
#include "media/codec/CodecRegistry.h"
#include "media/codec/HardwareMovieWriter.h"
#include "media/codec/VideoCodecFront.h"
#include "media/startup/MediaStartup.h"
#include "platform/video/AssetWriter.h"
#include "platform/video/Camera.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/codec/Mp4TestSupport.h"
#include "testing/support/media/codec/VideoTestSupport.h"

namespace {

using mp4test::Bytes;
using platform::video::SampleBuffer;

struct Out {
  uint32_t type;
  uint32_t pts;
  uint32_t dts;
  bool operator==(const Out& o) const { return type == o.type && pts == o.pts && dts == o.dts; }
};
std::ostream& operator<<(std::ostream& os, const Out& o) {
  return os << "{" << o.type << ", " << o.pts << ", " << o.dts << "}";
}

// The time of picture i, 40 ms apart: T(0) is 1000 and T(3) is 1120. Starting above zero keeps a
// real time distinct from the 0 that the expected lists use for a unit without one.
uint32_t T(int i) { return uint32_t(1000 + 40 * i); }

class HD264EncoderTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
  }
  void TearDown() override {
    // The faults and the first view length are static state shared by the whole process, so a test
    // that changed them would otherwise affect the next one.
    platform::video::AssetWriter::faults().clear();
    MovieFileView::initialWindow() = size_t(1) << 20;
    KivoTest::TearDown();
    // Counted last, after the base fixture has shut down, so a sample reference that the encoder
    // or the writer failed to give back makes the test fail.
    EXPECT_EQ(SampleBuffer::liveCount(), 0);
  }

  // A unit as the stream parser hands it over.
  static void Give(CHD264Encoder& e, const Bytes& bytes, int32_t kind = kMp4UnitNal) {
    // NAL units carry a length prefix as they do in the movie file; parameter sets are passed as
    // bare bytes.
    const Bytes data = kind == kMp4UnitNal ? mp4test::LengthPrefixed({bytes}) : bytes;
    auto* buffer = static_cast<uint8_t*>(AllocBuffer(uint32_t(data.size()), false, 0));
    std::memcpy(buffer, data.data(), data.size());
    // OnUnit is called directly, past the check for the active encoder that HardwareUnitCallback
    // makes, so this also works on an encoder that was never opened. The buffer belongs to the
    // encoder from here on.
    EXPECT_EQ(e.OnUnit(buffer, int32_t(data.size()), kind), 0);
  }

  // One Process call: with a picture time, a picture is recorded (a stand-in sample goes in).
  static std::vector<Out> Step(CHD264Encoder& e, int picture = -1) {
    // No picture means a null sample: the call then records no time and just returns the units
    // that are ready.
    SampleBuffer* sample = picture >= 0 ? SampleBuffer::createForAudio(1, {}) : nullptr;
    VideoFrameInfo info{255, picture >= 0 ? T(picture) : 0};
    VideoEncodedFrame frame{};
    // The sample pointer travels in the data argument with length 0; its one reference goes to the
    // encoder and is not released here.
    EXPECT_EQ(e.Process(reinterpret_cast<const uint8_t*>(sample), 0, &info, &frame), 0);
    std::vector<Out> out;
    // Type and times are copied out before FreeUnits gives the unit memory back.
    for (int i = 0; i < frame.count; ++i) out.push_back({frame.units[i].type, frame.units[i].pts, frame.units[i].dts});
    videotest::FreeUnits(frame);
    return out;
  }
};

TEST_F(HD264EncoderTest, IdentityAndArguments) {
  CVideoCodec* codec = CreateVideoCodec(MediaLibrary::kVideoCodecH264, kCodecDirectionEncoder, true);
  ASSERT_NE(dynamic_cast<CHD264Encoder*>(codec), nullptr);
  EXPECT_TRUE(codec->IsHardware());
  EXPECT_EQ(codec->GetVariant(), 1);
  EXPECT_EQ(codec->GetDirection(), kCodecDirectionEncoder);
  EXPECT_FALSE(codec->exapiSupport());

  VideoStreamFormat f = videotest::Format(64, 48);
  // This pixel format value is one that Open refuses; the tests below open with the NV12 constant
  // or with the helper's default.
  f.setting2 = 3;
  EXPECT_EQ(codec->Open(&f), -1);
  EXPECT_EQ(codec->Open(nullptr), -1);
  VideoFrameInfo info{255, 0};
  VideoEncodedFrame out{};
  EXPECT_EQ(codec->Process(nullptr, 0, nullptr, &out), -1);
  EXPECT_EQ(codec->Process(nullptr, 0, &info, nullptr), -1);
  EXPECT_EQ(ReleaseVideoCodec(codec), 0);
}

TEST_F(HD264EncoderTest, UnitsInDecodeOrderGetTheirPicturesTimes) {
  // Pictures t0..t6 in display order; units arrive I0 P3 B1 B2 P6.
  CHD264Encoder e;
  // All seven times are recorded before any unit arrives, as happens when the hardware lags behind
  // the camera.
  for (int i = 0; i < 7; ++i) Step(e, i);
  Give(e, mp4test::Sps(), kMp4UnitSps);
  Give(e, mp4test::Pps(), kMp4UnitPps);
  Give(e, mp4test::Idr());
  Give(e, mp4test::PSlice(1));
  Give(e, mp4test::BSlice(2));
  Give(e, mp4test::BSlice(3));
  Give(e, mp4test::PSlice(4));
  // The dts values follow arrival order and take the recorded times one by one, T(0) to T(3). The
  // pts values follow display order: P3 is shown after both B units, so it takes T(3) while B1 and
  // B2 take T(1) and T(2). P3 can be stamped only once the number of B units behind it is known.
  EXPECT_EQ(Step(e), (std::vector<Out>{{kVideoUnitSps, 0, 0},
                                       {kVideoUnitPps, 0, 0},
                                       {kVideoUnitIdr, T(0), T(0)},
                                       {kVideoUnitP, T(3), T(1)},
                                       {kVideoUnitB, T(1), T(2)},
                                       {kVideoUnitB, T(2), T(3)}}));
  EXPECT_TRUE(Step(e).empty()) << "P6 waits for the next reference unit";
  Give(e, mp4test::ISlice());
  EXPECT_EQ(Step(e), (std::vector<Out>{{kVideoUnitP, T(4), T(4)}, {kVideoUnitI, T(5), T(5)}}));
  // Seven times were recorded and six given out, which leaves T(6).
  EXPECT_EQ(e.pendingTimestamps(), 1u);
}

TEST_F(HD264EncoderTest, UnitClassification) {
  CHD264Encoder e;
  for (int i = 0; i < 4; ++i) Step(e, i);
  Give(e, mp4test::Idr());
  Give(e, mp4test::BSlice(0));            // a B unit outside a P run: no times
  Give(e, mp4test::PSlice(1));            // after an IDR, frame 1 is kept
  Give(e, mp4test::PSlice(1));            // a second slice of the same frame is dropped
  Give(e, {0x06, 0x05, 0x01, 0x80});      // SEI
  Give(e, {0x09, 0x10});                  // access unit delimiter: not expected
  Give(e, Bytes{});                       // cannot be located
  Give(e, mp4test::Slice(0x41, 4, 7));    // SI slice
  Give(e, mp4test::Slice(0x41, 3, 7));    // SP slice: a P unit without a frame number
  Give(e, mp4test::PSlice(2));
  // Ten units went in and six come out. The times advance with the IDR and P entries alone, T(0),
  // T(1), T(2); the B and SEI entries carry 0 and use up no time, otherwise the pictures after
  // them would be stamped too late.
  EXPECT_EQ(Step(e), (std::vector<Out>{{kVideoUnitIdr, T(0), T(0)},
                                       {kVideoUnitB, 0, 0},
                                       {kVideoUnitP, T(1), T(1)},
                                       {kVideoUnitSei, 0, 0},
                                       {kVideoUnitSei, 0, 0},
                                       {kVideoUnitP, T(2), T(2)}}));
  EXPECT_TRUE(mediatest::HasLine("Unexpected nal type: 9 \n"));
}

TEST_F(HD264EncoderTest, PicturesWithoutUnitsGiveUpTheirTimes) {
  CHD264Encoder e;
  for (int i = 0; i < 8; ++i) Step(e, i);
  // Picture 2 was not appended; pictures 4 and 5 were appended to a file that was cut before they were
  // read, and the next file starts with picture 6.
  e.OnUnit(nullptr, 2, kMovieSampleDropped);
  // The report for picture 2 came in before these units, so the three of them must take the times
  // of pictures 0, 1 and 3.
  Give(e, mp4test::Idr());
  Give(e, mp4test::PSlice(1));
  Give(e, mp4test::PSlice(2));
  // In a report the length argument holds a picture's ordinal, not a byte count. Ordinal 6 gives
  // up the recorded times before T(6) that no unit has claimed, here T(4) and T(5).
  e.OnUnit(nullptr, 6, kMovieFileStarted);
  Give(e, mp4test::Sps(), kMp4UnitSps);
  Give(e, mp4test::Idr());
  Give(e, mp4test::PSlice(1));
  EXPECT_EQ(Step(e), (std::vector<Out>{{kVideoUnitIdr, T(0), T(0)},
                                       {kVideoUnitP, T(1), T(1)},
                                       {kVideoUnitP, T(3), T(3)},
                                       {kVideoUnitSps, 0, 0},
                                       {kVideoUnitIdr, T(6), T(6)}}));
  // The last P unit is still held back, so T(7) has not been given out.
  EXPECT_EQ(e.pendingTimestamps(), 1u);
}

TEST_F(HD264EncoderTest, MoreUnitsThanPicturesStayWithinTheRecordedTimes) {
  CHD264Encoder e;
  Step(e, 0);
  Give(e, mp4test::Idr());
  Give(e, mp4test::Idr());
  Give(e, mp4test::Idr());
  // With one recorded time for three IDR units, the last valid time is repeated instead of reading
  // past the end of the list.
  EXPECT_EQ(Step(e), (std::vector<Out>{{kVideoUnitIdr, T(0), T(0)},
                                       {kVideoUnitIdr, T(0), T(0)},
                                       {kVideoUnitIdr, T(0), T(0)}}));
  EXPECT_TRUE(mediatest::HasLine("Valid frame num[3] is out of pts num[1] \n"));
  EXPECT_EQ(e.pendingTimestamps(), 0u);
  // The single time is used up by now, so a further unit goes out with 0 for both times.
  Give(e, mp4test::Idr());
  EXPECT_EQ(Step(e), (std::vector<Out>{{kVideoUnitIdr, 0, 0}}));
}

TEST_F(HD264EncoderTest, OnlyTheActiveEncoderReceivesUnits) {
  CHD264Encoder a;
  CHD264Encoder b;
  VideoStreamFormat f = videotest::Format(64, 48);
  ASSERT_EQ(a.Open(&f), 0);
  ASSERT_EQ(b.Open(&f), 0);  // b is the active one now
  // Unlike Give, this goes through HardwareUnitCallback, the entry the writer uses, which decides
  // whether the encoder passed as context may receive the unit.
  auto give = [](CHD264Encoder& e) {
    const Bytes data = mp4test::LengthPrefixed({mp4test::Idr()});
    auto* buffer = static_cast<uint8_t*>(AllocBuffer(uint32_t(data.size()), false, 0));
    std::memcpy(buffer, data.data(), data.size());
    HardwareUnitCallback(&e, buffer, int32_t(data.size()), kMp4UnitNal);
  };
  Step(a, 0);
  Step(b, 0);
  give(a);
  give(b);
  // The second Open took over the active role, so the unit addressed to the first encoder does not
  // reach it even though it is still open.
  EXPECT_TRUE(Step(a).empty());
  EXPECT_EQ(Step(b).size(), 1u);
  b.Close();
  give(b);
  EXPECT_TRUE(Step(b).empty()) << "units after Close are freed";
  a.Close();
}

TEST_F(HD264EncoderTest, OpenMakesAPrivateFolderAndASecondOpenReplacesTheWriter) {
  CHD264Encoder e;
  VideoStreamFormat f = videotest::Format(64, 48);
  f.setting2 = kVideoPixelFormatNV12;
  f.setting3 = 300;
  ASSERT_EQ(e.Open(&f), 0);
  auto first = e.movieWriter();
  ASSERT_NE(first, nullptr);
  // The requested 300 kbit/s are counted in units of 1024: 300 * 1024 = 307200.
  EXPECT_EQ(first->bitsPerSec(), 307200u);
  const std::string folder = first->directory();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A search from the end limited to position 0 is a prefix test: it yields 0 only if the path
  // begins with the home directory.
  EXPECT_EQ(folder.rfind(home(), 0), 0u) << "under the app's temporary directory";
  std::weak_ptr<ios_h264_encoder> gone = first;
  // The local reference has to go first, or it would keep the old writer and its folder alive
  // through the second Open.
  first.reset();
  ASSERT_EQ(e.Open(&f), 0);
  EXPECT_TRUE(gone.expired());
  EXPECT_NE(::stat(folder.c_str(), &st), 0) << "the old writer's folder is removed with it";
  e.Close();
  EXPECT_EQ(e.movieWriter(), nullptr);
}

// ---- camera frames to decoded pictures ----

struct SampleTaker : platform::video::SampleBufferDelegate {
  // Frames are delivered on the capture queue while the test thread takes them, so the list is
  // guarded by this mutex.
  std::mutex mutex;
  std::vector<SampleBuffer*> samples;
  void captureOutput(platform::video::CaptureOutput*, SampleBuffer* sample,
                     platform::video::CaptureConnection*) override {
    std::lock_guard<std::mutex> lock(mutex);
    // The extra reference keeps the sample alive after the callback returns; take() passes that
    // reference on to its caller.
    sample->retain();
    samples.push_back(sample);
  }
  SampleBuffer* take() {
    std::lock_guard<std::mutex> lock(mutex);
    if (samples.empty()) return nullptr;
    SampleBuffer* s = samples.front();
    samples.erase(samples.begin());
    return s;
  }
};

TEST_F(HD264EncoderTest, CameraFramesThroughTheGrowingMovieFileDecodeAsTheirPictures) {
  constexpr int kW = 176, kH = 144, kPictures = 12, kDropped = 8;
  MovieFileView::initialWindow() = 4096;  // the view has to grow with the file

  videotest::EncodedStream source;
  const std::string clip = home() + "/clip.yuv";
  {
    // The inner scope closes the stream, so the clip is completely written before the camera opens
    // it.
    std::ofstream out(clip, std::ios::binary);
    for (int i = 0; i < kPictures; ++i) {
      source.sources.push_back(videotest::MovingPattern(kW, kH, i));
      out.write(reinterpret_cast<const char*>(source.sources.back().data()), std::streamsize(source.sources.back().size()));
    }
  }
  auto& camera = platform::video::CameraHardware::sharedObject();
  ASSERT_TRUE(camera.setYuvFile(clip, kW, kH));
  // In step mode frames come from pumpFrames, which ties each picture to one turn of the loop
  // below and to the test clock.
  camera.setStepMode(true);
  SampleTaker taker;
  auto session = std::make_shared<platform::video::CaptureSession>();
  session->addInput(platform::video::CaptureDeviceInput::create(platform::video::CaptureDevice::videoDevices().front()));
  auto output = std::make_shared<platform::video::VideoDataOutput>();
  output->setSampleBufferDelegate(&taker, platform::DispatchQueue::serial("kivo video"));
  session->addOutput(output);
  session->startRunning();

  VideoStreamFormat f = videotest::Format(kW, kH, 0, 25, 800);
  f.setting2 = kVideoPixelFormatNV12;
  MediaLibrary::VideoEncoder* encoder = nullptr;
  ASSERT_EQ(CreateVideoEncoder(MediaLibrary::kVideoCodecH264, &f, 0, &encoder, true), 0);

  std::vector<MediaLibrary::VideoEncodedData> units;
  auto keep = [&units](VideoEncodedFrame& frame) {
    // The entries are copied together with their data pointers, so just the array is freed here;
    // the unit data stays in use until the end of the test.
    for (int i = 0; i < frame.count; ++i) units.push_back(frame.units[i]);
    FreeBuffer(frame.units);
  };
  for (int i = 0; i < kPictures; ++i) {
    camera.pumpFrames(1);
    SampleBuffer* sample = taker.take();
    ASSERT_NE(sample, nullptr);
    // One failed readiness check makes the writer drop this picture without starting a new file.
    if (i == kDropped) platform::video::AssetWriter::faults().busyChecks = 1;
    VideoFrameInfo info{255, T(i)};
    VideoEncodedFrame frame{};
    encoder->Encode(reinterpret_cast<const uint8_t*>(sample), 0, &info, &frame);
    // The append must run before the clock moves, since the writer reads the time while handling
    // the sample. Picture 5 is then handled exactly 200 ms after picture 0 and ends the first
    // file.
    platform::DispatchQueue::drainAll();
    keep(frame);
    clock().advance(std::chrono::milliseconds(40));
  }
  VideoFrameInfo last{255, 0};
  VideoEncodedFrame frame{};
  // Units cut out while the last picture was handled are collected by this further call, which
  // brings no picture.
  encoder->Encode(nullptr, 0, &last, &frame);
  platform::DispatchQueue::drainAll();
  keep(frame);
  ReleaseVideoEncoder(encoder);
  session->stopRunning();

  // Pictures 0-4 make the first file (cut at 200 ms), 5 on the second; 8 was dropped by the writer, 10 waits
  // for a reference unit that never comes and 11 was never read.
  Bytes sps, pps;
  std::vector<uint32_t> frameTimes;
  for (const auto& u : units) {
    if (u.type == kVideoUnitSps && sps.empty()) sps = videotest::UnitBytes(u);
    if (u.type == kVideoUnitPps && pps.empty()) pps = videotest::UnitBytes(u);
    if (u.type == kVideoUnitIdr || u.type == kVideoUnitP || u.type == kVideoUnitI) {
      frameTimes.push_back(u.pts);
      // The writer asks for the Baseline profile, which has no B slices, so decode order and
      // display order are the same.
      EXPECT_EQ(u.pts, u.dts);
    }
  }
  // Picture 9 must carry T(9), 1360. If the dropped picture 8 had kept its place in the list, the
  // unit would carry T(8), 1320.
  EXPECT_EQ(frameTimes, (std::vector<uint32_t>{T(0), T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(9)}));
  ASSERT_FALSE(sps.empty());
  ASSERT_FALSE(pps.empty());
  EXPECT_EQ(units[0].type, kVideoUnitSps);
  EXPECT_EQ(units[1].type, kVideoUnitPps);

  // The software decoder shows each unit as the picture whose time it carries.
  source.config = videotest::AvcConfig(sps, pps);
  MediaLibrary::VideoDecoder* decoder = nullptr;
  ASSERT_EQ(CreateVideoDecoder(MediaLibrary::kVideoCodecH264, nullptr, nullptr, &decoder), 0);
  int decoded = 0;
  for (const auto& u : units) {
    if (u.type != kVideoUnitIdr && u.type != kVideoUnitP && u.type != kVideoUnitI) continue;
    const bool key = u.type != kVideoUnitP;
    const Bytes data =
        videotest::ReceivedFrame(key ? &source.config : nullptr, videotest::VideoTag(videotest::UnitBytes(u), key));
    VideoFrameInfo info{key ? kVideoFrameWithConfig : 1, u.dts};
    MediaLibrary::PictureData* pictures = nullptr;
    int count = 0;
    ASSERT_EQ(decoder->Decode(data.data(), int(data.size()), &info, &pictures, &count), 0);
    for (int p = 0; p < count; ++p) {
      MediaLibrary::PictureData picture = LoadPicture(&pictures[p]);
      if (picture.data == nullptr) continue;
      auto [index, psnr] = videotest::BestMatch(source, picture);
      // The decoded picture is compared with the sources, and the closest one must be the picture
      // whose time the unit carries. This catches a shifted time even when decoding itself
      // succeeds.
      EXPECT_EQ(T(index), u.pts) << "unit " << decoded;
      EXPECT_GT(psnr, 28.0);
      ++decoded;
      videotest::FreePicture(picture);
    }
    FreeBuffer(pictures);
  }
  ReleaseVideoDecoder(decoder);
  EXPECT_EQ(decoded, int(frameTimes.size()));
  // The data pointers kept from the encode loop are released here, after the decoder has finished
  // with them.
  for (auto& u : units) FreeBuffer(u.data);
  while (SampleBuffer* s = taker.take()) s->release();
}

}  // namespace
