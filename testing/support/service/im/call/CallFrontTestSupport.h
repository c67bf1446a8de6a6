#pragma once
// Test support of the call front's tests: a mobile-link call object, a client road that answers presence
// questions when the test says so, a channel-protocol road that reports what the test tells it, and a
// delegate that records the front's reports as lines. Included by *_test.cpp only.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mobilelink/client/InternalCall.h"
#include "mobilelink/client/KivoMobileClient.h"
#include "service/im/call/CallCore.h"
#include "service/im/call/CallTypes.h"
#include "service/im/call/HybridCallCore.h"
#include "service/im/call/KivoCallCore.h"
#include "service/im/call/SDKCallCoreDelegate.h"
#include "testing/fixture/KivoTest.h"

namespace callfronttest {

class FakeAudio : public AudioController {
 public:
  void disableAudioSpeaker() override { speaker = false; }
  void enableAudioSpeaker() override { speaker = true; }
  void muteAudio() override { muted = true; }
  void unmuteAudio() override { muted = false; }
  std::string getAudioStatusInfo() override { return ""; }
  int32_t getNetworkAudioTraffic() override { return traffic; }
  int32_t getAudioRtt() override { return rtt; }
  bool speaker = false, muted = false;
  int32_t traffic = 0, rtt = 0;
};

// A mobile-link call: its state as the test sets it, what was asked of it, and its events fired by hand.
class FakeCall : public Call {
 public:
  FakeCall(std::string remote, int32_t dir, int32_t state = callstate::kOutgoing)
      : remote_(std::move(remote)) {
    dir_ = dir;
    state_ = state;
  }
  void uiReady() override { asked.push_back("uiReady"); }
  void answer(bool video) override { asked.push_back(video ? "answer video" : "answer voice"); }
  void hangup(int reason) override {
    asked.push_back("hangup " + std::to_string(reason));
    state_ = callstate::kTerminated;
  }
  void reqRemoteOpenVideo() override { asked.push_back("reqOpen"); }
  void reqRemoteCloseVideo() override { asked.push_back("reqClose"); }
  int32_t callId() const override { return 1; }
  int32_t callType() const override { return type_; }
  int32_t callState() const override { return state_; }
  int32_t callDir() const override { return dir_; }
  std::shared_ptr<CallDetails> callDetails() const override { return details_; }
  std::string remoteUserId() const override { return remote_; }
  AudioController* audioController() const override { return audio_; }
  VideoController* videoController() const override { return nullptr; }
  std::set<std::shared_ptr<CallListener>> callListeners() const override { return listeners_; }
  void addCallListener(std::shared_ptr<CallListener> l) override { listeners_.insert(std::move(l)); }
  void removeCallListener(const std::shared_ptr<CallListener>& l) override { listeners_.erase(l); }

  void setState(int32_t s) { state_ = s; }
  void setType(int32_t t) { type_ = t; }
  void setAudio(AudioController* a) { audio_ = a; }
  // Fires one event at every listener, as the call controller does.
  void fire(void (CallListener::*event)(Call&)) {
    for (const auto& l : callListeners()) ((*l).*event)(*this);
  }
  // The peer rejected the call.
  void reject() {
    state_ = callstate::kTerminated;
    details_->callFail()->setFailCode(0x1b00);
    fire(&CallListener::onCallReject);
  }
  // Ends with a stop reason, as the call controller reports an end.
  void end(int32_t failCode, bool remote) {
    state_ = callstate::kTerminated;
    details_->callFail()->setFailCode(failCode);
    fire(remote ? &CallListener::onCallRemoteEnd : &CallListener::onCallEnd);
  }

  std::vector<std::string> asked;

 private:
  std::string remote_;
  int32_t dir_ = 1, state_ = 0, type_ = 0;
  std::shared_ptr<CallDetails> details_ = std::make_shared<CallDetails>();
  AudioController* audio_ = nullptr;
  std::set<std::shared_ptr<CallListener>> listeners_;
};

// The public client's road: started or not, and presence questions kept for the test to answer.
class FakeClientRoad : public ClientRoad {
 public:
  explicit FakeClientRoad(const std::string& path) : config_(path) {}
  void login(const std::string&, const std::string&, int, int, const std::string&, const std::string&,
             std::function<void(int)> handler) override {
    handler(200);
  }
  void logout() override {}
  void stop() override {}
  bool isConnected() override { return started; }
  KivoConfig& config() override { return config_; }
  void queryUserState(const std::string& name, std::function<void(const std::string&, int)> h) override {
    queried.push_back(name);
    handler = std::move(h);
  }
  int32_t transparentMsg(const std::string&, const std::string&) override { return 0; }

  // The link's answer code: 4 online (state 2), 0 offline (state 1).
  void answer(const std::string& name, int code) { handler(name, code); }

  bool started = false;
  std::vector<std::string> queried;
  std::function<void(const std::string&, int)> handler;

 private:
  KivoConfig config_;
};

// A channel-protocol road that records what it is asked and reports what the test says; a hang-up reports
// the cancel (CTRSelfCanceled) at once, as the road does for a call not yet answered.
class FakeSdkRoad : public ICall {
 public:
  bool call(uint32_t uid, int32_t type) override {
    asked.push_back("call " + std::to_string(uid) + " " + std::to_string(type));
    calling = placeOk;
    if (onCall) onCall();
    return placeOk;
  }
  void accept(uint32_t uid, int32_t media) override {
    asked.push_back("accept " + std::to_string(uid) + " " + std::to_string(media));
  }
  bool hungUp(uint32_t uid) override {
    asked.push_back("hungUp " + std::to_string(uid));
    const bool was = calling;
    calling = false;
    if (was && front) front->onCallTerminatedReason(CTRSelfCanceled);
    return was;
  }
  void terminateCall(uint32_t uid) override {
    asked.push_back("terminate " + std::to_string(uid));
    calling = false;
  }
  bool isVideoSupported() override { return false; }
  std::shared_ptr<Call> getKivoCall() override { return nullptr; }
  VideoController* getVideoController() override { return nullptr; }
  AudioController* getAudioController() override { return nullptr; }
  void reqVideoStart() override {}
  void reqVideoStop() override {}
  bool handsFree(bool) override { return true; }
  void mute(bool) override {}
  int32_t getSignalStrength() override { return 2; }
  int64_t getNetworkDataTraffic() override { return 1234; }
  int32_t getCallType() override { return 1; }
  int32_t getCallStat() override { return calling ? stat : 0; }
  int32_t getCallDirection() override { return direction; }
  int32_t getPeerClientType() override { return 3; }
  void setUIStart() override {}

  SDKCallCoreDelegate* front = nullptr;
  std::vector<std::string> asked;
  bool placeOk = true;
  bool calling = false;
  int32_t stat = kCallStatOutgoing;
  int32_t direction = kCallDirectionOutgoing;
  std::function<void()> onCall;
};

// The call model's side: every report of the front as a line.
class Reports : public CallCoreDelegate {
 public:
  void onCallAlerting() override { add("alerting"); }
  void onCallAccepted(uint32_t uid) override { add("accepted " + std::to_string(uid)); }
  void onCallEstablished() override { add("established"); }
  void onCallReconnecting() override { add("reconnecting"); }
  void onCallEndReason(int32_t type) override { add("end " + std::to_string(type)); }
  void onCallFirstVideoIFrame() override { add("firstframe"); }
  void onCallVideoReqOpen() override { add("videoopen"); }
  void onCallVideoReqClose() override { add("videoclose"); }
  void onSDKIncomingCall(uint32_t uid) override { add("sdkincoming " + std::to_string(uid)); }
  void onKivoCallIncoming(uint32_t uid) override { add("kivoincoming " + std::to_string(uid)); }
  void onMissedIncomingCall(const std::string& caller) override { add("missed " + caller); }
  void onKivoCallMediaSdkInited() override { add("mediainit"); }

  void add(std::string line) { lines.push_back(std::move(line)); }
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> lines;
};

// A front over the fake channel-protocol road, a real mobile-link road on fake calls and a client whose
// presence answers the test gives, and the real hybrid road over the two.
class FrontTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    clientRoad = std::make_unique<FakeClientRoad>(home() + "/user.dat");
    client = std::make_unique<KivoMobileClientImpl>(clientRoad.get(), nullptr);
    kivo = std::make_unique<KivoCallCore>(nullptr, *client,
                                          [this](const std::string& id, int type) -> std::shared_ptr<Call> {
                                            placed.push_back(id + " " + std::to_string(type));
                                            if (!placeKivo) return nullptr;
                                            kivoCall = std::make_shared<FakeCall>(id, 1);
                                            return kivoCall;
                                          });
    hybrid = std::make_unique<HybridCallCore>(sdk, *kivo);
    front = std::make_unique<CallCore>(CallCore::Roads{&sdk, kivo.get(), hybrid.get(), client.get()});
    sdk.front = front.get();
    front->setDelegate(&reports);
  }
  void TearDown() override {
    front.reset();
    hybrid.reset();
    kivo.reset();
    client.reset();
    KivoTest::TearDown();
  }

  // An outgoing call whose presence answer says the peer is online on the mobile link.
  void callOnline(uint32_t uid, int32_t asked) {
    clientRoad->started = true;
    ASSERT_TRUE(front->call(uid, asked));
    clientRoad->answer(std::to_string(uid), 4);
    runUntilIdle();
  }
  // An incoming mobile-link call announced by the client.
  std::shared_ptr<FakeCall> incomingKivoCall(const std::string& from) {
    auto call = std::make_shared<FakeCall>(from, 0, callstate::kRinging);
    kivo->onSdkIncomingCall(call);
    return call;
  }

  FakeSdkRoad sdk;
  std::unique_ptr<FakeClientRoad> clientRoad;
  std::unique_ptr<KivoMobileClientImpl> client;
  std::unique_ptr<KivoCallCore> kivo;
  std::unique_ptr<HybridCallCore> hybrid;
  std::unique_ptr<CallCore> front;
  Reports reports;
  std::vector<std::string> placed;
  bool placeKivo = true;
  std::shared_ptr<FakeCall> kivoCall;
};

}  // namespace callfronttest
