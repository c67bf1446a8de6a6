// The VoIP wrapper: each request as the front end receives it (the nested message's exact bytes), and each
// received kind as the delegate call it becomes.
#include "service/im/call/VoIPWrapper.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/support/service/im/call/CallTestSupport.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using kivotest::wire;
using KvProtos::KvProto;

// Two lower-case digits a byte, to compare with the literals below. The loop variable must be
// unsigned: a plain char of 0xe9 could be negative and index in front of the table, while here it
// gives 14 and 9, "e9".
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// The uuid is optional so that a case can tell no uuid (nullopt) from an empty one, which voipBye
// treats differently.
VoIPHeader header(std::optional<std::string> uuid, uint32_t from, uint32_t to) {
  VoIPHeader h;
  h.uuid = std::move(uuid);
  h.fromUid = from;
  h.toUid = to;
  return h;
}

// Sets every field to something other than its default, so that each one must show up in the
// bytes.
VoIPCapability fullCap() {
  VoIPCapability c;
  c.isSupportVideo = true;
  c.cpuFreq = 1200;
  c.videoCodecList = "h264";
  c.audioCodecList = "speex";
  c.deviceType = "phone";
  c.camera = "front";
  return c;
}

// Runs the wrapper over a connected link, so the tests compare what the peer really received and
// not what the wrapper meant to send.
class VoIPWrapperRequestsTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    // If the link does not connect, this fatal check ends SetUp and gtest skips the test body,
    // which would otherwise use a null wrapper.
    ASSERT_TRUE(connectLink());
    wrapper = std::make_unique<VoIPWrapper>(link, &recorder);
  }
  void TearDown() override {
    // The wrapper goes before the base class takes down the link it uses.
    wrapper.reset();
    LinkPeerTest::TearDown();
  }

  // The VoIP envelopes the front end receives from `action` ("kind:payload hex" each): everything up to a
  // marker envelope sent after it on the same link.
  std::vector<std::string> sentBy(const std::function<void()>& action) {
    // Drops what earlier cases left behind, so the result holds only what this action caused.
    peer.clearReceived();
    action();
    link->writeProto(ProxyProtocol::protocolWithKvProto([] {
      KvProto p;
      p.set_type(KvProto::LOGOUT_REQ);
      return p;
    }()));
    // Once the marker has arrived, anything written before it has arrived too. An empty result
    // therefore proves that nothing was sent, with no need to wait for a time-out.
    EXPECT_TRUE(peerGot(KvProto::LOGOUT_REQ));
    std::vector<std::string> out;
    for (const auto& r : peer.receivedOfType(VoIPWrapper::kEnvelopeType))
      out.push_back(std::to_string(r.proto.voip_proto().uri()) + ":" + hex(r.proto.voip_proto().payload()));
    return out;
  }

  // Declared before the wrapper, which keeps a plain pointer to it, and so destroyed after it.
  calltest::Recorder recorder;
  std::unique_ptr<VoIPWrapper> wrapper;
};

// In "1:0a04e903000012020800", 1 is the kind, 0a04 opens field 1 with four bytes, e9030000 is 1001
// in little-endian order, and 12020800 is the capability with its flag false. Fields come out by
// field number, so the video list (12) precedes the audio list (1a) though it is set later. In the
// full capability, b009 is the varint of 1200. Line breaks inside the hex texts have no meaning.
// As whole lists are compared, an extra envelope fails the case too.
TEST_F(VoIPWrapperRequestsTest, EachRequestIsOneNestedMessageOfItsKind) {
  const VoIPCapability noVideo;
  const struct {
    const char* name;
    std::function<void()> action;
    std::vector<std::string> expected;
  } cases[] = {
      // Ids packed as fixed32; a capability of 0 and no texts is its boolean alone, even when false.
      {"requestVoipCall", [&] { wrapper->requestVoipCall({1001}, noVideo); }, {"1:0a04e903000012020800"}},
      {"requestVoipCall with every capability field",
       [&] {
         wrapper->requestVoipCall({1001, 1002}, fullCap());
       },
       {"1:0a08e9030000ea03000012200801120468323634"
        "1a05737065657822"
        "0570686f6e6528b0093205"
        "66726f6e74"}},
      // A header's user id of 0 is left out.
      {"replyVoipCheck",
       [&] { wrapper->replyVoipCheck(header("u1", 0, 1002), noVideo); },
       {"4:0a090a0275311dea030000"
        "12020800"}},
      // The init result's acknowledgement has no field 1.
      {"replyVoipInitResult", [&] { wrapper->replyVoipInitResult("u1"); }, {"6:12027531"}},
      {"replyVoipInvite taken", [&] { wrapper->replyVoipInvite("u1", 1); }, {"8:0a0275311001"}},
      {"replyVoipInvite 0 is refused", [&] { wrapper->replyVoipInvite("u1", 0); }, {"8:0a0275311002"}},
      {"replyVoipInvite 5 is refused", [&] { wrapper->replyVoipInvite("u1", 5); }, {"8:0a0275311002"}},
      {"answerVoipInvite accept",
       [&] { wrapper->answerVoipInvite(header("u1", 1001, 1002), 1); },
       {"9:0a0e0a02753115e90300001dea0300001001"}},
      {"answerVoipInvite 2 rejects",
       [&] { wrapper->answerVoipInvite(header("u1", 1001, 1002), 2); },
       {"9:0a0e0a02753115e90300001dea0300001002"}},
      {"answerVoipInvite 0 rejects",
       [&] { wrapper->answerVoipInvite(header("u1", 1001, 1002), 0); },
       {"9:0a0e0a02753115e90300001dea0300001002"}},
      {"replyVoipInviteAnswer",
       [&] { wrapper->replyVoipInviteAnswer(header("u1", 1001, 0)); },
       {"10:0a090a02753115e9030000"}},
      {"voipBye",
       [&] { wrapper->voipBye(header("u1", 1001, 1002)); },
       {"11:0a0e0a02753115e90300001dea030000"}},
      {"voipBye with an empty uuid", [&] { wrapper->voipBye(header("", 0, 0)); }, {"11:0a020a00"}},
      {"voipBye without a uuid", [&] { wrapper->voipBye(header(std::nullopt, 1001, 1002)); }, {}},
      {"voipByeAck",
       [&] { wrapper->voipByeAck(header("u1", 1002, 1001)); },
       {"12:0a0e0a02753115ea0300001de9030000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sentBy(c.action), c.expected);
  }
}

// The capture has to exist before the bye is tried, or the line would be missed.
TEST_F(VoIPWrapperRequestsTest, AByeWithoutUuidIsDroppedWithItsLine) {
  kivotest::LogCapture capture;
  EXPECT_TRUE(sentBy([&] { wrapper->voipBye(header(std::nullopt, 1, 2)); }).empty());
  EXPECT_TRUE(capture.contains("Uuid is not found, dropped!"));
}

// Needs no link or peer: the handlers of received kinds write nothing, so envelopes are handed
// straight to the wrapper.
class VoIPWrapperAnswersTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    wrapper = std::make_unique<VoIPWrapper>(&recorder);
  }
  void TearDown() override {
    wrapper.reset();
    KivoTest::TearDown();
  }
  // Goes through handleProtocol and not handleVoipMessage, so the envelope check and the unpacking
  // are tested as well.
  bool offer(int32_t kind, const std::string& payload) {
    KvProto p;
    p.set_type(static_cast<KvProto::Type>(VoIPWrapper::kEnvelopeType));
    p.mutable_voip_proto()->set_uri(kind);
    p.mutable_voip_proto()->set_payload(payload);
    return wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p));
  }

  calltest::Recorder recorder;
  std::unique_ptr<VoIPWrapper> wrapper;
  // Captures for the whole test, so a test that loops over cases must clear it before each one.
  kivotest::LogCapture log;
};

// Trace of the init result: 0a027531 is the uuid "u1", 1d07000000 is sid 7, and 2215 opens a proxy
// of 21 bytes. Its address bytes 0100007f read as 2130706433, and the port varint b48d01 is 52 +
// 13 * 128 + 16384 = 18100. The closing 3001 3802 4003 are the frame settings 1/2/3. Without them
// the delegate sees 0/0/0.
TEST_F(VoIPWrapperAnswersTest, EachReceivedKindIsOneDelegateCall) {
  const struct {
    const char* name;
    int32_t kind;
    std::string payload;
    std::string expected;
  } cases[] = {
      {"init ack version 3", 2, wire("0a02 7531 1003"), "initack u1 v3"},
      {"init ack version 4 reads as 2", 2, wire("0a02 7531 1004"), "initack u1 v2"},
      {"init ack without a version reads as 2", 2, wire("0a02 7531"), "initack u1 v2"},
      {"check", 3, wire("0a0e 0a027531 15e9030000 1dea030000"), "check 'u1'/1001/1002"},
      {"check with a header of no ids", 3, wire("0a04 0a027531"), "check 'u1'/0/0"},
      // uuid, the callee's capability, sid 7, one proxy, timestamp 9, frame settings 1/2/3.
      {"init result", 5,
       wire("0a027531 1202 0801 1d07000000"
            "2215 0d0100007f 1205 0a03 b48d01 1a05 0a03 be8d01 2001"
            "2d09000000 3001 3802 4003"),
       "initresult u1 {video 0 nil nil nil nil} sid=7 ts=9 [2130706433/1 tcp(18100) udp(18110)] 1/2/3"},
      {"init result without frame settings", 5, wire("0a027531 12020800 1d07000000 2d09000000"),
       "initresult u1 {novideo 0 nil nil nil nil} sid=7 ts=9 [] 0/0/0"},
      {"invite", 7,
       wire("0a027531 15e9030000 1a09 0800 2205 70686f6e65 2507000000"
            "2a09 0d0100007f 1200 1a00 3509000000 3802 4005 4806"),
       "invite u1 from=1001 {novideo 0 nil nil 'phone' nil} sid=7 ts=9 [2130706433/0 tcp() udp()] 2/5/6"},
      {"invite ack taken", 8, wire("0a027531 1001"), "inviteack u1 1"},
      {"invite ack refused", 8, wire("0a027531 1002"), "inviteack u1 2"},
      {"invite answer accepted", 9, wire("0a04 0a027531 1001"), "answer u1 1"},
      {"invite answer rejected", 9, wire("0a04 0a027531 1002"), "answer u1 2"},
      {"answer ack", 10, wire("0a04 0a027531"), "answerack u1"},
      {"bye", 11, wire("0a04 0a027531"), "bye u1"},
      {"bye ack", 12, wire("0a04 0a027531"), "byeack u1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.calls.clear();
    EXPECT_TRUE(offer(c.kind, c.payload));
    // Compares the whole list, so a second delegate call for one message would fail as well.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{c.expected});
  }
}

// Missing ids are a matter for the log only: the check still reaches the delegate, with both ids
// 0.
TEST_F(VoIPWrapperAnswersTest, AHeaderWithoutIdsLogsBothLinesAndStillReports) {
  EXPECT_TRUE(offer(3, wire("0a04 0a027531")));
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"check 'u1'/0/0"});
  EXPECT_TRUE(log.contains("Peer uid is not found from header!"));
  EXPECT_TRUE(log.contains("To uid is not found from header!"));
}

TEST_F(VoIPWrapperAnswersTest, KindsThisClientSendsAndUnknownKindsAreDeclined) {
  // 1, 4 and 6 are kinds the client sends but does not take; 0 and 13 lie just outside the range,
  // and -1 covers a negative number. The payload is a valid message of kind 2, so it is the kind
  // that gets these declined.
  for (int32_t kind : {1, 4, 6, 0, 13, -1}) {
    SCOPED_TRACE(kind);
    log.clear();
    EXPECT_FALSE(offer(kind, wire("0a027531")));
    EXPECT_TRUE(log.contains("Unsettled protocol: " + std::to_string(kind)));
  }
  EXPECT_TRUE(recorder.calls.empty());
}

// Each payload fails in its own way: 0a is a tag with nothing after it, ff is an unfinished
// varint, and 0a05 promises five bytes where four follow. 12027531 fills only field 2, so the
// required header in field 1 is missing. The wrapper must still return true, as the kind is its
// own, and the delegate must hear nothing.
TEST_F(VoIPWrapperAnswersTest, AMessageThatDoesNotParseIsConsumedAndReportsNothing) {
  const struct {
    int32_t kind;
    std::string payload;
    const char* line;
  } cases[] = {
      {2, "", "Parse voip int request failed!"},
      {3, wire("0a"), "Parse voip check failed!"},
      {5, wire("0a027531"), "Parse voip init result failed!"},  // required fields missing
      {7, wire("ff"), "Parse voip invite request failed!"},
      // The reply is required: absent, or a value outside 1 and 2, the message does not parse.
      {8, wire("0a027531"), "Parse voip invite request ack failed!"},
      {8, wire("0a027531 1003"), "Parse voip invite request ack failed!"},
      {9, wire("0a04 0a027531 1003"), "Parse voip invite answer failed!"},
      {10, wire("0a05 0a027531"), "Parse voip invite answer ack failed!"},
      {11, wire("0a00"), "Parse voip bye failed!"},
      {12, wire("12027531"), "Parse voip bye ack failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    log.clear();
    EXPECT_TRUE(offer(c.kind, c.payload));
    EXPECT_TRUE(log.contains(c.line));
  }
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(VoIPWrapperAnswersTest, OtherEnvelopeTypesAreNotItsOwn) {
  for (int type : {111, 214, 243, 280}) {
    KvProto p;
    p.set_type(static_cast<KvProto::Type>(type));
    EXPECT_FALSE(wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p))) << type;
  }
  // A default-built protocol has had no envelope put into it and must be turned down as well.
  EXPECT_FALSE(wrapper->handleProtocol(std::make_shared<ProxyProtocol>()));
}

// The first server sets only its address, which checks the defaults: no ports and a provider type
// of 0. The second fills everything. The number 0x0100007f must come out unchanged as 16777343,
// and the servers in the order they were added.
TEST(VoIPWrapperConversions, ServerInfoWithoutPortMessagesGivesEmptyPortLists) {
  google::protobuf::RepeatedPtrField<KvProtos::ServerInfo> servers;
  servers.Add()->set_ipv4(0x0100007f);
  auto* second = servers.Add();
  second->set_ipv4(5);
  second->mutable_tcp_ports()->add_port(1);
  second->mutable_tcp_ports()->add_port(2);
  second->mutable_udp_ports()->add_port(3);
  second->set_isp_type(static_cast<KvProtos::IspType>(2));
  EXPECT_EQ(calltest::proxies(VoIPWrapper::parserMediaProxyInfoFrom(servers)),
            "[16777343/0 tcp() udp() 5/2 tcp(1,2) udp(3)]");
}

}  // namespace

namespace {

// Every prefix of each golden nested message and random damage to them: parsed whole or dropped, never
// a crash, and the two-valued replies stay two-valued.
class VoIPWrapperDamageTest : public kivotest::KivoTest {};

TEST_F(VoIPWrapperDamageTest, DamagedNestedMessagesNeverCrash) {
  calltest::Recorder recorder;
  // Gives the wrapper a link to hold; the test never asks it to connect.
  auto link = std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                          std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  VoIPWrapper wrapper(link, &recorder);
  // One valid message for each received kind, as a starting point for the damage.
  const std::vector<std::pair<int32_t, std::string>> golden = {
      {2, wire("0a02 7531 1003")},
      {3, wire("0a0e 0a027531 15e9030000 1dea030000")},
      {5, wire("0a027531 1202 0801 1d07000000 2215 0d0100007f 1205 0a03 b48d01 1a05 0a03 be8d01 2001"
               "2d09000000 3001 3802 4003")},
      {7, wire("0a027531 15e9030000 1a09 0800 2205 70686f6e65 2507000000 2a09 0d0100007f 1200 1a00 3509000000"
               "3802 4005 4806")},
      {8, wire("0a027531 1001")},
      {9, wire("0a04 0a027531 1002")},
      {10, wire("0a04 0a027531")},
      {11, wire("0a04 0a027531")},
      {12, wire("0a04 0a027531")},
  };
  // n runs up to and including the full size, so the empty payload and the undamaged message are
  // covered too. True is expected throughout, because the kind is known whether or not the bytes
  // parse.
  for (const auto& [kind, payload] : golden)
    for (size_t n = 0; n <= payload.size(); ++n)
      EXPECT_TRUE(wrapper.handleVoipMessage(kind, payload.substr(0, n)));
  // A fixed seed gives the same sequence of numbers in each run, so a failure can be repeated with
  // the same build.
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    // Takes the kinds in turn, about 11,111 rounds for each of the nine.
    const auto& [kind, payload] = golden[i % golden.size()];
    std::string damaged = payload;
    const int edits = 1 + static_cast<int>(rng() % 3);
    // Overwrites one to three bytes, possibly the same one twice. This has to come before the cut
    // below, which can leave an empty text and so a division by zero in the index.
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
    // In about one round of four the message is cut; the new length is below the old one and may
    // be 0.
    if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
    // In about one round of sixteen, up to 63 copies of one byte are added, to test trailing data.
    if (rng() % 16 == 0) damaged += std::string(rng() % 64, static_cast<char>(rng()));
    wrapper.handleVoipMessage(kind, damaged);
    for (const auto& line : recorder.calls) {
      // The space in "answer " keeps "answerack" lines out, as they carry no reply. Only the end
      // of the line is checked, since damage may have put anything into the uuid.
      if (line.rfind("inviteack ", 0) == 0 || line.rfind("answer ", 0) == 0) {
        EXPECT_TRUE(line.ends_with(" 1") || line.ends_with(" 2")) << line;
      }
    }
    // Cleared after the check, so the first round also covers the calls recorded by the prefix
    // loop.
    recorder.calls.clear();
  }
}

}  // namespace
