#pragma once
// What the audio engine tells the media server about a call: four groups of numbered items (connection,
// play-out, call-wide and whole-call figures), the report message that carries them, and the voice-packet
// count exchange (the server's running count and the client's answer). The groups are only ever written.
#include <cstdint>

#include "media/audioengine/MediaMessages.h"
#include "media/runtime/SharedRecords.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

// Connection figures: code rates, packet counts and the peer-ping round trips.
class AudioConnStat : public MSStat {
 public:
  static constexpr int kItems = 26;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return kItems; }
  MSStat* clone() const override { return new AudioConnStat(*this); }

  int32_t send_code_rate = 0;
  int32_t receive_code_rate = 0;
  int32_t packages_sent_total = 0;
  int32_t packages_received_total = 0;
  int32_t packages_data_sent_non_duplicate = 0;
  int32_t packages_data_sent_all = 0;
  int32_t packages_data_received_non_duplicate = 0;
  int32_t packages_data_received_all = 0;
  int32_t max_total_rtt = 0;
  int32_t min_total_rtt = 0;
  int32_t average_total_rtt = 0;
  // Client-to-server, server-to-server, server-to-relay, relay-to-server and server-to-client round trips of
  // the slowest and the fastest peer ping, and their means.
  int32_t maxHops[5] = {};
  int32_t minHops[5] = {};
  int32_t averageHops[5] = {};
};

// Play-out figures of the interval.
class PlayStat : public MSStat {
 public:
  static constexpr int kItems = 7;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return kItems; }
  MSStat* clone() const override { return new PlayStat(*this); }

  int32_t frames_played = 0;
  int32_t frames_lost = 0;
  int32_t frames_discarded = 0;
  int32_t frameSilenceDiscard = 0;
  int32_t asm_queue_length = 0;
  int32_t jitter_length = 0;
  int32_t jitter_time_length = 0;
};

// Call-wide figures: device, codec and the loss distributions of the interval.
class MediaCallingStat : public MSStat {
 public:
  static constexpr int kItems = 21;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return kItems; }
  MSStat* clone() const override { return new MediaCallingStat(*this); }

  int32_t connectors_num = 0;
  int32_t player_num = 0;
  int32_t net_type = 0;
  int32_t process_memory_usage = 0;
  int32_t process_cpu_usage = 0;
  int32_t codec = 0;
  int32_t link_count = 0;
  int32_t link_loss_count = 0;
  int32_t play_loss_stat[6] = {};  // runs of 1 to 5 lost frames, then longer runs
  int32_t link_loss_stat[6] = {};
  int32_t peerNetType = 5;
};

// The record of the whole call, fed with the call's milestones; eleven items are sent, the clock times kept
// beside them are not. The milestones arrive on the engine's threads (the peer's first answer on the network
// thread, the end of the call on the caller's) while the timer thread sends the record, so its figures are
// kept under a lock of its own.
class MediaCallOverStat : public MSStat {
 public:
  static constexpr int kItems = 11;
  MediaCallOverStat() = default;
  MediaCallOverStat(const MediaCallOverStat& other) : MSStat(other), f_(other.figures()) {}
  MediaCallOverStat& operator=(const MediaCallOverStat&) = delete;

  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return kItems; }
  MSStat* clone() const override { return new MediaCallOverStat(*this); }

  void on_call_start();
  void on_start_connect();
  void set_is_caller(bool caller, bool groupChat);
  void on_connect_other();
  void on_p2p_connected();
  void on_p2p_disconnected();
  void on_player_stop();
  void on_call_stop();
  void set_read_code_rate(int kbps);
  void set_write_code_rate(int kbps);
  int get_connect_time() const { return figures().connect_time; }
  int get_span_time() const { return figures().span_time; }
  int get_playing_time() const { return figures().playing_time; }
  int get_not_playing_count() const { return figures().not_play_count; }
  int get_average_play_time() const { return figures().average_play_time; }
  int get_is_caller() const { return figures().is_caller; }
  int get_is_group_chat() const { return figures().is_group_chat; }
  int get_p2p_span_time() const { return figures().audio_p2p_span_time; }
  int get_p2p_switch_times() const { return figures().audio_p2p_switch_times; }

 private:
  struct Figures {
    // Clock times in ms. The engine clock starts at 0, so whether a milestone happened is kept apart from its
    // time.
    int32_t callStartTime = 0;
    int32_t callStopTime = 0;
    int32_t startConnectTime = 0;
    int32_t connectedTime = 0;
    int32_t p2pConnectedAt = 0;
    bool callStarted = false;
    bool connectStarted = false;
    bool p2pUp = false;

    int32_t playing_time = 0;
    int32_t not_play_count = 0;
    int32_t span_time = 0;
    int32_t connect_time = 0;
    int32_t read_kbps = 0;
    int32_t write_kbps = 0;
    int32_t is_caller = 0;
    int32_t is_group_chat = 0;
    int32_t average_play_time = 0;
    int32_t audio_p2p_span_time = 0;
    int32_t audio_p2p_switch_times = 0;
  };

  // A copy taken under the lock.
  Figures figures() const EXCLUDES(mutex_) {
    platform::MutexLock hold(mutex_);
    return f_;
  }

  mutable platform::Mutex mutex_;
  Figures f_ GUARDED_BY(mutex_);
};

// The statistics report to the media server: the own uid, the item count, then the items of the collector
// (not owned). Only ever sent.
class PNotifyVideoPkgNum final : public BodyMessage {
 public:
  static constexpr uint32_t uri = 0x36302;  // command 867, service 2
  uint32_t messageUri() const override { return uri; }
  uint32_t uid = 0;
  const StatToMS* stats = nullptr;

 protected:
  void writeBody(kivomobile::sox::Pack& p) const override;
  void readBody(const kivomobile::sox::Unpack& p) override;
};

// The media server's running count of the voice packets it sent to this client. Only ever received.
class PNotifyVoicePkgNum final : public BodyMessage {
 public:
  static constexpr uint32_t uri = 0x35C02;  // command 860, service 2
  uint32_t messageUri() const override { return uri; }
  uint32_t pkgNum = 0;
  uint32_t uid = 0;

 protected:
  void writeBody(kivomobile::sox::Pack& p) const override;
  void readBody(const kivomobile::sox::Unpack& p) override;
};

// The answer: the server's packets counted since the previous exchange and the packets this client's links
// received in the same interval. Only ever sent.
class PNotifyVoicePkgLoss final : public BodyMessage {
 public:
  static constexpr uint32_t uri = 0x35D02;  // command 861, service 2
  uint32_t messageUri() const override { return uri; }
  uint32_t svrSent = 0;
  uint32_t clientRecv = 0;
  uint32_t timestamp = 0;
  uint32_t uid = 0;

 protected:
  void writeBody(kivomobile::sox::Pack& p) const override;
  void readBody(const kivomobile::sox::Unpack& p) override;
};

}  // namespace audiosdk
