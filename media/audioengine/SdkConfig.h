#pragma once
// The audio engine's process-wide switches and limits. One instance exists between the creation and the
// release of an engine instance; readers on any thread take the value at their next read (plain aligned
// fields, no lock).
#include <atomic>
#include <cstdint>

namespace audiosdk {

class SdkConfig {
 public:
  // The instance, or null when no engine instance exists. Never creates one.
  static SdkConfig* getInstance();
  // Replaces any instance by a fresh one with every default.
  static SdkConfig* createInstance();
  static void releaseInstance();

  bool isFixCompactHeader() const { return fixCompactHeader_; }
  void setFixCompactHeader(bool v) { fixCompactHeader_ = v; }
  bool isUseGroupChat() const { return useGroupChat_; }
  void setUseGroupChat(bool v) { useGroupChat_ = v; }
  bool isMuted() const { return muted_; }
  void setMuted(bool v) { muted_ = v; }
  bool isPlayerMuted() const { return false; }
  int32_t getJBMaxDelay() const { return jbMaxDelay_; }
  void setJBMaxDelay(int32_t v) { jbMaxDelay_ = v; }
  int32_t getJBMinDelay() const { return jbMinDelay_; }
  void setJBMinDelay(int32_t v) { jbMinDelay_ = v; }
  int32_t getPlayerMaxCount() const { return 5; }
  bool isChatQVoiceExHeaderZip() const { return compactVoiceHeader_; }
  void setChatQVoiceExHeaderZip(bool v) { compactVoiceHeader_ = v; }
  bool isSendDoubleVoice() const { return sendDoubleVoice_; }
  void setSendDoubleVoice(bool v) { sendDoubleVoice_ = v; }
  bool isPeerAliveEnabled() const { return peerAliveEnabled_; }
  void setPeerAliveEnabled(bool v) { peerAliveEnabled_ = v; }
  int32_t getPeerAliveThreshold() const { return peerAliveThreshold_; }
  void setPeerAliveThreshold(int32_t v) { peerAliveThreshold_ = v; }

 private:
  std::atomic<bool> fixCompactHeader_{true};
  std::atomic<bool> useGroupChat_{false};
  std::atomic<bool> muted_{false};
  std::atomic<int32_t> jbMaxDelay_{1000};
  std::atomic<int32_t> jbMinDelay_{80};
  std::atomic<bool> compactVoiceHeader_{false};
  std::atomic<bool> sendDoubleVoice_{false};
  std::atomic<bool> peerAliveEnabled_{false};
  std::atomic<int32_t> peerAliveThreshold_{10};
};

}  // namespace audiosdk
