/*
 * Drives AudioNetAdapter through its public entry points with fakes on both sides. Sent packets
 * end up as byte strings in FakeDataSource, while packets passed to onUriData come out as frames
 * in Frames or event codes in Events. Nothing here waits: the checks read what the fakes recorded
 * as soon as a call returns. The SdkConfig instance is created for each test and released after
 * it, so switches set in one test do not reach the next.
 */
#include "media/audioengine/AudioNetAdapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/audioengine/KivoAudioClient.h"
#include "media/audioengine/SdkConfig.h"
#include "media/runtime/PacketHeader.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/audioengine/AudioTestSupport.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

// The buffers belong to the caller, so both send methods keep copies. Handler registration is
// ignored because the tests call onUriData themselves.
class FakeDataSource : public IDataSource {
 public:
  bool isReady() override { return ready; }
  bool send(const char* d, int n) override {
    sent.emplace_back(d, size_t(n));
    return true;
  }
  bool sendVoice(const char* d, int n) override {
    voice.emplace_back(d, size_t(n));
    return true;
  }
  void registerUriHandler(int, UriDataHandler*) override {}
  bool ready = true;
  std::vector<std::string> sent, voice;
};

// Takes the place of the play unit. Entry i of frames and entry i of ex come from the same call.
class Frames : public IVoiceDataHandler {
 public:
  void onVoiceFrame(VoiceFrame& f, bool isEx) override {
    frames.push_back(f);
    ex.push_back(isEx);
  }
  std::vector<VoiceFrame> frames;
  std::vector<bool> ex;
};

class Events : public IMediaEventSender {
 public:
  void sendMediaEvent(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

class AudioNetAdapterTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    config = SdkConfig::createInstance();
    // The adapter is a member, so it was built before this instance of the config was created. Uid
    // 7 is the speaker that request() asks for below.
    adapter.setUidSid(7, 9);
    adapter.setMediaEventSender(&events);
  }
  void TearDown() override {
    SdkConfig::releaseInstance();
    KivoTest::TearDown();
  }
  // Sends one packet made of two 15-byte halves. The tests step seq by 2 from packet to packet.
  void sendEx(uint32_t seq) {
    const std::string f(15, 'a');
    adapter.onEncodedDataEx(0, f.data(), 15, f.data(), 15, seq, false);
  }
  static uint32_t seqOf(const std::string& packet) {
    PChatQualityVoiceEx p;
    EXPECT_TRUE(parsePacket(p, packet.data(), int(packet.size())));
    return p.seq;
  }
  // Plays a peer that asks for packet seq again, and tells whether the adapter answered. The
  // answer is seen only because sendVoice runs inside onUriData, so a longer voice list means a
  // resend.
  bool request(uint32_t seq) {
    size_t before = ds.voice.size();
    PResendVoice r;
    r.uid = 7;
    r.seq = seq;
    std::string bytes;
    r.marshal(bytes);
    adapter.onUriData(0x4902, bytes.data(), int(bytes.size()), 1);
    return ds.voice.size() > before;
  }

  SdkConfig* config = nullptr;
  FakeDataSource ds;
  Frames frames;
  Events events;
  // Declared after the fakes, so it is destroyed before them and the pointers it holds stay valid
  // for its whole life.
  AudioNetAdapter adapter{&ds, &frames, nullptr};
};

TEST_F(AudioNetAdapterTest, ResendRequestsAreAnsweredInsideTheWindowOnly) {
  // Fills the window with 25 packets, 20000 to 20048 in steps of 2.
  for (uint32_t s = 20000; s < 20000 + 2 * 25; s += 2) sendEx(s);
  const uint32_t newest = 20048;
  EXPECT_TRUE(request(newest));        // d = 0
  EXPECT_EQ(seqOf(ds.voice.back()), newest);
  EXPECT_TRUE(request(newest - 48));   // 24 places back
  EXPECT_EQ(seqOf(ds.voice.back()), newest - 48);
  EXPECT_FALSE(request(newest - 50));  // outside
  EXPECT_FALSE(request(newest - 3));   // odd: no slot holds it
  EXPECT_FALSE(request(newest + 2));   // newer than the newest
  int sent, resent, first;
  adapter.getSendStat(&sent, &resent, &first);
  // 25 first sends plus the two answered requests make 27. The three refused requests count
  // nowhere.
  EXPECT_EQ(sent, 27);
  EXPECT_EQ(resent, 2);
  EXPECT_EQ(first, 25);
  sendEx(newest + 2);  // overwrites the oldest slot
  EXPECT_FALSE(request(20000));
  // A change of front end puts all three counters back to zero.
  adapter.onFrontEndChanged();
  adapter.getSendStat(&sent, &resent, &first);
  EXPECT_EQ(sent + resent + first, 0);
}

TEST_F(AudioNetAdapterTest, DoubleSendingCountsTwoSendsAndOneFirstAndOnlyResentCopiesAreMarked) {
  config->setSendDoubleVoice(true);
  config->setChatQVoiceExHeaderZip(true);  // compact packets
  sendEx(20000);
  ASSERT_EQ(ds.voice.size(), 2u);
  EXPECT_EQ(ds.voice[0], ds.voice[1]);  // the second copy carries no resent bit
  int sent, resent, first;
  adapter.getSendStat(&sent, &resent, &first);
  // sent counts copies on the wire and first counts packets, so one doubled packet gives 2 and 1.
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(request(20000));
  EXPECT_NE(ds.voice[2], ds.voice[0]);  // marked as resent
  // This adds two more copies at places 3 and 4, so back() below is the new answer to the request
  // and not the packet at place 2.
  sendEx(20002);
  EXPECT_TRUE(request(20000));
  EXPECT_EQ(ds.voice.back(), ds.voice[2]);  // the stored copy keeps the mark
}

TEST_F(AudioNetAdapterTest, NothingIsSentOrCountedWhileTheSourceIsNotReady) {
  // Both send paths are tried, the paired one and the single-payload one. Neither may touch the
  // source or the counters.
  ds.ready = false;
  sendEx(20000);
  std::string f(60, 'a');
  adapter.onEncodedData(0, f.data(), 60, 20002, false);
  EXPECT_TRUE(ds.voice.empty());
  int sent, resent, first;
  adapter.getSendStat(&sent, &resent, &first);
  EXPECT_EQ(sent, 0);
}

TEST_F(AudioNetAdapterTest, ValidVoiceReachesThePlayUnitAndInvalidOrMalformedDoesNot) {
  PChatQualityVoiceEx p(1, 2, 23, 0, 0, std::string(15, 'a'), 0, std::string(15, 'b'), 42, 9, 20004, 1234, false,
                        false);
  std::string bytes;
  p.marshal(bytes);
  adapter.onUriData(0x11802, bytes.data(), int(bytes.size()), 1);
  ASSERT_EQ(frames.frames.size(), 1u);
  EXPECT_EQ(frames.frames[0].fromUid, 42u);
  EXPECT_EQ(frames.frames[0].seq, 20004);
  // The two 15-byte halves arrive joined as one payload of 30 bytes.
  EXPECT_EQ(frames.frames[0].payload.size(), 30u);
  EXPECT_TRUE(frames.ex[0]);
  // Feeds each proper prefix of the valid packet, from zero bytes to one byte short. None of them
  // may add a frame.
  for (size_t cut = 0; cut < bytes.size(); ++cut) adapter.onUriData(0x11802, bytes.data(), int(cut), 1);
  EXPECT_EQ(frames.frames.size(), 1u);
  // Well formed on the wire, but the first half has 14 bytes where codec 23 needs 15, so the
  // payload check has to refuse it.
  PChatQualityVoiceEx bad(1, 2, 23, 0, 0, std::string(14, 'a'), 0, std::string(15, 'b'), 42, 9, 20006, 1234, false,
                          false);
  bad.marshal(bytes);
  adapter.onUriData(0x11802, bytes.data(), int(bytes.size()), 1);
  EXPECT_EQ(frames.frames.size(), 1u);
  PChatQualityVoice four;
  four.uid = 43;
  four.seq = 20000;
  four.codecType = 23;
  four.payload = std::string(60, 'x');
  four.marshal(bytes);
  adapter.onUriData(0xB302, bytes.data(), int(bytes.size()), 1);
  ASSERT_EQ(frames.frames.size(), 2u);
  EXPECT_FALSE(frames.ex[1]);
  // fnum follows from the payload: 60 bytes at 15 bytes a frame for codec 23 are 4 frames.
  EXPECT_EQ(frames.frames[1].fnum, 4);
}

TEST_F(AudioNetAdapterTest, PeerAliveCheckRaisesFiveOnTheSixthTickAndSixWhenHeardAgain) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  adapter.peerAliveTick();
  EXPECT_EQ(adapter.missedTime(), 0);  // off by default
  config->setPeerAliveEnabled(true);
  config->setPeerAliveThreshold(10);
  // Five ticks do not pass the threshold of 10, the sixth does. Each further tick without a sign
  // of the peer raises 5 again.
  for (int i = 0; i < 5; ++i) adapter.peerAliveTick();
  EXPECT_TRUE(events.codes.empty());
  adapter.peerAliveTick();
  EXPECT_EQ(events.codes, (std::vector<int>{5}));
  adapter.peerAliveTick();
  EXPECT_EQ(events.codes, (std::vector<int>{5, 5}));
  PP2pPing3 ping;
  ping.uid = 42;
  std::string bytes;
  ping.marshal(bytes);
  // One ping is enough: it raises 6 once and clears the missed time.
  adapter.onUriData(0xA102, bytes.data(), int(bytes.size()), 1);
  EXPECT_EQ(events.codes, (std::vector<int>{5, 5, 6}));
  EXPECT_TRUE(log.contains("[net-adapter]peer(uid:42) become alive(again)!"));
  EXPECT_EQ(adapter.missedTime(), 0);
}

TEST_F(AudioNetAdapterTest, GeneratedPacketsNeverReachThePlayUnitUnchecked) {
  // Mutations of valid packets under every uri: whatever gets through is a frame whose payload fits its codec.
  PChatQualityVoiceEx ex(1, 2, 23, 0, 0, std::string(15, 'a'), 0, std::string(15, 'b'), 42, 9, 20004, 1234, false,
                         false);
  PChatQualityVoice four;
  four.codecType = 0;
  // Four frames of 38 bytes, the frame size of codec 0, so that the unedited seed is valid.
  four.payload = std::string(4 * 38, 'x');
  std::string seeds[2];
  ex.marshal(seeds[0]);
  four.marshal(seeds[1]);
  const int uris[] = {0x11702, 1, 0x11802, 2, 0xB302, 0xB402, 0x4902, 0x5802, 0xA102};
  // A fixed start value and wrapping 32-bit arithmetic give the same packets on each run, so a
  // failure can be repeated.
  uint32_t rng = 12345;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  for (int i = 0; i < 100000; ++i) {
    std::string p = seeds[next() % 2];
    const int edits = 1 + int(next() % 4);
    // One to four edits per packet: either a cut to a shorter length, possibly zero, or one byte
    // replaced. The checks for an empty string keep the modulo from dividing by zero.
    for (int e = 0; e < edits; ++e) {
      const uint32_t r = next();
      if (r % 5 == 0 && !p.empty())
        p.resize(next() % p.size());
      else if (!p.empty())
        p[next() % p.size()] = char(next());
    }
    // The 9 must match the number of entries in uris.
    adapter.onUriData(uris[next() % 9], p.data(), int(p.size()), 1);
  }
  for (const VoiceFrame& f : frames.frames) EXPECT_TRUE(f.checkPayload());
}

}  // namespace
}  // namespace audiosdk
