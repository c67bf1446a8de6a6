// Two engines in one call through the loopback media server: engine A captures a WAV file, encodes it
// with Speex and sends it; engine B receives, orders, decodes and plays it into a WAV file. The capture
// ring is fed as the audio unit's input callback feeds it and the play ring is pulled through the render
// callback, 20 ms at a time, with the manual clock moved in step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/audioengine/AudioNetAdapter.h"
#include "media/audioengine/KivoAudioClient.h"
#include "media/audioengine/SdkConfig.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/WavFile.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"

namespace audiosdk {
namespace {

using kivotest::MediaServerPeer;
using namespace std::chrono_literals;

// A voice-like test signal: two partials under a slow amplitude and pitch movement.
std::vector<int16_t> testSignal(int samples) {
  std::vector<int16_t> v(static_cast<size_t>(samples));
  double phase1 = 0, phase2 = 0;
  for (int i = 0; i < samples; ++i) {
    const double t = i / 16000.0;
    const double f = 300 + 80 * std::sin(2 * M_PI * 1.5 * t);
    phase1 += 2 * M_PI * f / 16000;
    phase2 += 2 * M_PI * 2.5 * f / 16000;
    const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
    v[size_t(i)] = int16_t(9000 * env * (std::sin(phase1) + 0.5 * std::sin(phase2)));
  }
  return v;
}

platform::audio::StreamDescription pcm16k() {
  platform::audio::StreamDescription f;
  f.sampleRate = 16000;
  f.formatID = platform::audio::kFormatLinearPCM;
  f.formatFlags = platform::audio::kFormatFlagIsSignedInteger | platform::audio::kFormatFlagIsPacked;
  f.bytesPerPacket = f.bytesPerFrame = 2;
  f.framesPerPacket = 1;
  f.channelsPerFrame = 1;
  f.bitsPerChannel = 16;
  return f;
}

// The best normalised correlation of b against a over lags 0..maxLag samples (b delayed).
double bestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag, int* lagOut) {
  double best = 0;
  for (int lag = 0; lag <= maxLag; lag += 1) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i + size_t(lag) < b.size() && i < a.size(); ++i) {
      const double x = a[i], y = b[i + size_t(lag)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    if (aa > 0 && bb > 0 && ab / std::sqrt(aa * bb) > best) {
      best = ab / std::sqrt(aa * bb);
      *lagOut = lag;
    }
  }
  return best;
}

// The strongest frequency between 150 and 450 Hz in 40 ms of x at 16 kHz, in 5 Hz steps over a Hann
// window: the test signal's pitch (its second partial, at 2.5 times the pitch, lies above).
int pitchHz(const int16_t* x) {
  constexpr int kWindow = 640;
  int best = 0;
  double bestPower = -1;
  for (int hz = 150; hz <= 450; hz += 5) {
    double re = 0, im = 0;
    for (int i = 0; i < kWindow; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
      re += w * x[i] * std::cos(2 * M_PI * hz * i / 16000.0);
      im += w * x[i] * std::sin(2 * M_PI * hz * i / 16000.0);
    }
    if (re * re + im * im > bestPower) {
      bestPower = re * re + im * im;
      best = hz;
    }
  }
  return best;
}

// Every 40 ms of the signal that was played whole (lag samples later) has the same pitch, within the 25 Hz
// a 40 ms window resolves, in what was played: the voice went through at its own pitch and speed, nothing but delayed.
void expectPitchFollowed(const std::vector<int16_t>& signal, const std::vector<int16_t>& played, int lag) {
  constexpr int kWindow = 640;
  int windows = 0;
  std::vector<std::string> off;
  // The first two packets are left out: the codec settles in them.
  for (size_t at = 2 * kWindow; at + kWindow <= signal.size() && at + size_t(lag) + kWindow <= played.size(); at += kWindow) {
    const int in = pitchHz(signal.data() + at);
    const int out = pitchHz(played.data() + at + size_t(lag));
    // One frequency bin of 40 ms.
    if (std::abs(out - in) > 25)
      off.push_back("sample " + std::to_string(at) + ": " + std::to_string(out) + " Hz for " + std::to_string(in));
    ++windows;
  }
  EXPECT_GE(windows, 40);  // most of the two seconds were played
  // A packet late on a loaded machine is concealed, and its window's pitch is the concealment's: a few such
  // windows are allowed, a voice shifted in pitch or speed differs in nearly all.
  EXPECT_LE(off.size(), size_t(windows) / 10) << ::testing::PrintToString(off);
}

class AudioCallLoopbackTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    SdkConfig::createInstance();
    // Started units run only when pumped, so the simulated hardware stays out of the way of the rings.
    platform::audio::AudioHardware::sharedObject().setStepMode(true);
    dir = kivotest::makeTempDir();
  }
  void TearDown() override {
    a.reset();
    b.reset();
    SdkConfig::releaseInstance();
    kivotest::removeTree(dir);
    KivoTest::TearDown();
  }

  // A places the call (uid 1), B answers it (uid 2).
  std::unique_ptr<KivoAudioClient> makeEngine(uint32_t uid) {
    auto e = std::make_unique<KivoAudioClient>();
    e->setCallRole(uid == 1, false);
    e->prepare(uid, 500, 500, "cookie", 6, 5);
    IPInfo addr;
    addr.ip = MediaServerPeer::loopbackIp();
    addr.udpPorts = server.udpPorts();
    e->updateMediaServers({addr});
    return e;
  }

  bool connectBoth() {
    a->connect();
    b->connect();
    // Each clock step waits long for the loop threads' answers: a step taken before the check answers were
    // handled could let the three-second check time-out pass on a loaded machine.
    for (int i = 0; i < 10; ++i) {
      if (kivotest::waitUntil(
              [&] { return a->networkState() == CONNECTED && b->networkState() == CONNECTED; }, 1000ms))
        return true;
      clock().advance(1s);
    }
    return false;
  }

  // One 20 ms block of what B plays, through its render callback.
  // Once B has started playing, a block is expected with every packet: on a loaded machine its decoding may
  // take a while, so the wait is long; before the start (and for the tail) a short wait finds nothing.
  std::vector<int16_t> pullBlock(bool expected = false) {
    const bool ready = kivotest::waitUntil([&] { return b->playUnit().playBuffer().readable() >= 640; },
                                           expected && playing_ ? 5000ms : 500ms);
    playing_ = playing_ || ready;
    std::vector<int16_t> block(320);
    platform::audio::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0].numberChannels = 1;
    list.buffers[0].dataByteSize = 640;
    list.buffers[0].data = block.data();
    uint32_t flags = 0;
    AudioPlayUnit::sAuPlayCallback(&b->playUnit(), &flags, nullptr, 0, 320, &list);
    return block;
  }

  MediaServerPeer server;
  std::unique_ptr<KivoAudioClient> a, b;
  std::string dir;
  bool playing_ = false;


  // Sends the WAV file from A, 40 ms a packet, and answers what B played (also written to out.wav).
  // With waitForResends, each step also waits until every earlier packet arrived, resends included, as
  // they would long before their play time on a real clock.
  std::vector<int16_t> runCall(const std::vector<int16_t>& signal, bool waitForResends = false) {
    std::vector<int16_t> played;
    // The voice packets B took in (peer pings of the statistics are not counted).
    auto received = [&] { return b->netAdapter().voicePacketsReceived(); };
    const std::string inPath = dir + "/in.wav", outPath = dir + "/out.wav";
    {
      platform::audio::WavWriter w;
      EXPECT_TRUE(w.open(inPath, pcm16k()));
      w.append(signal.data(), signal.size() * 2);
      w.close();
    }
    auto in = platform::audio::readWavFile(inPath);
    EXPECT_TRUE(in.has_value());
    if (!in) return played;
    const auto* pcm = reinterpret_cast<const char*>(in->data.data());
    const int frames = int(in->data.size() / 640);
    a->startCapture();
    platform::audio::WavWriter out;
    EXPECT_TRUE(out.open(outPath, pcm16k()));
    auto pull = [&](bool expected) {
      auto block = pullBlock(expected);
      out.append(block.data(), 640);
      played.insert(played.end(), block.begin(), block.end());
    };
    for (int f = 0; f + 1 < frames; f += 2) {
      int n = 0;
      const int droppedBefore = server.dropped();
      a->captureRing().Write(pcm + 640 * f, 640, &n, true);
      a->captureRing().Write(pcm + 640 * (f + 1), 640, &n, true);
      // The packet reached B, or the server lost it.
      EXPECT_TRUE(kivotest::waitUntil([&] { return received() + server.dropped() >= f / 2 + 1; }, 2s))
          << f / 2;
      if (waitForResends) {
        // Every earlier loss was asked for and sent again: the server saw each packet once more, and B has
        // every packet but the ones lost at this step before its play time moves on.
        const int earlierLosses = droppedBefore;
        EXPECT_TRUE(kivotest::waitUntil(
            [&] { return server.count(kUriChatQualityVoiceEx) >= f / 2 + 1 + earlierLosses; }, 2s))
            << f / 2;
        EXPECT_TRUE(kivotest::waitUntil(
            [&] { return received() >= f / 2 + 1 - server.dropped() + earlierLosses; }, 2s))
            << f / 2;
      }
      clock().advance(40ms);
      pull(true);
      pull(true);
    }
    for (int k = 0; k < 20; ++k) {  // what the jitter buffer still holds
      clock().advance(20ms);
      pull(false);
    }
    out.close();
    a->stopCapture();
    auto result = platform::audio::readWavFile(outPath);
    EXPECT_TRUE(result.has_value());
    if (result) {
      EXPECT_EQ(result->data.size(), played.size() * 2);
    }
    return played;
  }
};

TEST_F(AudioCallLoopbackTest, WavInThroughTwoEnginesComesOutAsSpeechOfTheSameShape) {
  ASSERT_TRUE(server.start(1, false));
  a = makeEngine(1);
  b = makeEngine(2);
  ASSERT_TRUE(connectBoth());
  a->setEncoderType(1, 2);  // Speex wideband, two 20 ms frames per packet
  const std::vector<int16_t> signal = testSignal(16000 * 2);
  const std::vector<int16_t> played = runCall(signal);
  int lag = 0;
  bestCorrelation(signal, played, 16000 / 2, &lag);
  // The delay is the expected buffering within one packet: the jitter buffer's four-packet start and the
  // packet each step has in flight, five 40 ms packets of 640 samples.
  EXPECT_NEAR(lag, 5 * 640, 640);
  expectPitchFollowed(signal, played, lag);
  VoiceStat stat;
  b->playUnit().getVoiceStat(stat);
  EXPECT_GE(stat.played, 45);
  EXPECT_EQ(stat.playLossDist[0], 0);
  EXPECT_EQ(server.count(PResendVoiceEx::uri), 0);
  a->disconnect();
  b->disconnect();
}

TEST_F(AudioCallLoopbackTest, AHostsSilkChoiceIsSentAsSpeexWidebandAndPlayed) {
  ASSERT_TRUE(server.start(1, false));
  a = makeEngine(1);
  b = makeEngine(2);
  ASSERT_TRUE(connectBoth());
  a->setEncoderType(2, 2);  // what the call SDK asks for on Wi-Fi; SILK cannot be opened here
  const std::vector<int16_t> signal = testSignal(16000 * 2);
  const std::vector<int16_t> played = runCall(signal);
  EXPECT_EQ(b->playUnit().getLastCodecType(), 0);  // Speex wideband's id on the wire
  int lag = 0;
  bestCorrelation(signal, played, 16000 / 2, &lag);
  EXPECT_NEAR(lag, 5 * 640, 640);
  expectPitchFollowed(signal, played, lag);
  a->disconnect();
  b->disconnect();
}

TEST_F(AudioCallLoopbackTest, LostPacketsAreAskedForAgainAndResentInTime) {
  ASSERT_TRUE(server.start(1, false));
  a = makeEngine(1);
  b = makeEngine(2);
  ASSERT_TRUE(connectBoth());
  a->setEncoderType(1, 2);
  server.setVoiceDropEvery(7);
  const std::vector<int16_t> signal = testSignal(16000 * 2);
  const std::vector<int16_t> played = runCall(signal, true);
  ASSERT_GE(server.dropped(), 5);
  // Every loss was asked for through the server and answered from A's sending cache.
  EXPECT_GE(server.count(PResendVoiceEx::uri), server.dropped());
  int sent = 0, resent = 0, first = 0;
  a->netAdapter().getSendStat(&sent, &resent, &first);
  EXPECT_GE(resent, server.dropped());
  EXPECT_EQ(sent, first + resent);
  VoiceStat stat;
  b->playUnit().getVoiceStat(stat);
  EXPECT_EQ(stat.playLossDist[0], 0);  // the resends came before their play time
  int lag = 0;
  bestCorrelation(signal, played, 16000 / 2, &lag);
  EXPECT_NEAR(lag, 5 * 640, 640);  // as without loss
  expectPitchFollowed(signal, played, lag);
  a->disconnect();
  b->disconnect();
}

TEST_F(AudioCallLoopbackTest, LossThatIsNeverRepairedIsConcealedAndCounted) {
  ASSERT_TRUE(server.start(1, false));
  a = makeEngine(1);
  b = makeEngine(2);
  ASSERT_TRUE(connectBoth());
  a->setEncoderType(0, 2);
  server.setVoiceDropEvery(5);
  server.setAnswerResends(false);
  const std::vector<int16_t> played = runCall(testSignal(16000 * 2));
  ASSERT_GE(server.dropped(), 8);
  VoiceStat stat;
  b->playUnit().getVoiceStat(stat);
  EXPECT_GE(stat.playLossDist[0], server.dropped() - 2);  // the last may still be due
  EXPECT_GE(stat.playLossDist[1], 1);                     // single losses
  EXPECT_GE(server.count(PResendVoiceEx::uri), server.dropped());  // asked for, up to three times each
  EXPECT_LE(server.count(PResendVoiceEx::uri), 3 * server.dropped());
  a->disconnect();
  b->disconnect();
}

TEST_F(AudioCallLoopbackTest, StatisticsReportsAndCountsReachTheServer) {
  ASSERT_TRUE(server.start(1, false));
  // The compact voice header, as hosts run calls: its flags let the link count what arrives and is lost.
  SdkConfig::getInstance()->setChatQVoiceExHeaderZip(true);
  a = makeEngine(1);
  b = makeEngine(2);
  ASSERT_TRUE(connectBoth());
  a->setEncoderType(1, 2);
  server.setVoiceDropEvery(5);
  server.setAnswerResends(false);
  // Longer than the link-loss window (5 s), so that losses on the link are counted as slots leave it.
  runCall(testSignal(16000 * 7));
  const int dropped = server.dropped();
  ASSERT_GE(dropped, 30);
  const int received = b->netAdapter().voicePacketsReceived();
  const int relayed = server.voiceSentTo(2);
  EXPECT_EQ(received, relayed);  // the loopback loses nothing the server did not drop
  int sent = 0, resent = 0, first = 0;
  a->netAdapter().getSendStat(&sent, &resent, &first);
  EXPECT_EQ(sent, server.count(1));  // compact extended voice

  // The server's count of what it sent to B is answered with what B's link received.
  ASSERT_TRUE(server.sendVoicePkgNum(2));
  ASSERT_TRUE(kivotest::waitUntil([&] { return !server.voiceLosses().empty(); }, 5s));
  const MediaServerPeer::VoiceLoss loss = server.voiceLosses()[0];
  EXPECT_EQ(loss.uid, 2u);
  EXPECT_EQ(loss.svrSent, uint32_t(relayed));
  EXPECT_GE(loss.clientRecv, uint32_t(received));  // the link also received pings and their answers

  VoiceStat before;
  b->playUnit().getVoiceStat(before);
  a->disconnect();
  b->disconnect();
  ASSERT_TRUE(kivotest::waitUntil([&] { return server.statsReports().size() >= 2; }, 5s));
  const auto reports = server.statsReports();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& r : reports) {
    EXPECT_EQ(r.length, 414u);
    EXPECT_EQ(r.count, 66u);
    EXPECT_EQ(r.items.front(), std::make_pair(uint16_t(99), 65537u));
    EXPECT_EQ(r[133], 1u);  // one connector
    EXPECT_EQ(r[136], 0u);  // not a group chat
  }
  const auto& fromA = reports[0].uid == 1 ? reports[0] : reports[1];
  const auto& fromB = reports[0].uid == 2 ? reports[0] : reports[1];
  ASSERT_EQ(fromA.uid, 1u);
  ASSERT_EQ(fromB.uid, 2u);

  // The caller: what it sent.
  EXPECT_EQ(fromA[135], 1u);
  EXPECT_EQ(fromA[6], uint32_t(sent));   // voice packets sent
  EXPECT_EQ(fromA[5], uint32_t(first));  // of which first sends: all of them, no resend was asked for
  EXPECT_EQ(fromA[5], fromA[6]);
  EXPECT_GE(fromA[1], fromA[6]);  // every packet on the link, voice and the rest
  EXPECT_EQ(fromA[132], 0u);      // nobody spoke to A
  EXPECT_GT(fromA[65], 1500u);    // the call ran from capture start, 2 s of voice
  EXPECT_GT(fromA[33], 0u);       // it sent more than it received
  EXPECT_GT(fromA[33], fromA[34]);

  // The callee: what it received, lost and played.
  EXPECT_EQ(fromB[135], 0u);
  // Voice packets received on the link: all but the first 50 ms the jitter buffer trims at its start.
  EXPECT_EQ(fromB[12], uint32_t(before.linkRecvTotal));
  EXPECT_GE(fromB[12], uint32_t(received - 3));
  EXPECT_LE(fromB[12], uint32_t(received));
  EXPECT_EQ(fromB[11], fromB[12]);  // none twice
  EXPECT_EQ(fromB[132], 1u);        // one speaker
  EXPECT_EQ(fromB[110], uint32_t(b->playUnit().getLastCodecType()));
  // Losses on the link, counted as packets leave its 5 s window: every fifth one, each a single loss.
  EXPECT_EQ(fromB[113], uint32_t(before.linkRecvNormal));
  EXPECT_EQ(fromB[114], uint32_t(before.linkLossDist[0]));
  EXPECT_GE(fromB[114], 5u);
  EXPECT_LE(fromB[114], uint32_t(dropped));
  EXPECT_EQ(fromB[125], fromB[114]);
  EXPECT_NEAR(double(fromB[114]) / (fromB[113] + fromB[114]), 0.2, 0.03);
  EXPECT_GE(fromB[21], uint32_t(dropped - 3));  // concealed at play-out
  EXPECT_GE(fromB[20], uint32_t(before.played));
  EXPECT_GT(fromB[34], fromB[33]);  // it received more than it sent
  EXPECT_EQ(fromB[65], 0u);         // B never captured: no call span
}

}  // namespace
}  // namespace audiosdk
