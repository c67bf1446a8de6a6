#pragma once
// What the call job's and the call facade's tests share: the media library started through the product's
// start-up record (real codecs, devices and recorder), the simulated microphone playing a tone, a way to let
// it speak, and the proxy's address record.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/device/AudioSession.h"
#include "media/session/MediaJob.h"
#include "media/session/MediaJobCallImp.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace calltest {

using MediaLibrary::MediaSrvAddr;
using kivotest::MediaProxyPeer;

inline int LinesStarting(const std::string& prefix) {
  int n = 0;
  for (const auto& line : mediatest::Lines()) n += line.text.rfind(prefix, 0) == 0;
  return n;
}

inline MediaSrvAddr AddrOf(const MediaProxyPeer& peer) {
  MediaSrvAddr a;
  a.ip = peer.address();
  for (uint16_t port : peer.tcpPorts()) a.tcpPorts[a.tcpPortCount++] = port;
  for (uint16_t port : peer.udpPorts()) a.udpPorts[a.udpPortCount++] = port;
  return a;
}

// The media library started through the product's start-up, with the audio device in step mode: the
// microphone plays a 440 Hz tone and the speaker plays into memory.
class CallTestBase : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    InstallSessionJobServices();
    platform::audio::AudioHardware::sharedObject().setStepMode(true);
    platform::audio::AudioHardware::sharedObject().setCaptureTone(440, 0.25f);
    platform::audio::AudioHardware::sharedObject().setPlayoutMemory(1 << 20);
    ASSERT_TRUE(RestartAudioSessionForTesting());
  }
  void TearDown() override {
    ResetAudioSessionForTesting();
    KivoTest::TearDown();
  }
  // The call timer runs on the library's serial queue: each turn moves the clock by one tick and then gives
  // the queue real time to run it, so a tick posted late is still reached. True once pred holds.
  bool ticksUntil(const std::function<bool()>& pred, int maxTicks = 60) {
    for (int i = 0; i < maxTicks; ++i) {
      if (pred()) return true;
      runFor(kCallTimerMs / 1000.0);
      runUntil(pred, std::chrono::milliseconds(100));
    }
    return pred();
  }
  // Lets the microphone and the speaker run one period at a time, each on the clock, until pred holds.
  bool speakUntil(const std::function<bool()>& pred, int maxPeriods = 200) {
    auto& hardware = platform::audio::AudioHardware::sharedObject();
    for (int i = 0; i < maxPeriods; ++i) {
      if (pred()) return true;
      hardware.pumpPeriods(1);
      runFor(hardware.periodMs() / 1000.0);
      runUntil(pred, std::chrono::milliseconds(20));
    }
    return pred();
  }
};

}  // namespace calltest
