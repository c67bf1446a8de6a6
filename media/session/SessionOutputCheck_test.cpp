// The session's output-device check on its own: which device state and video clock follow from what the
// job sees, with outputs that record what they are asked.
#include "media/session/SessionOutputCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands in for the job's outputs and behaves like a simple device: opening and starting change
// the state only when the preset result is 0, so the check meets the same state afterwards as it
// would after a real failure. Commands are appended to one string, which lets a test compare their
// order as well as their presence. The two state queries are not recorded.
class RecordingOutputs : public SessionOutputCheck::Outputs {
 public:
  bool IsAudioOpened() override { return opened; }
  bool IsAudioStarted() override { return started; }
  int32_t OpenAudio(uint32_t inputs, uint32_t hint) override {
    // Writes the arguments too, as in "open8/2 ", so a changed input count or hint shows up in the
    // comparison. Every entry ends with a space, and so must the expected strings.
    calls += "open" + std::to_string(inputs) + "/" + std::to_string(hint) + " ";
    if (openResult == 0) opened = true;
    return openResult;
  }
  int32_t StartAudio(bool start) override {
    calls += start ? "start " : "pause ";
    if (start && startResult == 0) started = true;
    // A pause leaves opened as it is; only CloseAudio clears both flags.
    if (!start) started = false;
    return start ? startResult : 0;
  }
  void CloseAudio() override {
    calls += "close ";
    opened = started = false;
  }
  void StartVideo(bool selfClocked) override { calls += selfClocked ? "video-own " : "video-audio "; }
  void ConfigMixerInputs() override { calls += "mixer "; }

  bool opened = false, started = false;
  int32_t openResult = 0, startResult = 0;
  std::string calls;
};

// Each row gives the view, the device state before the check and the results the device will
// answer. Take the row where the device will not open: the video is first set to follow the audio,
// the open answers -991, so neither a start nor a mixer call follows. Play-out is then reported
// off, and the one open video stream gets its own clock.
TEST(SessionOutputCheckTest, TheDeviceIsClosedStartedOrPausedAndTheVideoClockFollowsTheAudio) {
  struct Case {
    const char* what;
    SessionOutputCheck::View view;
    bool opened, started;
    int32_t openResult, startResult;
    const char* calls;
    bool off;
  };
  using View = SessionOutputCheck::View;
  // View: ownsDevice, playoutAvailable, canPlay, outputOff, audioStreams, videoStreams, force, background.
  const Case cases[] = {
      {"voice open: opened for the eight slots and started",
       View{true, true, true, false, 1, 0, false, false}, false, false, 0, 0,
       "video-audio open8/2 start mixer video-audio ", false},
      {"video too: it follows the audio's pulls", View{true, true, true, false, 2, 1, false, false}, false,
       false, 0, 0, "video-audio open8/2 start mixer video-audio ", false},
      {"already playing: only the mixer", View{true, true, true, false, 1, 0, false, false}, true, true, 0, 0,
       "video-audio mixer video-audio ", false},
      {"opened, not started: started", View{true, true, true, false, 1, 0, false, false}, true, false, 0, 0,
       "video-audio start mixer video-audio ", false},
      {"forced with nothing open", View{true, true, true, false, 0, 0, true, false}, false, false, 0, 0,
       "video-audio open8/2 start mixer video-audio ", false},
      {"kept playing in background", View{true, true, true, false, 0, 0, false, true}, false, false, 0, 0,
       "video-audio open8/2 start mixer video-audio ", false},
      {"nothing open: paused", View{true, true, true, false, 0, 0, false, false}, true, true, 0, 0,
       "pause video-audio ", false},
      {"only video open: it runs its own clock", View{true, true, true, false, 0, 2, false, false}, true,
       true, 0, 0, "pause video-own ", false},
      {"the device will not open: off", View{true, true, true, false, 1, 1, false, false}, false, false, -991,
       0, "video-audio open8/2 video-own ", true},
      {"the device will not start: off", View{true, true, true, false, 1, 0, false, false}, false, false, 0,
       -1, "video-audio open8/2 start video-audio ", true},
      {"not the device's owner: closed", View{false, false, true, false, 1, 1, false, false}, true, true, 0,
       0, "close video-own ", true},
      {"play-out not available: closed", View{true, false, true, false, 1, 0, false, false}, true, true, 0, 0,
       "close video-audio ", true},
      {"play-out being lost: closed", View{true, true, false, false, 1, 0, false, false}, true, true, 0, 0,
       "close video-audio ", true},
      {"switched off before: stays closed", View{true, true, true, true, 1, 1, true, false}, true, true, 0, 0,
       "close video-own ", true},
  };
  for (const Case& c : cases) {
    // New outputs for each row, so neither calls nor device state carry over from the row before.
    RecordingOutputs outputs;
    outputs.opened = c.opened;
    outputs.started = c.started;
    outputs.openResult = c.openResult;
    outputs.startResult = c.startResult;
    const SessionOutputCheck::Outcome outcome = SessionOutputCheck::Check(c.view, outputs);
    EXPECT_EQ(outputs.calls, c.calls) << c.what;
    EXPECT_EQ(outcome.outputOff, c.off) << c.what;
    // A failed open prevents the start, so its result takes precedence over the start's. Rows that
    // never try to start have both results at 0 and expect 0.
    EXPECT_EQ(outcome.startError, c.openResult ? c.openResult : c.startResult) << c.what;
  }
}

}  // namespace
