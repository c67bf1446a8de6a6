#pragma once
// The audio call engine as the media manager drives it: one engine instance at a time, created and
// released by the manager. The real one calls the engine's function interface; tests give a fake.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"

// One media server: its IPv4 address as the server information carries it, and its ports.
struct MediaIpInfo {
  uint32_t ip = 0;
  std::vector<uint16_t> udpPorts;
  std::vector<uint16_t> tcpPorts;
  bool operator==(const MediaIpInfo& o) const { return ip == o.ip && udpPorts == o.udpPorts && tcpPorts == o.tcpPorts; }
};

class AudioEngine {
 public:
  using MsgCallback = void (*)(int event);
  virtual ~AudioEngine() = default;
  virtual void initAudioSession() = 0;
  virtual void createInstance() = 0;
  virtual void releaseInstance() = 0;
  virtual bool hasInstance() const = 0;
  virtual void setMsgCallback(MsgCallback callback) = 0;
  virtual void setJitterConfig(int min, int init, int max, int capacity) = 0;
  virtual void prepare(uint32_t uid, uint32_t sid, const platform::Bytes& cookie, uint32_t timestamp,
                       const std::vector<MediaIpInfo>& servers) = 0;
  virtual void updateMs(const std::vector<MediaIpInfo>& servers) = 0;
  virtual void connect() = 0;
  virtual void disconnect() = 0;
  virtual void startCapture() = 0;
  virtual void stopCapture() = 0;
  virtual void pauseMedia() = 0;
  virtual void resumeMedia() = 0;
  virtual void switchToSpeaker(bool on) = 0;
  virtual void muteMe(bool on) = 0;
  virtual void fixCompactHeader(bool on) = 0;
  virtual void enableCompactVoiceHeader(bool on) = 0;
  virtual void enableSendDoubleVoice(bool on) = 0;
  virtual void enableGroupChat(bool on) = 0;
  // Whether this side placed the call and whether it is a group chat, for the statistics; before connect.
  virtual void setCallRole(bool isCaller, bool isGroupChat) = 0;
  virtual void enablePeerAliveCheck(bool on, int threshold) = 0;
  virtual void setEncoderType(int type, int frames) = 0;
  virtual void updatePeersNetworkType(int mine, int peer) = 0;
  virtual void stopStatistics() = 0;
  virtual int rttMs() = 0;
  virtual int rtt() = 0;
  virtual int playLossRate() = 0;
  virtual int bytesRead() = 0;
  virtual int bytesWrite() = 0;
  virtual int bytesReadPerSecond() = 0;
  virtual int bytesWritePerSecond() = 0;
  virtual int voiceBrokenCount() = 0;
  virtual int voiceBrokenTime() = 0;
};

// The engine of media/audioengine behind its function interface.
std::unique_ptr<AudioEngine> makeKivomediaAudioEngine();
