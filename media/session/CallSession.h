#pragma once
// The call session: the object through which the IM call side runs the media of a one-to-one voice call over
// the channel protocol. It owns the call job and one observer anchor, and turns the job's events into calls
// of its delegate. Its operations run on the main thread; the job's events reach it on the main queue (the
// audio-device-lost event on the thread that noticed the loss).
#include <cstdint>
#include <vector>

#include "media/session/MediaProxyInfo.h"

namespace MediaLibrary {
class MediaJobCall;
class ObserverAnchor;
}  // namespace MediaLibrary

class CallSessionDelegate {
 public:
  virtual ~CallSessionDelegate() = default;
  virtual void onCallSessionConnected() = 0;
  virtual void onCallSessionDisconnected() = 0;
  virtual void onCallSessionPeerInSession() = 0;
  virtual void onCallSessionPeerAcceptted() = 0;
  virtual void onCallSessionPeerOffline() = 0;
  virtual void onCallSessionAudioDeviceLost() = 0;
};

// The facade's log module.
inline constexpr int32_t kMediaFacadeLogModule = 2000;

class CallSession {
 public:
  CallSession();
  // The job is not released here: the owner disconnects first.
  ~CallSession();
  CallSession(const CallSession&) = delete;
  CallSession& operator=(const CallSession&) = delete;

  CallSessionDelegate* delegate() const { return delegate_; }
  void setDelegate(CallSessionDelegate* delegate) { delegate_ = delegate; }

  // Disconnects any call, then creates, addresses and activates a new call job. YES when it is active.
  bool connect(const std::vector<MediaProxyInfo>& servers, uint32_t topSid, uint32_t subSid, uint32_t selfUid,
               uint32_t peerUid, const std::vector<uint8_t>& cookie, uint32_t timestamp, int32_t networkType,
               uint32_t peerLostTimeout, bool outgoingCall);
  // Ends the call; the bytes the call sent and received, 0 without a call.
  uint64_t disconnect();
  void updateServerList(const std::vector<MediaProxyInfo>& servers);
  bool acceptCall();
  bool handsfree(bool toSpeaker);
  bool isHandsfree();
  bool switchMic(bool open);
  bool isMicOpened();
  // 0 to 3 from the call's signal strength; 0 without a call.
  int32_t getNetworkStrength();
  // The caller's network type (1 to 5) as the call job's code; 0 (logged) for any other.
  int32_t getNetworkType(int32_t type) const;

  // The job's events (2000 to 2005) through the anchor; NO for other ids.
  bool handleCallSessionEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t event, void* param);
  bool handleCallSessionLogined(void* param);
  bool handleCallSessionLost(void* param);
  bool handleCallSessionPeerInSession(void* param);
  bool handleCallSessionPeerAcceptted(void* param);
  bool handleCallSessionPeerLost(void* param);
  bool handleCallSessionAudioDeviceLost(void* param);

  // Inspection.
  MediaLibrary::MediaJobCall* callJob() const { return callSession_; }
  MediaLibrary::ObserverAnchor* callAnchor() const { return callAnchor_; }

 private:
  static bool CallAnchorCallback(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t event, void* param);
  // Releases the delivery's pin; the delegate may drop this object from its call.
  void releasePin();

  MediaLibrary::MediaJobCall* callSession_ = nullptr;
  MediaLibrary::ObserverAnchor* callAnchor_ = nullptr;
  uint32_t callConnectTimestamp_ = 0;
  CallSessionDelegate* delegate_ = nullptr;
};
