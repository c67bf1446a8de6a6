#pragma once
// The statistics record of one finished one-to-one call (ends, round-trip time, networks, call milestones),
// which the call screen hands to the statistics model, and the call-crash user-defaults key.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// The record of one finished one-to-one call, which the call screen hands to the statistics model.
class KivoCallStat : public platform::Object {
 public:
  std::string className() const override { return "KivoCallStat"; }

  uint32_t mFromUid = 0;
  uint32_t mToUid = 0;
  int32_t mRTT = 0;           // round-trip time, milliseconds
  int32_t mLocalNetType = 0;  // the network values of the two ends' IM status
  int32_t mRemoteNetType = 0;
  bool mOutgoing = false;
  bool mIsNewKivoCall = false;
  bool mMutiPoint = false;
  bool mRecvAlerting = false;
  bool mHasEstablished = false;
  bool mRecvFirstVoicePacket = false;
  bool mOpenVideo = false;
  bool mRecvFirstVideoFrame = false;
  int32_t mVideoChatDuration = 0;  // seconds of video

  // Every field back to 0 or NO, for the next call.
  void reset() { *this = KivoCallStat(); }
  // "## KivoCallStat: ##" and one "Name:value" line per field, booleans as 0 or 1.
  std::string description() const;
};

// User-defaults key the call model sets while a call is being set up and clears when it ends, so a launch
// after a crash in the middle of a call can tell.
inline constexpr const char* kCallCrashKey = "callCrashKey";
