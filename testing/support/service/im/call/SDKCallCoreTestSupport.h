#pragma once
// Test support of the channel-protocol road's tests: a stand-in of the call front that records every report,
// and a fixture with the road on a link to the loopback front end. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/call/CallState.h"
#include "service/im/call/SDKCallCore.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace sdkcalltest {

constexpr uint32_t kSelf = 500;
constexpr uint32_t kPeer = 501;
constexpr uint32_t kOther = 502;
constexpr uint32_t kSid = 9000;

// The call front's stand-in: every report as a line, the terminations with the road's direction then.
class FrontRecorder : public SDKCallCoreDelegate {
 public:
  void onCallPrepared() override { add("prepared"); }
  void onCallAccepted(uint32_t uid) override { add("accepted " + std::to_string(uid)); }
  void onCallEstablished(uint32_t uid) override { add("established " + std::to_string(uid)); }
  void onCallRejected(uint32_t uid) override { add("rejected " + std::to_string(uid)); }
  void onCallRequest(uint32_t uid) override { add("request " + std::to_string(uid)); }
  void onCallTerminatedReason(int32_t reason) override {
    add("end " + std::to_string(reason));
    directionAtEnd = road ? road->getCallDirection() : -1;
  }
  void add(std::string line) { lines.push_back(std::move(line)); }

  SDKCallCore* road = nullptr;
  std::vector<std::string> lines;
  int32_t directionAtEnd = -1;
};

class RoadTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    ASSERT_TRUE(connectLink());
    storage = std::make_shared<CoreStorage>();
    storage->setLoggedIn(true);
    storage->authStorage()->setUid(kSelf);
    storage->authStorage()->setCookie(platform::Bytes{'c', 'k'});
    road = std::make_unique<SDKCallCore>(std::make_unique<CallWrapper>(link),
                                         std::make_unique<VoIPWrapper>(link), storage);
    front.road = road.get();
    road->setDelegate(&front);
  }
  void TearDown() override {
    road.reset();
    LinkPeerTest::TearDown();
  }

  int32_t state() const { return road->currentStateType(); }
  CallStateBase& current() { return *road->currentState(); }
  CallWrapperDelegate& sessionAnswers() { return *road->callWrapper().delegate(); }
  VoIPWrapperDelegate& voipAnswers() { return *road->voipWrapper().delegate(); }

  // Brings the road into a state the way calls do: an outgoing session call for Connecting, Waiting and
  // Connected, an incoming one for Initializing and Ready.
  void enter(int32_t type) {
    switch (type) {
      case kCallStateIdle:
        break;
      case kCallStateInitializing:
        sessionAnswers().onIncomingCallRequest(kPeer, kSid, 1);
        break;
      case kCallStateReady:
        enter(kCallStateInitializing);
        current().onMediaInitialzed();
        break;
      case kCallStateConnecting:
        road->call(kPeer, kCallProtoSession);
        break;
      case kCallStateWaiting:
        enter(kCallStateConnecting);
        current().onMediaInitialzed();
        break;
      case kCallStateConnected:
        enter(kCallStateWaiting);
        current().onCallAccepted(kPeer);
        break;
    }
    ASSERT_EQ(state(), type);
    runUntilIdle();
    front.lines.clear();
  }

  void postLogin(bool loggedIn) {
    platform::Value::Dictionary info;
    info[kLoginStateLoggedinKey] = platform::Value(loggedIn);
    platform::NotificationCenter::defaultCenter().post(kLoginStateNotification, nullptr,
                                                       platform::Value(info));
  }

  // The session-call and VoIP envelopes the front end receives from `action`: "type" or "282/kind".
  std::vector<std::string> sent(const std::function<void()>& action) {
    envelopesSentBy([] {});  // what earlier steps sent is not counted
    std::vector<std::string> out;
    for (const auto& e : envelopesSentBy(action)) {
      const int type = static_cast<int>(e.type());
      out.push_back(type == VoIPWrapper::kEnvelopeType ? "282/" + std::to_string(e.voip_proto().uri())
                                                       : std::to_string(type));
    }
    return out;
  }

  std::shared_ptr<CoreStorage> storage;
  std::unique_ptr<SDKCallCore> road;
  FrontRecorder front;
};

}  // namespace sdkcalltest
