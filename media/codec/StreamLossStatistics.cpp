/*
 * Tracks received, late and lost packets per stream by sequence number and turns them into totals
 * for a report period. Each packet goes to its stream's calculator, which holds skipped numbers
 * until they arrive or fall out of the reorder window. Compute adds up the counters and clears
 * them, but the highest number and the pending ones carry over, so a gap may be settled in a later
 * period than it appeared in.
 */
#include "media/codec/StreamLossStatistics.h"

#include <cmath>
#include <iterator>

void StreamLossCalculater::OnPacket(uint32_t seq) {
  if (highestSeq_ < 0) {
    highestSeq_ = seq;
    ++firstCount_;
    ++totalCount_;
    return;
  }
  const uint32_t highest = uint32_t(highestSeq_);
  // For example, 1 after 0xFFFFFFFF is 2 ahead. Distances of 0x80000000 and more are read as lying
  // behind.
  const uint32_t ahead = seq - highest;  // wraps
  if (ahead == 0) return;                // duplicate of the newest
  if (ahead < 0x80000000u) {
    if (ahead > kMaxGap) {
      // The numbering restarted: what was still missing is lost, the jump itself is not.
      lostCount_ += uint32_t(missing_.size());
      totalCount_ += uint32_t(missing_.size());
      missing_.clear();
    } else {
      // The loop ends on equality, not on less-than, so that it can run through the wrap.
      for (uint32_t s = highest + 1; s != seq; ++s) missing_.insert(s);
    }
    highestSeq_ = seq;
    ++firstCount_;
    ++totalCount_;
    Settle(seq);
    return;
  }
  // Older than the newest: a missing number arriving late, else a duplicate or one given up already.
  if (missing_.erase(seq) != 0) {
    ++firstCount_;
    ++fourthCount_;
    ++totalCount_;
  }
}

void StreamLossCalculater::Settle(uint32_t highest) {
  for (auto it = missing_.begin(); it != missing_.end();) {
    // After a wrap the set's numeric order is no longer the order of age, so the scan cannot stop
    // early. With highest 204, number 3 is 201 behind and lost, while 4 is exactly 200 behind and
    // stays.
    if (highest - *it > kReorderWindow) {
      ++lostCount_;
      ++totalCount_;
      it = missing_.erase(it);
    } else {
      ++it;
    }
  }
}

StreamLossStatistics::StreamLossStatistics(uint32_t appId)
    : history_(std::make_unique<LossHistoryTable>(appId)), appId_(appId) {}

StreamLossStatistics::~StreamLossStatistics() {
  // The calculators hold a plain pointer to the history table, so they go first.
  calculators_.clear();
  history_.reset();
}

void StreamLossStatistics::AddStream(uint64_t streamKey) {
  if (calculators_.count(streamKey) != 0) return;
  calculators_[streamKey] = std::make_unique<StreamLossCalculater>(history_.get(), appId_, 1);
}

void StreamLossStatistics::RemoveStream(uint64_t streamKey) { calculators_.erase(streamKey); }

void StreamLossStatistics::OnPacket(uint64_t streamKey, uint32_t seq) {
  if (StreamLossCalculater* c = calculator(streamKey)) c->OnPacket(seq);
}

StreamLossCalculater* StreamLossStatistics::calculator(uint64_t streamKey) const {
  const auto it = calculators_.find(streamKey);
  return it == calculators_.end() ? nullptr : it->second.get();
}

void StreamLossStatistics::Compute() {
  firstTotal_ = 0;
  fourthTotal_ = 0;
  uint32_t lost = 0, total = 0;
  for (auto& [key, c] : calculators_) {
    total += c->totalCount();
    lost += c->lostCount();
    firstTotal_ += c->firstCount();
    fourthTotal_ += c->fourthCount();
    c->Clear();
  }
  if (lost == 0) {
    lossRate_ = 0;
  } else if (total == 0) {
    lossRate_ = 4294967295u;
  } else {
    const double rate = 1000.0 * double(lost) / double(total);
    // Capped before the cast, since converting a double outside the range of uint32_t is
    // undefined.
    lossRate_ = rate >= 4294967295.0 ? 4294967295u : uint32_t(rate);
  }
}
