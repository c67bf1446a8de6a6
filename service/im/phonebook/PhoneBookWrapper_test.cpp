// The phone-book wrapper: its five requests as the front end receives them and its five answers as the
// delegate calls they become.
#include "service/im/phonebook/PhoneBookWrapper.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/support/service/im/phonebook/PhoneBookTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

const std::string kNumber = "13800138000";
const std::string kDigestA(32, 'a');
const std::string kDigestB(32, 'b');
const std::string kDigestC(32, 'c');

class PhoneBookWrapperRequestsTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    ASSERT_TRUE(connectLink());
    wrapper = std::make_unique<PhoneBookWrapper>(link, &recorder);
  }
  void TearDown() override {
    wrapper.reset();
    LinkPeerTest::TearDown();
  }

  // "type:envelope hex" of each envelope the front end receives from `action`, up to a marker after it.
  std::vector<std::string> sentBy(const std::function<bool()>& action) {
    peer.clearReceived();
    EXPECT_TRUE(action());
    link->writeProto(ProxyProtocol::protocolWithKvProto(envelope(KvProto::LOGOUT_REQ)));
    EXPECT_TRUE(peerGot(KvProto::LOGOUT_REQ));
    std::vector<std::string> out;
    for (const auto& r : peer.received())
      if (r.ciphered && r.proto.type() != KvProto::LOGOUT_REQ && r.proto.type() != KvProto::HEART_BEAT_REQ &&
          r.proto.type() != KvProto::HEART_BEAT_ACK)
        out.push_back(std::to_string(r.proto.type()) + ":" + hex(r.proto.SerializeAsString()));
    return out;
  }

  phonebooktest::Recorder recorder;
  std::unique_ptr<PhoneBookWrapper> wrapper;
};

TEST_F(PhoneBookWrapperRequestsTest, EachRequestIsOneEnvelopeOfItsType) {
  const std::string number = "0a0b" + hex(kNumber);
  const struct {
    const char* name;
    std::function<bool()> action;
    std::string expected;  // type 1, then the message's envelope field
  } cases[] = {
      // The empty request is present: field 196 with length 0.
      {"queryBindMobile", [&] { return wrapper->queryBindMobile(); }, "195:08c301a20c00"},
      // Field 3: 1 to bind, 3 to move a bound number; field 2 never.
      {"phoneVerify", [&] { return wrapper->phoneVerify(kNumber, false); },
       "80:0850"
       "8a050f" +
           number + "1801"},
      {"phoneVerify rebind", [&] { return wrapper->phoneVerify(kNumber, true); },
       "80:0850"
       "8a050f" +
           number + "1803"},
      // Types 139 and 140 travel in fields 150 and 151.
      {"verifySMSCode", [&] { return wrapper->verifySMSCode(kNumber, "123456"); },
       "139:088b01"
       "b20917" +
           number +
           "1206313233343536"
           "2002"},
      {"updateContactReq empty", [&] { return wrapper->updateContactReq({}, 4); },
       "209:08d101"
       "920d021804"},
      {"updateContactReq three digests",
       [&] {
         return wrapper->updateContactReq({kDigestA, kDigestB, kDigestC}, 2);
       },
       "209:08d101"
       "920d68"
       "0a20" +
           hex(kDigestA) + "0a20" + hex(kDigestB) + "0a20" + hex(kDigestC) + "1802"},
      {"searchContactReq", [&] { return wrapper->searchContactReq(1); },
       "197:08c501"
       "b20c020801"},
      {"searchContactReq by the user", [&] { return wrapper->searchContactReq(0); },
       "197:08c501"
       "b20c020800"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sentBy(c.action), std::vector<std::string>{c.expected});
  }
}

TEST_F(PhoneBookWrapperRequestsTest, EveryRequestAnswersNoWhileTheLinkIsDown) {
  auto down = makeLink("127.0.0.1", {"127.0.0.1"});
  PhoneBookWrapper offline(down, &recorder);
  EXPECT_FALSE(offline.queryBindMobile());
  EXPECT_FALSE(offline.phoneVerify(kNumber, false));
  EXPECT_FALSE(offline.verifySMSCode(kNumber, "1"));
  EXPECT_FALSE(offline.updateContactReq({kDigestA}, 0));
  EXPECT_FALSE(offline.searchContactReq(0));
}

class PhoneBookWrapperAnswersTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    wrapper = std::make_unique<PhoneBookWrapper>(&recorder);
  }
  void TearDown() override {
    wrapper.reset();
    KivoTest::TearDown();
  }
  bool offer(const KvProto& p) { return wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p)); }

  phonebooktest::Recorder recorder;
  std::unique_ptr<PhoneBookWrapper> wrapper;
  kivotest::LogCapture log;
};

TEST_F(PhoneBookWrapperAnswersTest, EachAnswerIsOneDelegateCall) {
  const struct {
    const char* name;
    std::function<KvProto()> make;
    std::string expected;
  } cases[] = {
      {"bound number",
       [] {
         auto p = envelope(196);
         auto* ack = p.mutable_get_bind_mobile_ack();
         ack->set_result(KvProtos::GetBindMobileAck::RESULT_BOUND);
         ack->set_user("kivo");
         ack->set_password("pw");
         ack->set_mobile(kNumber);
         return p;
       },
       "bind 0 'kivo' 'pw' '13800138000'"},
      {"no bound number",
       [] {
         auto p = envelope(196);
         p.mutable_get_bind_mobile_ack()->set_result(KvProtos::GetBindMobileAck::RESULT_NOT_BOUND);
         return p;
       },
       "bind 1 '' '' ''"},
      {"code sent for a new number",
       [] {
         auto p = envelope(81);
         p.mutable_im_phone_verify_ack()->set_result(KvProtos::ImPhoneVerifyAck::RESULT_CODE_SENT);
         p.mutable_im_phone_verify_ack()->set_is_new(true);
         return p;
       },
       "verify 0 1 ''"},
      {"number of another account",
       [] {
         auto p = envelope(81);
         p.mutable_im_phone_verify_ack()->set_result(KvProtos::ImPhoneVerifyAck::RESULT_ALREADY_BOUND);
         p.mutable_im_phone_verify_ack()->set_is_new(false);
         p.mutable_im_phone_verify_ack()->set_old_owner("1003");
         return p;
       },
       "verify 7 0 '1003'"},
      // The bound number is field 8, not field 2.
      {"code checked",
       [] {
         auto p = envelope(140);
         p.mutable_register_ack()->set_result(KvProtos::RegisterAck::RESULT_BOUND);
         p.mutable_register_ack()->set_extra_text("other");
         p.mutable_register_ack()->set_mobile(kNumber);
         return p;
       },
       "sms 0 '13800138000'"},
      {"batch stored",
       [] {
         auto p = envelope(210);
         p.mutable_update_contact_ack()->set_result(KvProtos::UpdateContactAck::RESULT_STORED);
         p.mutable_update_contact_ack()->set_seq(2);
         return p;
       },
       "update 0 2"},
      {"no matches",
       [] {
         auto p = envelope(198);
         p.mutable_search_contact_ack()->set_result(KvProtos::SearchContactAck::RESULT_SUCCESS);
         p.mutable_search_contact_ack()->set_is_auto_search(1);
         return p;
       },
       "search 0 [] 1"},
      // A user id keeps its bits in a signed number; a text ends at its first zero byte.
      {"matches",
       [] {
         auto p = envelope(198);
         auto* ack = p.mutable_search_contact_ack();
         ack->set_result(KvProtos::SearchContactAck::RESULT_SUCCESS);
         auto* a = ack->add_relationships();
         a->set_tag(kDigestA);
         a->set_uid(1002);
         auto* b = ack->add_relationships();
         b->set_tag(std::string("bb\0cc", 5));
         b->set_uid(4294967295u);
         ack->add_numbers(9);
         return p;
       },
       "search 0 [" + kDigestA + ":1002 bb:-1] 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.calls.clear();
    EXPECT_TRUE(offer(c.make()));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{c.expected});
  }
}

TEST_F(PhoneBookWrapperAnswersTest, AnAnswerWithoutItsMessageIsConsumedWithItsLine) {
  const struct {
    int type;
    const char* line;
  } cases[] = {
      {81, "No im_phone_verify_ack detected"},  {140, "No register_ack detected"},
      {196, "No get_bind_mobile_ack detected"}, {198, "No update_search_ack detected"},
      {210, "No update_contact_ack detected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    log.clear();
    EXPECT_TRUE(offer(envelope(c.type)));
    EXPECT_TRUE(log.contains(c.line));
  }
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(PhoneBookWrapperAnswersTest, OtherTypesAreNotItsOwn) {
  for (int type : {80, 82, 139, 195, 197, 209, 214, 243, 280, 282})
    EXPECT_FALSE(offer(envelope(type))) << type;
  EXPECT_FALSE(wrapper->handleProtocol(std::make_shared<ProxyProtocol>()));
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace

namespace {

class PhoneBookWrapperDamageTest : public kivotest::KivoTest {};

// Every prefix of each golden answer and random damage to them, read as the link reads envelopes: never a
// crash, and texts never carry a zero byte.
TEST_F(PhoneBookWrapperDamageTest, DamagedAnswersNeverCrash) {
  phonebooktest::Recorder recorder;
  PhoneBookWrapper wrapper(&recorder);
  std::vector<std::string> golden;
  {
    auto p = envelope(196);
    p.mutable_get_bind_mobile_ack()->set_result(KvProtos::GetBindMobileAck::RESULT_BOUND);
    p.mutable_get_bind_mobile_ack()->set_user("kivo");
    p.mutable_get_bind_mobile_ack()->set_mobile(kNumber);
    golden.push_back(p.SerializeAsString());
    p = envelope(81);
    p.mutable_im_phone_verify_ack()->set_result(KvProtos::ImPhoneVerifyAck::RESULT_ALREADY_BOUND);
    p.mutable_im_phone_verify_ack()->set_is_new(true);
    p.mutable_im_phone_verify_ack()->set_old_owner("1003");
    golden.push_back(p.SerializeAsString());
    p = envelope(140);
    p.mutable_register_ack()->set_result(KvProtos::RegisterAck::RESULT_BOUND);
    p.mutable_register_ack()->set_mobile(kNumber);
    golden.push_back(p.SerializeAsString());
    p = envelope(210);
    p.mutable_update_contact_ack()->set_result(KvProtos::UpdateContactAck::RESULT_STORED);
    p.mutable_update_contact_ack()->set_seq(2);
    golden.push_back(p.SerializeAsString());
    p = envelope(198);
    auto* ack = p.mutable_search_contact_ack();
    ack->set_result(KvProtos::SearchContactAck::RESULT_SUCCESS);
    for (const auto& d : {kDigestA, kDigestB}) {
      auto* m = ack->add_relationships();
      m->set_tag(d);
      m->set_uid(1002);
    }
    ack->set_is_auto_search(1);
    golden.push_back(p.SerializeAsString());
  }
  auto offer = [&](const std::string& bytes) {
    auto protocol = ProxyProtocol::protocolFilledBy(
        [&](KvProto* proto) { return proto->ParsePartialFromString(bytes) && proto->IsInitialized(); });
    if (protocol) wrapper.handleProtocol(protocol);
  };
  for (const auto& bytes : golden)
    for (size_t n = 0; n <= bytes.size(); ++n) offer(bytes.substr(0, n));
  std::mt19937 rng(13);
  for (int i = 0; i < 100000; ++i) {
    std::string damaged = golden[i % golden.size()];
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
    if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
    offer(damaged);
    for (const auto& line : recorder.calls) EXPECT_EQ(line.find('\0'), std::string::npos);
    recorder.calls.clear();
  }
}

}  // namespace
