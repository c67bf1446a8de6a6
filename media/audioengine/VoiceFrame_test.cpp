/*
 * Checks how the play side builds a VoiceFrame from either packet kind, judges the payload's
 * framing and turns skipped sequence numbers into loss counts. Packets are filled in memory, so no
 * parsing is involved: the constructors join the frames and derive silence and flag, then
 * checkPayload measures the joined bytes by codec and frame count. The loss tests rest on sequence
 * numbers that advance by 2 per frame.
 */
#include "media/audioengine/VoiceFrame.h"

#include <gtest/gtest.h>

#include <string>

#include "media/audioengine/VoicePackets.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

// n goes low byte first with its upper bits beside the 0xFC mark, so it has to stay below 1024:
// silk(300) starts 2C FD and is 302 bytes long.
std::string silk(int n) {
  std::string f;
  f.push_back(char(n & 0xFF));
  f.push_back(char(0xFC | (n >> 8)));
  f.append(size_t(n), 'x');
  return f;
}

TEST(VoiceFrameTest, ExtendedPacketIsSilentOnlyWhenBothFramesAre) {
  struct Case {
    int fnum;
    uint8_t f1, f2;
    bool silent;
  } cases[] = {
      {2, 0x40, 0x40, true}, {2, 0x40, 0x00, false}, {2, 0x00, 0x40, false},
      {1, 0x40, 0x00, true},  // an absent second frame counts as silent
      {1, 0x00, 0x40, false},
  };
  for (const auto& c : cases) {
    PChatQualityVoiceEx p(1, uint8_t(c.fnum), 23, 0, c.f1, std::string(15, 'a'), c.f2,
                          c.fnum == 2 ? std::string(15, 'b') : std::string(), 7, 9, 20004, 1234, true, false);
    p.flags = 0x84;
    VoiceFrame f(p);
    EXPECT_EQ(f.silence, c.silent) << c.fnum << " " << int(c.f1) << " " << int(c.f2);
    EXPECT_EQ(f.fromUid, 7u);
    EXPECT_EQ(f.seq, 20004);
    EXPECT_EQ(f.timestamp, 1234u);
    EXPECT_EQ(f.fnum, c.fnum);
    EXPECT_EQ(f.flag, 0x84);
    EXPECT_EQ(f.payload, c.fnum == 2 ? std::string(15, 'a') + std::string(15, 'b') : std::string(15, 'a'));
  }
}

// 127 is 0x7F with bit 7 clear, so flagBit7, isResent, isBit1 and isNormal all answer false for
// such a frame. Bit 0 of silenceMark is clear for silence: 0xFFFE is silent, 0xFFFF is not.
TEST(VoiceFrameTest, FourFramePacketTakesSilenceFromBitZeroAndFlag127) {
  PChatQualityVoice p;
  p.uid = 5;
  p.seq = 20000;
  p.codecType = 0;
  p.payload = std::string(4 * 38, 'p');
  p.silenceMark = 0xFFFE;
  VoiceFrame silent(p);
  EXPECT_TRUE(silent.silence);
  EXPECT_EQ(silent.fnum, 4);
  EXPECT_EQ(silent.flag, 127);
  EXPECT_TRUE(silent.checkPayload());
  p.silenceMark = 0xFFFF;
  EXPECT_FALSE(VoiceFrame(p).silence);
}

// The frames have to use up the payload exactly: two codec 0 frames need 2 * 38 = 76 bytes, and
// codec 21 counts 20 bytes a frame. SILK frames are measured by their own length words, 5 + 302
// bytes in the first such case.
TEST(VoiceFrameTest, CheckPayloadByCodec) {
  struct Case {
    int codec;
    int fnum;
    std::string payload;
    bool ok;
  } cases[] = {
      {0, 2, std::string(76, 'a'), true},
      {0, 1, std::string(76, 'a'), false},
      {0, 2, std::string(75, 'a'), false},
      {21, 2, std::string(40, 'a'), true},
      {21, 1, std::string(21, 'a'), false},
      {23, 1, std::string(15, 'a'), true},
      {23, 2, std::string(29, 'a'), false},
      {2, 2, silk(3) + silk(300), true},
      {97, 1, silk(0), true},
      {2, 1, silk(3) + silk(1), false},           // more frames than fnum
      {2, 2, silk(3) + silk(1).substr(0, 2), false},  // second frame cut short
      {2, 1, std::string("\x03\x00xyz", 5), false},   // length word not marked
      {2, 1, std::string(), false},
      {5, 1, std::string(15, 'a'), false},  // unknown codec
  };
  for (const auto& c : cases) {
    VoiceFrame f;
    f.codecType = c.codec;
    f.fnum = c.fnum;
    f.payload = c.payload;
    EXPECT_EQ(f.checkPayload(), c.ok) << c.codec << " fnum " << c.fnum << " len " << c.payload.size();
  }
}

TEST(VoiceFrameTest, InvalidPayloadLogsItsLines) {
  kivotest::LogCapture log;
  VoiceFrame f;
  f.codecType = 2;
  f.fnum = 1;
  f.seq = 20010;
  // Low byte first this word is 0x0103; its top six bits are not set, so it lacks the mark.
  f.payload = std::string("\x03\x01xyz", 5);
  EXPECT_FALSE(f.checkPayload());
  EXPECT_TRUE(log.contains("the silk frame length is wrong, length=0103"));
  EXPECT_TRUE(log.contains("invalid voice packet found seq=20010, codecType=2"));
}

// The run is (seq - expected) / 2 rounded down: 20 against 10 is a run of 5 in element 5, while 22
// gives 6 and lands in element 6 with the longer ones.
TEST(VoiceFrameTest, LossDistributionCountsRunsOfMissingFrames) {
  struct Case {
    uint32_t seq, expected;
    int dist[7];
  } cases[] = {
      {10, 10, {0, 0, 0, 0, 0, 0, 0}},  // nothing missing
      {11, 10, {0, 0, 0, 0, 0, 0, 0}},
      {12, 10, {1, 1, 0, 0, 0, 0, 0}},
      {14, 10, {2, 0, 1, 0, 0, 0, 0}},
      {20, 10, {5, 0, 0, 0, 0, 1, 0}},
      {22, 10, {6, 0, 0, 0, 0, 0, 1}},
      {50, 10, {20, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    int dist[7] = {};
    CalcuLossDistr::calcuLoss(c.seq, c.expected, dist);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dist[i], c.dist[i]) << c.seq << " element " << i;
  }
}

TEST(VoiceFrameTest, PlayedSequenceCountsTheFramesSkipped) {
  PlaySeqState s;
  int loss[7] = {};
  notePlayedSeq(s, 100, loss);  // first: only initialises
  EXPECT_TRUE(s.isPlaySeqInited);
  EXPECT_EQ(s.expected, 102);
  notePlayedSeq(s, 102, loss);
  notePlayedSeq(s, 108, loss);  // 104 and 106 missed
  EXPECT_EQ(loss[0], 2);
  EXPECT_EQ(loss[2], 1);
  notePlayedSeq(s, 90, loss);  // behind: nothing counted
  EXPECT_EQ(loss[0], 2);
  // expected follows the last frame even backwards, to 90 + 2.
  EXPECT_EQ(s.expected, 92);
}

}  // namespace
}  // namespace audiosdk
