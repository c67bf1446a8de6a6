#pragma once
// The fixture of tests that run two video call engines (A and B) through the loopback video proxy on the
// manual clock: the events each engine reports, the recording GL backend, the camera in step mode, the proxy
// on two UDP ports, the host views, and the clock moved in small steps while the engines' threads run.
// Header only: the tests that use it already link the engine and the proxy.
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/GLView.h"
#include "platform/video/Camera.h"
#include "platform/video/GL.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"

namespace kivotest {

class VideoEngineLoopbackTest : public KivoTest {
 protected:
  // The engines' event callbacks (called on the engines' threads).
  static void recordA(int code) { record(eventsA(), code); }
  static void recordB(int code) { record(eventsB(), code); }
  static bool sawA(int code) { return saw(eventsA(), code); }
  static bool sawB(int code) { return saw(eventsB(), code); }

  void SetUp() override {
    KivoTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(mutex());
      eventsA().clear();
      eventsB().clear();
    }
    platform::gl::GL::resetRecording();
    platform::video::CameraHardware::sharedObject().setStepMode(true);
    ASSERT_TRUE(proxy.start(2));
  }
  void TearDown() override {
    releaseEngines();  // before the proxy stops: their threads talk to it
    proxy.stop();
    videosdk::CongestionControlSettings::resetSharedObject();
    KivoTest::TearDown();
  }
  virtual void releaseEngines() = 0;

  // Moves the manual clock `step` at a time, a camera picture before every `pumpEvery`-th step when pumping,
  // letting the engines' threads run, until pred holds.
  bool advanceUntil(const std::function<bool()>& pred, int maxSteps, bool pump,
                    std::chrono::milliseconds step, int pumpEvery = 1) {
    for (int i = 0; i < maxSteps; ++i) {
      if (pred()) return true;
      if (pump && i % pumpEvery == 0) platform::video::CameraHardware::sharedObject().pumpFrames(1);
      clock().advance(step);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
  }
  // The same in 10 ms steps with a picture every seventh step (about 14 a second).
  bool advanceUntil(const std::function<bool()>& pred, int maxSteps, bool pump = false) {
    for (int i = 0; i < maxSteps; ++i) {
      if (pred()) return true;
      if (pump && i % 7 == 0) platform::video::CameraHardware::sharedObject().pumpFrames(1);
      clock().advance(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
  }

  // The host's views outlive the engines drawn into them.
  VideoHostView previewA{{0, 0, 120, 160}}, remoteA{{0, 0, 320, 480}};
  VideoHostView previewB{{0, 0, 120, 160}}, remoteB{{0, 0, 320, 480}};
  VideoProxyPeer proxy;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<int>& eventsA() {
    static std::vector<int> v;
    return v;
  }
  static std::vector<int>& eventsB() {
    static std::vector<int> v;
    return v;
  }
  static void record(std::vector<int>& events, int code) {
    std::lock_guard<std::mutex> lock(mutex());
    events.push_back(code);
  }
  static bool saw(const std::vector<int>& events, int code) {
    std::lock_guard<std::mutex> lock(mutex());
    return std::find(events.begin(), events.end(), code) != events.end();
  }
};

}  // namespace kivotest
