#pragma once
// One received voice packet's frames as the play-out side keeps them, the play position shared by a jitter
// buffer and its frame list, and the loss-run counting both the link and the play side use.
#include <cstdint>
#include <string>

namespace audiosdk {

class PChatQualityVoice;
class PChatQualityVoiceEx;

// An engine assertion ends the process (logged first).
void engineAssert(bool ok, const char* text);

class VoiceFrame {
 public:
  VoiceFrame() = default;
  explicit VoiceFrame(const PChatQualityVoiceEx& p);
  explicit VoiceFrame(const PChatQualityVoice& p);

  // Whether the payload's framing fits the codec and the frame count; logs and answers false otherwise.
  bool checkPayload() const;

  // Moves the payload out (the source is discarded afterwards).
  void takeFrom(VoiceFrame& o);
  // Copies the scalar fields only (peeking).
  void copyScalars(const VoiceFrame& o);

  // Flag tests of the compact form's flags byte.
  bool flagBit7() const { return (flag & 0x80) != 0; }
  bool isResent() const { return (flag & 0x84) == 0x84; }
  bool isBit1() const { return (flag & 0x82) == 0x82 && (flag & 0x04) == 0; }
  bool isNormal() const { return (flag & 0x80) != 0 && (flag & 0x06) == 0; }

  uint32_t fromUid = 0;
  int32_t codecType = 0;
  int32_t seq = 0;
  uint32_t timestamp = 0;
  int32_t fnum = 0;
  bool silence = false;
  uint8_t flag = 0;
  std::string payload;
};

struct PlaySeqState {
  bool isPlaySeqInited = false;
  int32_t expected = 0;
  void reset() {
    isPlaySeqInited = false;
    expected = 0;
  }
};

class CalcuLossDistr {
 public:
  // Adds the run of frames missing between expected and seq (2 apart per frame) to a seven-element array:
  // [0] total lost, [k] runs of k lost frames (1 to 5), [6] longer runs.
  static void calcuLoss(uint32_t seq, uint32_t expected, int* dist);
};

// Play-loss bookkeeping of a frame played or passed over with sequence number seq.
void notePlayedSeq(PlaySeqState& state, int32_t seq, int* playLoss);

}  // namespace audiosdk
