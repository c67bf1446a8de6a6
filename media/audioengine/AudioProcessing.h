#pragma once
// The capture thread's process-wide audio processing at 16 kHz mono: noise suppression in place and voice
// activity per 20 ms frame, and a gain control instance that is configured but not run on the audio.
#include <cstdint>

namespace audiosdk {

// Creates the instances once per process until released (the capture thread's start); false when the
// library refuses them.
bool init_handles();
void enable_agc(bool on);
void deinit_handles();
bool handlesReady();

// Suppresses noise in place, 10 ms at a time; a part the library refuses is logged and the rest left as is.
void noiseSuppress(int16_t* pcm, int bytes);
// Sets silent when no 10 ms part of the frame holds speech. Without instances the frame counts as speech.
void voiceActivity(const int16_t* pcm, int bytes, bool* silent);

}  // namespace audiosdk
