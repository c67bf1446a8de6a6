#pragma once
// The call states of the channel-protocol call road (idle, initializing, ready, connecting, waiting,
// connected): each sends its step's signalling, reports to the call front and picks the next state.
#include <cstdint>
#include <optional>
#include <string>

#include "service/im/call/CallTypes.h"

class SDKCallCore;

// The state types of the channel-protocol road's call state machine.
enum CallStateType : int32_t {
  kCallStateNone = -1,
  kCallStateIdle = 0,
  kCallStateInitializing = 1,  // an incoming call is being prepared
  kCallStateReady = 2,         // an incoming call rings
  kCallStateConnecting = 3,    // an outgoing call has been placed
  kCallStateWaiting = 4,       // the media is ready and the peer is being alerted
  kCallStateConnected = 5,     // talking
};

// One step of a call of the channel-protocol road. A state sends the signalling of its step, reports to
// the road's delegate and names the next state; it holds no data (the call's data lives in the road, its
// context). A handler may change the state and then return: nothing runs on the old state afterwards, since
// the change destroys it. Main thread.
class CallStateBase {
 public:
  explicit CallStateBase(SDKCallCore& context) : context_(context) {}
  virtual ~CallStateBase() = default;
  CallStateBase(const CallStateBase&) = delete;
  CallStateBase& operator=(const CallStateBase&) = delete;

  virtual void enterState() {}
  virtual void leaveState() {}
  virtual int32_t type() const { return kCallStateNone; }
  // The default map of a call event to a terminate reason.
  virtual int32_t toCallTerminatedReason(int32_t event);
  virtual bool call(uint32_t uid, int32_t peerVersion);
  virtual void acceptCall(uint32_t /*uid*/) {}
  virtual void rejectCall(uint32_t /*uid*/) {}
  virtual void hungUpCall(uint32_t /*uid*/) {}
  virtual void terminateCall(uint32_t uid);
  virtual void onCallAccepted(uint32_t /*uid*/) {}
  virtual void onCallRejected(uint32_t /*uid*/) {}
  virtual bool onIncomingCall(uint32_t uid, int32_t peerVersion, const std::optional<std::string>& uuid);
  virtual void onCallEvent(int32_t event);
  virtual void onMediaInitialzed() {}
  virtual void onTimeout() {}

 protected:
  SDKCallCore& context() const { return context_; }
  // The signalling steps, by the road's peer version (3: VoIP, else the session call).
  void sendBye(uint32_t uid, int32_t sessionReason);
  void refuseIncoming(uint32_t uid);
  void answerIncoming(uint32_t uid, int32_t response);
  void report(int32_t reason);
  void openMic();

 private:
  SDKCallCore& context_;
};

class CallStateIdle : public CallStateBase {
 public:
  using CallStateBase::CallStateBase;
  int32_t type() const override { return kCallStateIdle; }
  void enterState() override;
  bool call(uint32_t uid, int32_t peerVersion) override;
  void terminateCall(uint32_t uid) override;
  bool onIncomingCall(uint32_t uid, int32_t peerVersion, const std::optional<std::string>& uuid) override;
  void onCallEvent(int32_t event) override;
};

class CallStateInitializing : public CallStateBase {
 public:
  using CallStateBase::CallStateBase;
  int32_t type() const override { return kCallStateInitializing; }
  bool call(uint32_t uid, int32_t peerVersion) override;
  void hungUpCall(uint32_t uid) override;
  void terminateCall(uint32_t uid) override;
  bool onIncomingCall(uint32_t uid, int32_t peerVersion, const std::optional<std::string>& uuid) override;
  void onMediaInitialzed() override;
  void onCallEvent(int32_t event) override;
};

class CallStateReady : public CallStateBase {
 public:
  using CallStateBase::CallStateBase;
  int32_t type() const override { return kCallStateReady; }
  void acceptCall(uint32_t uid) override;
  void rejectCall(uint32_t uid) override;
  void terminateCall(uint32_t uid) override;
  void onCallEvent(int32_t event) override;
};

class CallStateConnecting : public CallStateBase {
 public:
  using CallStateBase::CallStateBase;
  int32_t type() const override { return kCallStateConnecting; }
  void enterState() override;
  void hungUpCall(uint32_t uid) override;
  void onMediaInitialzed() override;
  void onCallAccepted(uint32_t uid) override;
  void onCallRejected(uint32_t uid) override;
  void onCallEvent(int32_t event) override;
  void onTimeout() override;
};

class CallStateWaiting : public CallStateBase {
 public:
  using CallStateBase::CallStateBase;
  int32_t type() const override { return kCallStateWaiting; }
  void enterState() override;
  void hungUpCall(uint32_t uid) override;
  void onCallAccepted(uint32_t uid) override;
  void onCallRejected(uint32_t uid) override;
  void onCallEvent(int32_t event) override;
  void onTimeout() override;
};

class CallStateConnected : public CallStateBase {
 public:
  using CallStateBase::CallStateBase;
  int32_t type() const override { return kCallStateConnected; }
  void enterState() override;
  void hungUpCall(uint32_t uid) override;
  void terminateCall(uint32_t uid) override;
  void onMediaInitialzed() override;
  void onCallEvent(int32_t event) override;
};
