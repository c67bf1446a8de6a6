/*
 * The flat C-style entry points of the audio engine, each taking an opaque handle and forwarding
 * to the KivoAudioClient behind it or storing a setting in SdkConfig. kivomedia_createSdkIns makes
 * the handle, the client and the settings instance and has to come first; kivomedia_releaseSdkIns
 * ends their use. Client calls concern one handle, whereas the settings and network types are
 * shared by the whole process. A null handle ends the process through engineAssert, while a
 * missing SdkConfig just makes a setter do nothing.
 */
#include "media/audioengine/kivomedia.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "media/audioengine/SdkConfig.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/Utility.h"

namespace {

// An engine assertion ends the process.
void engineAssert(bool ok, const char* text) {
  // Unlike the standard assert, this check does not depend on NDEBUG, so it holds in release
  // builds too.
  if (ok) return;
  KIVO_RT_LOG('E', "assertion failed: %s", text);
  std::abort();
}

// Functions that only touch SdkConfig or the globals still call this and drop the result, purely
// for the null check.
audiosdk::KivoAudioClient* clientOf(MediaSDKHandle* handle) {
  engineAssert(handle != nullptr, "handle != NULL");
  return static_cast<audiosdk::KivoAudioClient*>(handle->client);
}

// Only the low byte of an int flag counts: 1 and -1 are true, but 256 is false.
bool low(int v) { return (v & 0xFF) != 0; }

std::vector<audiosdk::IPInfo> addressesOf(const kivomedia_ip_info* addrs, int count) {
  std::vector<audiosdk::IPInfo> out;
  // A null addrs or a count of 0 or less gives an empty list, which is still passed on to the
  // client.
  for (int i = 0; addrs && i < count; ++i) {
    audiosdk::IPInfo info;
    info.ip = addrs[i].ip;
    for (int k = 0; k < addrs[i].tcp_port_count; ++k) info.tcpPorts.push_back(addrs[i].tcp_ports[k]);
    for (int k = 0; k < addrs[i].udp_port_count; ++k) info.udpPorts.push_back(addrs[i].udp_ports[k]);
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace

void kivomedia_init_audio_session() {}

void kivomedia_createSdkIns(MediaSDKHandle** p_handle) {
  engineAssert(p_handle != nullptr, "p_handle != NULL");
  auto* handle = new MediaSDKHandle();
  handle->client = new audiosdk::KivoAudioClient();
  *p_handle = handle;
  // The setters below and the packet code look this instance up through getInstance, not through
  // the handle.
  audiosdk::SdkConfig::createInstance();
}

void kivomedia_releaseSdkIns(MediaSDKHandle** p_handle) {
  engineAssert(p_handle != nullptr, "p_handle != NULL");
  // The caller's pointer is cleared after the delete, so a later call with it stops at the null
  // assertion instead of reaching freed memory. The settings are released last, once the handle is
  // gone.
  delete *p_handle;
  *p_handle = nullptr;
  audiosdk::SdkConfig::releaseInstance();
}

void kivomedia_set_msg_callback(MediaSDKHandle* handle, kivomedia_msg_callback fn) {
  clientOf(handle)->setMsgCallback(fn);
}

void kivomedia_prepare(MediaSDKHandle* handle, uint32_t uid, uint32_t sid, uint32_t subSid, const char* cookie,
                       int cookieLen, uint32_t timestamp, uint32_t cookieKeyVer, const kivomedia_ip_info* addrs,
                       int count) {
  // The cookie is copied by length, so it may contain zero bytes. Testing the length first keeps a
  // negative one from becoming a huge size_t.
  const std::string c = (cookie && cookieLen > 0) ? std::string(cookie, size_t(cookieLen)) : std::string();
  clientOf(handle)->prepare(uid, sid, subSid, c, timestamp, cookieKeyVer);
  // The identity is handed over before the server list, which goes the same way as a later update.
  kivomedia_update_ms(handle, addrs, count);
}

void kivomedia_update_ms(MediaSDKHandle* handle, const kivomedia_ip_info* addrs, int count) {
  clientOf(handle)->updateMediaServers(addressesOf(addrs, count));
}

void kivomedia_connect(MediaSDKHandle* handle) { clientOf(handle)->connect(); }
void kivomedia_disconnect(MediaSDKHandle* handle) { clientOf(handle)->disconnect(); }
void kivomedia_start_capture(MediaSDKHandle* handle) { clientOf(handle)->startCapture(); }
void kivomedia_stop_capture(MediaSDKHandle* handle) { clientOf(handle)->stopCapture(); }

void kivomedia_pause_media(MediaSDKHandle* handle) {
  // Fetching the client first means a null handle aborts before the call is logged as made.
  auto* client = clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_pause_media");
  client->pauseMedia();
}

void kivomedia_resume_media(MediaSDKHandle* handle) {
  auto* client = clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_resume_media");
  client->resumeMedia();
}

void kivomedia_switch_to_speaker(MediaSDKHandle* handle, int toSpeaker) {
  auto* client = clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_switch_to_speaker:%d", int(low(toSpeaker)));
  client->switchToSpeaker(low(toSpeaker));
}

void kivomedia_mute_me(MediaSDKHandle* handle, int muted) {
  clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_mute_me:%d", int(low(muted)));
  // Muting is a setting and not a client call, so it applies to the process and not to this handle
  // alone.
  if (auto* config = audiosdk::SdkConfig::getInstance()) config->setMuted(low(muted));
}

void kivomedia_set_jitter_config(MediaSDKHandle* handle, int min, int init, int max, int capacity) {
  auto* client = clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_set_jitter_config(min:%d,init:%d,max:%d,capacity:%d)", min, init, max, capacity);
  client->setJitterConfig(min, init, max, capacity);
}

void kivomedia_set_encoder_type(MediaSDKHandle* handle, int codec, int frameNum) {
  auto* client = clientOf(handle);
  // Any other frame count aborts, and does so before the log line and the client see it; codec is
  // passed on unchecked.
  engineAssert(frameNum == 4 || frameNum == 2 || frameNum == 1, "frameNum == 4 || frameNum == 2 || frameNum ==1");
  KIVO_RT_LOG('I', "kivomedia_set_encoder_type(codec:%d, frameNum:%d)", codec, frameNum);
  client->setEncoderType(codec, frameNum);
}

void kivomedia_enable_compact_voice_header(MediaSDKHandle* handle, int on) {
  clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_enable_compact_voice_header(%d)", int(low(on)));
  // The composer reads this setting for each extended packet, so a change takes effect from the
  // next one composed.
  if (auto* config = audiosdk::SdkConfig::getInstance()) config->setChatQVoiceExHeaderZip(low(on));
}

// Takes no handle. On writes the codec of a compact packet in one byte, off in two.
void kivomedia_fix_compact_header(int on) {
  if (auto* config = audiosdk::SdkConfig::getInstance()) config->setFixCompactHeader(low(on));
}

void kivomedia_enable_send_double_voice(MediaSDKHandle* handle, int on) {
  clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_enable_send_double_voice(%d)", int(low(on)));
  if (auto* config = audiosdk::SdkConfig::getInstance()) config->setSendDoubleVoice(low(on));
}

void kivomedia_enable_group_chat(MediaSDKHandle* handle, int on) {
  clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_enable_group_chat:%d", int(low(on)));
  if (auto* config = audiosdk::SdkConfig::getInstance()) config->setUseGroupChat(low(on));
}

void kivomedia_set_call_role(MediaSDKHandle* handle, int isCaller, int isGroupChat) {
  auto* client = clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_set_call_role(caller:%d, groupChat:%d)", int(low(isCaller)), int(low(isGroupChat)));
  client->setCallRole(low(isCaller), low(isGroupChat));
}

void kivomedia_enable_peer_alive_check(MediaSDKHandle* handle, int on, int threshold) {
  auto* client = clientOf(handle);
  KIVO_RT_LOG('I', "kivomedia_enable_peer_alive_check:%d, %d", int(low(on)), threshold);
  // The threshold is stored before the check is switched, so enabling starts with the new value;
  // it is stored even when on is 0.
  if (auto* config = audiosdk::SdkConfig::getInstance()) config->setPeerAliveThreshold(threshold);
  client->enablePeerAliveCheck(low(on));
}

void kivomedia_update_peers_network_type(MediaSDKHandle* handle, int myNetType, int peerNetType) {
  clientOf(handle);
  // Plain globals, so the last caller wins for every handle.
  kivomobile::utility::ownNetworkType = myNetType;
  kivomobile::utility::peerNetworkType = peerNetType;
}

void kivomedia_stop_statistics(MediaSDKHandle* handle) { clientOf(handle)->stopStatistics(); }

int kivomedia_get_rttMs(MediaSDKHandle* handle) { return clientOf(handle)->rttMs(); }

int kivomedia_get_rtt(MediaSDKHandle* handle) {
  auto* client = clientOf(handle);
  const int a = client->rttMs(), b = client->rttRS60();
  // The sum counts only when both parts have been measured: 40 and 60 answer 100, but 40 and 0
  // answer -1.
  return (a > 0 && b > 0) ? a + b : -1;
}

int kivomedia_get_play_loss_rate(MediaSDKHandle* handle) {
  // The fraction becomes whole percent and the cast cuts the rest off: 0.128 answers 12.
  return int(clientOf(handle)->getPlayLossRate() * 100);
}

int kivomedia_get_bytes_read(MediaSDKHandle* handle) { return clientOf(handle)->bytesRead(); }
int kivomedia_get_bytes_write(MediaSDKHandle* handle) { return clientOf(handle)->bytesWrite(); }
int kivomedia_get_bytes_read_per_second(MediaSDKHandle* handle) { return clientOf(handle)->bytesReadPerSecond(); }
int kivomedia_get_bytes_write_per_second(MediaSDKHandle* handle) { return clientOf(handle)->bytesWritePerSecond(); }
// Answers a constant 0, whatever the call went through; only the handle is checked.
int kivomedia_get_voice_broken_count(MediaSDKHandle* handle) {
  clientOf(handle);
  return 0;
}
int kivomedia_get_voice_broken_time(MediaSDKHandle* handle) {
  clientOf(handle);
  return 0;
}
