#pragma once
// What the control hub and the statistics read from the receiving side: the video player's play-out and
// error-correction counters, and the receiver's packet and resend-request counters.
#include <array>
#include <cstdint>

namespace videosdk {

class PlayStat;

class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;
  // Fills the play thread's figures; framePlayed is -1 while there is no play thread.
  virtual void getPlayStat(PlayStat& out) = 0;
  // Video payload bytes that reached play-out.
  virtual int64_t getValidVideoBytes() = 0;
  // The error-correction receiver's totals: packets expected, lost for play-out, received on the link,
  // restored, and the link losses by run length.
  virtual uint32_t getExpectPackets() = 0;
  virtual uint32_t getPlayLossPackets() = 0;
  virtual uint32_t getLinkRecvPackets() = 0;
  virtual uint32_t getRestoredPackes() = 0;
  virtual std::array<uint32_t, 5> getLossDist() = 0;
};

class VideoReceiver {
 public:
  virtual ~VideoReceiver() = default;
  virtual VideoPlayer* getVideoPlayer() = 0;
  virtual uint32_t pktsVideoReadAll() = 0;
  virtual uint32_t pktsVideoReadNoDup() = 0;
  // The downlink resend control's request counts (all, and without duplicates).
  virtual uint32_t getResendNum() = 0;
  virtual uint32_t getResendNoDupNum() = 0;
};

}  // namespace videosdk
