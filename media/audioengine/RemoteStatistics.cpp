#include "media/audioengine/RemoteStatistics.h"

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/Utility.h"

namespace audiosdk {

namespace {

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

// The bytes written and read over all logged-in links.
void sumBytes(IGeneralStat* unit, uint64_t* written, uint64_t* read) {
  const LinkStatItem* items = nullptr;
  int count = 0;
  unit->getLinkStats(&items, &count);
  *written = *read = 0;
  for (int i = 0; items && i < count; ++i) {
    *written += items[i].tcpBytesWritten + items[i].udpBytesWritten;
    *read += items[i].tcpBytesRead + items[i].udpBytesRead;
  }
}

// Bits per second from a byte count over a time; 0 when either does not move forward.
int32_t bitRate(int64_t bytes, int64_t ms) { return bytes > 0 && ms > 0 ? int32_t(bytes * 8000 / ms) : 0; }

}  // namespace

void RemoteStatistics::TaskEveryMinute::onTimer() {
  ++passes_;
  if (passes_ >= 1 && passes_ % kPassesPerReport == 0) owner_->sendMinuteReport();
}

RemoteStatistics::RemoteStatistics(uint32_t uid, IGeneralStat* unit, IDataSource* dataSource)
    : uid_(uid), unit_(unit), dataSource_(dataSource), startMs_(nowMs()) {}

void RemoteStatistics::sendMinuteReport() {
  StatToMS stats(false);
  VoiceStat v;
  unit_->getVoiceStat(v);
  updatePlayStat(v);
  updateCallingStat(v);
  updateConnStat(v);
  stats.addStat(&connStat_);
  stats.addStat(&playStat_);
  stats.addStat(&callingStat_);
  send(stats);
}

void RemoteStatistics::sendCallOverReport() {
  KIVO_RT_LOG('D', "send call over stat");
  StatToMS stats(false);
  VoiceStat v;
  unit_->getVoiceStat(v);
  updateConnStat(v);
  updatePlayStat(v);
  updateCallingStat(v);
  updateCallOverRates();
  stats.addStat(&connStat_);
  stats.addStat(&playStat_);
  stats.addStat(&callingStat_);
  if (callOverStat_) stats.addStat(callOverStat_);
  send(stats);
}

void RemoteStatistics::send(StatToMS& stats) {
  PNotifyVideoPkgNum report;
  report.uid = uid_;
  report.stats = &stats;
  std::string packet;
  report.marshal(packet);
  if (dataSource_) dataSource_->send(packet.data(), int(packet.size()));
}

void RemoteStatistics::updatePlayStat(const VoiceStat& v) {
  // Counters that went down (a new player) are sent as they are; an interval with nothing played sends 0s
  // rather than the totals again.
  if (int32_t(uint32_t(v.played) - lastPlayed_) < 0) {
    playStat_.frames_played = v.played;
    playStat_.frames_lost = v.playLossDist[0];
    playStat_.frames_discarded = v.discarded;
    playStat_.frameSilenceDiscard = v.silenceDiscarded;
  } else {
    playStat_.frames_played = int32_t(uint32_t(v.played) - lastPlayed_);
    playStat_.frames_lost = int32_t(uint32_t(v.playLossDist[0]) - lastLost_);
    playStat_.frames_discarded = int32_t(uint32_t(v.discarded) - lastDiscarded_);
    playStat_.frameSilenceDiscard = int32_t(uint32_t(v.silenceDiscarded) - lastSilenceDiscard_);
  }
  lastPlayed_ = uint32_t(v.played);
  lastLost_ = uint32_t(v.playLossDist[0]);
  lastDiscarded_ = uint32_t(v.discarded);
  lastSilenceDiscard_ = uint32_t(v.silenceDiscarded);
  playStat_.jitter_length = v.jitterLength;
  const int64_t sum = int64_t(playStat_.frames_played) + playStat_.frames_lost + playStat_.frameSilenceDiscard;
  if (sum != 0)
    KIVO_RT_LOG('V', "[ms-stat]audio played:%d, loss:%d, silence-discard:%d, play loss rate:%d",
                playStat_.frames_played, playStat_.frames_lost, playStat_.frameSilenceDiscard,
                int(int64_t(playStat_.frames_lost) * 100 / sum));
}

void RemoteStatistics::updateCallingStat(const VoiceStat& v) {
  const int32_t d = int32_t(uint32_t(v.linkRecvNormal) - lastRecvNormal_);
  const bool raw = d < 0;
  if (raw) {
    callingStat_.link_count = v.linkRecvNormal;
    callingStat_.link_loss_count = v.linkLossDist[0];
  } else {
    callingStat_.link_count = d;
    callingStat_.link_loss_count = int32_t(uint32_t(v.linkLossDist[0]) - lastLinkLoss_);
  }
  lastRecvNormal_ = uint32_t(v.linkRecvNormal);
  lastLinkLoss_ = uint32_t(v.linkLossDist[0]);

  callingStat_.net_type = kivomobile::utility::ownNetworkType.load();
  callingStat_.peerNetType = kivomobile::utility::peerNetworkType.load();
  callingStat_.process_memory_usage = unit_->getMemoryUsage();
  callingStat_.process_cpu_usage = unit_->getCpuUsage();
  callingStat_.codec = unit_->getCodecType();
  callingStat_.player_num = unit_->getPlayerCount();
  callingStat_.connectors_num = unit_->getConnectorCount();
  KIVO_RT_LOG('D', "[kivo-statistics] audioPlayer= %d", callingStat_.player_num);
  KIVO_RT_LOG('D', "[kivo-statistics] netType = %d, useMemory = %d, cpu = %d, codec = %d", callingStat_.net_type,
              callingStat_.process_memory_usage, callingStat_.process_cpu_usage, callingStat_.codec);

  for (int i = 0; i < 7; ++i) {
    const int32_t play = raw ? v.playLossDist[i] : int32_t(uint32_t(v.playLossDist[i]) - lastPlayLossDist_[i]);
    const int32_t link = raw ? v.linkLossDist[i] : int32_t(uint32_t(v.linkLossDist[i]) - lastLinkLossDist_[i]);
    lastPlayLossDist_[i] = uint32_t(v.playLossDist[i]);
    lastLinkLossDist_[i] = uint32_t(v.linkLossDist[i]);
    if (i == 0) continue;
    callingStat_.play_loss_stat[i - 1] = play;
    callingStat_.link_loss_stat[i - 1] = link;
  }
  const int64_t sum = int64_t(callingStat_.link_count) + callingStat_.link_loss_count;
  if (sum != 0)
    KIVO_RT_LOG('V', "[ms-stat]audio link recv:%d, loss:%d, loss rate:%d", callingStat_.link_count,
                callingStat_.link_loss_count, int(int64_t(callingStat_.link_loss_count) * 100 / sum));
}

void RemoteStatistics::updateConnStat(const VoiceStat& v) {
  unit_->getP2pRttStat(p2pRtt_);
  const uint32_t* r = p2pRtt_.values;
  connStat_.max_total_rtt = int32_t(r[0]);
  connStat_.min_total_rtt = int32_t(r[6]);
  connStat_.average_total_rtt = int32_t(r[12]);
  for (int i = 0; i < 5; ++i) {
    connStat_.maxHops[i] = int32_t(r[1 + i]);
    connStat_.minHops[i] = int32_t(r[7 + i]);
    connStat_.averageHops[i] = int32_t(r[13 + i]);
  }

  const uint32_t now = nowMs();
  KIVO_RT_LOG('I', "[kivo-audio] diff = %d", int(now - lastReportMs_));
  uint64_t written = 0, read = 0;
  sumBytes(unit_, &written, &read);
  if (reported_) {
    const int64_t ms = int32_t(now - lastReportMs_);
    connStat_.send_code_rate = bitRate(int64_t(written) - int64_t(lastBytesWritten_), ms);
    connStat_.receive_code_rate = bitRate(int64_t(read) - int64_t(lastBytesRead_), ms);
  } else {
    // The first report covers the time since the statistics started (a minute for a per-minute report).
    int64_t ms = int32_t(now - startMs_);
    if (ms <= 0) ms = 60000;
    connStat_.send_code_rate = bitRate(int64_t(written), ms);
    connStat_.receive_code_rate = bitRate(int64_t(read), ms);
  }
  reported_ = true;
  lastReportMs_ = now;
  lastBytesWritten_ = written;
  lastBytesRead_ = read;

  uint32_t sent = 0, received = 0;
  unit_->getPacketCount(&sent, &received);
  connStat_.packages_sent_total = int32_t(sent);
  connStat_.packages_received_total = int32_t(received);
  int all = 0, resent = 0, first = 0;
  unit_->getSendStat(&all, &resent, &first);
  connStat_.packages_data_sent_all = all;
  connStat_.packages_data_sent_non_duplicate = first;
  connStat_.packages_data_received_all = v.linkRecvTotal;
  connStat_.packages_data_received_non_duplicate = v.linkRecvTotal - v.linkRecvDup;
}

void RemoteStatistics::updateCallOverRates() {
  if (!callOverStat_) return;
  uint64_t written = 0, read = 0;
  sumBytes(unit_, &written, &read);
  // Bytes since the call connected; links replaced since then restart their counters, which gives none.
  const int32_t readBytes = int32_t(uint32_t(read) - uint32_t(unit_->getBytesReadAtConnect()));
  const int32_t writeBytes = int32_t(uint32_t(written) - uint32_t(unit_->getBytesWriteAtConnect()));
  const int32_t span = callOverStat_->get_span_time();
  if (span == 0) return;
  // Bytes per ms times 8 is kbit/s.
  const int32_t readKbps = readBytes > 0 ? int32_t(int64_t(readBytes) * 8 / span) : 0;
  const int32_t writeKbps = writeBytes > 0 ? int32_t(int64_t(writeBytes) * 8 / span) : 0;
  callOverStat_->set_read_code_rate(readKbps);
  callOverStat_->set_write_code_rate(writeKbps);
  KIVO_RT_LOG('I', "[kivo-audio] readKbps = %d, writeKbps = %d", readKbps, writeKbps);
  KIVO_RT_LOG('I',
              "[kivo-audio] connetTime(ms) = %d, spanTime(ms) = %d, playTime(ms) = %d, notPlayCount = %d, "
              "avgPlayTime(ms) = %d",
              callOverStat_->get_connect_time(), span, callOverStat_->get_playing_time(),
              callOverStat_->get_not_playing_count(), callOverStat_->get_average_play_time());
}

}  // namespace audiosdk
