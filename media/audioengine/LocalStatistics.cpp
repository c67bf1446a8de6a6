#include "media/audioengine/LocalStatistics.h"

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

void IntSum::push(int value) {
  if (full_) sum_ -= values_[next_];
  values_[next_] = value;
  sum_ += value;
  next_ = (next_ + 1) % values_.size();
  if (next_ == 0) full_ = true;
}

LocalStatistics::LocalStatistics(IGeneralStat* unit, IMediaStatisticsListener* listener)
    : unit_(unit), listener_(listener) {}

void LocalStatistics::onTimer() {
  const uint32_t now = kivomobile::MachClock::instance()->tick();
  const int32_t intervalMs = ticked_ ? int32_t(now - lastTickMs_) : 1000;
  lastTickMs_ = now;
  ticked_ = true;

  const LinkStatItem* links = nullptr;
  int linkCount = 0;
  unit_->getLinkStats(&links, &linkCount);
  int speakerCount = 0;
  unit_->getSpeakerStats(speakers_, &speakerCount);

  int32_t rttMs = 0, rttRs = 0, readRate = 0, writeRate = 0;
  if (links && linkCount > 0) {
    int64_t rttMsSum = 0, rttRsSum = 0;
    int rttMsCount = 0, rttRsCount = 0;
    uint64_t bytesRead = 0, bytesWritten = 0;
    for (int i = 0; i < linkCount; ++i) {
      const LinkStatItem& l = links[i];
      if (l.rttMs > 0) {
        rttMsSum += l.rttMs;
        ++rttMsCount;
      }
      if (l.rttRs > 0) {
        rttRsSum += l.rttRs;
        ++rttRsCount;
      }
      bytesRead += l.tcpBytesRead + l.udpBytesRead;
      bytesWritten += l.tcpBytesWritten + l.udpBytesWritten;
    }
    if (intervalMs > 0) {
      readRate = int32_t((int64_t(bytesRead) - int64_t(lastBytesRead_)) * 1000 / intervalMs);
      writeRate = int32_t((int64_t(bytesWritten) - int64_t(lastBytesWritten_)) * 1000 / intervalMs);
    }
    lastBytesRead_ = bytesRead;
    lastBytesWritten_ = bytesWritten;
    // A link replaced since the last pass restarts its counters: no rate for this pass.
    if (readRate < 0 || writeRate < 0) readRate = writeRate = 0;
    // Each mean is taken over the links that have that figure.
    if (rttMsCount > 0) rttMs = int32_t(rttMsSum / rttMsCount);
    if (rttRsCount > 0) rttRs = int32_t(rttRsSum / rttRsCount);
  }

  int lost = 0, played = 0;
  for (int i = 0; i < speakerCount && i < kMaxSpeakers; ++i) {
    lost += speakers_[i].lost;
    played += speakers_[i].played;
  }

  int sent = 0, resent = 0, firstSends = 0;
  unit_->getSendStat(&sent, &resent, &firstSends);
  const int32_t sentPackets = int32_t(uint32_t(sent) - lastSent_);
  const int32_t resentPackets = int32_t(uint32_t(resent) - lastResent_);
  lastSent_ = uint32_t(sent);
  lastResent_ = uint32_t(resent);

  playedSum_.push(played);
  lostSum_.push(lost);
  const int total = lostSum_.get_sum() + playedSum_.get_sum();
  if (total > 0) {
    const float rate = float(lostSum_.get_sum()) / float(total);
    playLossRate_ = rate;
    if (lostSum_.get_sum() > 0)
      KIVO_RT_LOG('V', "[kivo-audio] updating play loss, total:%d, loss:%d, loss_rate:%f", total,
                  lostSum_.get_sum(), double(rate));
  }

  record_.intervalMs = intervalMs;
  record_.rttMs = rttMs;
  record_.rttRs = rttRs;
  record_.bytesReadPerSecond = readRate;
  record_.bytesWritePerSecond = writeRate;
  record_.sentPackets = sentPackets;
  record_.resentPackets = resentPackets;
  record_.playLossRate = playLossRate_;
  if (listener_) listener_->onMediaStatistics(&record_);
}

}  // namespace audiosdk
