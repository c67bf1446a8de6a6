// Envelope types that several wrappers share reach their owner whatever order the wrappers registered in:
// the call, VoIP and phone-book wrappers decline every type that is not their own, and the VoIP wrapper
// declines the kinds of type 282 that this client only sends.
#include <gtest/gtest.h>

#include "testing/support/service/im/call/CallTestSupport.h"
#include "testing/support/service/im/phonebook/PhoneBookTestSupport.h"
#include "service/im/phonebook/PhoneBookWrapper.h"
#include "testing/fixture/Hex.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;

KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

KvProto voip(int32_t kind, const std::string& payload) {
  KvProto p = envelope(VoIPWrapper::kEnvelopeType);
  p.mutable_voip_proto()->set_uri(kind);
  p.mutable_voip_proto()->set_payload(payload);
  return p;
}

class SharedTypesTest : public linktest::LinkPeerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    ASSERT_TRUE(connectLink());
  }
  void TearDown() override {
    voipWrapper.reset();
    callWrapper.reset();
    phoneBookWrapper.reset();
    other.reset();
    LinkPeerTest::TearDown();
  }
  void makeOurs() {
    voipWrapper = std::make_unique<VoIPWrapper>(link, &calls);
    callWrapper = std::make_unique<CallWrapper>(link, &calls);
    phoneBookWrapper = std::make_unique<PhoneBookWrapper>(link, &phoneBook);
  }

  calltest::Recorder calls;
  phonebooktest::Recorder phoneBook;
  std::unique_ptr<VoIPWrapper> voipWrapper;
  std::unique_ptr<CallWrapper> callWrapper;
  std::unique_ptr<PhoneBookWrapper> phoneBookWrapper;
  std::unique_ptr<linktest::RecordingWrapper> other;
};

TEST_P(SharedTypesTest, SharedTypesPassOnToTheWrapperThatOwnsThem) {
  // Another feature's wrapper that takes the shared types and declines the rest.
  auto takesShared = [](const ProxyProtocol& p) {
    const int type = static_cast<int>(p.kvProto().type());
    return type == 214 || type == 243 || type == 280 || type == VoIPWrapper::kEnvelopeType;
  };
  if (GetParam()) {
    makeOurs();
    other = std::make_unique<linktest::RecordingWrapper>(link, takesShared);
  } else {
    other = std::make_unique<linktest::RecordingWrapper>(link, [takesShared](const ProxyProtocol& p) {
      // Registered first, it leaves the VoIP kinds this client receives to the VoIP wrapper.
      return takesShared(p) &&
             !(p.kvProto().type() == VoIPWrapper::kEnvelopeType && p.kvProto().voip_proto().uri() == 11);
    });
    makeOurs();
  }
  const uint64_t session = activeSession();
  for (const auto& p : {envelope(214), envelope(243), envelope(280), voip(4, kivotest::wire("0a00")),
                        voip(1, kivotest::wire("0a00")), voip(11, kivotest::wire("0a04 0a027531"))})
    ASSERT_TRUE(peer.send(session, p));
  ASSERT_TRUE(runUntil([&] { return calls.has("bye "); }));
  ASSERT_TRUE(runUntil([&] { return other->types().size() >= 5; }));
  const auto types = other->types();
  EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 5), (std::vector<int>{214, 243, 280, 282, 282}));
  EXPECT_EQ(other->seen[3]->kvProto().voip_proto().uri(), 4);
  EXPECT_EQ(other->seen[4]->kvProto().voip_proto().uri(), 1);
  EXPECT_EQ(calls.calls, std::vector<std::string>{"bye u1"});
  EXPECT_TRUE(phoneBook.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, SharedTypesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OursFirst" : "OursLast"; });

}  // namespace
