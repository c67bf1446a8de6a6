// kivo-display-media-sample: the display page's speaker, microphone, camera and video, for the browser
// test. The screen shows a video surface at a known place that a thread presents a still picture to at 15
// frames a second (the picture's I420 bytes are written to the file named by the second argument); an I/O
// unit plays a 440 Hz tone from the start. Commands on standard input open and close the devices as the
// application's jobs do: "mic on", "mic off", "camera front", "camera back", "camera off", "speaker on",
// "speaker off" (the route); "tone HZ" changes the tone's pitch, "tone off" and "tone on" stop and start the
// unit that plays it, "video off" and "video on" stop and start the pictures. Every 200 ms it prints one line
// of JSON: the screen's generation, what the microphone captured in the last second (frames, level,
// zero-crossing frequency) and what the camera delivered (frames, mean luma of the last frame, whether the
// page feeds it). It ends when its standard input closes.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Pcm.h"
#include "platform/core/RunLoop.h"
#include "platform/display/WebDisplay.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/YuvCanvas.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/SurfaceView.h"
#include "platform/video/Camera.h"

namespace {

using namespace platform::audio;
namespace video = platform::video;

// Where the video is on the screen, in points.
constexpr float kVideoX = 40, kVideoY = 100, kVideoW = 240, kVideoH = 180;
// The same 4:3 shape as the video area, so scaling doesn't distort it. Both sides are even, which
// the halved chroma planes below rely on.
constexpr int kPictureW = 320, kPictureH = 240;

// A smooth picture: luma and both chroma planes ramp across and down.
std::vector<uint8_t> sourcePicture() {
  // I420 takes 3/2 bytes a pixel: 76800 of luma, then 19200 each of U and V, 115200 in all.
  std::vector<uint8_t> p(size_t(kPictureW) * kPictureH * 3 / 2);
  // Luma runs from 30 at the top left to 30 + 149 + 39 = 218 at the bottom right, so no value
  // wraps in a byte.
  for (int y = 0; y < kPictureH; ++y)
    for (int x = 0; x < kPictureW; ++x) p[size_t(y * kPictureW + x)] = uint8_t(30 + (x * 150) / kPictureW + (y * 40) / kPictureH);
  uint8_t* u = p.data() + kPictureW * kPictureH;
  uint8_t* v = u + (kPictureW / 2) * (kPictureH / 2);
  // U rises from 90 to 169 across and V falls from 170 to 101 down, so swapped planes or a flipped
  // picture would show.
  for (int y = 0; y < kPictureH / 2; ++y)
    for (int x = 0; x < kPictureW / 2; ++x) {
      u[y * (kPictureW / 2) + x] = uint8_t(90 + (x * 80) / (kPictureW / 2));
      v[y * (kPictureW / 2) + x] = uint8_t(170 - (y * 70) / (kPictureH / 2));
    }
  return p;
}

// The main loop changes the pitch while the unit's callback reads it, hence the atomic; the phase
// is used by playTone alone.
struct Tone {
  double phase = 0;
  std::atomic<double> hz{440};
};

// Carries the phase from one call to the next instead of working it out from a frame number, so
// neither a buffer boundary nor a new pitch makes the wave jump. At 440 Hz a frame adds about
// 0.063 radians, some 100 frames a cycle; the peak is 0.6 × 32767, about 19660.
OSStatus playTone(void* context, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t frames, AudioBufferList* data) {
  auto* tone = static_cast<Tone*>(context);
  auto* out = static_cast<int16_t*>(data->buffers[0].data);
  for (uint32_t f = 0; f < frames; ++f) {
    const auto v = int16_t(0.6 * 32767 * std::sin(tone->phase));
    tone->phase += 2 * M_PI * tone->hz.load() / 44100;
    // Interleaved stereo, the same sample left and right. This and the 44100 above must agree with
    // the format main sets on the speaker unit.
    out[2 * f] = out[2 * f + 1] = v;
  }
  return kNoErr;
}

// What the microphone captured, as a capture job reads it: 16 kHz mono.
struct Heard {
  // Null while the microphone is closed; openMicrophone goes by this.
  AudioUnit* unit = nullptr;
  // Guards the samples and the count, which onCapture writes and the report reads.
  std::mutex mutex;
  std::vector<int16_t> last;  // the newest second
  // Counts from the start of the program and goes on over a close and reopen.
  uint64_t frames = 0;
};

// The callback only tells that input is ready; the samples are fetched by calling render on the
// same unit, into a buffer of our own.
OSStatus onCapture(void* context, uint32_t* flags, const AudioTimeStamp* ts, uint32_t bus, uint32_t frames,
                   AudioBufferList*) {
  auto* heard = static_cast<Heard*>(context);
  std::vector<int16_t> buffer(frames);
  AudioBufferList list;
  list.numberBuffers = 1;
  // One channel of two bytes a frame: 160 frames need 320 bytes.
  list.buffers[0] = {1, frames * 2, buffer.data()};
  if (heard->unit->render(flags, ts, bus, frames, &list) != kNoErr) return kNoErr;
  std::lock_guard<std::mutex> lock(heard->mutex);
  heard->last.insert(heard->last.end(), buffer.begin(), buffer.end());
  // Keeps the newest 16000 samples, one second at 16 kHz: 15900 held plus 320 new makes 16220, so
  // the oldest 220 go.
  if (heard->last.size() > 16000) heard->last.erase(heard->last.begin(), heard->last.end() - 16000);
  heard->frames += frames;
  return kNoErr;
}

// The caller owns the unit and gives it back with disposeComponentInstance.
AudioUnit* newIOUnit() {
  AudioUnit* unit = nullptr;
  newComponentInstance(findNextComponent(nullptr, {kUnitTypeOutput, kSubTypeRemoteIO, 0, 0, 0}), &unit);
  return unit;
}

// Works out the mean brightness of each frame on the camera's queue and leaves it for the report
// on the main loop. The last mean and the count stay when the camera closes.
struct Frames : video::SampleBufferDelegate {
  void captureOutput(video::CaptureOutput*, video::SampleBuffer* sample, video::CaptureConnection*) override {
    video::PixelBuffer* pixels = sample->imageBuffer();
    if (!pixels) return;
    pixels->lock(true);
    const uint8_t* y = pixels->baseAddressOfPlane(0);
    uint64_t sum = 0;
    // Rows are stepped by the plane's own stride, which may be wider than the picture; the padding
    // stays out of the mean.
    for (int r = 0; r < pixels->height(); ++r)
      for (int c = 0; c < pixels->width(); ++c) sum += y[size_t(r) * pixels->bytesPerRowOfPlane(0) + size_t(c)];
    const double mean = double(sum) / (double(pixels->width()) * pixels->height());
    pixels->unlock(true);
    // Taken only after the sum is done, so the report never waits for a whole frame to be added
    // up.
    std::lock_guard<std::mutex> lock(mutex);
    meanLuma = mean;
    ++count;
  }
  std::mutex mutex;
  double meanLuma = 0;
  int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : 0;
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());

  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(platform::Color::rgba(0.1f, 0.1f, 0.1f));
  window->makeKeyAndVisible();
  auto surface = std::make_shared<platform::PictureSurface>();
  auto videoView = std::make_shared<platform::SurfaceView>(platform::Rect(kVideoX, kVideoY, kVideoW, kVideoH), surface);
  window->addSubview(videoView);

  const std::vector<uint8_t> picture = sourcePicture();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the address is printed.
  if (argc > 2) std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), long(picture.size()));
  std::atomic<bool> running{true};
  std::atomic<bool> presenting{true};
  const float scale = platform::Screen::mainScreen().scale();
  std::thread presenter([&] {
    // Sized in pixels, not points: at a scale of 2 the 240 × 180 area needs a 480 × 360 canvas.
    platform::YuvCanvas canvas(int(kVideoW * scale), int(kVideoH * scale));
    while (running) {
      // While paused the thread keeps waking, so it notices "video on" or the end within about 66
      // ms.
      if (!presenting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(66));
        continue;
      }
      canvas.drawPicture(platform::YuvPicture::i420(picture.data(), kPictureW, kPictureH), 0, 0, canvas.width(),
                         canvas.height());
      surface->present(canvas.snapshot(scale));
      std::this_thread::sleep_for(std::chrono::milliseconds(66));
    }
  });

  platform::WebDisplay display;
  if (!display.start(port)) return 1;
  std::printf("display: %s\n", display.address().c_str());
  // Standard output is fully buffered on a pipe; without the flush a test waiting for the address
  // would not see it.
  std::fflush(stdout);

  auto& session = AudioSessionService::sharedObject();
  session.initialize(nullptr, nullptr);
  // One category for both directions, since the tone and the microphone may run together.
  session.setProperty(kSessionPropertyCategory, kCategoryPlayAndRecord);
  session.setActive(true);
  Tone tone;
  AudioUnit* speaker = newIOUnit();
  {
    // The input scope of bus 0 is the side the application feeds, so this is the format playTone
    // must write. Format and callback are set before the unit starts asking for samples.
    const auto format = pcmDescription(44100, 2, 16);
    RenderCallbackStruct render{playTone, &tone};
    speaker->setProperty(kPropertyStreamFormat, kScopeInput, 0, &format, sizeof format);
    speaker->setProperty(kPropertySetRenderCallback, kScopeInput, 0, &render, sizeof render);
    speaker->initialize();
    speaker->outputStart();
  }
  Heard heard;
  Frames frames;
  std::shared_ptr<video::CaptureSession> camera;
  // Repeating "mic on" or "mic off" does nothing. After closing, the last second of samples is
  // kept, so the report goes on showing its level and frequency.
  auto openMicrophone = [&](bool on) {
    if (on && !heard.unit) {
      heard.unit = newIOUnit();
      const auto format = pcmDescription(16000, 1, 16);
      uint32_t one = 1, zero = 0;
      RenderCallbackStruct input{onCapture, &heard};
      // Bus 0 is the speaker side, turned off here, and bus 1 the microphone side. The format goes
      // on the output scope of bus 1, where the application takes samples out.
      heard.unit->setProperty(kPropertyEnableIO, kScopeOutput, 0, &zero, 4);
      heard.unit->setProperty(kPropertyEnableIO, kScopeInput, 1, &one, 4);
      heard.unit->setProperty(kPropertyStreamFormat, kScopeOutput, 1, &format, sizeof format);
      heard.unit->setProperty(kPropertySetInputCallback, kScopeGlobal, 1, &input, sizeof input);
      heard.unit->initialize();
      heard.unit->outputStart();
    } else if (!on && heard.unit) {
      disposeComponentInstance(heard.unit);
      heard.unit = nullptr;
    }
  };
  // Closes an open camera first, so going from front to back never runs two sessions; Unspecified
  // only closes. With no device at the position the camera stays closed.
  auto openCamera = [&](video::DevicePosition position) {
    if (camera) {
      camera->stopRunning();
      camera.reset();
    }
    if (position == video::DevicePosition::Unspecified) return;
    for (auto& device : video::CaptureDevice::videoDevices()) {
      if (device->position() != position) continue;
      camera = std::make_shared<video::CaptureSession>();
      camera->setSessionPreset(video::kSessionPreset352x288);
      camera->addInput(video::CaptureDeviceInput::create(device));
      auto output = std::make_shared<video::VideoDataOutput>();
      output->setSampleBufferDelegate(&frames, platform::DispatchQueue::serial("sample camera"));
      camera->addOutput(output);
      camera->startRunning();
      return;
    }
  };

  auto& loop = platform::RunLoop::main();
  // Posts itself again at its end, so it runs on the main loop, like the commands, and needs locks
  // only for what the audio and camera callbacks write.
  std::function<void()> report = [&] {
    platform::Value line;
    line.set("generation", static_cast<int64_t>(display.generation()));
    {
      std::lock_guard<std::mutex> lock(heard.mutex);
      double sum = 0;
      int crossings = 0;
      for (size_t i = 0; i < heard.last.size(); ++i) {
        sum += double(heard.last[i]) * heard.last[i];
        // Zero counts as positive here, so a sample of exactly 0 doesn't make an extra crossing on
        // its way up.
        if (i && (heard.last[i - 1] < 0) != (heard.last[i] < 0)) ++crossings;
      }
      platform::Value mic;
      mic.set("frames", static_cast<int64_t>(heard.frames));
      // Root mean square against full scale: a sine with a peak of 19660 gives about 0.42. An
      // empty buffer reports 0 instead of dividing by zero.
      mic.set("level", heard.last.empty() ? 0.0 : std::sqrt(sum / double(heard.last.size())) / 32768);
      // A cycle crosses zero twice: 880 crossings in 16000 samples make 440 Hz.
      mic.set("frequency", heard.last.empty() ? 0.0 : crossings / 2.0 * 16000 / double(heard.last.size()));
      line.set("microphone", mic);
    }
    {
      std::lock_guard<std::mutex> lock(frames.mutex);
      platform::Value cam;
      cam.set("frames", static_cast<int64_t>(frames.count));
      cam.set("meanLuma", frames.meanLuma);
      cam.set("fed", video::CameraHardware::sharedObject().hasFeed());
      line.set("camera", cam);
    }
    std::printf("%s\n", line.toJson().c_str());
    std::fflush(stdout);
    loop.postAfter(0.2, report);
  };
  report();
  std::string pending;
  loop.watchFd(STDIN_FILENO, POLLIN, [&](int fd, short) {
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      loop.stop();
      return;
    }
    pending.append(buffer, size_t(n));
    // A read may bring several commands or part of one: from "mic on\nmic o" the first runs and
    // "mic o" waits for the rest.
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string command = pending.substr(0, end);
      if (command == "mic on") openMicrophone(true);
      if (command == "mic off") openMicrophone(false);
      if (command == "camera front") openCamera(video::DevicePosition::Front);
      if (command == "camera back") openCamera(video::DevicePosition::Back);
      if (command == "camera off") openCamera(video::DevicePosition::Unspecified);
      if (command == "speaker on") session.setProperty(kSessionPropertyOverrideAudioRoute, kRouteOverrideSpeaker);
      if (command == "speaker off") session.setProperty(kSessionPropertyOverrideAudioRoute, kRouteOverrideNone);
      // The two words are tested before the "tone " prefix; otherwise "tone off" would be read as
      // a pitch, and atof would make it 0.
      if (command == "tone off") {
        speaker->outputStop();
      } else if (command == "tone on") {
        speaker->outputStart();
      } else if (command.rfind("tone ", 0) == 0) {
        tone.hz = std::atof(command.c_str() + 5);
      }
      if (command == "video off") presenting = false;
      if (command == "video on") presenting = true;
    }
  });
  loop.run();
  // The camera, microphone and speaker are closed while the objects their callbacks point to still
  // exist.
  openCamera(video::DevicePosition::Unspecified);
  openMicrophone(false);
  disposeComponentInstance(speaker);
  running = false;
  // The thread uses main's locals by reference, so it must end before they go.
  presenter.join();
  display.stop();
  return 0;
}
