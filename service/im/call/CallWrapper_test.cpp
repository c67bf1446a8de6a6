// The session-call wrapper: its four requests as the front end receives them and its eight answers as
// the delegate calls they become.
#include "service/im/call/CallWrapper.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/support/service/im/call/CallTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;

// Reading the bytes as unsigned char keeps both indexes within 0 to 15; a signed char of 0x80 or
// more could give a negative index. The byte 0xe9 becomes "e9".
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// Sets the type alone, with no message inside. The tests pass raw numbers instead of the wrapper's
// constants, so a changed constant there shows up as a failure here.
KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// With an empty port vector the port message is never created, so the proxy has no tcp_ports or
// udp_ports at all. The added entry belongs to the list.
void addProxy(google::protobuf::RepeatedPtrField<KvProtos::ServerInfo>* list, uint32_t ipv4,
              std::vector<uint32_t> tcp, std::vector<uint32_t> udp) {
  auto* server = list->Add();
  server->set_ipv4(ipv4);
  for (uint32_t port : tcp) server->mutable_tcp_ports()->add_port(port);
  for (uint32_t port : udp) server->mutable_udp_ports()->add_port(port);
}

// Runs the wrapper over a connected link, so that what is compared is the bytes the front end
// received.
class CallWrapperRequestsTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    // The wrapper takes the link in its constructor, so the link must be up first; the assertion
    // stops the set-up if it is not.
    ASSERT_TRUE(connectLink());
    wrapper = std::make_unique<CallWrapper>(link, &recorder);
  }
  void TearDown() override {
    // The wrapper goes before the base teardown, so it no longer holds its share of the link when
    // that runs.
    wrapper.reset();
    LinkPeerTest::TearDown();
  }

  // "type:message hex" of each envelope the front end receives from `action`, up to a marker sent after it.
  std::vector<std::string> sentBy(const std::function<void()>& action) {
    // Envelopes from the set-up or an earlier case would otherwise be counted as this action's.
    peer.clearReceived();
    action();
    // The marker is written after the action on the same link, so its arrival means the action's
    // envelopes have been received as well. This replaces a fixed wait.
    link->writeProto(ProxyProtocol::protocolWithKvProto(envelope(KvProto::LOGOUT_REQ)));
    EXPECT_TRUE(peerGot(KvProto::LOGOUT_REQ));
    std::vector<std::string> out;
    for (const auto& r : peer.received()) {
      const auto& p = r.proto;
      switch (static_cast<int>(p.type())) {
        case 111:
          // Only the inner message is dumped, since the type is already in the prefix. In
          // "08e9071003", 08 is field 1, e907 is the varint of 1001, 10 is field 2 and 03 is the
          // version.
          out.push_back("111:" + hex(p.session1_on1_call_req().SerializeAsString()));
          break;
        case 114:
          out.push_back("114:" + hex(p.session1_on1_cancel_req().SerializeAsString()));
          break;
        case 117:
          out.push_back("117:" + hex(p.session1_on1_incoming_call_ack().SerializeAsString()));
          break;
        case 118:
          out.push_back("118:" + hex(p.session1_on1_call_ready().SerializeAsString()));
          break;
        // The marker and other traffic are skipped, so the result holds just the four request
        // types of this wrapper.
        default:
          break;
      }
    }
    return out;
  }

  // Declared before the wrapper so that it is destroyed after it: the wrapper keeps a bare pointer
  // to this recorder.
  calltest::Recorder recorder;
  std::unique_ptr<CallWrapper> wrapper;
};

TEST_F(CallWrapperRequestsTest, EachRequestIsOneEnvelopeOfItsType) {
  kivotest::LogCapture capture;
  const struct {
    const char* name;
    std::function<void()> action;
    std::string expected;
    // True just for the case whose reason is outside 1 to 3. Reason 3 produces the same bytes as
    // reason 4, so the log line is what tells them apart.
    bool logsReason;
  } cases[] = {
      // The callee and protocol version 3.
      {"call", [&] { wrapper->call(1001); }, "111:08e9071003", false},
      // Field 1 the top channel, field 2 the peer.
      {"notifyCallIsReady", [&] { wrapper->notifyCallIsReady(1001, 7); }, "118:080710e907", false},
      {"callResponse accept", [&] { wrapper->callResponse(1, 1001); }, "117:080010e907", false},
      {"callResponse 2 refuses", [&] { wrapper->callResponse(2, 1001); }, "117:080110e907", false},
      {"hungUp 1", [&] { wrapper->hungUp(1001, 1); }, "114:08e9071001", false},
      {"hungUp 2", [&] { wrapper->hungUp(1001, 2); }, "114:08e9071002", false},
      {"hungUp 3 goes as 0", [&] { wrapper->hungUp(1001, 3); }, "114:08e9071000", false},
      {"hungUp 4 goes as 0 with its line", [&] { wrapper->hungUp(1001, 4); }, "114:08e9071000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the line from one case would still be found in the next.
    capture.clear();
    // Comparing the whole vector also catches a request that is sent twice or not at all.
    EXPECT_EQ(sentBy(c.action), std::vector<std::string>{c.expected});
    EXPECT_EQ(capture.contains("Unknown hungup reason: 4"), c.logsReason);
  }
}

// Needs no link: envelopes are handed straight to handleProtocol() and the recorder shows what
// came out.
class CallWrapperAnswersTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    wrapper = std::make_unique<CallWrapper>(&recorder);
  }
  void TearDown() override {
    wrapper.reset();
    KivoTest::TearDown();
  }
  // Returns the wrapper's own verdict, true meaning that it consumed the envelope.
  bool offer(const KvProto& p) { return wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p)); }

  calltest::Recorder recorder;
  std::unique_ptr<CallWrapper> wrapper;
  kivotest::LogCapture log;
};

// Each case builds one envelope and gives the exact text the recorder must hold afterwards,
// including the zeros and empty lists that stand for fields the server left out.
TEST_F(CallWrapperAnswersTest, EachAnswerIsOneDelegateCall) {
  const struct {
    const char* name;
    std::function<KvProto()> make;
    std::string expected;
  } cases[] = {
      {"call answer",
       [] {
         auto p = envelope(112);
         p.mutable_session1_on1_call_ack()->set_result(KvProtos::Session1On1CallAck::RESULT_SUCCESS);
         p.mutable_session1_on1_call_ack()->set_uid(1002);
         p.mutable_session1_on1_call_ack()->set_sid(7);
         return p;
       },
       "callok 1002 7"},
      {"call answer without peer and channel",
       [] {
         auto p = envelope(112);
         p.mutable_session1_on1_call_ack()->set_result(KvProtos::Session1On1CallAck::RESULT_SUCCESS);
         return p;
       },
       "callok 0 0"},
      {"call answer failed",
       [] {
         auto p = envelope(112);
         // The peer is set here although the result is a failure, to show that it is not passed
         // on.
         p.mutable_session1_on1_call_ack()->set_result(KvProtos::Session1On1CallAck::RESULT_FAILURE_2);
         p.mutable_session1_on1_call_ack()->set_uid(1002);
         return p;
       },
       "callfailed"},
      {"callee accepted",
       [] {
         auto p = envelope(113);
         p.mutable_session1_on1_call_response()->set_response(
             KvProtos::Session1On1CallResponse::RESPONSE_ACCEPT);
         p.mutable_session1_on1_call_response()->set_uid(1002);
         return p;
       },
       "response 1 1002"},
      {"callee refused",
       [] {
         auto p = envelope(113);
         p.mutable_session1_on1_call_response()->set_response(
             KvProtos::Session1On1CallResponse::RESPONSE_REJECT);
         p.mutable_session1_on1_call_response()->set_uid(1002);
         return p;
       },
       "response 2 1002"},
      {"cancel answer",
       [] {
         auto p = envelope(115);
         // A failure result on purpose: the delegate hears of a cancelled call whatever the result
         // says.
         p.mutable_session1_on1_cancel_ack()->set_result(KvProtos::Session1On1CancelAck::RESULT_FAILURE_1);
         return p;
       },
       "canceled"},
      {"incoming call without version",
       [] {
         auto p = envelope(116);
         p.mutable_session1_on1_incoming_call_req()->set_uid(1001);
         p.mutable_session1_on1_incoming_call_req()->set_sid(7);
         return p;
       },
       "incoming 1001 7 v1"},
      {"incoming call version 3",
       [] {
         auto p = envelope(116);
         p.mutable_session1_on1_incoming_call_req()->set_uid(1001);
         p.mutable_session1_on1_incoming_call_req()->set_sid(7);
         p.mutable_session1_on1_incoming_call_req()->set_version(3);
         return p;
       },
       "incoming 1001 7 v3"},
      {"incoming call version 2",
       [] {
         auto p = envelope(116);
         p.mutable_session1_on1_incoming_call_req()->set_uid(1001);
         p.mutable_session1_on1_incoming_call_req()->set_sid(7);
         p.mutable_session1_on1_incoming_call_req()->set_version(2);
         return p;
       },
       "incoming 1001 7 v2"},
      {"incoming call version 7 reads as 2",
       [] {
         auto p = envelope(116);
         p.mutable_session1_on1_incoming_call_req()->set_uid(1001);
         p.mutable_session1_on1_incoming_call_req()->set_sid(7);
         // A number above 3 must not be passed through; it comes out as v2, like a plain 2.
         p.mutable_session1_on1_incoming_call_req()->set_version(7);
         return p;
       },
       "incoming 1001 7 v2"},
      {"line joined",
       [] {
         auto p = envelope(119);
         auto* ack = p.mutable_session1_on1_join_ack();
         ack->set_result(KvProtos::Session1On1JoinAck::RESULT_SUCCESS);
         // Not part of the delegate call, so 99 does not appear in the expected text.
         ack->set_number(99);
         ack->set_sid(7);
         // 0x0100007f is 16777343 in decimal, which is how the address reads in the expected text.
         // Two tcp ports and one udp port show that the lists are kept apart and in order.
         addProxy(ack->mutable_media_proxies(), 0x0100007f, {18100, 18101}, {18110});
         // A proxy without ports is still reported, with both lists empty, and is not dropped from
         // the list.
         addProxy(ack->mutable_media_proxies(), 5, {}, {});
         ack->set_timestamp(1700000000);
         ack->set_peer_uid(1002);
         return p;
       },
       "joined 1002 [16777343/0 tcp(18100,18101) udp(18110) 5/0 tcp() udp()] sid=7 ts=1700000000"},
      {"line joined without fields",
       [] {
         auto p = envelope(119);
         p.mutable_session1_on1_join_ack()->set_result(KvProtos::Session1On1JoinAck::RESULT_SUCCESS);
         return p;
       },
       "joined 0 [] sid=0 ts=0"},
      {"line failed",
       [] {
         auto p = envelope(119);
         p.mutable_session1_on1_join_ack()->set_result(KvProtos::Session1On1JoinAck::RESULT_FAILURE_3);
         return p;
       },
       "joinfailed"},
      {"event 4 reads as busy (5)",
       [] {
         auto p = envelope(122);
         // EVENT_BUSY is 4 on the wire and must arrive as 5, the number the call states take for a
         // busy peer.
         p.mutable_session1_on1_event()->set_event(KvProtos::Session1On1Event::EVENT_BUSY);
         p.mutable_session1_on1_event()->set_uid(1002);
         return p;
       },
       "event 5 1002"},
      {"event 2",
       [] {
         auto p = envelope(122);
         p.mutable_session1_on1_event()->set_event(KvProtos::Session1On1Event::EVENT_HUNG_UP);
         p.mutable_session1_on1_event()->set_uid(1002);
         return p;
       },
       "event 2 1002"},
      {"media change -1",
       [] {
         auto p = envelope(123);
         auto* change = p.mutable_session1_on1_media_info_changed();
         // The one negative value among the change types: it has to keep its sign on the way to
         // the delegate.
         change->set_type(KvProtos::Session1On1MediaInfoChanged::TYPE_REMOVE);
         addProxy(change->mutable_media_proxies(), 9, {1}, {2});
         change->set_timestamp(44);
         return p;
       },
       "media -1 [9/0 tcp(1) udp(2)] ts=44"},
      {"media change 1 without timestamp",
       [] {
         auto p = envelope(123);
         p.mutable_session1_on1_media_info_changed()->set_type(
             KvProtos::Session1On1MediaInfoChanged::TYPE_ADD);
         return p;
       },
       "media 1 [] ts=0"},
      {"peer capability",
       [] {
         auto p = envelope(136);
         p.mutable_session1_on1_peer_capability()->set_uid(1002);
         // The two flags get different values so that a swap of them would show.
         p.mutable_session1_on1_peer_capability()->set_speex_mode(true);
         p.mutable_session1_on1_peer_capability()->set_signal_frame(false);
         return p;
       },
       "peercap 1002 YES NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the comparison below also proves that one envelope gives exactly
    // one delegate call.
    recorder.calls.clear();
    EXPECT_TRUE(offer(c.make()));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{c.expected});
  }
}

// Calls the two static mappings directly, because they can then be given numbers that the schema
// has no name for.
TEST_F(CallWrapperAnswersTest, EventsAndChangeTypesOutsideTheirRangeReadAsZeroAfterTheirLine) {
  const struct {
    int32_t value;
    int32_t event;
  } events[] = {{1, 1}, {2, 2}, {3, 3}, {4, 5}, {0, 0}, {9, 0}};
  for (const auto& e : events) EXPECT_EQ(CallWrapper::callEventFrom(e.value), e.event) << e.value;
  EXPECT_TRUE(log.contains("Unknown call event: 9"));
  for (int32_t type : {-1, 0, 1}) EXPECT_EQ(CallWrapper::mediaInfoChangeTypeFrom(type), type);
  // 2 is the first value past the upper end of the range -1 to 1.
  EXPECT_EQ(CallWrapper::mediaInfoChangeTypeFrom(2), 0);
  EXPECT_TRUE(log.contains("Unknown media info change type: 2"));
}

// Covers all eight answer types with an envelope that has a type but no message.
TEST_F(CallWrapperAnswersTest, AnAnswerWithoutItsMessageIsConsumedWithAnAssertionLine) {
  const struct {
    int type;
    const char* line;
  } cases[] = {
      {112, "1On1CallAck is not found!"},       {113, "1On1CallResponse is not found!"},
      {115, "1On1CancelAck is not found!"},     {116, "Incoming call request is not found!"},
      {119, "1On1JoinAck is not found!"},       {122, "1On1Event is not found!"},
      {123, "Media info change is not found!"}, {136, "Peer capability is not found!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    log.clear();
    // True is expected although nothing could be read: the type is this wrapper's, so the envelope
    // must not be offered elsewhere.
    EXPECT_TRUE(offer(envelope(c.type)));
    EXPECT_TRUE(log.contains(c.line));
  }
  // Checked once after the loop, as the recorder is not cleared in between: none of the eight may
  // have reached the delegate with default values.
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(CallWrapperAnswersTest, ItsOwnRequestsAndOtherTypesAreNotConsumed) {
  // 111, 114, 117 and 118 are types this wrapper sends, and the other four are not in its switch.
  // For these it must return false, so that another handler can take them.
  for (int type : {111, 114, 117, 118, 214, 243, 280, 282}) EXPECT_FALSE(offer(envelope(type))) << type;
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace

namespace {

class CallWrapperDamageTest : public kivotest::KivoTest {};

// Every prefix of each golden answer and random damage to them, read as the link reads envelopes: never a
// crash, and what is reported stays in the ranges the call states know.
TEST_F(CallWrapperDamageTest, DamagedAnswersNeverCrash) {
  // Must be declared before the wrapper, which points to it until the end of the test.
  calltest::Recorder recorder;
  CallWrapper wrapper(&recorder);
  // Holds valid serialized answers, one for each of seven types, as the starting points for the
  // cuts and edits below.
  std::vector<std::string> golden;
  {
    auto p = envelope(112);
    p.mutable_session1_on1_call_ack()->set_result(KvProtos::Session1On1CallAck::RESULT_SUCCESS);
    p.mutable_session1_on1_call_ack()->set_uid(1002);
    p.mutable_session1_on1_call_ack()->set_sid(7);
    golden.push_back(p.SerializeAsString());
    p = envelope(113);
    p.mutable_session1_on1_call_response()->set_response(KvProtos::Session1On1CallResponse::RESPONSE_REJECT);
    p.mutable_session1_on1_call_response()->set_uid(1002);
    golden.push_back(p.SerializeAsString());
    p = envelope(116);
    p.mutable_session1_on1_incoming_call_req()->set_uid(1001);
    p.mutable_session1_on1_incoming_call_req()->set_sid(7);
    p.mutable_session1_on1_incoming_call_req()->set_version(3);
    golden.push_back(p.SerializeAsString());
    p = envelope(119);
    // Points into p, so it may be used only until p is assigned the next envelope.
    auto* join = p.mutable_session1_on1_join_ack();
    join->set_result(KvProtos::Session1On1JoinAck::RESULT_SUCCESS);
    join->set_sid(7);
    addProxy(join->mutable_media_proxies(), 0x0100007f, {18100, 18101}, {18110});
    join->set_timestamp(9);
    join->set_peer_uid(1002);
    golden.push_back(p.SerializeAsString());
    p = envelope(122);
    // Busy is chosen because its number changes on the way, which lets the check below catch an
    // event that slipped through unmapped.
    p.mutable_session1_on1_event()->set_event(KvProtos::Session1On1Event::EVENT_BUSY);
    p.mutable_session1_on1_event()->set_uid(1002);
    golden.push_back(p.SerializeAsString());
    p = envelope(123);
    p.mutable_session1_on1_media_info_changed()->set_type(KvProtos::Session1On1MediaInfoChanged::TYPE_ADD);
    addProxy(p.mutable_session1_on1_media_info_changed()->mutable_media_proxies(), 9, {1}, {2});
    golden.push_back(p.SerializeAsString());
    p = envelope(136);
    p.mutable_session1_on1_peer_capability()->set_uid(1002);
    p.mutable_session1_on1_peer_capability()->set_speex_mode(true);
    p.mutable_session1_on1_peer_capability()->set_signal_frame(true);
    golden.push_back(p.SerializeAsString());
  }
  // The partial parse accepts bytes with required fields missing and leaves that verdict to
  // IsInitialized(), so such input is turned down without the error line that a full parse logs.
  // Input that yields no protocol never reaches the wrapper.
  auto offer = [&](const std::string& bytes) {
    auto protocol = ProxyProtocol::protocolFilledBy(
        [&](KvProto* proto) { return proto->ParsePartialFromString(bytes) && proto->IsInitialized(); });
    if (protocol) wrapper.handleProtocol(protocol);
  };
  // The length runs from 0 up to and including the full size, so the empty input and the undamaged
  // answer are both tried.
  for (const auto& bytes : golden)
    for (size_t n = 0; n <= bytes.size(); ++n) offer(bytes.substr(0, n));
  // The fixed seed gives the same damage on each run, so a failure can be repeated.
  std::mt19937 rng(9);
  for (int i = 0; i < 100000; ++i) {
    // A fresh copy taken in turn: round 0 uses the first answer, round 7 uses it again, and damage
    // does not pile up from round to round.
    std::string damaged = golden[i % golden.size()];
    // One to three bytes are overwritten. Two edits may hit the same place or write the byte
    // already there, so some rounds pass intact input.
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
    // About one round in four is also cut to a random shorter length, possibly to nothing. The
    // length is not zero before this, so the remainder is well defined.
    if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
    offer(damaged);
    // The first round also checks the calls recorded from the prefixes above, as nothing has
    // cleared them yet.
    for (const auto& line : recorder.calls) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (line.rfind("event ", 0) == 0) {
        // The eight characters take in the space after the number. A reported 4 would mean that
        // the wire's busy number reached the delegate unmapped.
        EXPECT_NE(line.substr(0, 8), "event 4 ") << line;
      }
      if (line.rfind("incoming ", 0) == 0) {
        // Whatever number the damage leaves in the version field, the delegate may see just 1, 2
        // or 3.
        EXPECT_TRUE(line.ends_with("v1") || line.ends_with("v2") || line.ends_with("v3")) << line;
      }
    }
    // Ties each round's checks to that round's input and keeps the list from growing over 100000
    // rounds.
    recorder.calls.clear();
  }
}

}  // namespace
