#pragma once
// What the call job's and the call facade's tests share: a scripted audio-video recorder job whose audio
// captures the test hands in (it gives Speex narrow band as the capture's codec), the installation of it as
// the maker of type 4 jobs, a spoken-like tone and the proxy's address record.
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/base/testhost/MediaTestHost.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/session/MediaJob.h"
#include "media/session/MediaJobCallImp.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/codec/CodecRegistry.h"
#include "media/device/AudioSession.h"
#include "platform/audio/AudioHardware.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"

namespace calltest {

using MediaLibrary::MediaSrvAddr;
using kivotest::MediaProxyPeer;

// The capture format the scripted recorder reports: 8 kHz mono 16-bit PCM in 20 ms frames, four frames a step,
// encoded as Speex narrow band (network codec 21).
inline MediaLibrary::AudioStreamFormat SpeexCaptureFormat() {
  MediaLibrary::AudioStreamFormat f = GetNetCodecAudioFormat(21)->format;
  f.formatCode = MediaLibrary::kFormatCodePCM;
  return f;
}
inline constexpr uint32_t kStepBytes = 160 * 2 * 4;

// A type 4 job as the call uses it: it reports its audio capture's start, data and stop to the anchor the
// call names, and lets the call decide the device question (message 401).
class ScriptedRecorder : public MediaLibrary::MediaJobAVRecorder {
 public:
  explicit ScriptedRecorder(MediaLibrary::ObserverAnchor* anchor) : MediaJobAVRecorder(kMediaJobTypeAVRecorder, anchor) {
    SetState(kMediaJobStateActived);
    last = this;
  }
  ~ScriptedRecorder() override {
    if (last == this) last = nullptr;
  }
  int32_t OnAudioDeviceOwnershipChanged(bool, MediaLibrary::MediaJobBase*) override { return 0; }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
  int32_t StartCapture(bool video, int32_t quality, int32_t) override {
    if (video) return kMediaJobErrUnsupported;
    if (audio) return -963;
    AVRecorderEventRecord may;
    may.result = -1000;
    PinAndNotifyObserver(session, this, kAVRecorderMsgMayCapture, &may);
    int32_t result = may.result == 0 ? failStart : kMediaJobErrOwnershipRefused;
    AVRecorderEventRecord started;
    started.result = result;
    PinAndNotifyObserver(session, this, kAVRecorderMsgCaptureStarted, &started);
    if (result == 0) {
      audio = true;
      ++starts;
      lastQuality = quality;
    }
    return result;
  }
  int32_t StopCapture(bool video) override {
    if (video) return 0;
    audio = false;
    AVRecorderEventRecord stopped;
    PinAndNotifyObserver(session, this, kAVRecorderMsgCaptureStopped, &stopped);
    return 0;
  }
  bool IsCaptureStarted(bool video) override { return !video && audio; }
  int32_t OpenPreview() override { return kMediaJobErrUnsupported; }
  int32_t ClosePreview() override { return 0; }
  int32_t SetCameraParameter(int32_t, const void*) override { return kMediaJobErrUnsupported; }
  // One captured step of PCM.
  bool capture(const std::vector<uint8_t>& pcm) {
    AVRecorderEventRecord data;
    data.data = pcm.data();
    data.length = uint32_t(pcm.size());
    return PinAndNotifyObserver(session, this, kAVRecorderMsgCapturedData, &data);
  }

  static inline ScriptedRecorder* last = nullptr;
  static inline int32_t failStart = 0;
  MediaLibrary::ObserverAnchor* session = nullptr;
  MediaLibrary::MediaJobBase* owner = nullptr;
  bool taken = false;
  bool audio = false;
  int starts = 0;
  int32_t lastQuality = -1;
};

// Installed again by every test that uses it: other tests put makers of their own in place.
inline void InstallScriptedRecorder() {
  ScriptedRecorder::failStart = 0;
  {
    SetMediaJobMaker(kMediaJobTypeAVRecorder,
                     [](MediaLibrary::ObserverAnchor* anchor, const void*, MediaLibrary::MediaJobBase** job) {
                       *job = new ScriptedRecorder(anchor);
                       return 0;
                     });
    CallRecorderOps ops;
    ops.setOwnerJob = [](MediaLibrary::MediaJobBase* r, MediaLibrary::MediaJobBase* owner, bool taken) {
      static_cast<ScriptedRecorder*>(r)->owner = owner;
      static_cast<ScriptedRecorder*>(r)->taken = taken;
    };
    ops.setSessionAnchor = [](MediaLibrary::MediaJobBase* r, MediaLibrary::ObserverAnchor* anchor) {
      static_cast<ScriptedRecorder*>(r)->session = anchor;
    };
    ops.getAudioStream = [](MediaLibrary::MediaJobBase*) { return SpeexCaptureFormat(); };
    SetCallRecorderOps(ops);
  }
}

// A spoken-like tone, as 16-bit little-endian PCM at 8 kHz.
inline std::vector<uint8_t> TonePcm(uint32_t bytes, uint32_t offsetSamples) {
  std::vector<uint8_t> out(bytes);
  for (uint32_t i = 0; i < bytes / 2; ++i) {
    const double t = double(offsetSamples + i) / 8000.0;
    const auto v = int16_t(8000 * std::sin(2 * M_PI * 440 * t) + 4000 * std::sin(2 * M_PI * 660 * t));
    out[2 * i] = uint8_t(v);
    out[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
  }
  return out;
}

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

// The media library started with the call's services, the scripted recorder and an audio device in step
// mode that plays into memory.
class CallTestBase : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    mediatest::ClearLines();
    static std::once_flag codecs;
    std::call_once(codecs, [] { RegisterAudioCodecs(); });
    InstallSessionJobServices();
    InstallScriptedRecorder();
    ResetAudioSessionForTesting();
    platform::audio::AudioHardware::sharedObject().setStepMode(true);
    platform::audio::AudioHardware::sharedObject().setPlayoutMemory(1 << 20);
    ASSERT_EQ(InitializeAudioDevice(), 0);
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
};

}  // namespace calltest
