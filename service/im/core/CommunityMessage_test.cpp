// Community notices over a real link: acknowledged at once, then admitted by platform and version.
#include <gtest/gtest.h>

#include "service/im/core/CommunityMessageWrapper.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/link/LinkTestSupport.h"
#include "utils/device/CoreUtils.h"

namespace {

using KvProtos::KvProto;

class Collector : public CommunityMessageCoreDelegate {
 public:
  void onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& message) override {
    messages.push_back(message);
  }
  std::vector<std::shared_ptr<CommunityMessage>> messages;
};

KvProto notice(uint32_t id, std::optional<std::string> body) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(249));
  p.mutable_system_message_info2_notify()->set_msg_id(id);
  if (body) p.mutable_system_message_info2_notify()->set_text(*body);
  return p;
}

std::string body(const std::string& platform, const std::string& from, std::optional<std::string> to,
                 const std::string& content = "<message>hello</message>") {
  std::string b = "<platform>" + platform + "</platform><from_version>" + from + "</from_version>";
  if (to) b += "<to_version>" + *to + "</to_version>";
  return b + "<content>" + content + "</content>";
}

class CommunityMessageTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    ASSERT_TRUE(connectLink());
    core = std::make_unique<CommunityMessageCore>(link);
    core->setDelegate(&collector);
  }
  void TearDown() override {
    core.reset();
    LinkPeerTest::TearDown();
  }
  std::vector<uint32_t> acks() {
    std::vector<uint32_t> out;
    for (const auto& r : peer.receivedOfType(294)) out.push_back(r.proto.system_message_info2_ack().msg_id());
    return out;
  }

  Collector collector;
  std::unique_ptr<CommunityMessageCore> core;
};

TEST_F(CommunityMessageTest, EveryNoticeIsAcknowledgedAndOnlyTheAdmittedAreReported) {
  ASSERT_EQ(CoreUtils::getAppVersion(), "1.0.0");  // the bundle the tests run with
  const struct {
    std::string body;
    bool admitted;
  } cases[] = {
      {body("all", "1.0.0", "1.0.0"), true},
      {body("iphone", "0.9.0", std::nullopt), true},
      {body("iphone", "1.0.1", "3.0.0"), false},
      {body("all", "0.1.0", "0.9.9"), false},
      {body("android", "0.1.0", std::nullopt), false},
      {body("all", "garbage", std::nullopt), true},  // not three parts: 0, admitted by the lower bound
      {body("all", "0.0.1", "2.0"), true},           // an upper bound that is not three parts: none
      {body("all", "0.0.1", std::nullopt, "no message"), false},
      {"<platform>all</platform><content><message>x</message></content>", false},  // no from_version
      {"<platform>all<from_version>1.0.0</from_version>", false},                  // broken tags
  };
  uint32_t id = 100;
  std::vector<uint32_t> expectedAcks, expectedReports;
  for (const auto& c : cases) {
    ++id;
    ASSERT_TRUE(peer.send(activeSession(), notice(id, c.body)));
    expectedAcks.push_back(id);
    if (c.admitted) expectedReports.push_back(id);
  }
  ASSERT_TRUE(runUntil([&] { return acks().size() == expectedAcks.size(); }));
  EXPECT_EQ(acks(), expectedAcks);
  std::vector<uint32_t> reported;
  for (const auto& m : collector.messages) reported.push_back(static_cast<uint32_t>(*m->messageid()));
  EXPECT_EQ(reported, expectedReports);
}

TEST_F(CommunityMessageTest, TheRecordCarriesTitleContentLogoAndArrivalTime) {
  const auto now = platform::Clock::current().nowSeconds();
  ASSERT_TRUE(peer.send(activeSession(), notice(7, "<title>news</title><logo>http://l/1.png</logo>" +
                                                       body("all", "0.0.1", std::nullopt))));
  ASSERT_TRUE(
      peer.send(activeSession(), notice(8, body("all", "0.0.1", std::nullopt, "<message>二</message>"))));
  ASSERT_TRUE(runUntil([&] { return collector.messages.size() == 2; }));
  const auto& first = *collector.messages[0];
  EXPECT_EQ(first.title(), "news");
  EXPECT_EQ(first.content(), "hello");
  EXPECT_EQ(first.reserve3(), "http://l/1.png");
  EXPECT_EQ(first.time(), now);
  for (auto v : {first.read_status(), first.deal_status(), first.reserve1(), first.reserve2(),
                 first.message_flag(), first.message_type()})
    EXPECT_EQ(v, 0);
  const auto& second = *collector.messages[1];
  EXPECT_EQ(second.title(), "社区消息");
  EXPECT_EQ(second.content(), "二");
  EXPECT_EQ(second.reserve3(), std::nullopt);
}

TEST_F(CommunityMessageTest, ANoticeWithoutBodyIsConsumedButNeitherAcknowledgedNorReported) {
  kivotest::LogCapture log;
  ASSERT_TRUE(peer.send(activeSession(), notice(9, std::nullopt)));
  ASSERT_TRUE(peer.send(activeSession(), notice(10, body("all", "0.0.1", std::nullopt))));
  ASSERT_TRUE(runUntil([&] { return collector.messages.size() == 1; }));
  ASSERT_TRUE(runUntil([&] { return !acks().empty(); }));  // the acknowledgement is on its way
  EXPECT_EQ(acks(), std::vector<uint32_t>{10});
  EXPECT_TRUE(log.contains("No any message detected"));

  // Offered directly: only type 249 of kind 1 is the wrapper's, consumed even without its notice.
  CommunityMessageWrapper wrapper(link);
  KvProto bare;
  bare.set_type(static_cast<KvProto::Type>(249));
  EXPECT_TRUE(wrapper.handleProtocol(ProxyProtocol::protocolWithKvProto(bare)));  // no delegate
  Collector other;
  wrapper.setDelegate(&other);
  EXPECT_TRUE(wrapper.handleProtocol(ProxyProtocol::protocolWithKvProto(bare)));
  EXPECT_TRUE(log.contains("No system_message_info2_notify detected"));
  bare.set_type(static_cast<KvProto::Type>(294));
  EXPECT_FALSE(wrapper.handleProtocol(ProxyProtocol::protocolWithKvProto(bare)));
  EXPECT_FALSE(wrapper.handleProtocol(std::make_shared<ProxyProtocol>()));
  EXPECT_TRUE(other.messages.empty());
}

}  // namespace
