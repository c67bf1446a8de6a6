// Scripted speakers and video publishers, heard by a bare client through the relay over real sockets.
#include "testing/peers/mediaproxy/ScriptedPublisher.h"

#include <gtest/gtest.h>

#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/SpeexCodec.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "testing/fixture/Hex.h"
#include "testing/peers/mediaproxy/ChannelTestClient.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace kivotest {
namespace {

using namespace protocol::session;

constexpr uint32_t kSub = 100;
constexpr uint32_t kApp = 5;

// Takes ownership of the message and releases it, so the caller must not use it afterwards. The
// buffer is sized first, then trimmed to the length Serialize reports as written.
std::string serialize(ProtocolBase* message) {
  std::string out(message->GetBufferSize(), '\0');
  out.resize(message->Serialize(out.data(), uint32_t(out.size())));
  ReleaseProtocol(message);
  return out;
}

std::string bytes(const std::string& hex) { return wire(hex); }

// Reads n bytes as a big-endian number, the order of the FLV fields and NAL lengths; the caller
// must keep at + n within the string.
uint32_t be(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}

class ScriptedPublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary();
    // Port 0 lets the system pick free ports, so join() reads the real ones back from the peer.
    ASSERT_TRUE(peer.start({0}, {0}));
  }
  void TearDown() override { peer.stop(); }

  // Logs the client in and returns once the peer has received exactly two login messages from its
  // uid. An appId of 0 waits for the media login and any other for the video login. The assertions
  // leave only this helper, so a failed join does not by itself end the calling test.
  void join(ChannelTestClient& c, uint32_t appId) {
    ASSERT_TRUE(c.login(appId, peer.address(), peer.tcpPorts()[0], peer.udpPorts()[0], 900, kSub));
    const uint32_t uri = appId ? proxyuri::kLoginVideo3 : proxyuri::kLoginMedia2;
    ASSERT_TRUE(peer.waitFor([&](const std::vector<ProxyMessage>& in) {
      int n = 0;
      for (const ProxyMessage& m : in) n += m.uri == uri && m.uid == c.uid();
      return n == 2;
    }));
  }

  // The relay is built on the peer, so the peer must be declared first; it is then also destroyed
  // last.
  MediaProxyPeer peer;
  ChannelRelay relay{peer};
};

TEST_F(ScriptedPublisherTest, SpeakerSendsSpeexEveryTwentyMillisecondsWithItsMarkers) {
  ChannelTestClient listener(2);
  relay.setSubChannel(2, kSub);
  join(listener, 0);
  VoicePublisherConfig config;
  config.uid = 9;
  config.subSid = kSub;
  ScriptedVoicePublisher speaker(relay, config);
  ASSERT_TRUE(speaker.open());
  // Fifteen steps make 300 ms of audio, 2400 samples, enough to pass marker 0 at sample 1600.
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(speaker.step());

  const NetCodecFormat* format = GetNetCodecAudioFormat(0);
  CSpeexDecoder decoder;
  ASSERT_TRUE(decoder.Open(format->format));
  std::vector<int16_t> heard;
  for (uint32_t k = 0; k < 15; ++k) {
    auto packet = listener.waitUri(0, MakeUri(280));
    ASSERT_TRUE(packet) << k;
    ProtocolBase* m = nullptr;
    CreateProtocolFromPacket(packet->data(), int32_t(packet->size()), &m);
    // The smart pointer takes over the raw message, so it is released even when an assertion below
    // leaves the test.
    ProtocolPtr<> message(m);
    auto* v = dynamic_cast<ProtocolVoice*>(message.get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Uid(), 9u);
    EXPECT_EQ(v->Sid(), kSub);
    // firstSeq defaults to 2 and a one-frame packet adds 2, so the frame index, half the sequence,
    // starts at 1 and rises by 1.
    EXPECT_EQ(v->Sequence(), 2 + 2 * k);
    EXPECT_EQ(v->FrameIdx(), 1 + k);
    EXPECT_EQ(v->NumOfFrames(), 1u);
    EXPECT_EQ(v->Codec(), 0u);
    uint32_t length = 0;
    const char* payload = v->GetFrameData(&length);
    ASSERT_EQ(length, 39u);  // index byte and a 38-byte frame
    EXPECT_EQ(payload[0], 0);
    int16_t out[160];
    int outLength = int(sizeof out);
    decoder.Process(reinterpret_cast<const uint8_t*>(payload + 1), 38, reinterpret_cast<uint8_t*>(out), &outLength);
    ASSERT_EQ(outLength, 320);
    // One decoder runs through all packets in order, as Speex carries state between frames, and
    // the pieces join into one signal for the onset search.
    heard.insert(heard.end(), out, out + 160);
  }
  // Marker 0 begins at 200 ms of audio: in the eleventh packet (sequence 22), 20 ms before its end.
  const std::vector<SentMarker> markers = speaker.markers();
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].index, 0u);
  EXPECT_EQ(markers[0].seq, 22u);
  EXPECT_EQ(markers[0].sendUs - markers[0].mouthUs, 20000);
  const std::vector<uint64_t> onsets = detectChirpOnsets(heard, config.chirps);
  ASSERT_EQ(onsets.size(), 1u);
  // The detected onset may lie up to one 160-sample frame after 1600, which leaves room for delay
  // added by the codec.
  EXPECT_GE(onsets[0], 1600u);
  EXPECT_LT(onsets[0], 1760u);

  // The speaker was never started, yet the notice is sent because it has published packets.
  speaker.stop(true);
  auto stop = listener.waitUri(0, MakeUri(66));
  ASSERT_TRUE(stop);
  EXPECT_EQ(readRecord<PStopVoice>(*stop).uid, 9u);
}

TEST_F(ScriptedPublisherTest, AStartedSpeakerKeepsTalkingUntilStopped) {
  ChannelTestClient listener(2);
  relay.setSubChannel(2, kSub);
  join(listener, 0);
  VoicePublisherConfig config;
  config.uid = 9;
  config.subSid = kSub;
  ScriptedVoicePublisher speaker(relay, config);
  ASSERT_TRUE(speaker.start());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(listener.waitUri(0, MakeUri(280))) << i;
  speaker.stop(true);
  ASSERT_TRUE(listener.waitUri(0, MakeUri(66)));
  // stop() has joined the thread, so packetsSent() no longer changes, and the relay must have sent
  // this listener as many voice packets as were published.
  EXPECT_EQ(relay.voiceSentTo(2), speaker.packetsSent());
}

TEST(VideoPacketsTest, DecoderConfigurationRecordOfOneSpsAndOnePps) {
  // The three bytes after the first 67 of the SPS reappear as profile, compatibility and level,
  // and each set follows its 16-bit length.
  EXPECT_EQ(avcDecoderConfig(bytes("6742c01eaa"), bytes("68ce")),
            bytes("01 42c01e ff e1 0005 6742c01eaa 01 0002 68ce"));
  EXPECT_EQ(avcDecoderConfig("", bytes("68ce")), "");
}

TEST(VideoPacketsTest, FramesAreCutIntoChunksWithTheTagAroundThem) {
  const std::string config = bytes("0102030405");
  // 2000 bytes: 932, 932 and a tail of 136 that is too long to ride on the chunk before it.
  std::vector<std::string> key = videoFramePayloads(std::string(2000, 'k'), true, config, 0x01020304 + 40, 0x01020304);
  ASSERT_EQ(key.size(), 3u);
  // The configuration length 5 is little-endian, while the data size 0007d5 is big-endian: 2000 +
  // 5 = 2005.
  EXPECT_EQ(key[0].substr(0, 25), bytes("05000000 0102030405 09 0007d5 020304 01 000000 17 01 000028"));
  EXPECT_EQ(key[0].size(), 4 + 5 + 16 + 932u);
  EXPECT_EQ(key[1], std::string(932, 'k'));
  EXPECT_EQ(key[2].size(), 136 + 4u);
  EXPECT_EQ(key[2].substr(136), bytes("000007e0"));  // 2000 + 16
  // 1900 bytes: the 36-byte tail rides on the second chunk.
  std::vector<std::string> inter = videoFramePayloads(std::string(1900, 'p'), false, config, 7, 7);
  ASSERT_EQ(inter.size(), 2u);
  // An inter frame starts directly with the tag, without a configuration length; 000771 is 1900 +
  // 5.
  EXPECT_EQ(inter[0].substr(0, 16), bytes("09 000771 000007 00 000000 27 01 000000"));
  EXPECT_EQ(inter[0].size(), 16 + 932u);
  EXPECT_EQ(inter[1].size(), 968 + 4u);
  // A key frame without a configuration still carries its length, 0.
  std::vector<std::string> bare = videoFramePayloads("abc", true, "", 0, 0);
  ASSERT_EQ(bare.size(), 1u);
  // For three bytes the data size is 3 + 5 = 8 and the closing tag size 3 + 16 = 19, or 0x13. Head
  // and trailer share the single chunk.
  EXPECT_EQ(bare[0], bytes("00000000 09000008 000000 00 000000 17 01 000000") + "abc" + bytes("00000013"));
}

TEST_F(ScriptedPublisherTest, PublisherSendsH264FramesAsTaggedPacketsToItsSubscribers) {
  ChannelTestClient viewer(2);
  join(viewer, kApp);
  VideoPublisherConfig config;
  config.uid = 7;
  config.subSid = kSub;
  config.appId = kApp;
  ScriptedVideoPublisher publisher(relay, config);
  ASSERT_TRUE(publisher.open());
  // The first frame goes out before the viewer subscribes, so the viewer learns of the stream from
  // the announcement that follows it.
  ASSERT_TRUE(publisher.step());
  ASSERT_EQ(publisher.framesSent(), 1u);
  auto notice = viewer.waitUri(kApp, MakeUri(10452));
  ASSERT_TRUE(notice);
  EXPECT_EQ(readRecord<PNotifyCurrentStream4>(*notice).streams, std::set<uint64_t>{publisher.streamId()});

  // Subscribing with fast access brings the key frame the proxy holds.
  ASSERT_TRUE(viewer.sendTcp(kApp, serialize(NewProtocolSubscribeStream2(publisher.streamId(), 2, kApp, kSub, true, 1))));
  ASSERT_TRUE(viewer.waitUri(kApp, MakeUri(10420)));
  std::string joined;
  // The publisher's sequence starts at 2 and is raised before use, so the first packet has 4; the
  // frame index likewise goes from 50 to 51.
  uint32_t expectedSeq = 4;
  uint32_t count = 0;
  do {
    auto packet = viewer.waitUri(kApp, MakeUri(10417));
    ASSERT_TRUE(packet);
    const PStreamData3 p = readRecord<PStreamData3>(*packet);
    EXPECT_EQ(p.seq, expectedSeq);
    EXPECT_EQ(p.frameIdx, 51u);
    EXPECT_EQ(p.frameType & 3, 0);
    EXPECT_EQ(p.streamId, publisher.streamId());
    EXPECT_EQ(p.userGroupId, publisher.userGroupId());
    count = p.frameNum;
    joined += p.data.str();
    expectedSeq += 2;
  } while ((expectedSeq - 4) / 2 < count);

  // The key frame: its configuration, the tag head, the frame's NAL units, the previous tag size.
  const uint32_t c = uint8_t(joined[0]) | uint32_t(uint8_t(joined[1])) << 8;
  ASSERT_GT(c, 11u);
  const std::string tag = joined.substr(4 + c);
  EXPECT_EQ(joined[4], 1);
  EXPECT_EQ(uint8_t(joined[8]), 0xFF);
  EXPECT_EQ(tag[0], 9);
  EXPECT_EQ(uint8_t(tag[11]), 0x17);
  // The data size includes the five AVC bytes, so taking them off leaves the NAL units alone,
  // which begin at offset 16.
  const uint32_t length = be(tag, 1, 3) - 5;
  ASSERT_EQ(tag.size(), 16 + length + 4);
  EXPECT_EQ(be(tag, 16 + length, 4), length + 16);
  bool idr = false;
  // Walks the length-prefixed NAL units; the assertion stops a bad length from running into the
  // closing tag size. A unit type of 5 in the low five bits marks an IDR slice.
  for (size_t at = 16; at < 16 + length;) {
    const uint32_t n = be(tag, at, 4);
    ASSERT_LE(at + 4 + n, 16 + length);
    idr = idr || (tag[at + 4] & 0x1F) == 5;
    at += 4 + n;
  }
  EXPECT_TRUE(idr);

  // The next frame is relayed live as a predicted frame.
  ASSERT_TRUE(publisher.step());
  auto next = viewer.waitUri(kApp, MakeUri(10417));
  ASSERT_TRUE(next);
  const PStreamData3 p = readRecord<PStreamData3>(*next);
  EXPECT_EQ(p.frameIdx, 52u);
  EXPECT_EQ(p.frameType, 0x01);  // a P frame after the key frame
  // No configuration precedes an inter frame, so the tag starts at offset 0 and its frame and
  // codec byte is at 11.
  EXPECT_EQ(uint8_t(p.data.str()[11]), 0x27);

  // Two stepped frames are enough for stop() to send the stream's stop, though start() was never
  // called.
  publisher.stop(true);
  auto stop = viewer.waitUri(kApp, MakeUri(10416));
  ASSERT_TRUE(stop);
  EXPECT_EQ(readRecord<PStopStream3>(*stop).streamId, publisher.streamId());
}

}  // namespace
}  // namespace kivotest
