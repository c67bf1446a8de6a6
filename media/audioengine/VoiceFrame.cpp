#include "media/audioengine/VoiceFrame.h"

#include <cstdlib>

#include "media/audioengine/VoicePackets.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

void engineAssert(bool ok, const char* text) {
  if (ok) return;
  KIVO_RT_LOG('E', "assertion failed: %s", text);
  std::abort();
}

VoiceFrame::VoiceFrame(const PChatQualityVoiceEx& p)
    : fromUid(p.uid),
      codecType(p.codecType),
      seq(int32_t(p.seq)),
      timestamp(p.timestamp),
      fnum(p.fnum),
      flag(p.flags) {
  engineAssert(p.fnum == 1 || p.fnum == 2, "false");
  uint8_t second = p.fnum == 2 ? p.frame2Flag : 0xFF;
  silence = (p.frame1Flag & 0x40) != 0 && (second & 0x40) != 0;
  payload = p.frame1;
  if (p.fnum == 2) payload += p.frame2;
}

VoiceFrame::VoiceFrame(const PChatQualityVoice& p)
    : fromUid(p.uid),
      codecType(p.codecType),
      seq(int32_t(p.seq)),
      timestamp(p.timestamp),
      fnum(4),
      silence((p.silenceMark & 1) == 0),
      flag(127),
      payload(p.payload) {}

void VoiceFrame::takeFrom(VoiceFrame& o) {
  copyScalars(o);
  payload.clear();
  payload.swap(o.payload);
}

void VoiceFrame::copyScalars(const VoiceFrame& o) {
  fromUid = o.fromUid;
  codecType = o.codecType;
  seq = o.seq;
  timestamp = o.timestamp;
  fnum = o.fnum;
  silence = o.silence;
  flag = o.flag;
}

namespace {
bool fixedFrames(size_t n, size_t size, int fnum) { return n % size == 0 && int(n / size) == fnum; }
}  // namespace

bool VoiceFrame::checkPayload() const {
  const size_t n = payload.size();
  bool ok = false;
  switch (codecType) {
    case 0:
      ok = fixedFrames(n, 38, fnum);
      break;
    case 21:
      ok = fixedFrames(n, 20, fnum);
      break;
    case 23:
      ok = fixedFrames(n, 15, fnum);
      break;
    case 2:
    case 97: {
      const auto* d = reinterpret_cast<const uint8_t*>(payload.data());
      size_t pos = 0;
      int frames = 0;
      while (pos + 2 <= n) {
        uint8_t b0 = d[pos], b1 = d[pos + 1];
        if ((b1 & 0xFC) != 0xFC) {
          KIVO_RT_LOG('E', "the silk frame length is wrong, length=%02X%02X", b1, b0);
          break;
        }
        pos += size_t((b1 & 3) * 256 + b0) + 2;
        ++frames;
      }
      ok = pos == n && frames == fnum;
      break;
    }
    default:
      ok = false;
  }
  if (!ok) KIVO_RT_LOG('E', "invalid voice packet found seq=%d, codecType=%d", seq, codecType);
  return ok;
}

void CalcuLossDistr::calcuLoss(uint32_t seq, uint32_t expected, int* dist) {
  uint32_t d = seq - expected;
  if (d < 2) return;
  dist[0] += int(d / 2);
  if (d < 12)
    dist[d / 2] += 1;
  else
    dist[6] += 1;
}

void notePlayedSeq(PlaySeqState& state, int32_t seq, int* playLoss) {
  if (state.isPlaySeqInited) {
    if (state.expected < seq) CalcuLossDistr::calcuLoss(uint32_t(seq), uint32_t(state.expected), playLoss);
  } else {
    state.isPlaySeqInited = true;
  }
  state.expected = seq + 2;
}

}  // namespace audiosdk
