#pragma once
// The records of the video engine's reports to the media server. Each marshals itself as (u16 key, u32 value)
// pairs and is gathered with others by a StatToMS collector; none is ever read back.
#include <array>
#include <atomic>
#include <cstdint>

#include "media/runtime/SharedRecords.h"
#include "media/videoengine/PlayStat.h"

namespace videosdk {

// Connection figures of one minute (or the three-second code rates).
class VideoConStat : public MSStat {
 public:
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return 32; }
  MSStat* clone() const override { return new VideoConStat(*this); }

  int32_t sendCodeRate = 0;
  int32_t recvCodeRate = 0;
  int32_t pktSendTotal = 0;
  int32_t pktDataSendNoDup = 0;
  int32_t pktDataSendAll = 0;
  int32_t pktDataSendNoAck = 0;
  int32_t avgSendQueueLen = 0;
  int32_t maxSendQueueLen = 0;
  int32_t avgSendWaitTime = 0;
  int32_t maxSendWaitTime = 0;
  int32_t maxRto = 0;
  int32_t minRto = 0x7FFFFFFF;
  int32_t avgRto = 0;
  int32_t pktRecvTotal = 0;
  int32_t pktDataRecvNoDup = 0;
  int32_t pktDataRecvAll = 0;
  int32_t pktDataRecvLost = 0;
  int32_t pktDataRecvPlayed = 0;
  int32_t pktDataSendFec = 0;
  int32_t sendFecCodeRate = 0;
  int32_t pktDataRecvRestored = 0;
  int32_t pktDataRecvLinkLost = 0;
  std::array<int32_t, 5> pktDataRecvLinkLostDist{};
  int32_t configVideoCodeRate = 0;
  int32_t configFrameRate = 0;
  int32_t recvFecCodeRate = 0;
  int32_t captureRate = 0;
  int32_t frameRate = 0;
};

// Device figures: network kinds, processor and memory use.
class MiscStat : public MSStat {
 public:
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return 4; }
  MSStat* clone() const override { return new MiscStat(*this); }

  int32_t network = 5;
  int32_t peerNetType = 5;
  int32_t cpu = 0;
  int32_t mem = 0;  // KB
};

// The whole call, in the final report.
class CallStat : public MSStat {
 public:
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return 5; }
  MSStat* clone() const override { return new CallStat(*this); }

  uint32_t sendBytes = 0;
  uint32_t recvBytes = 0;
  uint32_t callTime = 0;     // s; the start time in ms until the final report
  uint32_t connectTime = 0;  // ms
  int32_t p2pLastTime = 0;   // s
};

// Rate-control figures; kept for a report that nothing switches on.
class RateControlStat : public MSStat {
 public:
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return 25; }
  MSStat* clone() const override { return new RateControlStat(*this); }

  // In report order: keys 85 to 88, 72 to 84, 90, 91, 93, 92, 89, 20, 21, 22.
  std::array<int32_t, 25> values{};
};

// The minute and final reports to the media server: uid, pair count, pairs. Owns its collector.
class PNotifyVideoPkgNumToMS : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 867 << 8 | 2;
  PNotifyVideoPkgNumToMS(uint32_t uid, StatToMS* stats) : uid(uid), stats(stats) {}
  ~PNotifyVideoPkgNumToMS() override { delete stats; }
  PNotifyVideoPkgNumToMS(const PNotifyVideoPkgNumToMS&) = delete;
  PNotifyVideoPkgNumToMS& operator=(const PNotifyVideoPkgNumToMS&) = delete;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t uid;
  StatToMS* stats;
};

// A mean of samples: sum and count.
class IntAverage2 {
 public:
  void push(int32_t v) {
    sum_ += v;
    ++count_;
  }
  int32_t avg() const { return count_ == 0 ? 0 : sum_ / count_; }
  void reset() { sum_ = count_ = 0; }

 private:
  int32_t sum_ = 0;
  int32_t count_ = 0;
};

// The code-rate board the statistics publish for the function interface: 0 the receive code rate, 1 the send
// code rate (bit/s, three-second means), 2 and 3 the bytes read and written.
struct CodeRateStat {
  std::array<std::atomic<uint32_t>, 4> values{};
};

}  // namespace videosdk
