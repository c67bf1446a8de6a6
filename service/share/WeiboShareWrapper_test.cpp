/*
 * Checks the wrapper at both ends of the link. One case sends the five requests through a
 * WeiboShareCore and reads the envelopes that reached the service; the others deliver answers and
 * look at what the delegate recorded. A second wrapper registered behind the first collects the
 * notices it did not consume, so a message can be shown to have been either handled or passed on.
 */
#include "service/share/WeiboShareWrapper.h"

#include <gtest/gtest.h>

#include "service/share/WeiboShareCore.h"
#include "testing/support/service/share/ShareTestSupport.h"

namespace {

using KvProtos::KvProto;
using KvSocProtos::KvSoc;

// Writes each callback as a short text, so both the order and the arguments can be compared. For
// bind and unbind the result comes first and the account type second: "bind 3 0" is result 3 for
// type 0. The account and public lists share one field, so the later call overwrites the earlier.
struct Recorder : WeiboShareCoreDelegate {
  std::vector<std::string> calls;
  WeiBoInfoList infos;
  WeiBoShareTemplateList templates;
  void handleWeiboInfo(const WeiBoInfoList& a) override {
    calls.push_back("info");
    infos = a;
  }
  void handleWeiboPublicInfo(const WeiBoInfoList& a) override {
    calls.push_back("public");
    infos = a;
  }
  void handleWeiboTemplateInfo(const WeiBoShareTemplateList& t) override {
    calls.push_back("template");
    templates = t;
  }
  void handleWeiboUnBindResult(int r, int t) override { calls.push_back("unbind " + std::to_string(r) + " " + std::to_string(t)); }
  void handleWeiboBindResult(int r, int t) override { calls.push_back("bind " + std::to_string(r) + " " + std::to_string(t)); }
};

// A wrapper registered after the share wrapper: what reaches it was left alone.
struct Later : BaseWrapper {
  std::vector<KvProto> seen;
  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& p) override {
    // Keeps only transparent-data notices; other traffic on the link would upset the counts.
    if (p->type() == ProxyProtocol::kTypeKvProto && p->kvProto().type() == KvProto::TRANSMIT_DATA_NOTIFY)
      seen.push_back(p->kvProto());
    return false;
  }
};

// Wraps an envelope as the front end would deliver it. The transmit type is a parameter so that a
// valid social message can also be sent under the wrong kind.
KvProto notice(int transmitType, const KvSoc& envelope) {
  KvProto out;
  out.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  out.mutable_transmit_data_notify()->set_type(static_cast<KvProtos::TransmitType>(transmitType));
  out.mutable_transmit_data_notify()->set_data(envelope.SerializeAsString());
  return out;
}

class WeiboShareWrapperTest : public sharetest::ShareTest {
 protected:
  // The order matters: the login brings the link up first, and the later wrapper is made after the
  // core so that it is registered behind the share wrapper.
  void SetUp() override {
    ShareTest::SetUp();
    loginAlice();
    core = std::make_unique<WeiboShareCore>();
    core->setDelegate(&recorder);
    later = std::make_unique<Later>();
  }
  // Both wrappers go before the base fixture takes down what they are registered with.
  void TearDown() override {
    later.reset();
    core.reset();
    ShareTest::TearDown();
  }
  // Needs at least one request of that type to have arrived, since back() on an empty list is
  // undefined.
  KvSoc lastOf(int socialType) { return social->requestsOfType(socialType).back().envelope; }

  Recorder recorder;
  std::unique_ptr<WeiboShareCore> core;
  std::unique_ptr<Later> later;
};

TEST_F(WeiboShareWrapperTest, EachRequestReachesTheFrontEndWithItsSocialTypeAndFields) {
  ASSERT_TRUE(core->bindWeibo(2, "PUB", "PRIV"));
  ASSERT_TRUE(core->unbindWeibo(3));
  ASSERT_TRUE(core->queryWeiboAccount());
  ASSERT_TRUE(core->queryWeiboTemplate());
  // The second id needs 33 bits, which makes the narrowing to 32 visible.
  ASSERT_TRUE(core->queryWeiboPublicInfo(std::vector<int64_t>{7, 0x1FFFFFFFFLL}, std::vector<int>{1, 2, 4, 3}));
  // Waiting for the last request sent is enough for the four before it, because the link keeps
  // their order.
  ASSERT_TRUE(waitSocial(KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ));

  const auto sends = peer.receivedOfType(KvProto::TRANSMIT_DATA_SEND);
  ASSERT_FALSE(sends.empty());
  EXPECT_EQ(sends.back().proto.transmit_data_send().type(), KvProtos::TRANSMIT_TYPE_SOCIAL);
  EXPECT_FALSE(sends.back().proto.transmit_data_send().has_number());

  const auto bind = lastOf(KvSoc::SOC_SHARING_BIND_WEIBO_REQ).sharing_bind_weibo_req().account();
  EXPECT_EQ(bind.type(), 2);
  EXPECT_EQ(bind.private_content(), "PRIV");
  EXPECT_EQ(bind.public_content(), "PUB");
  EXPECT_EQ(lastOf(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ).sharing_unbind_weibo_req().type(), 3);
  EXPECT_EQ(lastOf(KvSoc::SOC_SHARING_WEIBO_REQ).sharing_weibo_req().types_size(), 0);
  EXPECT_EQ(social->requestsOfType(KvSoc::SOC_SHARING_TEMPLATE_REQ).size(), 1u);
  const auto pub = lastOf(KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ).sharing_weibo_public_req();
  ASSERT_EQ(pub.field_1_size(), 2);
  EXPECT_EQ(pub.field_1(1), 0xFFFFFFFFu);  // each id's value as unsigned 32-bit
  ASSERT_EQ(pub.types_size(), 4);
  EXPECT_EQ(pub.types(0), 1);
  EXPECT_EQ(pub.types(2), 4);
  // An account type the service does not know is not sent.
  EXPECT_FALSE(core->unbindWeibo(9));
}

TEST_F(WeiboShareWrapperTest, EachAnswerReachesTheDelegateAndOthersAreLeftToTheWrappersAfter) {
  KvSoc bindAck;
  bindAck.set_type(KvSoc::SOC_SHARING_BIND_WEIBO_ACK);
  // With no account in the answer, the type reported to the delegate falls back to 0.
  bindAck.mutable_sharing_bind_weibo_ack()->set_result(KvSocProtos::RESULT_3);  // no account
  KvSoc unbindAck;
  unbindAck.set_type(KvSoc::SOC_SHARING_UNBIND_WEIBO_ACK);
  unbindAck.mutable_sharing_unbind_weibo_ack()->set_result(KvSocProtos::RESULT_0);
  unbindAck.mutable_sharing_unbind_weibo_ack()->set_type(KvSocProtos::WEIBO_TYPE_RENREN);
  KvSoc list;
  list.set_type(KvSoc::SOC_SHARING_WEIBO_ACK);
  auto* a = list.mutable_sharing_weibo_ack()->add_accounts();
  a->set_type(KvSocProtos::WEIBO_TYPE_SINA);
  a->set_public_content("pub");
  // C3 announces a two-byte sequence, but 28 is not a continuation byte. The private text should
  // be dropped while the account and its public text survive.
  a->set_private_content(std::string("\xC3\x28", 2));  // not UTF-8
  KvSoc templateUnderItsOwnType;
  templateUnderItsOwnType.set_type(KvSoc::SOC_SHARING_TEMPLATE_ACK);  // 64: the client handles 63 only
  templateUnderItsOwnType.mutable_sharing_template_ack()->add_templates()->set_content("x");
  KvSoc photos;
  photos.set_type(KvSoc::SOC_SINGER_PHOTO_ACK);
  photos.mutable_singer_photo_ack();

  for (const auto& e : {bindAck, unbindAck, list}) ASSERT_TRUE(peer.send(notice(1, e)));
  ASSERT_TRUE(peer.send(notice(1, templateUnderItsOwnType)));
  ASSERT_TRUE(peer.send(notice(1, photos)));
  ASSERT_TRUE(peer.send(notice(2, list)));  // another transmit kind
  KvProto truncated = notice(1, list);
  auto* bytes = truncated.mutable_transmit_data_notify()->mutable_data();
  // Dropping three bytes leaves the nested lengths pointing past the end, so the envelope no
  // longer parses and the notice is passed on.
  bytes->resize(bytes->size() - 3);
  ASSERT_TRUE(peer.send(truncated));  // a social message cut short is no answer of ours
  // Four of the seven notices should be left over: the template under its own type, the photos,
  // the other transmit kind and the truncated one. They were sent after the three real answers, so
  // once they are here the recorder's calls are complete too.
  ASSERT_TRUE(runUntil([&] { return later->seen.size() >= 4; }));

  ASSERT_EQ(recorder.calls.size(), 3u);
  EXPECT_EQ(recorder.calls[0], "bind 3 0");
  EXPECT_EQ(recorder.calls[1], "unbind 0 3");
  EXPECT_EQ(recorder.calls[2], "info");
  ASSERT_EQ(recorder.infos.size(), 1u);
  EXPECT_EQ(recorder.infos[0]->publicContent, "pub");
  EXPECT_FALSE(recorder.infos[0]->privateContent);
  ASSERT_EQ(later->seen.size(), 4u);
  KvSoc passed;
  // The second leftover is parsed again to show that its payload was passed on intact.
  ASSERT_TRUE(passed.ParseFromString(later->seen[1].transmit_data_notify().data()));
  EXPECT_EQ(passed.type(), KvSoc::SOC_SINGER_PHOTO_ACK);
  EXPECT_EQ(later->seen[2].transmit_data_notify().type(), 2);
}

TEST_F(WeiboShareWrapperTest, AnEmptyAccountListIsDeliveredAndTemplatesComeUnderTheirRequestsType) {
  // Type 5 lies outside the account types 0 to 4; a template's type is passed on without that
  // check.
  social->setTemplates({{5, "tpl"}});
  ASSERT_TRUE(core->queryWeiboAccount());
  ASSERT_TRUE(core->queryWeiboTemplate());
  ASSERT_TRUE(runUntil([&] { return recorder.calls.size() >= 2; }));
  EXPECT_EQ(recorder.calls[0], "info");
  // The call itself is the point: an empty list must reach the delegate, or stored accounts would
  // never be cleared.
  EXPECT_TRUE(recorder.infos.empty());
  EXPECT_EQ(recorder.calls[1], "template");
  ASSERT_EQ(recorder.templates.size(), 1u);
  EXPECT_EQ(recorder.templates[0]->type, 5u);
  EXPECT_EQ(recorder.templates[0]->content, "tpl");
  // Both answers were consumed, so nothing reached the wrapper behind.
  EXPECT_TRUE(later->seen.empty());
}

}  // namespace
