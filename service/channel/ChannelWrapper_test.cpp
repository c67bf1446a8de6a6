// The channel wrapper on its own: which envelope types it takes, what it hands its delegate, and that an
// envelope missing its message or result is consumed without reaching the delegate.
#include "service/channel/ChannelWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fixture/KivoTest.h"

namespace {

using KvProtos::KvProto;

// Notes the name of each overridden operation in call order. Operations not overridden keep their
// empty base bodies, so a call to one of them leaves no trace; a new case that expects such a call
// needs an override here first.
struct Recorder : ChannelWrapperDelegate {
  std::vector<std::string> calls;
  void onJoinSessionAck(const KvProtos::JoinSessionAck&) override { calls.push_back("JoinSessionAck"); }
  void onSubSessionChanged(const KvProtos::SubSessionChanged&) override {
    calls.push_back("SubSessionChanged");
  }
  void onSubSessionDetailChanged(const KvProtos::SubSessionDetailChanged&) override {
    calls.push_back("SubSessionDetailChanged");
  }
  void onImUserChannelChanged(const KvProtos::ImUserChannelChanged&) override {
    calls.push_back("ImUserChannelChanged");
  }
  void onJoinSessionReal(const KvProtos::JoinSessionReal&) override { calls.push_back("JoinSessionReal"); }
};

// Gives each test a fresh wrapper on a link that nothing here starts, with the recorder as
// delegate. Envelopes are handed straight to the wrapper, so no server is involved.
class ChannelWrapperTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    link = std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                       std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
    // The wrapper gets a plain pointer to the recorder, which therefore has to outlive it.
    wrapper = std::make_unique<ChannelWrapper>(link, &recorder);
  }
  void TearDown() override {
    // The wrapper goes first, while its link and delegate still exist; the base fixture is torn
    // down last, reversing SetUp.
    wrapper.reset();
    link.reset();
    KivoTest::TearDown();
  }
  // Packs the message as a ProxyProtocol and uses the public handleProtocol, so the whole dispatch
  // is covered. The result tells whether the envelope was consumed.
  bool feed(const KvProto& proto) {
    return wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(proto));
  }

  // Members are destroyed in reverse order, so declaring the wrapper last keeps the recorder alive
  // for as long as the wrapper can point to it.
  std::shared_ptr<ProtoLink> link;
  Recorder recorder;
  std::unique_ptr<ChannelWrapper> wrapper;
};

// Each case checks two independent things: whether the envelope is consumed and what the delegate
// hears. All four combinations occur, as being consumed does not imply a call, nor a call being
// consumed.
TEST_F(ChannelWrapperTest, TakesItsTypesAndHandsOnOnlyCompleteMessages) {
  struct Case {
    const char* what;
    KvProto proto;
    bool taken;
    const char* call;  // nullptr: the delegate hears nothing
  };
  std::vector<Case> cases;
  // Each case starts from an empty message that fill completes, so no field leaks from one case to
  // the next.
  auto add = [&](const char* what, auto fill, bool taken, const char* call) {
    KvProto p;
    fill(p);
    cases.push_back({what, p, taken, call});
  };
  add(
      "join answer",
      [](KvProto& p) {
        p.set_type(KvProto::JOIN_SESSION_ACK);
        p.mutable_join_session_ack()->set_result(KvProtos::JoinSessionAck::RESULT_JOINED);
      },
      true, "JoinSessionAck");
  // Only the sid is set, so the message is present but its result is not: the envelope is consumed
  // and the delegate stays silent.
  add(
      "join answer without its result",
      [](KvProto& p) {
        p.set_type(KvProto::JOIN_SESSION_ACK);
        p.mutable_join_session_ack()->set_sid(1001);
      },
      true, nullptr);
  add(
      "join answer type without the message", [](KvProto& p) { p.set_type(KvProto::JOIN_SESSION_ACK); }, true,
      nullptr);
  add(
      "move without its result",
      [](KvProto& p) {
        p.set_type(KvProto::SUB_SESSION_CHANGED);
        p.mutable_sub_session_changed()->set_subsid(1002);
      },
      true, nullptr);
  add(
      "move",
      [](KvProto& p) {
        p.set_type(KvProto::SUB_SESSION_CHANGED);
        p.mutable_sub_session_changed()->set_result(KvProtos::SubSessionChanged::RESULT_MOVED);
      },
      true, "SubSessionChanged");
  // Settings changes have no result to wait for, so a detail with nothing but a sid is already
  // enough to be handed on.
  add(
      "partial settings",
      [](KvProto& p) {
        p.set_type(KvProto::SUB_SESSION_DETAIL_CHANGED);
        p.mutable_sub_session_detail_changed()->mutable_detail()->set_sid(7);
      },
      true, "SubSessionDetailChanged");
  add(
      "confirmation",
      [](KvProto& p) {
        p.set_type(KvProto::JOIN_SESSION_REAL);
        p.mutable_join_session_real();
      },
      true, "JoinSessionReal");
  // Complete and successful, yet not handed on: the delegate has no operation for this type, and
  // the wrapper consumes it all the same.
  add(
      "sub-channel list (dropped)",
      [](KvProto& p) {
        p.set_type(KvProto::SUB_SESSION_LIST_ACK);
        p.mutable_sub_session_list_ack()->set_result(KvProtos::SubSessionListAck::RESULT_SUCCESS);
      },
      true, nullptr);
  // The one case where the delegate is called and the result is still false, which leaves the
  // envelope for the user-information wrapper.
  add(
      "another client took the channel: seen, declined",
      [](KvProto& p) {
        p.set_type(KvProto::IM_USER_CHANNEL_CHANGED);
        p.mutable_im_user_channel_changed()->set_uid(5);
        p.mutable_im_user_channel_changed()->set_kicked(true);
      },
      false, "ImUserChannelChanged");
  add(
      "a login answer is not the channel's", [](KvProto& p) { p.set_type(KvProto::LOGIN_ACK); }, false,
      nullptr);
  add(
      "the category wrapper's type", [](KvProto& p) { p.set_type(KvProto::GUILD_ACK); }, false, nullptr);

  for (const auto& c : cases) {
    // The recorder is shared by all cases, so earlier calls must be cleared or they would count
    // against the next one.
    recorder.calls.clear();
    EXPECT_EQ(feed(c.proto), c.taken) << c.what;
    if (c.call) {
      // Comparing the whole list also catches a second call or an extra operation, not just a
      // missing one.
      EXPECT_EQ(recorder.calls, std::vector<std::string>{c.call}) << c.what;
    } else {
      EXPECT_TRUE(recorder.calls.empty()) << c.what;
    }
  }
}

// The fixture never brings the link up, so each sender must report false to its caller. The three
// calls cover requests with plain arguments, with an optional left out and with none at all.
TEST_F(ChannelWrapperTest, RequestsAreRefusedWhileTheLinkIsDown) {
  EXPECT_FALSE(wrapper->sendJoinSessionReq(1001, false, true));
  EXPECT_FALSE(wrapper->sendVisitSubsession(1002, std::nullopt));
  EXPECT_FALSE(wrapper->sendSessionPWDReq());
}

}  // namespace
