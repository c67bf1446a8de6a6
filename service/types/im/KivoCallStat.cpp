/*
 * Writes the call record as fixed "Name:value" lines, whose labels and order the unit test
 * compares exactly.
 */
#include "service/types/im/KivoCallStat.h"

#include <cstdio>

std::string KivoCallStat::description() const {
  char text[512];
  // The uids are cast to signed for %d, so 4294967295 prints as -1. All numbers at full width
  // still fit the 512 bytes.
  std::snprintf(
      text, sizeof text,
      "## KivoCallStat: ##\nFromUid:%d\nToUid:%d\nIsNewKivoCall:%d\nMutiPoint:%d\nOutgoing:%d\n"
      "OpenVideo:%d\nmRecvAlerting:%d\nmHasEstablished:%d\nmRecvFirstVoicePacket:%d\n"
      "mRecvFirstVideoFrame:%d\nmVideoChatDuration:%d\nmLocalNetType:%d\nmRemoteNetType:%d\nmRTT:%d\n",
      static_cast<int32_t>(mFromUid), static_cast<int32_t>(mToUid), int(mIsNewKivoCall), int(mMutiPoint),
      int(mOutgoing), int(mOpenVideo), int(mRecvAlerting), int(mHasEstablished), int(mRecvFirstVoicePacket),
      int(mRecvFirstVideoFrame), mVideoChatDuration, mLocalNetType, mRemoteNetType, mRTT);
  return text;
}
