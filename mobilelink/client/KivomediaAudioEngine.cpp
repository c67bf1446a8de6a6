/*
 * Adapts the kivomedia C interface to the AudioEngine interface. createInstance fills the handle
 * h_, nearly every other call passes it on unchanged, and releaseInstance or the destructor gives
 * it back. Server lists are converted to the engine's structure just before the call that needs
 * them.
 */
#include "media/audioengine/kivomedia.h"
#include "mobilelink/client/AudioEngine.h"

namespace {

// Owns at most one engine instance through h_. Calls do not check the handle; hasInstance tells a
// caller whether there is one.
class KivomediaAudioEngine : public AudioEngine {
 public:
  ~KivomediaAudioEngine() override { releaseInstance(); }
  // Takes no handle, so it does not depend on createInstance having run.
  void initAudioSession() override { kivomedia_init_audio_session(); }
  void createInstance() override { kivomedia_createSdkIns(&h_); }
  void releaseInstance() override {
    // The check makes a release without an instance harmless, which the destructor relies on when
    // createInstance was never called.
    if (h_) kivomedia_releaseSdkIns(&h_);
  }
  bool hasInstance() const override { return h_ != nullptr; }
  void setMsgCallback(MsgCallback callback) override { kivomedia_set_msg_callback(h_, callback); }
  void setJitterConfig(int min, int init, int max, int capacity) override {
    // All four values are ints, so a swapped pair would compile unnoticed; keep the order min,
    // init, max, capacity.
    kivomedia_set_jitter_config(h_, min, init, max, capacity);
  }
  void prepare(uint32_t uid, uint32_t sid, const platform::Bytes& cookie, uint32_t timestamp,
               const std::vector<MediaIpInfo>& servers) override {
    const auto list = toEngine(servers);
    // sid is passed twice on purpose of the signature, and the cookie goes with its size because
    // its bytes carry no terminator.
    kivomedia_prepare(h_, uid, sid, sid, reinterpret_cast<const char*>(cookie.data()), static_cast<int>(cookie.size()),
                      timestamp, 0, list.data(), static_cast<int>(list.size()));
  }
  void updateMs(const std::vector<MediaIpInfo>& servers) override {
    const auto list = toEngine(servers);
    kivomedia_update_ms(h_, list.data(), static_cast<int>(list.size()));
  }
  void connect() override { kivomedia_connect(h_); }
  void disconnect() override { kivomedia_disconnect(h_); }
  void startCapture() override { kivomedia_start_capture(h_); }
  void stopCapture() override { kivomedia_stop_capture(h_); }
  void pauseMedia() override { kivomedia_pause_media(h_); }
  void resumeMedia() override { kivomedia_resume_media(h_); }
  void switchToSpeaker(bool on) override { kivomedia_switch_to_speaker(h_, on); }
  void muteMe(bool on) override { kivomedia_mute_me(h_, on); }
  // Unlike the switches around it this passes no handle, so the setting is not tied to h_.
  void fixCompactHeader(bool on) override { kivomedia_fix_compact_header(on); }
  void enableCompactVoiceHeader(bool on) override { kivomedia_enable_compact_voice_header(h_, on); }
  void enableSendDoubleVoice(bool on) override { kivomedia_enable_send_double_voice(h_, on); }
  void enableGroupChat(bool on) override { kivomedia_enable_group_chat(h_, on); }
  void setCallRole(bool isCaller, bool isGroupChat) override {
    kivomedia_set_call_role(h_, isCaller, isGroupChat);
  }
  void enablePeerAliveCheck(bool on, int threshold) override { kivomedia_enable_peer_alive_check(h_, on, threshold); }
  void setEncoderType(int type, int frames) override { kivomedia_set_encoder_type(h_, type, frames); }
  void updatePeersNetworkType(int mine, int peer) override { kivomedia_update_peers_network_type(h_, mine, peer); }
  void stopStatistics() override { kivomedia_stop_statistics(h_); }
  int rttMs() override { return kivomedia_get_rttMs(h_); }
  int rtt() override { return kivomedia_get_rtt(h_); }
  int playLossRate() override { return kivomedia_get_play_loss_rate(h_); }
  int bytesRead() override { return kivomedia_get_bytes_read(h_); }
  int bytesWrite() override { return kivomedia_get_bytes_write(h_); }
  int bytesReadPerSecond() override { return kivomedia_get_bytes_read_per_second(h_); }
  int bytesWritePerSecond() override { return kivomedia_get_bytes_write_per_second(h_); }
  int voiceBrokenCount() override { return kivomedia_get_voice_broken_count(h_); }
  int voiceBrokenTime() override { return kivomedia_get_voice_broken_time(h_); }

 private:
  // The result borrows the port arrays of servers, so it may be used only while servers lives and
  // is unchanged. Callers convert and pass it on within one call.
  static std::vector<kivomedia_ip_info> toEngine(const std::vector<MediaIpInfo>& servers) {
    std::vector<kivomedia_ip_info> out;
    // Must stay a reference: with a copy, the port pointers would dangle after each round.
    for (const auto& s : servers) {
      // A server with UDP ports {4000, 4001} and TCP port {443} becomes its ip, 2 with a pointer
      // to the first pair, and 1 with a pointer to the 443.
      out.push_back({s.ip, static_cast<int>(s.udpPorts.size()), s.udpPorts.data(), static_cast<int>(s.tcpPorts.size()),
                     s.tcpPorts.data()});
    }
    return out;
  }
  // Written only through its address in the create and release calls; null until the first create.
  MediaSDKHandle* h_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioEngine> makeKivomediaAudioEngine() { return std::make_unique<KivomediaAudioEngine>(); }
