#include "media/audioengine/StatRecords.h"

#include "media/audioengine/AudioPlayer.h"
#include "media/audioengine/JitterBuffer.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

namespace {

using kivomobile::sox::Pack;
using kivomobile::sox::Unpack;

void item(Pack& p, uint16_t key, int32_t value) {
  p.push_uint16(key);
  p.push_uint32(uint32_t(value));
}

void notSupported(const char* what) { KIVO_RT_LOG('E', "%s: not supported", what); }

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

// Milliseconds from an earlier clock time to now; 0 when the earlier one is not earlier.
int32_t since(uint32_t earlier, uint32_t now) {
  const int32_t d = int32_t(now - earlier);
  return d > 0 ? d : 0;
}

}  // namespace

void AudioConnStat::marshal(Pack& p) const {
  KIVO_RT_LOG('D',
              "[ms-stat][AudioConStat]send_code_rate:%d receive_code_rate:%d packages_sent_total:%d "
              "packages_data_sent_non_duplicate:%d packages_data_sent_all:%d packages_received_total:%d "
              "packages_data_received_non_duplicate:%d packages_data_received_all:%d max_total_rtt:%d "
              "min_total_rtt:%d, average_total_rtt:%d",
              send_code_rate, receive_code_rate, packages_sent_total, packages_data_sent_non_duplicate,
              packages_data_sent_all, packages_received_total, packages_data_received_non_duplicate,
              packages_data_received_all, max_total_rtt, min_total_rtt, average_total_rtt);
  item(p, 33, send_code_rate);
  item(p, 34, receive_code_rate);
  item(p, 1, packages_sent_total);
  item(p, 4, packages_received_total);
  item(p, 5, packages_data_sent_non_duplicate);
  item(p, 6, packages_data_sent_all);
  item(p, 11, packages_data_received_non_duplicate);
  item(p, 12, packages_data_received_all);
  item(p, 96, max_total_rtt);
  item(p, 97, min_total_rtt);
  item(p, 98, average_total_rtt);
  for (int i = 0; i < 5; ++i) item(p, uint16_t(141 + i), maxHops[i]);
  for (int i = 0; i < 5; ++i) item(p, uint16_t(146 + i), minHops[i]);
  for (int i = 0; i < 5; ++i) item(p, uint16_t(151 + i), averageHops[i]);
}

void AudioConnStat::unmarshal(const Unpack&) { notSupported("AudioConnStat::unmarshal"); }

void PlayStat::marshal(Pack& p) const {
  KIVO_RT_LOG('D',
              "[ms-stat][PlayStat]frames_played:%d, frames_lost:%d, frames_discarded:%d frameSilenceDiscard:%d "
              "asm_queue_length:%d jitter_length:%d, jitter_time_length:%d",
              frames_played, frames_lost, frames_discarded, frameSilenceDiscard, asm_queue_length, jitter_length,
              jitter_time_length);
  item(p, 20, frames_played);
  item(p, 21, frames_lost);
  item(p, 22, frames_discarded);
  item(p, 160, frameSilenceDiscard);
  item(p, 35, asm_queue_length);
  item(p, 36, jitter_length);
  item(p, 94, jitter_time_length);
}

void PlayStat::unmarshal(const Unpack&) { notSupported("PlayStat::unmarshal"); }

void MediaCallingStat::marshal(Pack& p) const {
  const int32_t* pl = play_loss_stat;
  const int32_t* ll = link_loss_stat;
  KIVO_RT_LOG('D',
              "[ms-stat][MediaCallingStat]connectors_num:%d player_num:%d net_type:%d process_memory_usage:%d "
              "process_cpu_usage:%d codec:%d link_count:%d link_loss_count:%d play_loss_stat_1:%d "
              "play_loss_stat_2:%d play_loss_stat_3:%d play_loss_stat_4:%d play_loss_stat_5:%d "
              "play_loss_stat_6:%d link_loss_stat_1:%d link_loss_stat_2:%d link_loss_stat_3:%d "
              "link_loss_stat_4:%d link_loss_stat_5:%d link_loss_stat_6:%d peerNetType:%d",
              connectors_num, player_num, net_type, process_memory_usage, process_cpu_usage, codec, link_count,
              link_loss_count, pl[0], pl[1], pl[2], pl[3], pl[4], pl[5], ll[0], ll[1], ll[2], ll[3], ll[4], ll[5],
              peerNetType);
  item(p, 133, connectors_num);
  item(p, 132, player_num);
  item(p, 67, net_type);
  item(p, 62, process_memory_usage);
  item(p, 61, process_cpu_usage);
  item(p, 110, codec);
  item(p, 113, link_count);
  item(p, 114, link_loss_count);
  for (int i = 0; i < 6; ++i) item(p, uint16_t(118 + i), play_loss_stat[i]);
  for (int i = 0; i < 6; ++i) item(p, uint16_t(125 + i), link_loss_stat[i]);
  item(p, 137, peerNetType);
}

void MediaCallingStat::unmarshal(const Unpack&) { notSupported("MediaCallingStat::unmarshal"); }

void MediaCallOverStat::on_call_start() {
  const uint32_t now = nowMs();
  platform::MutexLock hold(mutex_);
  f_.callStartTime = int32_t(now);
  f_.callStarted = true;
}

void MediaCallOverStat::on_start_connect() {
  const uint32_t now = nowMs();
  platform::MutexLock hold(mutex_);
  f_.startConnectTime = int32_t(now);
  f_.connectStarted = true;
}

void MediaCallOverStat::set_is_caller(bool caller, bool groupChat) {
  platform::MutexLock hold(mutex_);
  f_.is_caller = caller ? 1 : 0;
  f_.is_group_chat = groupChat ? 1 : 0;
}

void MediaCallOverStat::set_read_code_rate(int kbps) {
  platform::MutexLock hold(mutex_);
  f_.read_kbps = kbps;
}

void MediaCallOverStat::set_write_code_rate(int kbps) {
  platform::MutexLock hold(mutex_);
  f_.write_kbps = kbps;
}

void MediaCallOverStat::on_connect_other() {
  const uint32_t now = nowMs();
  int32_t used = 0;
  {
    platform::MutexLock hold(mutex_);
    f_.connectedTime = int32_t(now);
    f_.connect_time = f_.connectStarted ? since(uint32_t(f_.startConnectTime), now) : 0;
    used = f_.connect_time;
  }
  KIVO_RT_LOG('I', "[kivo-statistics] connect called success now, use = %d ms", used);
}

void MediaCallOverStat::on_p2p_connected() {
  const uint32_t now = nowMs();
  platform::MutexLock hold(mutex_);
  f_.p2pConnectedAt = int32_t(now);
  f_.p2pUp = true;
  ++f_.audio_p2p_switch_times;
}

void MediaCallOverStat::on_p2p_disconnected() {
  const uint32_t now = nowMs();
  platform::MutexLock hold(mutex_);
  if (!f_.p2pUp) return;
  f_.audio_p2p_span_time += since(uint32_t(f_.p2pConnectedAt), now);
  f_.p2pConnectedAt = -1;
  f_.p2pUp = false;
}

void MediaCallOverStat::on_player_stop() {
  const uint32_t start = playStartTime();
  const int32_t d = int32_t(nowMs() - start);
  const int restarts = playRestartCount();
  platform::MutexLock hold(mutex_);
  f_.playing_time = (start != 0 && d >= 0) ? d : 0;
  f_.not_play_count = restarts;
  f_.average_play_time = f_.not_play_count > 0 ? f_.playing_time / f_.not_play_count : f_.playing_time;
}

void MediaCallOverStat::on_call_stop() {
  const uint32_t now = nowMs();
  platform::MutexLock hold(mutex_);
  f_.callStopTime = int32_t(now);
  // A call whose capture never started has no span (and so no call-wide code rates).
  f_.span_time = f_.callStarted ? since(uint32_t(f_.callStartTime), now) : 0;
}

void MediaCallOverStat::marshal(Pack& p) const {
  const Figures f = figures();
  KIVO_RT_LOG('D',
              "[ms-stat][MediaCallOverStat]is_caller:%d is_group_chat:%d span_time:%d connect_time:%d "
              "read_kbps:%d write_kbps:%d playing_time:%d not_play_count:%d average_play_time:%d "
              "audio_p2p_span_time:%d, audio_p2p_switch_times:%d",
              f.is_caller, f.is_group_chat, f.span_time, f.connect_time, f.read_kbps, f.write_kbps, f.playing_time,
              f.not_play_count, f.average_play_time, f.audio_p2p_span_time, f.audio_p2p_switch_times);
  item(p, 135, f.is_caller);
  item(p, 136, f.is_group_chat);
  item(p, 65, f.span_time);
  item(p, 66, f.connect_time);
  item(p, 102, f.read_kbps);
  item(p, 103, f.write_kbps);
  item(p, 41, f.playing_time);
  item(p, 40, f.not_play_count);
  item(p, 106, f.average_play_time);
  item(p, 95, f.audio_p2p_span_time);
  item(p, 162, f.audio_p2p_switch_times);
}

void MediaCallOverStat::unmarshal(const Unpack&) { notSupported("MediaCallOverStat::unmarshal"); }

void PNotifyVideoPkgNum::writeBody(Pack& p) const {
  p.push_uint32(uid);
  p.push_uint32(uint32_t(stats ? stats->count() : 0));
  if (stats) stats->marshal(p);
}

void PNotifyVideoPkgNum::readBody(const Unpack&) { notSupported("PNotifyVideoPkgNum::unmarshal"); }

void PNotifyVoicePkgNum::writeBody(Pack&) const { notSupported("PNotifyVoicePkgNum::marshal"); }

void PNotifyVoicePkgNum::readBody(const Unpack& p) {
  pkgNum = p.pop_uint32();
  uid = p.pop_uint32();
}

void PNotifyVoicePkgLoss::writeBody(Pack& p) const {
  p.push_uint32(svrSent).push_uint32(clientRecv).push_uint32(timestamp).push_uint32(uid);
}

void PNotifyVoicePkgLoss::readBody(const Unpack&) { notSupported("PNotifyVoicePkgLoss::unmarshal"); }

}  // namespace audiosdk
