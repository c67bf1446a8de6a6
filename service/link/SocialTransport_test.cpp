// Social envelopes through the transparent channel: a request out and its answer back over the loopback
// front end, and what a consumer refuses to read.
#include "service/link/SocialTransport.h"

#include <gtest/gtest.h>

#include "service/link/TransmitCore.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;
using KvSocProtos::KvSoc;

// A social consumer in the shape the sharing, channel and user-information wrappers take: it answers YES
// to the social types it consumes and NO to everything else.
class FansCountConsumer : public BaseWrapper {
 public:
  // Registration happens in BaseWrapper, so the order in which wrappers are constructed on a link
  // decides which of them sees a message first.
  explicit FansCountConsumer(std::shared_ptr<ProtoLink> link) : BaseWrapper(std::move(link)) {}
  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override {
    // Both refusals answer false: a message that carries no readable social envelope, and a social
    // envelope of another type. Either way a later wrapper can still take the message.
    auto envelope = socialEnvelopeOf(*protocol);
    if (!envelope || envelope->type() != KvSoc::SOC_FANS_COUNT_ACK) return false;
    answers.push_back(envelope->fans_count_ack());
    return true;
  }
  std::vector<KvSocProtos::FansCountAck> answers;
};

std::string hex(const std::string& bytes) {
  std::string out;
  // Room for two hex digits, a space and the terminating zero.
  char buf[4];
  // The bytes are read as unsigned, since a negative char would be widened to a negative int and
  // print as more than two digits.
  for (unsigned char c : bytes) {
    snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  // Drops the space after the last byte; the check keeps pop_back away from an empty string.
  if (!out.empty()) out.pop_back();
  return out;
}

class SocialTransportTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    // The front end answers a fans-count request inside a type-280 notice of transmit type 1.
    peer.onType(KvProto::TRANSMIT_DATA_SEND, [](const KvProto& in, kivotest::FrontendSession& s) {
      // Requests that are not social, do not parse or ask for something else get no answer, so a
      // test waiting for one would time out.
      if (in.transmit_data_send().type() != KvProtos::TRANSMIT_TYPE_SOCIAL) return;
      KvSoc request;
      if (!request.ParseFromString(in.transmit_data_send().data()) ||
          request.type() != KvSoc::SOC_FANS_COUNT_REQ)
        return;
      KvSoc answer;
      answer.set_type(KvSoc::SOC_FANS_COUNT_ACK);
      // The uid is echoed from the request, which lets a test tell which request an answer belongs
      // to.
      answer.mutable_fans_count_ack()->set_uid(request.fans_count_req().uid());
      answer.mutable_fans_count_ack()->set_fans_count(321);
      s.send(linktest::transmitNotify(1, answer.SerializeAsString()));
    });
  }
};

TEST_F(SocialTransportTest, RequestAndAnswerTravelAsTransmitTypeOne) {
  TransmitCore core(link);  // declines transmit type 1, so the consumer after it sees the answer
  FansCountConsumer consumer(link);
  ASSERT_TRUE(connectLink());

  // The first request carries an empty sub-message: the type is the only field written inside the
  // envelope, which makes its exact bytes easy to check below.
  KvSoc empty;
  empty.set_type(KvSoc::SOC_FANS_COUNT_REQ);
  empty.mutable_fans_count_req();
  ASSERT_TRUE(sendSocialEnvelope(*link, empty));
  KvSoc request;
  request.set_type(KvSoc::SOC_FANS_COUNT_REQ);
  request.mutable_fans_count_req()->set_uid(4242);
  ASSERT_TRUE(sendSocialEnvelope(*link, request));

  // The two answers differ by uid: the first request set none and is echoed as the default 0, the
  // second is echoed as 4242.
  ASSERT_TRUE(runUntil([&] { return consumer.answers.size() == 2; }));
  EXPECT_EQ(consumer.answers[0].uid(), 0u);
  EXPECT_EQ(consumer.answers[1].uid(), 4242u);
  EXPECT_EQ(consumer.answers[1].fans_count(), 321u);

  const auto sent = peer.receivedOfType(KvProto::TRANSMIT_DATA_SEND);
  ASSERT_EQ(sent.size(), 2u);
  const auto& carrier = sent[0].proto.transmit_data_send();
  EXPECT_EQ(carrier.type(), KvProtos::TRANSMIT_TYPE_SOCIAL);
  // The type must be written explicitly although social is also the default, while the number is
  // left unset by sendSocialEnvelope.
  EXPECT_TRUE(carrier.has_type());
  EXPECT_FALSE(carrier.has_number());
  // The tag C2 02 is 0x42 + 2 * 128 = 322, which is 40 * 8 + 2: field 40, length-delimited,
  // followed by the length 0.
  EXPECT_EQ(hex(carrier.data()), "08 27 C2 02 00");  // type 39, an empty request in field 40
}

TEST_F(SocialTransportTest, EnvelopeWithoutItsTypeIsNotSent) {
  // The link is up here, so the first refusal can only come from the envelope check and not from
  // the connection.
  ASSERT_TRUE(connectLink());
  KvSoc untyped;
  untyped.mutable_fans_count_req()->set_uid(1);
  EXPECT_FALSE(sendSocialEnvelope(*link, untyped));
  EXPECT_TRUE(log->contains("lacks a required field"));
  // From here the envelope is complete and the link is down, which exercises the other way to get
  // false: the result of writeProto is handed back unchanged.
  link->disconnect();
  KvSoc request;
  request.set_type(KvSoc::SOC_FANS_COUNT_REQ);
  request.mutable_fans_count_req();
  EXPECT_FALSE(sendSocialEnvelope(*link, request));  // link down
}

// One good notice is read first, so that each refusal below comes from the single thing changed in
// it and not from the sample itself.
TEST(SocialEnvelopeOfTest, ReadsOnlyCompleteSocialNotices) {
  KvSoc answer;
  answer.set_type(KvSoc::SOC_SHARING_BIND_WEIBO_ACK);
  answer.mutable_sharing_bind_weibo_ack()->set_result(KvSocProtos::Result(2));
  const std::string good = answer.SerializeAsString();

  auto read = socialEnvelopeOf(ProxyProtocol(linktest::transmitNotify(1, good)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->type(), KvSoc::SOC_SHARING_BIND_WEIBO_ACK);
  EXPECT_EQ(read->sharing_bind_weibo_ack().result(), 2);

  // The type says notice but the notice message is absent; reading it would give the defaults, so
  // only the presence check in socialEnvelopeOf rejects it as such.
  KvProto bare;
  bare.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  KvProto sendNotNotice = linktest::transmitSend(1, good);
  struct Case {
    const char* name;
    ProxyProtocol protocol;
  };
  // The wrong carriers are refused before any parsing. The data cases fail in the parser: the
  // garbage is a tag that never ends, and the truncated copy has a nested message whose length
  // promises one byte more than is left.
  const Case refused[] = {
      {"other transmit type", ProxyProtocol(linktest::transmitNotify(4, good))},
      {"a send, not a notice", ProxyProtocol(sendNotNotice)},
      {"no notice at all", ProxyProtocol(bare)},
      {"empty data: no type", ProxyProtocol(linktest::transmitNotify(1, ""))},
      {"garbage", ProxyProtocol(linktest::transmitNotify(1, "\xff\xff"))},
      {"truncated", ProxyProtocol(linktest::transmitNotify(1, good.substr(0, good.size() - 1)))},
      {"type missing", ProxyProtocol(linktest::transmitNotify(1, good.substr(2)))},
      {"kind 0", ProxyProtocol()},
  };
  for (const auto& c : refused) EXPECT_FALSE(socialEnvelopeOf(c.protocol)) << c.name;
}

}  // namespace
