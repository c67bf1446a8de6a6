#pragma once
// The figures the call statistics read from the media client, the play unit and the network adapter, behind
// one interface (the statistics unit implements it).
#include <cstdint>

#include "media/audioengine/AudioPlayUnit.h"
#include "media/audioengine/AudioPlayer.h"
#include "media/audioengine/AudioTypes.h"

namespace audiosdk {

class IGeneralStat {
 public:
  virtual int getPlayerCount() = 0;
  virtual int getCodecType() = 0;
  // All voice packets sent, those resent on request, and first sends (running counts).
  virtual void getSendStat(int* sent, int* resent, int* firstSends) = 0;
  // Lost and played frames per speaker since the last read; at most 5 items.
  virtual void getSpeakerStats(AudioPlayerStatsItem* items, int* count) = 0;
  // One item per logged-in link, at most 4, in a buffer the answer points into.
  virtual void getLinkStats(const LinkStatItem** items, int* count) = 0;
  // Packets sent and received on the prime link (running counts).
  virtual void getPacketCount(uint32_t* sent, uint32_t* received) = 0;
  virtual int getBytesWriteAtConnect() = 0;
  virtual int getBytesReadAtConnect() = 0;
  virtual int getConnectorCount() = 0;
  virtual int getCpuUsage() = 0;
  virtual int getMemoryUsage() = 0;
  virtual int getNetworkType() = 0;
  // The peer-ping round trips since the last read (reading empties them).
  virtual void getP2pRttStat(P2pRttResult& result) = 0;
  virtual void getVoiceStat(VoiceStat& stat) = 0;
  virtual ~IGeneralStat() = default;
};

}  // namespace audiosdk
