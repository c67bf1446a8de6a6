/*
 * Drives the simulated camera, the counted buffers and the recording GL from tests. In the capture
 * tests a session passes frames to a collector on a named queue, and the collector copies out
 * rows, strides and orientations for later comparison. Step mode lets a test ask for an exact
 * number of frames, while one test lets the session run by itself and polls. The camera hardware,
 * the GL recording and the injected buffer faults are shared between tests, so tests set what they
 * need and reset the recording and the faults when done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <tuple>

#include "platform/foundation/NotificationCenter.h"
#include "platform/video/Camera.h"
#include "platform/video/GL.h"
#include "platform/video/SampleBuffer.h"
#include "testing/fixture/KivoTest.h"

using namespace platform::video;

namespace {

// Every test here also serves as a leak check on the sample and pixel buffers.
class VideoTest : public kivotest::KivoTest {
 protected:
  // The faults are static and would otherwise reach the next test. The counts are read last, when
  // the test body's locals are gone, so a buffer that still has an owner shows up as a nonzero
  // count.
  void TearDown() override {
    SampleBuffer::faults() = SampleBuffer::Faults();
    KivoTest::TearDown();
    EXPECT_EQ(SampleBuffer::liveCount(), 0);
    EXPECT_EQ(PixelBuffer::liveCount(), 0);
  }
};

// Copies what it needs out of each frame, since the pixels can be read only while the buffer is
// locked. The vectors grow by one entry per video frame, except luma, chroma and chromaRow0, which
// hold the newest frame alone.
struct Collector : SampleBufferDelegate {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> lumaRows0;  // first luma row of each frame
  std::vector<size_t> strides;
  std::vector<std::pair<int, int>> sizes;
  std::vector<uint8_t> chromaRow0;
  std::vector<std::vector<uint8_t>> luma, chroma;  // every row of the newest frame's planes
  std::vector<VideoOrientation> orientations;
  int audio = 0;
  std::atomic<int> frames{0};
  std::string queueLabel;
  // Video and audio may arrive on different queues, hence the mutex around the shared fields. An
  // audio sample has no image buffer and must leave before the pixel code.
  void captureOutput(CaptureOutput* output, SampleBuffer* sample, CaptureConnection* connection) override {
    EXPECT_EQ(connection->output(), output);
    std::lock_guard<std::mutex> lock(mutex);
    queueLabel = platform::DispatchQueue::current() ? platform::DispatchQueue::current()->label() : "";
    if (sample->isAudio()) {
      ++audio;
      return;
    }
    PixelBuffer* pb = sample->imageBuffer();
    EXPECT_EQ(pb->baseAddressOfPlane(0), nullptr);  // not locked
    pb->lock(true);
    uint8_t* y = pb->baseAddressOfPlane(0);
    // Copies width bytes and not the whole stride, so row padding never enters the comparisons.
    lumaRows0.emplace_back(y, y + pb->width());
    uint8_t* uv = pb->baseAddressOfPlane(1);
    luma.clear();
    chroma.clear();
    for (int r = 0; r < pb->height(); ++r) {
      luma.emplace_back(y + size_t(r) * pb->bytesPerRowOfPlane(0), y + size_t(r) * pb->bytesPerRowOfPlane(0) + pb->width());
      // One chroma row serves two luma rows, so it is copied on even r only: rows 0 and 1 both
      // belong to chroma row 0. For an even width, the width/2 CbCr pairs take exactly width
      // bytes.
      if (r % 2 == 0)
        chroma.emplace_back(uv + size_t(r / 2) * pb->bytesPerRowOfPlane(1),
                            uv + size_t(r / 2) * pb->bytesPerRowOfPlane(1) + pb->width());
    }
    orientations.push_back(connection->videoOrientation());
    // The first two CbCr pairs, which needs a frame at least 3 pixels wide.
    chromaRow0.assign(uv, uv + 4);
    strides.push_back(pb->bytesPerRowOfPlane(0));
    sizes.emplace_back(sample->width(), sample->height());
    pb->unlock(true);
    // Raised last, so a thread that sees the new count knows that this frame's entries are already
    // stored.
    ++frames;
  }
};

// Builds a session that is not yet running, from the first camera at the given position, one video
// output and, if asked, one audio output. Without a camera at that position the session simply
// gets no input. The collector is handed over as a plain pointer, so callers declare it before the
// session and it outlives it.
std::shared_ptr<CaptureSession> MakeSession(Collector* collector, const std::string& preset, bool audio = false,
                                            DevicePosition position = DevicePosition::Back) {
  auto session = std::make_shared<CaptureSession>();
  session->setSessionPreset(preset);
  for (const auto& device : CaptureDevice::videoDevices())
    if (device->position() == position) {
      session->addInput(CaptureDeviceInput::create(device));
      break;
    }
  // The video output is added before the audio one, so outputs()[0] is the video output, which a
  // later test relies on when it casts.
  auto video = std::make_shared<VideoDataOutput>();
  video->setSampleBufferDelegate(collector, platform::DispatchQueue::serial("kivo video"));
  session->addOutput(video);
  if (audio) {
    auto a = std::make_shared<AudioDataOutput>();
    a->setSampleBufferDelegate(collector, platform::DispatchQueue::serial("Audio Capture Queue"));
    EXPECT_TRUE(session->canAddOutput(a));
    session->addOutput(a);
    // Once one audio output is in the session, a second one must be refused.
    EXPECT_FALSE(session->canAddOutput(std::make_shared<AudioDataOutput>()));
  }
  return session;
}

}  // namespace

// Covers frame size, padding, pattern content and the stop notification. Counts are compared
// straight after pumpFrames(), so in step mode a frame must have been delivered by the time that
// call returns.
TEST_F(VideoTest, PatternFramesWithPresetSizeAndPaddedRowsInStepMode) {
  auto& hw = CameraHardware::sharedObject();
  hw.setStepMode(true);
  hw.setRowPadding(64);
  Collector c;
  auto session = MakeSession(&c, kSessionPreset352x288, true);
  // These two requests must neither deliver anything nor use up pattern frames: the third frame
  // after the start is still compared with pattern number 2.
  hw.pumpFrames(2);
  EXPECT_EQ(c.frames, 0);  // not running yet
  session->startRunning();
  hw.pumpFrames(3);
  ASSERT_EQ(c.frames, 3);
  EXPECT_EQ(c.audio, 3);
  EXPECT_EQ(c.sizes[0], std::make_pair(352, 288));
  // The padding is added to the width, so each luma row takes 416 bytes although the frame is 352
  // wide.
  EXPECT_EQ(c.strides[0], 352u + 64);
  // The arguments of patternLuma are frame, column and row: the third frame, sixth pixel, top row.
  EXPECT_EQ(c.lumaRows0[2][5], patternLuma(2, 5, 0));
  // chromaRow0 comes from the newest frame, yet it is compared with the chroma of pattern frame 0.
  EXPECT_EQ(c.chromaRow0[0], patternCb(0, 0));
  EXPECT_EQ(c.chromaRow0[1], patternCr(0, 0));
  int stops = 0;
  // The observer captures locals by reference and is registered under this test object, so it has
  // to be removed before the test returns.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kCaptureSessionDidStopRunningNotification, [&](const platform::Notification& n) {
        ++stops;
        EXPECT_EQ(n.sender.get(), session.get());
      });
  session->stopRunning();
  // Stopping a session that is already stopped must not post a second notification.
  session->stopRunning();
  EXPECT_EQ(stops, 1);
  hw.pumpFrames(1);
  EXPECT_EQ(c.frames, 3);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Planar U and V from the file must come out as interleaved pairs, at the file's own size and not
// at that of the preset.
TEST_F(VideoTest, YuvFileFramesBecomeNV12AndLoop) {
  // Two 4x2 I420 frames: luma 10.. and 20.., U 100+f, V 200+f.
  std::string path = home() + "/clip.yuv";
  {
    // Each frame is 8 luma, 2 U and 2 V bytes, so the file holds 24 bytes. The luma runs 10 to 17
    // in the first frame and 20 to 27 in the second.
    std::ofstream out(path, std::ios::binary);
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < 8; ++i) out.put(char(10 * (f + 1) + i));
      for (int i = 0; i < 2; ++i) out.put(char(100 + f));
      for (int i = 0; i < 2; ++i) out.put(char(200 + f));
    }
  }
  auto& hw = CameraHardware::sharedObject();
  // An 8x8 frame would need 64 + 16 + 16 = 96 bytes, and the file has 24.
  EXPECT_FALSE(hw.setYuvFile(path, 8, 8));  // smaller than one frame
  EXPECT_FALSE(hw.setYuvFile(path, 3, 2));  // odd width
  ASSERT_TRUE(hw.setYuvFile(path, 4, 2));
  hw.setStepMode(true);
  Collector c;
  auto session = MakeSession(&c, kSessionPresetHigh);
  session->startRunning();
  hw.pumpFrames(3);
  ASSERT_EQ(c.frames, 3);
  EXPECT_EQ(c.sizes[0], std::make_pair(4, 2));
  EXPECT_EQ(c.lumaRows0[0], (std::vector<uint8_t>{10, 11, 12, 13}));
  EXPECT_EQ(c.lumaRows0[1], (std::vector<uint8_t>{20, 21, 22, 23}));
  // The file has two frames, so the third one delivered is the first again.
  EXPECT_EQ(c.lumaRows0[2], c.lumaRows0[0]);
  // This row is from the newest frame, the third, which repeats file frame 0. Hence U 100 and V
  // 200, not 101 and 201.
  EXPECT_EQ(c.chromaRow0, (std::vector<uint8_t>{100, 200, 100, 200}));
  EXPECT_EQ(c.queueLabel, "kivo video");
  session->stopRunning();
}

// A fed picture replaces the pattern but keeps the session's frame size. The running position is
// known only between start and stop.
TEST_F(VideoTest, AFedPictureIsStretchedOverTheSessionsFramesUntilTheFeedEnds) {
  auto& hw = CameraHardware::sharedObject();
  // A 4 x 2 picture: luma 1..8 by rows, U 50 and 60, V 70 and 80 by columns of two.
  std::vector<uint8_t> picture = {1, 2, 3, 4, 5, 6, 7, 8, 50, 60, 70, 80};
  EXPECT_FALSE(hw.setFeedPicture(picture, 3, 2));  // odd width
  // One byte short of the 8 + 2 + 2 that a 4x2 picture needs; a refused picture must not count as
  // a feed.
  EXPECT_FALSE(hw.setFeedPicture(std::vector<uint8_t>(picture.begin(), picture.end() - 1), 4, 2));
  EXPECT_FALSE(hw.hasFeed());
  ASSERT_TRUE(hw.setFeedPicture(picture, 4, 2));
  hw.setStepMode(true);
  Collector c;
  auto session = MakeSession(&c, kSessionPreset352x288);
  EXPECT_EQ(hw.runningPosition(), DevicePosition::Unspecified);
  session->startRunning();
  EXPECT_EQ(hw.runningPosition(), session->inputs().front()->device()->position());
  hw.pumpFrames(1);
  ASSERT_EQ(c.frames, 1);
  EXPECT_EQ(c.sizes[0], std::make_pair(352, 288));  // the session's size, not the picture's
  EXPECT_EQ(c.lumaRows0[0][0], 1);
  // Four columns spread over 352 give 88 frame columns each: 0 to 87 show luma 1, column 88 is the
  // first to show 2, and column 351 still shows 4.
  EXPECT_EQ(c.lumaRows0[0][351], 4);
  EXPECT_EQ(c.lumaRows0[0][88], 2);
  // The 176 chroma pairs of a row come from two picture columns, 88 pairs each, so the first two
  // pairs both carry U 50 and V 70.
  EXPECT_EQ(c.chromaRow0, (std::vector<uint8_t>{50, 70, 50, 70}));
  hw.clearFeed();
  hw.pumpFrames(1);
  // The fed frame counted as number 0, so the pattern resumes with frame 1.
  EXPECT_EQ(c.lumaRows0[1][5], patternLuma(1, 5, 0));
  session->stopRunning();
  EXPECT_EQ(hw.runningPosition(), DevicePosition::Unspecified);
}

// Calls makeFrame() directly, without a session, to check each of the four turns against a small
// picture that can be worked out by hand.
TEST_F(VideoTest, APhoneHeldTurnedSeesTheFedPictureTurnedAndCutToTheFramesShape) {
  auto& hw = CameraHardware::sharedObject();
  // The 4 x 2 picture of luma 1..8 by rows; held upright, the phone sees it turned a quarter counter-clockwise
  // (2 x 4: 4 8 / 3 7 / 2 6 / 1 5), and a 4 x 2 frame shows the middle two rows of that, each pixel twice.
  ASSERT_TRUE(hw.setFeedPicture({1, 2, 3, 4, 5, 6, 7, 8, 50, 60, 70, 80}, 4, 2));
  // makeFrame() hands over a counted frame, so the lambda copies the rows under a lock, stepping
  // by the stride, and then releases the frame. Leaving out the release would fail the leak check
  // in TearDown().
  auto lumaOf = [&](int w, int h) {
    PixelBuffer* frame = hw.makeFrame(0, w, h);
    std::vector<std::vector<uint8_t>> rows;
    frame->lock(true);
    for (int r = 0; r < h; ++r) {
      const uint8_t* row = frame->baseAddressOfPlane(0) + size_t(r) * frame->bytesPerRowOfPlane(0);
      rows.emplace_back(row, row + w);
    }
    frame->unlock(true);
    frame->release();
    return rows;
  };
  hw.setFeedTurn(1);
  EXPECT_EQ(lumaOf(4, 2), (std::vector<std::vector<uint8_t>>{{3, 3, 7, 7}, {2, 2, 6, 6}}));
  hw.setFeedTurn(3);  // upside down: the other way round
  // The opposite quarter turn gives 5 1 / 6 2 / 7 3 / 8 4. Its middle two rows are 6 2 and 7 3,
  // each pixel doubled to fill a width of 4.
  EXPECT_EQ(lumaOf(4, 2), (std::vector<std::vector<uint8_t>>{{6, 6, 2, 2}, {7, 7, 3, 3}}));
  hw.setFeedTurn(2);
  // A half turn keeps the 4x2 shape, so nothing is cut off and the values just run backwards from
  // 8 to 1.
  EXPECT_EQ(lumaOf(4, 2), (std::vector<std::vector<uint8_t>>{{8, 7, 6, 5}, {4, 3, 2, 1}}));
  hw.setFeedTurn(0);  // held in its landscape: stretched as it is
  // Here the frame is twice as wide as the picture and equally high, so each column appears twice
  // and no row is lost.
  EXPECT_EQ(lumaOf(8, 2), (std::vector<std::vector<uint8_t>>{{1, 1, 2, 2, 3, 3, 4, 4}, {5, 5, 6, 6, 7, 7, 8, 8}}));
  hw.clearFeed();
}

// Compares whole frames of the two cameras for the same fed scene. The front frame must equal the
// back frame once its rows are put in reverse order, in luma and chroma alike, and the two
// connections must report opposite landscape orientations.
TEST_F(VideoTest, TheFrontCameraSeesTheFedSceneWithItsRowsReversedThroughALandscapeLeftConnection) {
  auto& hw = CameraHardware::sharedObject();
  hw.setStepMode(true);
  // 4 x 4, bright at the top: luma rows 200, 150, 100, 50; U 60 and 61, V 70 and 71 by rows of two.
  std::vector<uint8_t> picture;
  for (uint8_t l : {200, 150, 100, 50}) picture.insert(picture.end(), 4, l);
  picture.insert(picture.end(), {60, 60, 61, 61, 70, 70, 71, 71});
  ASSERT_TRUE(hw.setFeedPicture(picture, 4, 4));
  // Takes one frame with a new collector and session on each call, so nothing carries over between
  // cameras or turns. The planes are returned as copies because the collector ends with the call;
  // at(0) throws if no frame arrived.
  auto frameOf = [&](DevicePosition position, int turn) {
    hw.setFeedTurn(turn);
    Collector c;
    auto session = MakeSession(&c, kSessionPresetLow, false, position);
    session->startRunning();
    hw.pumpFrames(1);
    session->stopRunning();
    EXPECT_EQ(c.frames, 1);
    return std::make_tuple(c.luma, c.chroma, c.orientations.at(0));
  };
  // Turn 0 stretches the scene as it is, while turn 1 rotates and cuts it; the relation between
  // the cameras has to hold on both paths.
  for (int turn : {0, 1}) {
    SCOPED_TRACE(turn);
    auto [backLuma, backChroma, backOrientation] = frameOf(DevicePosition::Back, turn);
    auto [frontLuma, frontChroma, frontOrientation] = frameOf(DevicePosition::Front, turn);
    EXPECT_EQ(backOrientation, VideoOrientation::LandscapeRight);
    EXPECT_EQ(frontOrientation, VideoOrientation::LandscapeLeft);
    ASSERT_EQ(backLuma.size(), 144u);
    std::reverse(frontLuma.begin(), frontLuma.end());
    std::reverse(frontChroma.begin(), frontChroma.end());
    EXPECT_EQ(frontLuma, backLuma);
    EXPECT_EQ(frontChroma, backChroma);
    // The corner values hold for turn 0 alone. After a quarter turn the brightness runs along each
    // row, from 200 on the left to 50 on the right, so the last row would begin with 200 as well.
    if (turn == 0) {  // held in its landscape, the back camera sees the scene as it is
      EXPECT_EQ(backLuma.front().front(), 200);
      EXPECT_EQ(backLuma.back().front(), 50);
      EXPECT_EQ(backChroma.front().front(), 60);
    }
  }
  // The pattern is the sensor's own frames, alike from both cameras.
  hw.clearFeed();
  auto [patternLumaRows, patternChroma, patternOrientation] = frameOf(DevicePosition::Front, 0);
  // Row 3 is found at index 3 in the front camera's frame, which shows that the pattern is not
  // reversed as a fed scene is.
  EXPECT_EQ(patternLumaRows.at(3).at(5), patternLuma(0, 5, 3));
}

// Without step mode, frames arrive while the test thread waits. The thread therefore polls the
// atomic counter and does not touch the collector's vectors.
TEST_F(VideoTest, RunningSessionDeliversOnItsOwn) {
  Collector c;
  auto session = MakeSession(&c, kSessionPresetLow);
  std::static_pointer_cast<VideoDataOutput>(session->outputs()[0])->setMinFrameDuration(1, 200);
  session->startRunning();
  EXPECT_TRUE(runUntil([&] { return c.frames.load() >= 3; }));
  session->stopRunning();
  int after = c.frames;
  EXPECT_GE(after, 3);
}

// Follows the pixel buffer's count: 1 from create, 2 with the sample, 1 after the test's own
// release, 2 with the copy, 1 once the original sample is gone, and 0 with the last release. The
// copy takes a reference on the same pixels and duplicates none of them.
TEST_F(VideoTest, CopiesShareThePixelsAndKeepTiming) {
  PixelBuffer* pb = PixelBuffer::create(4, 2);
  SampleBuffer* s = SampleBuffer::createForImage(pb, {{1, 7, 7, 30}});
  pb->release();
  SampleBuffer* copy = nullptr;
  ASSERT_EQ(SampleBuffer::createCopyWithNewTiming(s, {{1, 9, 9, 30}}, &copy), 0);
  EXPECT_EQ(copy->imageBuffer(), pb);
  EXPECT_FALSE(copy->dataIsReady());
  EXPECT_EQ(copy->setDataReady(), 0);
  std::vector<SampleTimingInfo> t;
  size_t n = 0;
  copy->getSampleTimingInfoArray(&t, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(t[0].presentationTime, 9);
  s->release();
  EXPECT_EQ(pb->retainCount(), 1);
  copy->release();
  SampleBuffer::faults().copyStatus = -1;
  // The source is assigned to s inside the call so that it can be released afterwards. The old
  // value of copy points to a released sample, and the failing call must still replace it with
  // null.
  EXPECT_EQ(SampleBuffer::createCopyWithNewTiming(s = SampleBuffer::createForAudio(4, {}), {}, &copy), -1);
  EXPECT_EQ(copy, nullptr);
  s->release();
}

// The first argument of setCameras switches the front camera and the second the back one, as the
// positions of the devices found show. The front camera offers no torch.
TEST_F(VideoTest, CamerasTorchAndInputs) {
  auto& hw = CameraHardware::sharedObject();
  hw.setCameras(true, false);
  auto devices = CaptureDevice::videoDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]->position(), DevicePosition::Front);
  EXPECT_FALSE(devices[0]->isTorchModeSupported(kTorchOn));
  hw.setCameras(false, true);
  auto back = CaptureDevice::videoDevices()[0];
  EXPECT_FALSE(back->setTorchMode(kTorchOn));  // not locked
  back->lockForConfiguration();
  EXPECT_TRUE(back->setTorchMode(kTorchOn));
  back->unlockForConfiguration();
  // The torch stays on after the configuration lock is given back; the lock is needed only for the
  // change itself.
  EXPECT_EQ(back->torchMode(), kTorchOn);
  hw.setUnopenable(back->uniqueID());
  EXPECT_EQ(CaptureDeviceInput::create(back), nullptr);
}

// Runs one small draw through the recording GL and checks that the draw kept the state in force at
// that moment: viewport, vertex positions, uniform and bound texture.
TEST_F(VideoTest, RecordingGLKeepsTexturesViewportAndDraws) {
  using namespace platform::gl;
  GL::resetRecording();
  GL& gl = GL::api();
  GLuint vs = gl.createShader(GL_VERTEX_SHADER), fs = gl.createShader(GL_FRAGMENT_SHADER);
  gl.shaderSource(vs, "#version 100\nvoid main(){}");
  // A source without a version directive must be reported as not compiled, which lets a test
  // exercise the error path of shader code.
  gl.shaderSource(fs, "no version");
  GLint ok = 0;
  gl.getShaderiv(vs, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  gl.getShaderiv(fs, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_FALSE);
  GLuint program = gl.createProgram();
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.linkProgram(program);
  gl.useProgram(program);
  GLint panels = gl.getUniformLocation(program, "panels");
  gl.uniform1f(panels, 2);
  GLuint tex = 0;
  gl.genTextures(1, &tex);
  gl.activeTexture(GL_TEXTURE0);
  gl.bindTexture(GL_TEXTURE_2D, tex);
  std::vector<uint8_t> pixels(16, 9);
  // Defining the image counts as an allocation and the following sub-image call as an update, so a
  // test can tell whether a texture was reused between frames.
  gl.texImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 4, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels.data());
  gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels.data());
  GLuint vao = 0, buf = 0;
  gl.genVertexArrays(1, &vao);
  gl.bindVertexArray(vao);
  gl.genBuffers(1, &buf);
  gl.bindBuffer(GL_ARRAY_BUFFER, buf);
  // Four corners of three floats each. The draw below uses four vertices, so all 12 values must be
  // found in its record.
  float quad[12] = {0, 0, 0.05f, 1, 0, 0.05f, 0, 1, 0.05f, 1, 1, 0.05f};
  gl.bufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  gl.vertexAttribPointer(0, 3, GL_FLOAT, false, 0, 0);
  gl.viewport(1, 2, 30, 40);
  gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  auto& rec = gl.recording();
  EXPECT_EQ(rec.textures[tex].width, 4);
  EXPECT_EQ(rec.textures[tex].allocations, 1);
  EXPECT_EQ(rec.textures[tex].updates, 1);
  ASSERT_EQ(rec.draws.size(), 1u);
  EXPECT_EQ(rec.draws[0].viewport, (std::array<GLint, 4>{1, 2, 30, 40}));
  EXPECT_EQ(rec.draws[0].positions, std::vector<float>(quad, quad + 12));
  EXPECT_EQ(rec.draws[0].uniforms["panels"], std::vector<float>{2});
  EXPECT_EQ(rec.draws[0].textures[0], tex);
  Context ctx(2);
  DrawableLayer layer{100, 50, 2, true, true, false};
  EXPECT_TRUE(ctx.renderbufferStorageFromDrawable(GL_RENDERBUFFER, &layer));
  GLint w = 0;
  gl.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
  // The storage is measured in pixels: a layer 100 wide at scale 2 gives a renderbuffer 200 wide.
  EXPECT_EQ(w, 200);
  layer.refuseStorage = true;
  EXPECT_FALSE(ctx.renderbufferStorageFromDrawable(GL_RENDERBUFFER, &layer));
  GL::resetRecording();
}

// A video draws a frame after another for as long as it plays: the recording keeps only the newest draws.
TEST_F(VideoTest, RecordingGLKeepsOnlyTheNewestDraws) {
  using namespace platform::gl;
  // The recording is shared, so draws left by earlier tests would upset the counts below.
  GL::resetRecording();
  GL& gl = GL::api();
  // Several times the limit plus 3, so the trimming has to work repeatedly and the run does not
  // end on a whole multiple of the limit.
  const GLsizei drawn = GLsizei(GL::kKeptDraws) * 4 + 3;
  for (GLsizei i = 1; i <= drawn; ++i) {
    // The viewport width serves as a serial number for the draw. Of 4K + 3 draws with a limit of
    // K, the survivors are numbers 3K + 4 to 4K + 3.
    gl.viewport(0, 0, i, 1);
    gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  const auto& draws = gl.recording().draws;
  ASSERT_EQ(draws.size(), GL::kKeptDraws);
  EXPECT_EQ(draws.front().viewport[2], drawn - GLsizei(GL::kKeptDraws) + 1);
  EXPECT_EQ(draws.back().viewport[2], drawn);
  GL::resetRecording();
}

// Each context draws into its own drawable with what it bound itself: the copy that presenting hands to the
// layer's surface shows the clear colour and the picture of the luma and chroma textures in the viewport.
TEST_F(VideoTest, RecordingGLKeepsACopyOfWhatEachContextDrewForItsLayersSurface) {
  using namespace platform::gl;
  GL::resetRecording();
  GL& gl = GL::api();
  // One context with its own 8x8 layer at scale 1, and the texture names made while that context
  // was current.
  struct Drawn {
    Context context{2};
    DrawableLayer layer{8, 8, 1, true, true, false};
    std::array<GLuint, 3> textures{};
  };
  // NV12 white (Y 235, Cb Cr 128) for the first, I420 red (Y 81, Cb 90, Cr 240) for the second.
  Drawn white, red;
  // Luma is 4x4 and chroma 2x2: 8 bytes when Cb and Cr are interleaved, 4 bytes for each when they
  // are separate.
  const std::vector<uint8_t> whiteY(16, 235), whiteUV(8, 128), redY(16, 81), redU(4, 90), redV(4, 240);
  // Corner (-1, -1), the bottom left, gets texture coordinate (0, 1), which places the first row
  // of the picture at the top.
  const float corners[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}, coords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  for (Drawn* d : {&white, &red}) {
    // Has to come before the GL calls, because names and bindings belong to the context that is
    // current.
    Context::setCurrent(&d->context);
    ASSERT_TRUE(d->context.renderbufferStorageFromDrawable(GL_RENDERBUFFER, &d->layer));
    gl.genTextures(3, d->textures.data());
    auto upload = [&](GLuint unit, GLenum format, GLsizei w, const std::vector<uint8_t>& data) {
      gl.activeTexture(GL_TEXTURE0 + unit);
      gl.bindTexture(GL_TEXTURE_2D, d->textures[unit]);
      gl.texImage2D(GL_TEXTURE_2D, 0, format, w, w, 0, format, GL_UNSIGNED_BYTE, data.data());
    };
    upload(0, GL_LUMINANCE, 4, d == &white ? whiteY : redY);
    // No program is set up in this test. The two pictures differ in their textures: two units with
    // a two-channel chroma format for NV12, three single-channel units for I420.
    if (d == &white) {
      upload(1, GL_LUMINANCE_ALPHA, 2, whiteUV);
    } else {
      upload(1, GL_LUMINANCE, 2, redU);
      upload(2, GL_LUMINANCE, 2, redV);
    }
    GLuint vao = 0, buffers[2] = {};
    gl.genVertexArrays(1, &vao);
    gl.bindVertexArray(vao);
    gl.genBuffers(2, buffers);
    gl.bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.bufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    gl.vertexAttribPointer(0, 3, GL_FLOAT, false, 0, 0);
    gl.bindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    gl.bufferData(GL_ARRAY_BUFFER, sizeof coords, coords, GL_STATIC_DRAW);
    gl.vertexAttribPointer(1, 2, GL_FLOAT, false, 0, 0);
  }
  // The white one draws last in its own state: the left half of its drawable, the rest the clear colour.
  Context::setCurrent(&red.context);
  gl.viewport(0, 0, 8, 8);
  gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  Context::setCurrent(&white.context);
  gl.clearColor(0, 0, 1, 1);
  gl.clear(GL_COLOR_BUFFER_BIT);
  // Covers x 0 to 3 of the 8 pixels, so the clear colour stays visible in x 4 to 7.
  gl.viewport(0, 0, 4, 8);
  gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(white.layer.surface->version(), 0u);  // nothing is shown before a present
  ASSERT_TRUE(white.context.presentRenderbuffer(GL_RENDERBUFFER));
  ASSERT_TRUE(red.context.presentRenderbuffer(GL_RENDERBUFFER));
  auto shown = white.layer.surface->picture();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelWidth(), 8);
  // The mask drops the top byte and leaves RGB. x 1 lies inside the viewport and is white; x 6
  // lies outside and shows the blue clear colour.
  EXPECT_EQ(shown->pixelAt(1, 4) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shown->pixelAt(6, 4) & 0xFFFFFF, 0x0000FFu);
  auto other = red.layer.surface->picture();
  ASSERT_TRUE(other);
  const uint32_t px = other->pixelAt(6, 4);
  // By the BT.601 video-range formula Y 81, Cb 90, Cr 240 comes to about 254, 0, 0; the bounds
  // leave room for rounding.
  EXPECT_GT((px >> 16) & 0xFF, 230u);
  EXPECT_LT((px >> 8) & 0xFF, 20u);
  // Both contexts are locals of this test, so neither may stay current after it returns.
  Context::setCurrent(nullptr);
  GL::resetRecording();
}
