#pragma once
// Per-stream loss figures of the video streams a peer-to-peer manager distributes: one calculator per
// stream, fed with the sequence number of every packet received, and totals over all streams once per
// report period (a loss rate in per mille, the packets received and the packets that came late).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Loss history per application id: 200 entries of two queues and two counters, kept for the distribution.
class LossHistoryTable {
 public:
  static constexpr size_t kEntries = 200;
  struct Entry {
    std::deque<uint32_t> first, second;
    uint32_t firstCount = 0, secondCount = 0;
  };
  explicit LossHistoryTable(uint32_t appId) : appId_(appId), entries_(kEntries) {}
  uint32_t appId() const { return appId_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  uint32_t appId_;
  std::vector<Entry> entries_;
};

// Loss of one stream from the sequence numbers of its packets (u32, wrapping). A number skipped by a later
// packet is missing; it counts as lost once it lies more than kReorderWindow behind the highest number, and
// as late (not lost) when it arrives before that.
class StreamLossCalculater {
 public:
  static constexpr uint32_t kReorderWindow = 200;
  // A jump forward beyond this is a restart of the stream's numbering, not loss.
  static constexpr uint32_t kMaxGap = 1000;

  StreamLossCalculater(LossHistoryTable* history, uint32_t appId, int kind)
      : history_(history), appId_(appId), kind_(kind) {}

  // One packet received.
  void OnPacket(uint32_t seq);

  uint32_t firstCount() const { return firstCount_; }   // distinct packets received
  uint32_t lostCount() const { return lostCount_; }     // numbers given up as lost
  uint32_t totalCount() const { return totalCount_; }   // numbers settled: received in time or lost
  uint32_t fourthCount() const { return fourthCount_; } // packets that arrived after a later one
  void Clear() { firstCount_ = lostCount_ = totalCount_ = fourthCount_ = 0; }
  LossHistoryTable* history() const { return history_; }
  uint32_t appId() const { return appId_; }
  int kind() const { return kind_; }

 private:
  void Settle(uint32_t highest);

  LossHistoryTable* history_;
  uint32_t appId_;
  int kind_;
  uint32_t firstCount_ = 0, lostCount_ = 0, totalCount_ = 0, fourthCount_ = 0;
  int64_t highestSeq_ = -1;  // highest number received, -1 before any packet
  std::set<uint32_t> missing_;  // skipped numbers still within the window
};

class StreamLossStatistics {
 public:
  explicit StreamLossStatistics(uint32_t appId);
  ~StreamLossStatistics();

  void AddStream(uint64_t streamKey);
  void RemoveStream(uint64_t streamKey);
  // One packet of a stream received; packets of streams not added are ignored.
  void OnPacket(uint64_t streamKey, uint32_t seq);
  void Compute();
  uint32_t GetLossRate() const { return lossRate_; }
  uint32_t GetFirstTotal() const { return firstTotal_; }
  uint32_t GetFourthTotal() const { return fourthTotal_; }
  void Reset() { firstTotal_ = lossRate_ = fourthTotal_ = 0; }

  StreamLossCalculater* calculator(uint64_t streamKey) const;

 private:
  std::unique_ptr<LossHistoryTable> history_;
  std::map<uint64_t, std::unique_ptr<StreamLossCalculater>> calculators_;
  uint32_t appId_;
  uint32_t firstTotal_ = 0, lossRate_ = 0, fourthTotal_ = 0;
};
