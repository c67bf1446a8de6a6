/*
 * Pins the exact text of KivoCallStat::description() for a fresh, a filled and a reset record. The
 * fresh text doubles as the expected result of reset(), so a new line in the description has to be
 * added to both expected strings.
 */
#include "service/types/im/KivoCallStat.h"

#include <gtest/gtest.h>

namespace {

const char* kFresh =
    "## KivoCallStat: ##\nFromUid:0\nToUid:0\nIsNewKivoCall:0\nMutiPoint:0\nOutgoing:0\nOpenVideo:0\n"
    "mRecvAlerting:0\nmHasEstablished:0\nmRecvFirstVoicePacket:0\nmRecvFirstVideoFrame:0\n"
    "mVideoChatDuration:0\nmLocalNetType:0\nmRemoteNetType:0\nmRTT:0\n";

// The numeric fields all get different values, so two of them swapped in the output would fail the
// comparison.
KivoCallStat filled() {
  KivoCallStat s;
  s.mFromUid = 1001;
  s.mToUid = 4294967295u;  // written as a signed number
  s.mIsNewKivoCall = true;
  s.mMutiPoint = false;
  s.mOutgoing = true;
  s.mOpenVideo = true;
  s.mRecvAlerting = true;
  s.mHasEstablished = false;
  s.mRecvFirstVoicePacket = true;
  s.mRecvFirstVideoFrame = false;
  s.mVideoChatDuration = 42;
  s.mLocalNetType = 1;
  s.mRemoteNetType = 3;
  s.mRTT = 180;
  return s;
}

TEST(KivoCallStat, AFreshRecordDescribesEveryFieldAsZero) { EXPECT_EQ(KivoCallStat().description(), kFresh); }

TEST(KivoCallStat, AFilledRecordDescribesItsFieldsInOrder) {
  EXPECT_EQ(
      filled().description(),
      "## KivoCallStat: ##\nFromUid:1001\nToUid:-1\nIsNewKivoCall:1\nMutiPoint:0\nOutgoing:1\nOpenVideo:1\n"
      "mRecvAlerting:1\nmHasEstablished:0\nmRecvFirstVoicePacket:1\nmRecvFirstVideoFrame:0\n"
      "mVideoChatDuration:42\nmLocalNetType:1\nmRemoteNetType:3\nmRTT:180\n");
}

// Starts from the filled record, because a fresh one would pass even if reset() did nothing.
TEST(KivoCallStat, ResetClearsEveryField) {
  KivoCallStat s = filled();
  s.reset();
  EXPECT_EQ(s.description(), kFresh);
}

}  // namespace
