#pragma once
// The receiving half of TCP-friendly rate control: fed every data packet that carries a link sequence number,
// it detects losses, groups them into loss events, keeps the discounted loss-interval history and reports the
// loss event rate p (1/10000) and the receive rate (bytes/s) with every packet.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace videosdk {

class IReceiverNotifier {
 public:
  virtual void onFeedback(int32_t lastSeq, int32_t p, int32_t receiveRate) = 0;
  virtual void onLoss(int32_t seq) = 0;

 protected:
  ~IReceiverNotifier() = default;
};

struct RecvData {
  int32_t seq = 0;
  int32_t arrivalTime = 0;
};

struct LossEventData {
  int32_t interval = -1;  // packets from the previous event's start to this one's; -1 until known
  int32_t startTime = 0;  // estimated time of its first loss
  int32_t discount = 100;
  std::list<int32_t> lostSeqs;
};

// Figures for traces and benchmarks.
struct ReceiverSideStats {
  int32_t loss_event_rate_per_10000 = 0;
  int32_t receive_rate_bytes_per_s = 0;
  int32_t loss_events = 0;        // events in the history (at most 15)
  uint32_t lost_packets_total = 0;  // losses declared, lifetime
};

class ReceiverSide {
 public:
  explicit ReceiverSide(IReceiverNotifier* notifier);
  virtual ~ReceiverSide();
  ReceiverSide(const ReceiverSide&) = delete;
  ReceiverSide& operator=(const ReceiverSide&) = delete;

  // The sender's round-trip time carried by the packet about to be reported.
  void setRtt(int32_t rtt) { rtt_ = rtt; }
  // A data packet with link sequence value seq and its length as received; always reports feedback.
  void onPacketReceived(int32_t seq, int32_t ignored, int32_t size);

  int32_t lossEventRate() const { return lossEventRate_; }
  int32_t receiveRate() const { return receiveRate_; }
  ReceiverSideStats stats() const;
  // Newest first, at most 15.
  const std::list<std::unique_ptr<LossEventData>>& lossEvents() const { return lossEvents_; }

 protected:
  // discountFloor: the smallest history discount factor in percent.
  ReceiverSide(IReceiverNotifier* notifier, int32_t discountFloor);

  void recordPacket(int32_t now, int32_t seq);
  int32_t computeLossRate() const;
  int32_t newestInterval() const;  // I_0
  int32_t highestSeq() const { return received_.empty() ? 0 : received_.back().seq; }
  bool firstIntervalUnknown() const { return !lossEvents_.empty() && lossEvents_.back()->interval == -1; }
  // Sets the oldest event's unknown interval from the equation's inverse.
  void synthesizeFirstInterval(double fp);
  void countPacket(int32_t seq, int32_t size);

  IReceiverNotifier* notifier_;
  int32_t lastFeedbackTime_ = -1;
  int32_t lossEventRate_ = 0;
  int32_t receiveRate_ = 0;
  int32_t rtt_ = 0;
  int32_t dupThreshold_ = 3;
  int32_t bytesSinceFeedback_ = 0;
  int32_t packetsSinceFeedback_ = 0;
  int32_t lastPacketSize_ = 0;
  int32_t lastSeq_ = 0;

 private:
  void computeFeedback(int32_t now);
  void detectLoss();
  void recordLoss(int32_t seq, int32_t t);
  void handleLatePacket(int32_t seq);
  void updateDiscount();
  static int32_t seqDiff(int32_t a, int32_t b) { return (a - b) & 0xFFFF; }

  const int32_t discountFloor_;
  std::list<RecvData> received_;
  std::list<std::unique_ptr<LossEventData>> lossEvents_;  // newest first
  std::map<int32_t, LossEventData*> lossMap_;
  int32_t discountFactor_ = 100;
  int32_t meanInterval_ = 0;
  uint32_t lostTotal_ = 0;
  static constexpr int32_t kWeights[8] = {10, 10, 10, 10, 8, 6, 4, 2};
};

}  // namespace videosdk
