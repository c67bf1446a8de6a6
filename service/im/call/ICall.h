#pragma once
// One call road as the call front drives it (channel protocol, mobile link or both): place, answer and hang
// up a call, hands-free, mute, video and the call's status, type and traffic.
#include <cstdint>
#include <memory>

// The mobile link's call objects; only the mobile-link road hands them out.
class Call;
class VideoController;
class AudioController;

// One call road: the channel protocol, the mobile link or both at once. The call front forwards the call
// model's operations to the road of the current call and answers false, null or 0 while there is none.
// Main thread.
class ICall {
 public:
  virtual ~ICall() = default;

  // Places an outgoing call to `peerUid` (`protoType`: CallProtoType).
  virtual bool call(uint32_t peerUid, int32_t protoType) = 0;
  // Answers the incoming call; `mediaType` 1 voice, 2 voice and video.
  virtual void accept(uint32_t peerUid, int32_t mediaType) = 0;
  // The user hangs up, cancels or rejects; whether a call was there.
  virtual bool hungUp(uint32_t peerUid) = 0;
  // Ends the call without an end report from the road.
  virtual void terminateCall(uint32_t peerUid) = 0;
  virtual bool isVideoSupported() = 0;
  virtual std::shared_ptr<Call> getKivoCall() = 0;
  virtual VideoController* getVideoController() = 0;
  virtual AudioController* getAudioController() = 0;
  virtual void reqVideoStart() = 0;
  virtual void reqVideoStop() = 0;
  // Routes the sound to the loudspeaker (or back); whether that was done.
  virtual bool handsFree(bool on) = 0;
  virtual void mute(bool on) = 0;
  // 0 (worst) to 3.
  virtual int32_t getSignalStrength() = 0;
  // Bytes moved by the call.
  virtual int64_t getNetworkDataTraffic() = 0;
  // 1 voice, 2 voice and video, 0 other.
  virtual int32_t getCallType() = 0;
  // CallStat.
  virtual int32_t getCallStat() = 0;
  // CallDirection.
  virtual int32_t getCallDirection() = 0;
  // 0 channel protocol, peer version unknown; 1 mobile link; 2 channel protocol, VoIP-capable peer;
  // 3 channel protocol, session-call peer; 4 hybrid call no road has answered yet; a higher peer version
  // as it is.
  virtual int32_t getPeerClientType() = 0;
  // The call screen has started.
  virtual void setUIStart() = 0;
};
