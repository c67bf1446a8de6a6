// The channel relay of the loopback proxy, driven by bare clients over real sockets on 127.0.0.1.
#include "testing/peers/mediaproxy/ChannelRelay.h"

#include <gtest/gtest.h>

#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/QualityStatistics.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoicePacketCounters.h"
#include "media/protocol/VoiceText.h"
#include "media/runtime/SoxPacket.h"
#include "testing/peers/mediaproxy/ChannelTestClient.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace kivotest {
namespace {

using namespace protocol::session;

// Each join logs in with this channel, yet the voice and texts of the tests name kSub or
// kOtherSub, so a client's place has to come from setSubChannel, from a sub-channel notice or from
// the first message it sends.
constexpr uint32_t kTop = 900;
constexpr uint32_t kSub = 100;
constexpr uint32_t kOtherSub = 200;
constexpr uint32_t kApp = 5;
// The sub-channel fills the upper 32 bits and the app id the lower ones: 100 << 32 | 5 is
// 429496729605. The cast has to come before the shift, because shifting a 32-bit value by 32 is
// undefined.
constexpr uint64_t kGroup = uint64_t(kSub) << 32 | kApp;

// Takes over the message and releases it, so a freshly made one can be passed straight in and must
// not be used afterwards.
std::string serialize(ProtocolBase* message) {
  std::string out(message->GetBufferSize(), '\0');
  // The buffer is sized by GetBufferSize and then cut to the length that Serialize returns, so no
  // spare bytes are sent.
  out.resize(message->Serialize(out.data(), uint32_t(out.size())));
  ReleaseProtocol(message);
  return out;
}

// A two-frame voice upload (279|2) of Speex-sized frames filled with the given bytes.
std::string voiceUpload(uint32_t uid, uint32_t sid, uint32_t seq, char a = 'a', char b = 'b') {
  const std::string f1(38, a), f2(38, b);
  // These pointers refer into f1 and f2, which live until the function returns; serialize has
  // finished with the message by then.
  const void* frames[] = {f1.data(), f2.data()};
  const uint32_t lengths[] = {38, 38};
  // One number drives three fields: seq 10 gives sequence 10, frame index 10 and timestamp 1010.
  // The codec is 0 and the header byte 7, which the first test checks after the relay.
  return serialize(NewProtocolVoiceFrames(MakeUri(279), uid, sid, 1000 + seq, seq, 0, 7, seq, 1, 2, frames, lengths));
}

// Parses a packet that has to be consumed whole and gives the voice message in it, or null when it
// is of another type. It uses EXPECT because the ASSERT macros need a function that returns void.
ProtocolPtr<ProtocolVoice> parseVoice(const std::string& packet) {
  ProtocolBase* m = nullptr;
  EXPECT_EQ(CreateProtocolFromPacket(packet.data(), int32_t(packet.size()), &m), int32_t(packet.size()));
  // Ownership is taken before the type check, so that a message of another type is released on the
  // early return.
  ProtocolPtr<> message(m);
  if (!dynamic_cast<ProtocolVoice*>(m)) return nullptr;
  return ProtocolPtr<ProtocolVoice>(static_cast<ProtocolVoice*>(message.release()));
}

// Every test gets a new peer and a new relay, so the relay's counters start at 0 and can be
// compared with exact numbers.
class ChannelRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary();
    // Port 0 lets the system choose free ports, which join reads back from the peer. If the start
    // fails, the fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(peer.start({0}, {0}));
  }
  void TearDown() override { peer.stop(); }

  // Logs the client in on both points of the app id and waits until the proxy has seen both logins.
  void join(ChannelTestClient& c, uint32_t appId, uint32_t subSid = 0) {
    // A failed ASSERT in this helper leaves only the helper; the test that called it goes on.
    ASSERT_TRUE(c.login(appId, peer.address(), peer.tcpPorts()[0], peer.udpPorts()[0], kTop, subSid));
    const uint32_t uri = appId ? proxyuri::kLoginVideo3 : proxyuri::kLoginMedia2;
    ASSERT_TRUE(peer.waitFor([&](const std::vector<ProxyMessage>& in) {
      int n = 0;
      for (const ProxyMessage& m : in) n += m.uri == uri && m.uid == c.uid();
      // One login comes over TCP and one over UDP. The match is exact and the message list keeps
      // growing, so join suits one call per client and kind of link.
      return n == 2;
    }));
  }
  // Waits until the proxy has handled count messages of the uri (the relay runs inside that handling).
  void handled(uint32_t uri, size_t count = 1) {
    // count is the total since the peer started, not since the last call, and refused messages
    // count too. A test that sends a second message of the same uri therefore passes 2.
    ASSERT_TRUE(peer.waitFor([&](const std::vector<ProxyMessage>& in) {
      size_t n = 0;
      for (const ProxyMessage& m : in) n += m.uri == uri;
      return n >= count;
    }));
  }

  // The relay keeps a reference to the peer, so the peer is declared first: members are destroyed
  // in reverse order and the relay goes before it. TearDown has stopped the peer by then, as the
  // relay requires.
  MediaProxyPeer peer;
  ChannelRelay relay{peer};
};

TEST_F(ChannelRelayTest, VoiceReachesTheOtherListenersOfTheSpeakersSubChannelAsTheListForm) {
  ChannelTestClient a(1), b(2), c(3);
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  relay.setSubChannel(3, kOtherSub);
  join(a, 0);
  join(b, 0);
  join(c, 0);
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, 10)));

  auto got = b.waitUri(0, MakeUri(280));
  ASSERT_TRUE(got);
  ProtocolPtr<ProtocolVoice> v = parseVoice(*got);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Uid(), 1u);
  EXPECT_EQ(v->Sid(), kSub);
  EXPECT_EQ(v->Sequence(), 10u);
  EXPECT_EQ(v->Timestamp(), 1010u);
  EXPECT_EQ(v->FrameIdx(), 10u);
  EXPECT_EQ(v->NumOfFrames(), 2u);
  EXPECT_EQ(v->Codec(), 0u);
  EXPECT_EQ(v->HeaderByte(), 7);
  uint32_t length = 0;
  const char* payload = v->GetFrameData(&length);
  // The payload is 78 bytes: index 0, 38 times 'a', index 1, 38 times 'b'. The first index is
  // built with a count, since the literal "\0" would make an empty string.
  EXPECT_EQ(std::string(payload, length), std::string(1, '\0') + std::string(38, 'a') + '\1' + std::string(38, 'b'));
  // b's packet has arrived, so the relay has already chosen the receivers of this upload and the
  // zeros below are not just early reads.
  EXPECT_EQ(relay.voiceSentTo(2), 1u);
  EXPECT_EQ(relay.voiceSentTo(3), 0u);  // another sub-channel
  EXPECT_EQ(relay.voiceSentTo(1), 0u);  // the speaker itself
}

TEST_F(ChannelRelayTest, EachRelayFormCarriesTheSameVoice) {
  ChannelTestClient a(1), b(2);
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  join(a, 0);
  join(b, 0);
  // Joined frames lose their index bytes, so this is 76 bytes against the 78 of the list form.
  const std::string joined = std::string(38, 'a') + std::string(38, 'b');
  struct Case {
    VoiceRelayForm form;
    uint32_t uri;
    std::string payload;
  } cases[] = {
      {VoiceRelayForm::Plain, MakeUri(38), joined},
      {VoiceRelayForm::Quality, MakeUri(180), joined},
      {VoiceRelayForm::Frames, MakeUri(280), std::string(1, '\0') + std::string(38, 'a') + '\1' + std::string(38, 'b')},
  };
  // Every upload needs a new sequence, because a repeated one is relayed only once. The three
  // forms use 2, 6 and 10, and the packed one below gets 14.
  uint32_t seq = 2;
  for (const Case& k : cases) {
    relay.setVoiceForm(k.form);
    ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, seq)));
    auto got = b.waitUri(0, k.uri);
    ASSERT_TRUE(got) << k.uri;
    ProtocolPtr<ProtocolVoice> v = parseVoice(*got);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Sequence(), seq);
    uint32_t length = 0;
    const char* payload = v->GetFrameData(&length);
    EXPECT_EQ(std::string(payload, length), k.payload) << k.uri;
    seq += 4;
  }
  // The compact form: marker bit, total length and type 2 in the first word; the client drops it unread.
  relay.setVoiceForm(VoiceRelayForm::Packed);
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, seq)));
  auto packed = b.waitUri(0, 2);
  ASSERT_TRUE(packed);
  // The first word is put together from its low byte up. Each char goes through uint8_t first,
  // otherwise a byte of 0x80 or more could be sign-extended and spoil the upper bits.
  const uint32_t word = uint8_t((*packed)[0]) | uint32_t(uint8_t((*packed)[1])) << 8 |
                        uint32_t(uint8_t((*packed)[2])) << 16 | uint32_t(uint8_t((*packed)[3])) << 24;
  EXPECT_EQ(word >> 31, 1u);
  // The length sits in bits 4 to 15, so this field can hold at most 4095.
  EXPECT_EQ((word >> 4) & 0xFFF, packed->size());
  ProtocolBase* m = nullptr;
  EXPECT_EQ(CreateProtocolFromPacket(packed->data(), int32_t(packed->size()), &m), int32_t(packed->size()));
  // The factory reports the whole packet as consumed but hands out no message, so a caller has to
  // expect null even when the length is right.
  EXPECT_EQ(m, nullptr);

  // Frames of a codec whose frames vary in size (SILK, network codec 2) cannot be joined: the list goes on
  // as it came, whatever the form.
  relay.setVoiceForm(VoiceRelayForm::Plain);
  const std::string f1(30, 'x'), f2(41, 'y');
  const void* frames[] = {f1.data(), f2.data()};
  const uint32_t lengths[] = {30, 41};
  ASSERT_TRUE(a.sendUdp(0, serialize(NewProtocolVoiceFrames(MakeUri(279), 1, kSub, 0, 50, 2, 0, 50, 1, 2, frames,
                                                             lengths))));
  auto list = b.waitUri(0, MakeUri(280));
  ASSERT_TRUE(list);
  ProtocolPtr<ProtocolVoice> v = parseVoice(*list);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->NumOfFrames(), 2u);
  uint32_t length = 0;
  const char* payload = v->GetFrameData(&length);
  // The frame sizes survive: 1 + 30 + 1 + 41 makes 73 bytes.
  EXPECT_EQ(std::string(payload, length), std::string(1, '\0') + f1 + '\1' + f2);
}

TEST_F(ChannelRelayTest, RelayedVoiceTakesTheListenersImpairmentAndARepeatedUploadGoesOnce) {
  ChannelTestClient a(1), b(2);
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  join(a, 0);
  join(b, 0);
  // Every datagram of the UDP listener goes twice, both ways: the proxy gets the upload twice and relays it
  // once, and that one relayed packet reaches the listener twice.
  ProxyImpairment twice;
  twice.duplicate = 1.0;
  // Set only after the joins: a doubled UDP login would bring the count of logins to 3, past the
  // exact 2 that join waits for.
  peer.setImpairment(peer.udpPorts()[0], twice);
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, 2)));
  ASSERT_TRUE(b.waitUri(0, MakeUri(280)));
  ASSERT_TRUE(b.waitUri(0, MakeUri(280)));
  // The two packets at b may both stem from the first upload, so the test also waits until the
  // second copy has been handled before it reads the counts.
  handled(MakeUri(279), 2);
  // The peer doubles the datagram below the relay, so the relay counts one packet although two
  // arrive.
  EXPECT_EQ(relay.voiceSentTo(2), 1u);
  EXPECT_EQ(relay.voiceFrom(1).size(), 1u);
}

TEST_F(ChannelRelayTest, VoiceClaimingAnotherUidOrSubChannelIsRefused) {
  ChannelTestClient a(1), b(2);
  // Placing a first is what makes the second upload below fail: for a client that was put nowhere,
  // inSubChannel would adopt the first sid it names, here kOtherSub, and accept the voice.
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  join(a, 0);
  join(b, 0);
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(2, kSub, 2)));       // b's uid
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kOtherSub, 4)));  // a channel a is not in
  // Refused voice produces no packet to wait for, so the test waits for the handling of both
  // uploads instead.
  handled(MakeUri(279), 2);
  EXPECT_EQ(relay.refusedCount(), 2u);
  EXPECT_EQ(relay.voiceSentTo(2), 0u);
  EXPECT_TRUE(relay.voiceFrom(1).empty());
}

TEST_F(ChannelRelayTest, ListenersResendRequestsAreAnsweredFromTheCache) {
  ChannelTestClient a(1), b(2);
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  join(a, 0);
  join(b, 0);
  for (uint32_t seq = 2; seq <= 8; seq += 2) ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, seq, char('a' + seq))));
  // All four relayed packets are taken here, so any 280|2 read later is an answer to a resend
  // request.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(b.waitUri(0, MakeUri(280)));

  // One packet of the speaker (73|2), then a run of the requester (88|2: 4, 6 of the range 4 to 7).
  PReSendVoice one;
  one.uid = 1;
  one.seq = 6;
  ASSERT_TRUE(b.sendUdp(0, recordPacket(MakeUri(73), one)));
  auto again = b.waitUri(0, MakeUri(280));
  ASSERT_TRUE(again);
  EXPECT_EQ(parseVoice(*again)->Sequence(), 6u);
  PReSendVoice2 run;
  run.requester = 2;
  run.speaker = 1;
  run.seq = 4;
  run.num = 4;
  ASSERT_TRUE(b.sendUdp(0, recordPacket(MakeUri(88), run)));
  auto first = b.waitUri(0, MakeUri(280));
  auto second = b.waitUri(0, MakeUri(280));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(parseVoice(*first)->Sequence(), 4u);
  EXPECT_EQ(parseVoice(*second)->Sequence(), 6u);
  // Packets are counted, not requests: one for the 73|2 and two for the 88|2.
  EXPECT_EQ(relay.resendsAnswered(), 3u);

  // A run asked for in another listener's name is refused.
  run.requester = 3;
  ASSERT_TRUE(b.sendUdp(0, recordPacket(MakeUri(88), run)));
  // This is the second 88|2 since the start, hence the 2.
  handled(MakeUri(88), 2);
  EXPECT_EQ(relay.resendsAnswered(), 3u);
  EXPECT_EQ(relay.refusedCount(), 1u);
}

TEST_F(ChannelRelayTest, AGapInASpeakersUploadIsAskedForAgain) {
  ChannelTestClient a(1);
  relay.setSubChannel(1, kSub);
  relay.setAskSpeakerResends(true);
  join(a, 0);
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, 2)));
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, 8)));
  auto ask = a.waitUri(0, MakeUri(88));
  ASSERT_TRUE(ask);
  const PReSendVoice2 r = readRecord<PReSendVoice2>(*ask);
  EXPECT_EQ(r.speaker, 1u);
  EXPECT_EQ(r.seq, 4u);
  // num is a span of sequence numbers, 8 - 4 = 4, and not the number of lost packets, which is 2,
  // since voice sequences step by two.
  EXPECT_EQ(r.num, 4u);  // 4 and 6
}

TEST_F(ChannelRelayTest, TextsFollowTheSubChannelAndEachClientsSwitch) {
  ChannelTestClient a(1), b(2), c(3);
  relay.setSubChannel(3, kOtherSub);
  join(a, 0);
  join(b, 0);
  join(c, 0);
  // a and b were put nowhere: a's first text puts it in kSub; b is moved there by its sub-channel notice.
  ASSERT_TRUE(b.sendTcp(0, serialize(NewProtocolNotifySubChannelChanged(2, kTop, kSub, kTop))));
  handled(MakeUri(13301));
  // The length is given because UTF-16LE text holds zero bytes; built from the literal alone, the
  // string would end after the 'h'.
  const std::string hi("h\0i\0", 4);
  const std::string text = serialize(NewProtocolChatText(MakeUri(39), 1, kSub, 0, 0xFF00, 0, hi.data(), 4, "ann", 3));
  ASSERT_TRUE(a.sendTcp(0, text));
  auto got = b.waitUri(0, MakeUri(39));
  ASSERT_TRUE(got);
  // The text is passed on byte for byte, with its colour and nick.
  EXPECT_EQ(*got, text);
  ASSERT_EQ(relay.texts().size(), 1u);
  EXPECT_EQ(relay.texts()[0].utf16, hi);
  EXPECT_EQ(relay.texts()[0].nick, "ann");
  EXPECT_EQ(relay.subChannelOf(1), kSub);

  // b turns texts off: the proxy answers, and a's next text skips b (b's next packet is a's stop notice).
  ASSERT_TRUE(b.sendTcp(0, serialize(NewProtocolVoiceTextSwitch(2, 3, true, false))));
  // a and b use separate connections, so nothing orders their messages. Waiting for the answer
  // makes sure the switch has taken effect before a sends again.
  auto answer = b.waitUri(0, MakeUri(20001));
  ASSERT_TRUE(answer);
  EXPECT_EQ(readRecord<PMobileVoiceTextSwitchRes>(*answer).textEnabled, 0);
  ASSERT_TRUE(a.sendTcp(0, text));
  // The notice follows the text on the same TCP connection, so once b has it, the text has been
  // dealt with and its absence at b is final.
  ASSERT_TRUE(a.sendTcp(0, serialize(NewProtocolStopVoice(1, kSub))));
  ASSERT_TRUE(b.waitUri(0, MakeUri(66)));
  for (const std::string& p : b.drain(0)) EXPECT_NE(packetUri(p), MakeUri(39));
  // A text counts as accepted even when a listener's switch keeps it from being delivered.
  EXPECT_EQ(relay.texts().size(), 2u);
  // c in the other sub-channel heard nothing of it.
  for (const std::string& p : c.drain(0)) {
    EXPECT_NE(packetUri(p), MakeUri(39));
    EXPECT_NE(packetUri(p), MakeUri(66));
  }
  const auto switches = relay.reports(MakeUri(20000));
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_TRUE(switches[0].voiceEnabled);
  EXPECT_FALSE(switches[0].textEnabled);
}

// A link leaves its UDP point over TCP before every UDP login and keeps using TCP; a whole TCP leave ends both.
TEST_F(ChannelRelayTest, AUdpOnlyLeaveOverTcpKeepsTheTcpPoint) {
  ChannelTestClient a(1), b(2);
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  join(a, 0);
  join(b, 0);
  // The last argument selects the leave: true ends just the UDP point and travels as 888|2, false
  // ends the login and travels as 809|2.
  ASSERT_TRUE(a.sendTcp(0, serialize(NewProtocolLeaveMediaProxy(1, kTop, 0, true))));
  handled(MakeUri(888));
  const std::string hi("h\0i\0", 4);
  const std::string text = serialize(NewProtocolChatText(MakeUri(39), 1, kSub, 0, 0xFF00, 0, hi.data(), 4, "ann", 3));
  ASSERT_TRUE(a.sendTcp(0, text));
  // The text arriving at b shows that a's login on the TCP point still stands.
  ASSERT_TRUE(b.waitUri(0, MakeUri(39)));

  ASSERT_TRUE(a.sendTcp(0, serialize(NewProtocolLeaveMediaProxy(1, kTop, 0, false))));
  handled(MakeUri(809));
  // Read after the leave was handled, so a later rise can only come from the text sent next.
  const uint32_t refused = relay.refusedCount();
  ASSERT_TRUE(a.sendTcp(0, text));
  ASSERT_TRUE(peer.waitFor([&](const std::vector<ProxyMessage>&) { return relay.refusedCount() > refused; }));
  EXPECT_EQ(relay.texts().size(), 1u);
}

TEST_F(ChannelRelayTest, ClientsCountAndLossReportsAreRecordedAndTheCountsTheyAnswerSent) {
  ChannelTestClient a(1), b(2);
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  join(a, 0);
  join(b, 0);
  // The count goes by itself after every second packet, and when asked.
  relay.setVoiceCountEvery(2);
  // Three packets with a count after every second one give a single automatic count, of 2. The one
  // asked for below says 3, so the figure is a running total that sending a count does not reset.
  for (uint32_t seq = 2; seq <= 6; seq += 2) ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, seq)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b.waitUri(0, MakeUri(280)));
  auto every = b.waitUri(0, MakeUri(860));
  ASSERT_TRUE(every);
  EXPECT_EQ(readRecord<PNotifyVoicePkgNum>(*every).sendCount, 2u);
  ASSERT_TRUE(relay.sendVoiceCount(2));
  auto count = b.waitUri(0, MakeUri(860));
  ASSERT_TRUE(count);
  EXPECT_EQ(readRecord<PNotifyVoicePkgNum>(*count).sendCount, 3u);
  // Any message reaches a logged-in client; an unknown uid has no link.
  EXPECT_TRUE(relay.sendTo(2, 0, recordPacket(MakeUri(14001), PMediaParam{})));
  EXPECT_TRUE(b.waitUri(0, MakeUri(14001)));
  EXPECT_FALSE(relay.sendTo(99, 0, recordPacket(MakeUri(14001), PMediaParam{})));

  // As the checks below read them, the arguments give 40 sent protocols, 3 received, 1 lost, 150
  // frames played, 2 lost, 1 discarded, and video present.
  ASSERT_TRUE(b.sendUdp(0, serialize(NewProtocolNotifyVoicePkgNum3(2, 40, 3, 1, 0, 150, 2, 1, true))));
  ASSERT_TRUE(b.sendUdp(0, serialize(NewProtocolNotifyVoicePkgLoss(3, 3, 5000, 2))));
  ASSERT_TRUE(b.sendUdp(0, serialize(NewProtocolPNotifyStreamPkgLoss6(2, kGroup, 9, 7, 6000, {}))));
  // The reports travel as separate datagrams whose order is not guaranteed, so the test waits for
  // three of them and then looks each up by its uri.
  ASSERT_TRUE(relay.waitForReport([](const std::vector<ClientReport>& r) { return r.size() >= 3; }));
  const auto num = relay.reports(MakeUri(868));
  ASSERT_EQ(num.size(), 1u);
  EXPECT_EQ(num[0].uid, 2u);
  EXPECT_EQ(num[0].transport, ProxyTransport::Udp);
  EXPECT_EQ(num[0].sentProtocols, 40u);
  EXPECT_EQ(num[0].received, 3u);
  EXPECT_EQ(num[0].lost, 1u);
  EXPECT_EQ(num[0].framesPlayed, 150u);
  EXPECT_EQ(num[0].framesLost, 2u);
  EXPECT_EQ(num[0].framesDiscarded, 1u);
  EXPECT_TRUE(num[0].hasVideo);
  const auto loss = relay.reports(MakeUri(861));
  ASSERT_EQ(loss.size(), 1u);
  EXPECT_EQ(loss[0].sentSinceLast, 3u);
  EXPECT_EQ(loss[0].received, 3u);
  EXPECT_EQ(loss[0].clockMs, 5000u);
  const auto down = relay.reports(MakeUri(10434));
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].userGroupId, kGroup);
  EXPECT_EQ(down[0].sendCount, 9u);
  EXPECT_EQ(down[0].recvCount, 7u);
}

// ---- video

RelayVideo videoPacket(uint32_t seq, uint32_t frameIdx, bool key, const std::string& data = "frame") {
  RelayVideo v;
  // No client logs in as 7 in the tests that use this packet: publishVideo takes it directly,
  // without a login.
  v.uid = 7;
  v.appId = kApp;
  v.seq = seq;
  v.frameIdx = frameIdx;
  v.timestamp = 5000 + seq;
  v.userGroupId = kGroup;
  // The publisher's uid is the upper half of a stream id, 7 << 32 | 1 here; video that a client
  // uploads is checked against it.
  v.streamId = uint64_t(7) << 32 | 1;
  v.frameType = key ? 0 : 1;
  v.frameNum = 1;
  v.data = data;
  return v;
}

// With fastAccess 0 a subscriber gets what is published from then on; 1 also asks for the cached
// packets from the newest key frame.
std::string subscribe(uint32_t uid, uint64_t streamId, bool on, uint32_t fastAccess = 0) {
  return serialize(NewProtocolSubscribeStream2(streamId, uid, kApp, kSub, on, fastAccess));
}

TEST_F(ChannelRelayTest, SubscribersGetTheStreamWithTheBitmapOfWhatTheProxyHolds) {
  ChannelTestClient v(2);
  join(v, kApp, kSub);
  const uint64_t stream = uint64_t(7) << 32 | 1;
  // Before anything is published the stream is unknown.
  ASSERT_TRUE(v.sendTcp(kApp, subscribe(2, stream, true)));
  auto refused = v.waitUri(kApp, MakeUri(10420));
  ASSERT_TRUE(refused);
  EXPECT_EQ(readRecord<PSubscribeStreamRes3>(*refused).resCode, 404);

  // Nobody is subscribed yet, so this packet is sent to no one, but it makes the stream known and
  // puts sequence 4 into the cache, which the bitmaps below show.
  relay.publishVideo(videoPacket(4, 51, true));
  relay.announceStreams(kSub, kApp);
  auto notice = v.waitUri(kApp, MakeUri(10452));
  ASSERT_TRUE(notice);
  EXPECT_EQ(readRecord<PNotifyCurrentStream4>(*notice).streams, std::set<uint64_t>{stream});
  ASSERT_TRUE(v.sendTcp(kApp, subscribe(2, stream, true)));
  auto granted = v.waitUri(kApp, MakeUri(10420));
  ASSERT_TRUE(granted);
  EXPECT_EQ(readRecord<PSubscribeStreamRes3>(*granted).resCode, 200);
  EXPECT_EQ(relay.subscriptions(2, kApp), std::set<uint64_t>{stream});

  // 6 follows 4; 10 follows 6 and 8 is the proxy's own loss: bits say 8 missing, 6 and 4 held.
  relay.publishVideo(videoPacket(6, 52, false));
  relay.publishVideo(videoPacket(10, 54, false));
  auto p6 = v.waitUri(kApp, MakeUri(10417));
  auto p10 = v.waitUri(kApp, MakeUri(10417));
  ASSERT_TRUE(p6 && p10);
  const PStreamData3 d6 = readRecord<PStreamData3>(*p6);
  const PStreamData3 d10 = readRecord<PStreamData3>(*p10);
  EXPECT_EQ(d6.seq, 6u);
  // Bit i stands for sequence seq - 2 * (i + 1). For packet 6, bit 0 is sequence 4, which is held,
  // so the value is 1.
  EXPECT_EQ(d6.ext, 0x1u);
  // videoPacket leaves playTime at 0, so this value is written by the proxy.
  EXPECT_EQ(d6.playTime, 0x0101);
  EXPECT_EQ(d6.timestamp, 5006u);
  EXPECT_EQ(d6.data.str(), "frame");
  EXPECT_EQ(d6.userGroupId, kGroup);
  // For packet 10, bit 0 is 8 (missing), bit 1 is 6 and bit 2 is 4 (both held): binary 110, which
  // is 6.
  EXPECT_EQ(d10.ext, 0x6u);

  // A resend carries the request's send time in its time stamp.
  ASSERT_TRUE(v.sendUdp(kApp, serialize(NewProtocolVideoResend(MakeUri(10421), stream, kApp, kSub, 6, 2, 777))));
  auto again = v.waitUri(kApp, MakeUri(10417));
  ASSERT_TRUE(again);
  EXPECT_EQ(readRecord<PStreamData3>(*again).seq, 6u);
  EXPECT_EQ(readRecord<PStreamData3>(*again).timestamp, 777u);
  EXPECT_EQ(relay.resendsAnswered(), 1u);

  ASSERT_TRUE(relay.sendStreamCount(2, kGroup));
  auto count = v.waitUri(kApp, MakeUri(10430));
  ASSERT_TRUE(count);
  // Packets 6 and 10 count. Packet 4 went out before the subscription, and the resend of 6 does
  // not raise the number.
  EXPECT_EQ(readRecord<PNotifyStreamPkgNum4>(*count).sendCount, 2u);

  relay.stopStream(stream, kGroup);
  auto stop = v.waitUri(kApp, MakeUri(10416));
  ASSERT_TRUE(stop);
  EXPECT_EQ(readRecord<PStopStream3>(*stop).streamId, stream);
  EXPECT_TRUE(relay.subscriptions(2, kApp).empty());
}

TEST_F(ChannelRelayTest, FastAccessPushesFromTheNewestKeyFrameTheProxyHolds) {
  ChannelTestClient v(2);
  join(v, kApp, kSub);
  const uint64_t stream = uint64_t(7) << 32 | 1;
  relay.publishVideo(videoPacket(4, 51, true));
  relay.publishVideo(videoPacket(6, 52, false));
  // The cache now has two key frames, 4 and 8. The push starts at the later one, so it brings 8
  // and 10 and leaves out 4 and 6.
  relay.publishVideo(videoPacket(8, 53, true));
  relay.publishVideo(videoPacket(10, 54, false));
  ASSERT_TRUE(v.sendTcp(kApp, subscribe(2, stream, true, 1)));
  ASSERT_TRUE(v.waitUri(kApp, MakeUri(10420)));
  auto first = v.waitUri(kApp, MakeUri(10417));
  auto second = v.waitUri(kApp, MakeUri(10417));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(readRecord<PStreamData3>(*first).seq, 8u);
  EXPECT_EQ(readRecord<PStreamData3>(*first).playTime, 0x0301);
  EXPECT_EQ(readRecord<PStreamData3>(*second).seq, 10u);
}

TEST_F(ChannelRelayTest, AClientsOwnUploadAndStreamNoticeReachTheGroup) {
  ChannelTestClient publisher(7), viewer(2);
  join(publisher, kApp, kSub);
  join(viewer, kApp, kSub);
  const uint64_t stream = uint64_t(7) << 32 | 99;
  ASSERT_TRUE(publisher.sendTcp(
      kApp, serialize(NewProtocolNotifyCurrentStream(7, kApp, kSub, {stream}, {{stream, {{10, 150000}}}}))));
  auto notice = viewer.waitUri(kApp, MakeUri(10452));
  ASSERT_TRUE(notice);
  const PNotifyCurrentStream4 n = readRecord<PNotifyCurrentStream4>(*notice);
  EXPECT_EQ(n.userGroupId, kGroup);
  EXPECT_EQ(n.streamData.at(stream).at(10), 150000u);

  // No video has been sent yet; the publisher's notice alone makes the stream known, so the answer
  // is 200 and not 404.
  ASSERT_TRUE(viewer.sendTcp(kApp, subscribe(2, stream, true)));
  auto granted = viewer.waitUri(kApp, MakeUri(10420));
  ASSERT_TRUE(granted);
  EXPECT_EQ(readRecord<PSubscribeStreamRes3>(*granted).resCode, 200);
  const std::string data = "tag";
  ASSERT_TRUE(publisher.sendUdp(kApp, serialize(NewProtocolVideo(MakeUri(10417), 7, kApp, kGroup, stream, 4, 0, 51,
                                                                  1, 0, 1234, 0, 0, data.data(), 3))));
  auto relayed = viewer.waitUri(kApp, MakeUri(10417));
  ASSERT_TRUE(relayed);
  const PStreamData3 d = readRecord<PStreamData3>(*relayed);
  EXPECT_EQ(d.uid, 7u);
  EXPECT_EQ(d.streamId, stream);
  EXPECT_EQ(d.timestamp, 1234u);
  EXPECT_EQ(d.data.str(), "tag");

  // Video of a stream id that is not the sender's own is refused.
  ASSERT_TRUE(publisher.sendUdp(kApp, serialize(NewProtocolVideo(MakeUri(10417), 7, kApp, kGroup, uint64_t(8) << 32,
                                                                  6, 0, 52, 1, 0, 1, 0, 0, data.data(), 3))));
  handled(MakeUri(10417), 2);
  EXPECT_EQ(relay.refusedCount(), 1u);
}

TEST_F(ChannelRelayTest, QualityStatisticsAreRecordedPerStream) {
  ChannelTestClient v(2);
  join(v, kApp, kSub);
  QualityStatistics q;
  // Both maps of a stream end up in one: stream 77 is recorded with 300 -> 25 and 302 -> 3.
  q.statistics = {{300, 25}};
  q.statistics2 = {{302, 3}};
  ASSERT_TRUE(v.sendTcp(kApp, serialize(NewProtocolPVideoQualityStatistics(kGroup, kApp, 2, false, {{77, q}},
                                                                            {{800, 1}}))));
  ASSERT_TRUE(relay.waitForReport([](const std::vector<ClientReport>& r) { return !r.empty(); }));
  const ClientReport r = relay.reports(MakeUri(10124)).at(0);
  EXPECT_EQ(r.uid, 2u);
  EXPECT_EQ(r.appId, kApp);
  EXPECT_EQ(r.streamFigures.at(77).at(300), 25u);
  EXPECT_EQ(r.streamFigures.at(77).at(302), 3u);
  EXPECT_EQ(r.linkFigures.at(800), 1u);
}

TEST_F(ChannelRelayTest, TruncatedClientPacketsAreDroppedWithoutHarm) {
  ChannelTestClient a(1), b(2);
  relay.setSubChannel(1, kSub);
  relay.setSubChannel(2, kSub);
  join(a, 0);
  join(b, 0);
  const std::string samples[] = {
      voiceUpload(1, kSub, 2),
      recordPacket(MakeUri(88), PReSendVoice2{}),
      serialize(NewProtocolChatText(MakeUri(36), 1, kSub, 0, 0, 0, "x\0", 2, nullptr, 0)),
      serialize(NewProtocolNotifyVoicePkgNum3(1, 1, 1, 1, 1, 1, 1, 1, true)),
      subscribe(1, 5, true),
      serialize(NewProtocolVideoResend(MakeUri(10421), uint64_t(7) << 32, kApp, kSub, 6, 1, 7)),
  };
  size_t sent = 0;
  for (const std::string& whole : samples) {
    // The cuts run from the bare header to one byte short of the whole, so the header itself stays
    // complete.
    for (size_t n = kProtocolHeaderSize; n < whole.size(); ++n) {
      std::string cut = whole.substr(0, n);
      const auto length = uint32_t(n);
      // The length in the first four bytes is rewritten to the cut size, low byte first: 300
      // becomes 2C 01 00 00. With the old length, the bytes of the next sample would be taken for
      // the rest of this one.
      for (int i = 0; i < 4; ++i) cut[size_t(i)] = char(uint8_t(length >> (8 * i)));
      ASSERT_TRUE(a.sendTcp(0, cut));
      ++sent;
    }
  }
  // The extra 4 are the logins: two clients, each over TCP and UDP.
  ASSERT_TRUE(peer.waitFor([&](const std::vector<ProxyMessage>& in) { return in.size() >= sent + 4; }));
  // The relay still relays.
  ASSERT_TRUE(a.sendUdp(0, voiceUpload(1, kSub, 40)));
  auto got = b.waitUri(0, MakeUri(280));
  ASSERT_TRUE(got);
  bool found = false;
  while (got && !found) {
    // A cut voice upload may still have been relayed, so packets with other sequences are skipped
    // until 40 turns up or a wait brings nothing.
    found = parseVoice(*got)->Sequence() == 40;
    if (!found) got = b.waitUri(0, MakeUri(280));
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kivotest
