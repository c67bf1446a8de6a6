#pragma once
// Finds the video packets that did not arrive from the video proxy and asks for them again. The network
// thread only queues packet summaries; a 40 ms timer thread detects gaps in the 16-bit sequence numbers
// (which step by 2), keeps one entry per missing packet and requests each on a schedule set by the link's
// RTO (and the peer's, for packets the server does not hold yet), until its frame is played or it has
// been asked for often enough. onTimer() is one tick; tests drive it directly.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "media/runtime/Mutex.h"
#include "media/runtime/TimerThread.h"
#include "media/videoengine/PPackVideoStreamDataInfo.h"
#include "media/videoengine/PResendVideoStreamData.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

class IRTOProvider;

// The connector's queue of complete packets for the network thread to send to the video proxy.
class IResendVideoDataSender {
 public:
  virtual ~IResendVideoDataSender() = default;
  virtual void pushResendVideoData(const uint8_t* data, uint32_t length) = 0;
};

// The player's frame sequence number played last (-1 while there is no play thread).
class ILastPlaySeqProvider {
 public:
  virtual ~ILastPlaySeqProvider() = default;
  virtual int32_t lastPlaySeq() = 0;
};

class DownlinkResendController : public kivomobile::ITimerHandler {
 public:
  static constexpr uint32_t kTickMs = 40;
  static constexpr size_t kMaxPending = 60;  // one more may be held before the oldest is dropped
  static constexpr int32_t kFarJump = 1000;
  static constexpr int32_t kMaxGap = 60;
  static constexpr int32_t kHeldWaitMs = 50;
  static constexpr int32_t kHeldMaxSends = 3;     // send count at which a held entry is given up
  static constexpr int32_t kNotHeldMaxSends = 5;  // the same for an entry the server does not hold

  struct DownlinkResendEntry {
    int32_t seq = -1;
    int32_t frameSeq = -1;
    uint32_t fromUid = 0xFFFFFFFF;
    int32_t sendCount = -1;
    int32_t lastSendTime = -1;
    bool inServer = true;
    bool switched = false;
  };

  // The connector sends the requests and gives the link's RTO; the player tells what was played. Starts
  // the timer thread.
  DownlinkResendController(IResendVideoDataSender* connector, IRTOProvider* connectorRto,
                           ILastPlaySeqProvider* player);
  ~DownlinkResendController() override;
  DownlinkResendController(const DownlinkResendController&) = delete;
  DownlinkResendController& operator=(const DownlinkResendController&) = delete;

  void setPeerRtoProvider(IRTOProvider* provider) { mPeerRto = provider; }
  void onVideoPacket(const PPackVideoStreamData& packet) EXCLUDES(mMutex);
  void onTimer() override EXCLUDES(mMutex);
  void start();
  void stop();

  uint32_t getPacketLossNum() const { return mPacketLossNum; }
  uint32_t getResendNum() const { return mResendNum; }
  uint32_t getResendNoDupNum() const { return mResendNoDupNum; }

  // Pending entries, newest first (timer thread only).
  const std::list<std::unique_ptr<DownlinkResendEntry>>& pending() const { return mPending; }
  int32_t lastSeq() const { return mLastSeq; }

 private:
  void handleSummary(const PPackVideoStreamDataInfo& info);
  void addEntries(int32_t n, const PPackVideoStreamDataInfo& info);
  void markEarlierPacket(int32_t seq, uint8_t status);
  void removeScheduled(const std::list<int32_t>& seqs, bool logDeletion);
  void resendPass();
  void sendRequest(DownlinkResendEntry& entry, int32_t now);
  int32_t connectorRto();

  IResendVideoDataSender* mConnector;
  IRTOProvider* mConnectorRto;
  ILastPlaySeqProvider* mPlayer;
  std::atomic<IRTOProvider*> mPeerRto{nullptr};
  kivomobile::TimerThread mTimer{kTickMs};
  // What the receiving thread hands to the timer thread; everything else here is the timer thread's.
  platform::Mutex mMutex;
  std::list<PPackVideoStreamDataInfo> mIncoming GUARDED_BY(mMutex);
  std::list<std::unique_ptr<DownlinkResendEntry>> mPending;
  std::atomic<int32_t> mLastSeq{-1};  // read by statistics and tests on other threads
  int32_t mLastFrameSeq = -1;
  PResendVideoStreamData mRequest;
  std::atomic<uint32_t> mPacketLossNum{0};
  std::atomic<uint32_t> mResendNum{0};
  std::atomic<uint32_t> mResendNoDupNum{0};
};

}  // namespace videosdk
