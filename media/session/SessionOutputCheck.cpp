/*
 * Closes, starts or pauses the audio first and settles the video clock last, from whether audio is
 * really playing.
 */
#include "media/session/SessionOutputCheck.h"

SessionOutputCheck::Outcome SessionOutputCheck::Check(const View& view, Outputs& outputs) {
  Outcome out;
  out.outputOff = view.outputOff;
  out.usable = view.ownsDevice && view.playoutAvailable && view.canPlay;
  if (!out.usable || view.outputOff) {
    outputs.CloseAudio();
    out.outputOff = true;
  } else if (view.audioStreams > 0 || view.force || view.playInBackground) {
    outputs.StartVideo(false);
    if (!outputs.IsAudioStarted()) {
      int32_t ret = outputs.IsAudioOpened() ? 0 : outputs.OpenAudio(kMixerInputs, kDeviceHint);
      // Skipped when opening failed, so startError keeps the open result.
      if (ret == 0) ret = outputs.StartAudio(true);
      out.startError = ret;
    }
    if (outputs.IsAudioStarted())
      outputs.ConfigMixerInputs();
    else
      out.outputOff = true;
  } else {
    outputs.StartAudio(false);
  }
  // Asks again because a failed start must leave open video clocking itself.
  outputs.StartVideo(view.videoStreams > 0 && !outputs.IsAudioStarted());
  return out;
}
