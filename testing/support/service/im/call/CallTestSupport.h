#pragma once
// Test support of the call wrappers' tests: delegates that record every report as a line of text.
// Included by *_test.cpp only.
#include <string>
#include <vector>

#include "service/im/call/CallWrapper.h"
#include "service/im/call/VoIPWrapper.h"

namespace calltest {

inline std::string opt(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "nil"; }

inline std::string numbers(const std::vector<uint32_t>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + std::to_string(list[i]);
  return out;
}

// "[ipv4/isp tcp(…) udp(…) …]"
inline std::string proxies(const std::vector<MediaProxyInfo>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i)
    out += (i ? " " : "") + std::to_string(list[i].ipv4) + "/" + std::to_string(list[i].ispType) + " tcp(" +
           numbers(list[i].tcpPorts) + ") udp(" + numbers(list[i].udpPorts) + ")";
  return out + "]";
}

inline std::string cap(const VoIPCapability& c) {
  return "{" + std::string(c.isSupportVideo ? "video" : "novideo") + " " + std::to_string(c.cpuFreq) + " " +
         opt(c.videoCodecList) + " " + opt(c.audioCodecList) + " " + opt(c.deviceType) + " " + opt(c.camera) +
         "}";
}

inline std::string frames(const MediaFrameInfo& f) {
  return std::to_string(f.transMode) + "/" + std::to_string(f.numOfLow) + "/" + std::to_string(f.numOfHigh);
}

class Recorder : public VoIPWrapperDelegate, public CallWrapperDelegate {
 public:
  void onVoIPInitReqAck(const std::string& uuid, int32_t peerVersion) override {
    add("initack " + uuid + " v" + std::to_string(peerVersion));
  }
  void onVoIPInitResult(const std::string& uuid, const VoIPCapability& peerCapability, uint32_t topSid,
                        uint32_t timestamp, const std::vector<MediaProxyInfo>& list,
                        const MediaFrameInfo& frameInfo) override {
    add("initresult " + uuid + " " + cap(peerCapability) + " sid=" + std::to_string(topSid) +
        " ts=" + std::to_string(timestamp) + " " + proxies(list) + " " + frames(frameInfo));
  }
  void onVoIPInviteRequest(const std::string& uuid, uint32_t inviterUid,
                           const VoIPCapability& inviterCapability, uint32_t topSid, uint32_t timestamp,
                           const std::vector<MediaProxyInfo>& list,
                           const MediaFrameInfo& frameInfo) override {
    add("invite " + uuid + " from=" + std::to_string(inviterUid) + " " + cap(inviterCapability) +
        " sid=" + std::to_string(topSid) + " ts=" + std::to_string(timestamp) + " " + proxies(list) + " " +
        frames(frameInfo));
  }
  void onVoIPInviteRequestAck(const std::string& uuid, int32_t state) override {
    add("inviteack " + uuid + " " + std::to_string(state));
  }
  void onVoIPInviteAnswer(const std::string& uuid, int32_t response) override {
    add("answer " + uuid + " " + std::to_string(response));
  }
  void onVoIPCheck(const VoIPHeader& header) override {
    add("check " + opt(header.uuid) + "/" + std::to_string(header.fromUid) + "/" +
        std::to_string(header.toUid));
  }
  void onVoIPInviteAnswerAck(const std::string& uuid) override { add("answerack " + uuid); }
  void onVoIPBye(const std::string& uuid) override { add("bye " + uuid); }
  void onVoIPByeAck(const std::string& uuid) override { add("byeack " + uuid); }

  void onCallRequestSuccess(uint32_t peerUid, uint32_t topSid) override {
    add("callok " + std::to_string(peerUid) + " " + std::to_string(topSid));
  }
  void onCallRequestFailed() override { add("callfailed"); }
  void onCallResponse(int32_t response, uint32_t calleeUid) override {
    add("response " + std::to_string(response) + " " + std::to_string(calleeUid));
  }
  void onCallCanceled() override { add("canceled"); }
  void onIncomingCallRequest(uint32_t callerUid, uint32_t topSid, int32_t version) override {
    add("incoming " + std::to_string(callerUid) + " " + std::to_string(topSid) + " v" +
        std::to_string(version));
  }
  void onJoinLineSuccessWithPeerUid(uint32_t peerUid, const std::vector<MediaProxyInfo>& list,
                                    uint32_t topSid, uint32_t timestamp) override {
    add("joined " + std::to_string(peerUid) + " " + proxies(list) + " sid=" + std::to_string(topSid) +
        " ts=" + std::to_string(timestamp));
  }
  void onJoinLineFailed() override { add("joinfailed"); }
  void onCallEvent(int32_t event, uint32_t peerUid) override {
    add("event " + std::to_string(event) + " " + std::to_string(peerUid));
  }
  void onMediaInfoChanged(int32_t changeType, const std::vector<MediaProxyInfo>& list,
                          uint32_t timestamp) override {
    add("media " + std::to_string(changeType) + " " + proxies(list) + " ts=" + std::to_string(timestamp));
  }
  void onPeerCapability(uint32_t peerUid, bool speexMode, bool signalFrame) override {
    add("peercap " + std::to_string(peerUid) + " " + (speexMode ? "YES" : "NO") + " " +
        (signalFrame ? "YES" : "NO"));
  }

  void add(std::string line) { calls.push_back(std::move(line)); }
  bool has(const std::string& prefix) const {
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The last line that starts with the prefix, or "".
  std::string last(const std::string& prefix) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return "";
  }

  std::vector<std::string> calls;
};

}  // namespace calltest
