#pragma once
// The mobile-link call road: places and receives one-to-one calls through the mobile link's public client
// and its call object, and turns the call's events into the call front's mobile-link reports. The call
// object keeps the call's states; this road keeps none of its own. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mobilelink/client/KivoMobileClient.h"
#include "platform/core/ThreadAnnotations.h"
#include "service/im/call/ICall.h"

class CoreStorage;

// What the mobile-link road reports to the call front.
class KivoCallCoreDelegate {
 public:
  virtual ~KivoCallCoreDelegate() = default;
  virtual void onKivoCallPrepared() = 0;
  virtual void onKivoCallAccepted(uint32_t uid) = 0;
  virtual void onKivoCallEstablished(uint32_t uid) = 0;
  virtual void onKivoCallReconnecting(uint32_t uid) = 0;
  virtual void onKivoCallRejected(uint32_t uid) = 0;
  virtual void onKivoCallIncoming(uint32_t uid) = 0;
  virtual void onMissedIncomingCall(const std::string& caller) = 0;
  // A stop reason of the mobile link (a multiple of 0x100).
  virtual void onKivoCallTerminatedReason(int reason) = 0;
  virtual void onKivoCallReqVideoOpen() = 0;
  virtual void onKivoCallReqVideoClose() = 0;
  virtual void onKivoCallMediaSdkInited() = 0;
  virtual void onKivoCallFirstIFrame() = 0;
};

class KivoCallCore : public ICall, public ClientListener {
 public:
  // The one instance of the process, over the SDK's client; createWithStorage makes it when there is none.
  static void createWithStorage(std::shared_ptr<CoreStorage> storage);
  static KivoCallCore* sharedInstance();
  static void destroy();

  // How a call is placed: the client's call (user id text, type 1); nullptr when refused. Tests give their
  // own.
  using Placer = std::function<std::shared_ptr<Call>(const std::string& userId, int type)>;

  // Over a given client (the SDK's one client in the product).
  KivoCallCore(std::shared_ptr<CoreStorage> storage, KivoMobileClientImpl& client, Placer placer = nullptr);
  ~KivoCallCore() override;
  KivoCallCore(const KivoCallCore&) = delete;
  KivoCallCore& operator=(const KivoCallCore&) = delete;

  KivoCallCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(KivoCallCoreDelegate* delegate) { delegate_ = delegate; }
  // Becomes a listener of the current call and tells it the screen is ready.
  void initCall();
  // The call's hang-up with a reason (0 the user, 1 handled on another road, 2 busy); every reason but 1 and
  // 2 also reports the end (0x100) to the front. Answers whether a call was there.
  bool hungUp(uint32_t uid, int reason);
  void reject(uint32_t uid);

  // ICall
  bool call(uint32_t uid, int32_t protoType) override;
  void accept(uint32_t uid, int32_t mediaType) override;
  bool hungUp(uint32_t uid) override;
  void terminateCall(uint32_t uid) override;
  bool isVideoSupported() override { return true; }
  // The current call; it stays after the call ends until the next one replaces it.
  std::shared_ptr<Call> getKivoCall() override { return call_; }
  VideoController* getVideoController() override;
  AudioController* getAudioController() override;
  void reqVideoStart() override;
  void reqVideoStop() override;
  bool handsFree(bool on) override;
  void mute(bool on) override;
  int32_t getSignalStrength() override;
  int64_t getNetworkDataTraffic() override;
  int32_t getCallType() override;
  int32_t getCallStat() override;
  int32_t getCallDirection() override;
  int32_t getPeerClientType() override { return 1; }
  void setUIStart() override {}

  // The strength (0 to 3) of an audio round-trip time in ms.
  static int signalStrengthOfRtt(int32_t rttMs);

  // ClientListener
  void onClientStarted() override {}
  void onClientConnecting() override {}
  void onClientFailed(int) override {}
  void onClientDisconnected() override {}
  void onClientKicked() override {}
  void onClientTransmitMsg(int32_t, int) override {}
  void onClientRecv(const std::string&, const std::string&) override {}
  void onSdkIncomingCall(const std::shared_ptr<Call>& call) override;
  void onIncomingGroupCall(const std::shared_ptr<Call>&) override {}
  void onUserQueryResult(const std::string&, int) override {}
  bool implementsMissedIncomingCall() const override { return true; }
  void onMissedIncomingCall(const std::string& caller) override;

 private:
  class Events;
  friend class Events;

  // The call events, each with its call.
  void onCallEvent(Call& call, int event);
  static uint32_t remoteUidOf(const Call& call);
  static bool isLive(const Call& call);
  // The call a hang-up acts on: an incoming call being announced while another is live (taken, so it is
  // hung up once), else the current one.
  std::shared_ptr<Call> takeTarget();

  std::shared_ptr<CoreStorage> storage_;  // kept, not read
  Placer placer_;
  KivoMobileClientImpl& client_;
  KivoCallCoreDelegate* delegate_ = nullptr;
  std::shared_ptr<Call> call_;
  // An incoming call announced while the current call is live: it never becomes current.
  std::shared_ptr<Call> arriving_;
  uint32_t calleeUid_ = 0;
  // The road's listener on every call it made current; it outlives the road and forgets it.
  std::shared_ptr<Events> events_;
};
