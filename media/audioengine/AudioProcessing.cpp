/*
 * Keeps three library instances behind one mutex, for noise suppression, voice detection and gain
 * control. init_handles builds and configures them as a set, and deinit_handles drops them. In
 * between, noiseSuppress rewrites PCM and voiceActivity judges it, both cutting the buffer into 10
 * ms parts that fill copies into a library frame.
 */
#include "media/audioengine/AudioProcessing.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "media/runtime/RuntimeLog.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

namespace {
constexpr int kRate = 16000;
constexpr int kPart = 160;  // 10 ms

platform::Mutex gMutex;
std::unique_ptr<webrtc::AudioProcessing> gNs GUARDED_BY(gMutex);
std::unique_ptr<webrtc::AudioProcessing> gVad GUARDED_BY(gMutex);
std::unique_ptr<webrtc::AudioProcessing> gAgc GUARDED_BY(gMutex);

// The library is opened at run time rather than linked: its shared object exports a stray `main` of a
// tool of its own, which would take the place of an executable's main that comes from an archive.
webrtc::AudioProcessing* createProcessing() {
  using Create = webrtc::AudioProcessing* (*)();
  // The lookup runs once, on the first call. A failed one is remembered as null, so later calls
  // return null without opening the library again.
  static Create create = [] () -> Create {
    void* lib = dlopen("libwebrtc_audio_processing.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      KIVO_RT_LOG('E', "[AudioEnc]audio processing library not available, processing is off");
      return nullptr;
    }
    // This is the mangled name of AudioProcessing::Create() without arguments, so the Create type
    // has to match it. The library stays open because the pointer leads into it.
    return reinterpret_cast<Create>(dlsym(lib, "_ZN6webrtc15AudioProcessing6CreateEv"));
  }();
  return create ? create() : nullptr;
}

void fill(webrtc::AudioFrame& f, const int16_t* pcm) {
  f.sample_rate_hz_ = kRate;
  f.num_channels_ = 1;
  f.samples_per_channel_ = kPart;
  std::memcpy(f.data_, pcm, kPart * sizeof(int16_t));
}
}  // namespace

bool init_handles() {
  platform::MutexLock lock(gMutex);
  if (gNs) return true;
  // Locals hold the instances until each setting has succeeded, so a failure frees all three and
  // gNs alone can stand for the whole set.
  std::unique_ptr<webrtc::AudioProcessing> ns(createProcessing());
  std::unique_ptr<webrtc::AudioProcessing> vad(createProcessing());
  std::unique_ptr<webrtc::AudioProcessing> agc(createProcessing());
  if (!ns || !vad || !agc) return false;
  bool ok = ns->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) == 0 &&
            ns->noise_suppression()->Enable(true) == 0 &&
            vad->voice_detection()->set_likelihood(webrtc::VoiceDetection::kHighLikelihood) == 0 &&
            vad->voice_detection()->set_frame_size_ms(10) == 0 && vad->voice_detection()->Enable(true) == 0 &&
            agc->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) == 0 &&
            agc->gain_control()->set_analog_level_limits(0, 255) == 0;
  if (!ok) return false;
  gNs = std::move(ns);
  gVad = std::move(vad);
  gAgc = std::move(agc);
  return true;
}

void enable_agc(bool on) {
  platform::MutexLock lock(gMutex);
  if (gAgc) gAgc->gain_control()->Enable(on);
}

void deinit_handles() {
  platform::MutexLock lock(gMutex);
  if (gAgc) gAgc->gain_control()->Enable(false);
  gNs.reset();
  gVad.reset();
  gAgc.reset();
}

bool handlesReady() {
  platform::MutexLock lock(gMutex);
  return gNs != nullptr;
}

void noiseSuppress(int16_t* pcm, int bytes) {
  platform::MutexLock lock(gMutex);
  if (!gNs) return;
  webrtc::AudioFrame frame;
  // Offsets count bytes while pcm counts samples: 640 bytes give off 0 and 320, which are samples
  // 0 and 160. A tail shorter than 320 bytes is left unprocessed.
  for (int off = 0; off + kPart * 2 <= bytes; off += kPart * 2) {
    int16_t* part = pcm + off / 2;
    fill(frame, part);
    int err = gNs->ProcessStream(&frame);
    if (err != 0) {
      KIVO_RT_LOG('E', "[AudioEnc]WebRtcNs_Process(at %d) failed: %d", off, err);
      return;
    }
    std::memcpy(part, frame.data_, kPart * sizeof(int16_t));
  }
}

void voiceActivity(const int16_t* pcm, int bytes, bool* silent) {
  platform::MutexLock lock(gMutex);
  *silent = false;
  if (!gVad) return;
  bool speech = false;
  webrtc::AudioFrame frame;
  // A voiced part does not end the loop, so the detector still gets the parts after it. A part
  // that fails to process counts as unvoiced.
  for (int off = 0; off + kPart * 2 <= bytes; off += kPart * 2) {
    fill(frame, pcm + off / 2);
    if (gVad->ProcessStream(&frame) == 0 && gVad->voice_detection()->stream_has_voice()) speech = true;
  }
  *silent = !speech;
}

}  // namespace audiosdk
