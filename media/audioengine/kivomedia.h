#pragma once
// The call audio engine's function interface: the host creates one instance per call, configures it,
// connects and disconnects it, reads its figures and receives its events through one callback (codes 0 to
// 11, on the engine thread that noticed the event).
#include <cstdint>

#include "media/audioengine/KivoAudioClient.h"

struct MediaSDKHandle {
  MediaSDKHandle() = default;
  ~MediaSDKHandle() {
    delete client;
    client = nullptr;
  }
  MediaSDKHandle(const MediaSDKHandle&) = delete;
  MediaSDKHandle& operator=(const MediaSDKHandle&) = delete;
  audiosdk::IAudioClient* client = nullptr;
};

struct kivomedia_ip_info {
  uint32_t ip;
  int udp_port_count;
  const uint16_t* udp_ports;
  int tcp_port_count;
  const uint16_t* tcp_ports;
};

enum {
  MEDIA_CONNECTED = 0,
  MEDIA_CONNECTED_TCP = 1,
  MEDIA_CONNECTING = 2,
  MEDIA_DISCONNECTED = 3,
  MEDIA_PEER_CONNECTED = 4,
  MEDIA_PEER_NOT_ALIVE = 5,
  MEDIA_PEER_ALIVE = 6,
  MEDIA_REGET_MS_LIST = 7,
  MEDIA_AUDIO_INTERRUPTED = 8,
  kMediaAudioInitializeFailed = 9,
  MEDIA_P2P_CONNECTED = 10,
  MEDIA_P2P_DISCONNECTED = 11,
};

void kivomedia_init_audio_session();
void kivomedia_createSdkIns(MediaSDKHandle** p_handle);
void kivomedia_releaseSdkIns(MediaSDKHandle** p_handle);
void kivomedia_set_msg_callback(MediaSDKHandle* handle, kivomedia_msg_callback fn);
void kivomedia_prepare(MediaSDKHandle* handle, uint32_t uid, uint32_t sid, uint32_t subSid, const char* cookie,
                       int cookieLen, uint32_t timestamp, uint32_t cookieKeyVer, const kivomedia_ip_info* addrs,
                       int count);
void kivomedia_update_ms(MediaSDKHandle* handle, const kivomedia_ip_info* addrs, int count);
void kivomedia_connect(MediaSDKHandle* handle);
void kivomedia_disconnect(MediaSDKHandle* handle);
void kivomedia_start_capture(MediaSDKHandle* handle);
void kivomedia_stop_capture(MediaSDKHandle* handle);
void kivomedia_pause_media(MediaSDKHandle* handle);
void kivomedia_resume_media(MediaSDKHandle* handle);
void kivomedia_switch_to_speaker(MediaSDKHandle* handle, int toSpeaker);
void kivomedia_mute_me(MediaSDKHandle* handle, int muted);
void kivomedia_set_jitter_config(MediaSDKHandle* handle, int min, int init, int max, int capacity);
void kivomedia_set_encoder_type(MediaSDKHandle* handle, int codec, int frameNum);
void kivomedia_enable_compact_voice_header(MediaSDKHandle* handle, int on);
void kivomedia_fix_compact_header(int on);
void kivomedia_enable_send_double_voice(MediaSDKHandle* handle, int on);
void kivomedia_enable_group_chat(MediaSDKHandle* handle, int on);
// Whether this side placed the call and whether the call is a group chat, for the call statistics (the
// caller's pings when the peer answers, the callee's sniffer, the flags of the call-over report). Called
// when the call starts, before kivomedia_connect; both default to 0.
void kivomedia_set_call_role(MediaSDKHandle* handle, int isCaller, int isGroupChat);
void kivomedia_enable_peer_alive_check(MediaSDKHandle* handle, int on, int threshold);
void kivomedia_update_peers_network_type(MediaSDKHandle* handle, int myNetType, int peerNetType);
void kivomedia_stop_statistics(MediaSDKHandle* handle);
int kivomedia_get_rttMs(MediaSDKHandle* handle);
int kivomedia_get_rtt(MediaSDKHandle* handle);
int kivomedia_get_play_loss_rate(MediaSDKHandle* handle);
int kivomedia_get_bytes_read(MediaSDKHandle* handle);
int kivomedia_get_bytes_write(MediaSDKHandle* handle);
int kivomedia_get_bytes_read_per_second(MediaSDKHandle* handle);
int kivomedia_get_bytes_write_per_second(MediaSDKHandle* handle);
int kivomedia_get_voice_broken_count(MediaSDKHandle* handle);
int kivomedia_get_voice_broken_time(MediaSDKHandle* handle);
