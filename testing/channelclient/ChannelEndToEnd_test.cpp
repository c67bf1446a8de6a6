// The first end-to-end channel test: two clients, each a kivo-channel-client process of its own, join one
// sub-channel of the loopback media proxy. A scripted speaker's voice is heard by the listener and its
// mouth-to-ear latency measured from the chirp markers; texts go both ways; the clients answer the proxy's
// counts with their count and loss reports; a scripted publisher's video is subscribed and rendered; the
// negative paths (play-out lost and back, video and audio addresses cleared, a forced move to another video
// proxy) are followed; and a client's own microphone and broadcast are uploaded through its session, the
// broadcast's camera pictures reaching another client's screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/protocol/VideoProxyNotices.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "testing/audio/ToneListener.h"
#include "testing/audio/ToneWav.h"
#include "testing/channelclient/ChannelClientProcess.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ChirpMarkers.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/peers/mediaproxy/UploadRelay.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

using kivotest::ChannelRelay;
using kivotest::ClientReport;
using kivotest::MediaProxyPeer;

constexpr uint32_t kTop = 900;
constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr uint32_t kSub = 100;
constexpr uint32_t kVideoApp = 5;
constexpr uint32_t kListener = 101;
constexpr uint32_t kTalker = 102;
constexpr uint32_t kSpeaker = 200;
constexpr uint32_t kPublisher = 300;

std::vector<ClientReport> SwitchesFrom(const ChannelRelay& relay, uint32_t uid) {
  std::vector<ClientReport> out;
  for (const ClientReport& r : relay.reports(20000 << 8 | 2))
    if (r.uid == uid) out.push_back(r);
  return out;
}

using ClientProcess = kivotest::ChannelClientProcess;

// Loud samples (above 3000) of the first channel of a WAV file, in seconds.
double LoudSeconds(const std::string& path) {
  const auto wav = platform::audio::readWavFile(path);
  if (!wav || wav->format.sampleRate <= 0) return 0;
  const auto* samples = reinterpret_cast<const int16_t*>(wav->data.data());
  const size_t channels = std::max<size_t>(1, wav->format.channelsPerFrame);
  size_t loud = 0;
  for (size_t i = 0; i < wav->data.size() / 2; i += channels) loud += std::abs(int(samples[i])) > 3000;
  return double(loud) / wav->format.sampleRate;
}

// A microphone file: 300 ms of quiet, then a 330 Hz tone of toneMs, 16 kHz mono.
bool WriteMicrophoneFile(const std::string& path, uint32_t toneMs) {
  constexpr uint32_t kRate = 16000;
  std::vector<uint8_t> pcm;
  const uint32_t quiet = kRate * 3 / 10, tone = kRate * toneMs / 1000;
  for (uint32_t i = 0; i < quiet + tone; ++i) {
    const int16_t v = i < quiet ? 0 : int16_t(std::lround(12000 * std::sin(2 * M_PI * 330 * i / kRate)));
    pcm.push_back(uint8_t(v));
    pcm.push_back(uint8_t(uint16_t(v) >> 8));
  }
  const auto bytes = platform::audio::wavBytes(platform::audio::pcmDescription(kRate, 1, 16), pcm);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The pictures of a camera file, I420: a luma ramp with a bright square that moves 3 pixels right and 2 down a
// picture, and chroma ramps that drift with the picture.
std::vector<std::vector<uint8_t>> CameraPictures(int width, int height, int count) {
  std::vector<std::vector<uint8_t>> out;
  for (int n = 0; n < count; ++n) {
    std::vector<uint8_t> yuv(size_t(width) * height * 3 / 2);
    const int sx = (n * 3) % (width - 32), sy = (n * 2) % (height - 32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool square = x >= sx && x < sx + 32 && y >= sy && y < sy + 32;
        yuv[size_t(y) * width + x] = uint8_t(square ? 235 : 16 + (x + y) * 160 / (width + height));
      }
    uint8_t* u = yuv.data() + size_t(width) * height;
    uint8_t* v = u + size_t(width / 2) * (height / 2);
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width / 2; ++x) {
        u[size_t(y) * (width / 2) + x] = uint8_t(64 + (x * 2 + n) % 128);
        v[size_t(y) * (width / 2) + x] = uint8_t(64 + (y * 2 + n) % 128);
      }
    out.push_back(std::move(yuv));
  }
  return out;
}

// PSNR in dB of one I420 picture against another of the same size.
double Psnr(const uint8_t* a, const uint8_t* b, size_t bytes) {
  double squared = 0;
  for (size_t i = 0; i < bytes; ++i) squared += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
  return squared == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 * double(bytes) / squared);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Messages of that uri the proxy received from the uid (the uid is the first word of their bodies).
size_t CountFrom(const MediaProxyPeer& peer, uint32_t uri, uint32_t uid) {
  size_t n = 0;
  for (const auto& m : peer.receivedUri(uri)) {
    if (m.packet.size() < kivotest::kProxyHeaderSize + 4) continue;
    uint32_t first = 0;
    std::memcpy(&first, m.packet.data() + kivotest::kProxyHeaderSize, 4);
    n += first == uid;
  }
  return n;
}

class ChannelEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary();
    dir = kivotest::makeTempDir("channel-e2e");
    ASSERT_TRUE(proxy.start({0}, {0}));
    relay = std::make_unique<ChannelRelay>(proxy);
    for (uint32_t uid : {kListener, kTalker, kSpeaker, kPublisher}) relay->setSubChannel(uid, kSub);
    relay->setVoiceCountEvery(50);
  }
  void TearDown() override {
    proxy.stop();  // its thread calls into the relay
    relay.reset();
    kivotest::removeTree(dir);
  }

  // Waits until the client's audio link is logged in over both points.
  static bool loggedIn(ClientProcess& c) {
    return c.started() && c.waitFor([](const auto& lines) {
      return std::count(lines.begin(), lines.end(), "connected 0 1") == 1 &&
             std::count(lines.begin(), lines.end(), "connected 0 0") == 1;
    });
  }
  // Whether the relay takes what a client sends on its TCP point once its UDP point logged in (the link
  // leaves the UDP point over TCP before every UDP login): probed with one text.
  bool relayKeepsTcpPoint(ClientProcess& c) {
    const uint32_t refused = relay->refusedCount();
    c.send("text probe");
    c.waitLine("sent ");
    kivotest::waitUntil([&] { return !relay->texts().empty() || relay->refusedCount() > refused; },
                        std::chrono::milliseconds(3000), kPollStep);
    return !relay->texts().empty();
  }

  kivotest::ChannelClientArgs argsFor(uint32_t uid, const std::string& wav) const {
    kivotest::ChannelClientArgs a;
    a.program = KIVO_CHANNEL_CLIENT;
    a.proxyIp = proxy.address();
    a.tcpPort = proxy.tcpPorts()[0];
    a.udpPort = proxy.udpPorts()[0];
    a.uid = uid;
    a.topSid = kTop;
    a.subSid = kSub;
    a.wav = wav;
    return a;
  }

  std::string dir;
  MediaProxyPeer proxy;
  std::unique_ptr<ChannelRelay> relay;
};

TEST_F(ChannelEndToEndTest, AScriptedSpeakersVoiceIsHeardTimedAndReported) {
  ClientProcess listener(argsFor(kListener, dir + "/listener.wav"));
  ASSERT_TRUE(loggedIn(listener)) << "the audio link did not log in over both points";

  // A scripted speaker: its voice is heard and its markers timed.
  kivotest::VoicePublisherConfig voice;
  voice.uid = kSpeaker;
  voice.subSid = kSub;
  // Markers two seconds apart, so a latency stretched by a loaded machine still pairs with its own send.
  voice.chirps.periodMs = 2000;
  kivotest::ScriptedVoicePublisher speaker(*relay, voice);
  ASSERT_TRUE(speaker.open());
  ASSERT_TRUE(speaker.start());
  EXPECT_EQ(listener.waitLine("audio "), "audio 200 1");
  ASSERT_TRUE(listener.waitFor([](const auto& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("marker ", 0) == 0; }) >= 3;
  })) << "the speaker's markers were not heard";
  std::vector<int64_t> onsets, mouths;
  for (const std::string& l : listener.linesWith("marker ")) onsets.push_back(std::stoll(l.substr(7)));
  for (const kivotest::SentMarker& m : speaker.markers()) mouths.push_back(m.mouthUs);
  // The markers heard pair with the markers sent, one to one and in order from the first: each is heard
  // within one marker period after its own send, so the voice arrives whole and in order and nothing piles
  // up by a whole period (a delay of a period or more pairs the first heard with a later send). How long it
  // takes is measured by the voice latency benchmark.
  const std::vector<int> pairs = kivotest::pairMarkers(onsets, mouths, voice.chirps.periodMs);
  ASSERT_GE(pairs.size(), 3u);
  for (size_t i = 0; i < pairs.size(); ++i)
    EXPECT_EQ(pairs[i], int(i)) << "marker heard at " << onsets[i] << " us; sent at "
                                << testing::PrintToString(mouths);

  // The proxy's voice counts are answered with loss reports, its ping answers with count reports.
  EXPECT_TRUE(relay->waitForReport(
      [](const std::vector<ClientReport>& all) {
        for (const ClientReport& r : all)
          if (r.uri == (861u << 8 | 2) && r.uid == kListener && r.received > 0) return true;
        return false;
      },
      10000));
  EXPECT_TRUE(relay->waitForReport(
      [](const std::vector<ClientReport>& all) {
        for (const ClientReport& r : all)
          if ((r.uri == (868u << 8 | 2) || r.uri == (867u << 8 | 2)) && r.uid == kListener) return true;
        return false;
      },
      10000));
  speaker.stop();
  EXPECT_EQ(listener.waitLine("audio 200 0"), "audio 200 0");

  // Audio addresses cleared: the session ends.
  listener.send("clear 0");
  EXPECT_EQ(listener.waitLine("cleared 0"), "cleared 0 0");
  EXPECT_EQ(listener.quit(), 0);
  EXPECT_EQ(listener.count("done"), 1u);

  // What the listener played is in its WAV file, the speaker's markers in it.
  const auto wav = platform::audio::readWavFile(dir + "/listener.wav");
  ASSERT_TRUE(wav.has_value());
  EXPECT_GT(wav->data.size(), 44100u * 4u);
  const auto* samples = reinterpret_cast<const int16_t*>(wav->data.data());
  int loud = 0;
  for (size_t i = 0; i < wav->data.size() / 2; ++i) loud += std::abs(int(samples[i])) > 3000;
  EXPECT_GT(loud, 1000);
}

TEST_F(ChannelEndToEndTest, TextsTheVoiceSwitchAndVideoTravelOverTheTcpPoints) {
  ClientProcess listener(argsFor(kListener, dir + "/listener.wav"));
  ClientProcess talker(argsFor(kTalker, dir + "/talker.wav"));
  ASSERT_TRUE(listener.started());
  ASSERT_TRUE(talker.started());
  ASSERT_TRUE(loggedIn(listener)) << "the audio link did not log in over both points";
  ASSERT_TRUE(loggedIn(talker)) << "the audio link did not log in over both points";
  ASSERT_TRUE(relayKeepsTcpPoint(talker)) << "the relay refuses a client's TCP messages after its UDP-only leave";

  // Texts both ways.
  listener.send("text hello-from-101");
  talker.send("text hello-from-102");
  EXPECT_EQ(talker.waitLine("text "), "text 101 hello-from-101");
  EXPECT_EQ(listener.waitLine("text 102 h"), "text 102 hello-from-102");
  EXPECT_EQ(listener.linesWith("sent ").front(), "sent 0");

  // A scripted speaker keeps talking while the listener's play-out comes and goes.
  kivotest::VoicePublisherConfig voice;
  voice.uid = kSpeaker;
  voice.subSid = kSub;
  kivotest::ScriptedVoicePublisher speaker(*relay, voice);
  ASSERT_TRUE(speaker.open());
  ASSERT_TRUE(speaker.start());
  EXPECT_EQ(listener.waitLine("audio 200"), "audio 200 1");

  // Play-out lost: the proxy is told once that voice is off, however much voice still comes; then back on.
  relay->setVoiceAfterSwitchOff(true);
  listener.send("playout 0");
  EXPECT_EQ(listener.waitLine("audio 0"), "audio 0 0");
  ASSERT_TRUE(relay->waitForReport([](const std::vector<ClientReport>& all) {
    for (const ClientReport& r : all)
      if (r.uri == (20000u << 8 | 2) && r.uid == kListener && !r.voiceEnabled) return true;
    return false;
  }));
  const uint32_t voiceBefore = relay->voiceSentTo(kListener);
  ASSERT_TRUE(kivotest::waitUntil([&] { return relay->voiceSentTo(kListener) >= voiceBefore + 25; },
                                  std::chrono::seconds(10), kPollStep));
  relay->setVoiceAfterSwitchOff(false);
  listener.send("playout 1");
  ASSERT_TRUE(relay->waitForReport([](const std::vector<ClientReport>& all) {
    bool sawOff = false;
    for (const ClientReport& r : all) {
      if (r.uri != (20000u << 8 | 2) || r.uid != kListener) continue;
      if (!r.voiceEnabled) sawOff = true;
      if (sawOff && r.voiceEnabled) return true;
    }
    return false;
  }));
  // The switches come in order on one TCP connection: a repeat for the voice that came meanwhile would have
  // arrived before the switch back on.
  size_t off = 0;
  for (const ClientReport& r : SwitchesFrom(*relay, kListener)) off += !r.voiceEnabled;
  EXPECT_EQ(off, 1u);
  speaker.stop();

  // A scripted publisher: the listener subscribes its stream and renders pictures.
  kivotest::VideoPublisherConfig video;
  video.uid = kPublisher;
  video.subSid = kSub;
  video.appId = kVideoApp;
  kivotest::ScriptedVideoPublisher publisher(*relay, video);
  ASSERT_TRUE(publisher.open());
  ASSERT_TRUE(publisher.start());  // the stream is published before anyone subscribes it
  ASSERT_TRUE(
      kivotest::waitUntil([&] { return publisher.framesSent() > 0; }, std::chrono::seconds(10), kPollStep));
  listener.send("addrs " + std::to_string(kVideoApp) + " 2");
  listener.send("open " + std::to_string(publisher.streamId()) + " " + std::to_string(kVideoApp));
  EXPECT_EQ(listener.waitLine("opened "), "opened 0");
  ASSERT_TRUE(listener.waitFor([](const auto& lines) {
    return std::count(lines.begin(), lines.end(), "connected 5 0") == 1;
  })) << "the video link did not log in";
  ASSERT_TRUE(kivotest::waitUntil(
      [&] { return relay->subscriptions(kListener, kVideoApp).count(publisher.streamId()) == 1; },
      std::chrono::seconds(10), kPollStep))
      << "the listener did not subscribe the stream";
  relay->announceStreams(kSub, kVideoApp);
  EXPECT_EQ(listener.waitLine("streams "), "streams 5 " + std::to_string(publisher.streamId()));
  const std::string render = listener.waitLine("render ", 15000);
  EXPECT_EQ(render, "render 5 " + std::to_string(video.width) + " " + std::to_string(video.height));
  EXPECT_EQ(listener.waitLine("video 5 1"), "video 5 1 0 " + std::to_string(publisher.streamId()));

  // Video addresses cleared: the opened stream stops with -993 and stays the client's wish.
  listener.send("clear " + std::to_string(kVideoApp));
  EXPECT_EQ(listener.waitLine("video 5 0"), "video 5 0 -993 " + std::to_string(publisher.streamId()));
  publisher.stop();

  EXPECT_EQ(listener.quit(), 0);
  EXPECT_EQ(talker.quit(), 0);
}

TEST_F(ChannelEndToEndTest, AClientsUploadedVoiceReachesAnotherClientsWavSink) {
  ClientProcess listener(argsFor(kListener, dir + "/listener.wav"));
  ClientProcess talker(argsFor(kTalker, ""));
  ASSERT_TRUE(loggedIn(listener)) << "the audio link did not log in over both points";
  ASSERT_TRUE(loggedIn(talker)) << "the audio link did not log in over both points";

  talker.send("speak 1200");
  EXPECT_EQ(listener.waitLine("audio 102"), "audio 102 1");
  ASSERT_FALSE(listener.waitLine("marker ").empty()) << "the talker's tone was not heard";
  EXPECT_EQ(talker.waitLine("spoke "), "spoke 1200");
  EXPECT_TRUE(talker.linesWith("speakfailed").empty());
  EXPECT_EQ(talker.quit(), 0);
  EXPECT_EQ(listener.quit(), 0);

  // The tone is in the listener's WAV file: about a second of loud samples at the play-out rate.
  EXPECT_GT(LoudSeconds(dir + "/listener.wav"), 0.4);
}

TEST_F(ChannelEndToEndTest, AFileBackedMicrophoneIsUploadedThroughTheSessionToAnotherClientsWavSink) {
  const std::string mic = dir + "/mic.wav";
  ASSERT_TRUE(WriteMicrophoneFile(mic, 1500));
  ClientProcess listener(argsFor(kListener, dir + "/listener.wav"));
  kivotest::ChannelClientArgs talkerArgs = argsFor(kTalker, "");
  talkerArgs.mic = mic;
  ClientProcess talker(talkerArgs);
  ASSERT_TRUE(loggedIn(listener)) << "the audio link did not log in over both points";
  ASSERT_TRUE(loggedIn(talker)) << "the audio link did not log in over both points";

  // The channel's microphone (quality 1: 8 kHz voice of codec 0): the recorder captures the file and the
  // session uploads it as the owner is told.
  talker.send("mic 1 1");
  EXPECT_EQ(talker.waitLine("mic "), "mic 0");
  EXPECT_EQ(talker.waitLine("upload "), "upload 0 1");
  EXPECT_EQ(listener.waitLine("audio 102"), "audio 102 1");
  ASSERT_FALSE(listener.waitLine("marker ").empty()) << "the talker's microphone was not heard";
  // The whole file and some quiet after it (packets of 40 ms) reach the proxy before the microphone closes.
  ASSERT_TRUE(kivotest::waitUntil([&] { return relay->voiceFrom(kTalker).size() >= 55; },
                                  std::chrono::milliseconds(15000), kPollStep));
  for (const kivotest::RelayVoice& v : relay->voiceFrom(kTalker)) EXPECT_EQ(v.codec, 0u);

  // Closing the microphone ends the upload: the proxy hears the voice stop, the owner the upload's end.
  talker.send("mic 0");
  EXPECT_EQ(talker.waitLine("upload 0 0"), "upload 0 0");
  EXPECT_TRUE(kivotest::waitUntil([&] { return CountFrom(proxy, 66 << 8 | 2, kTalker) >= 1; },
                                  std::chrono::seconds(10), kPollStep));
  EXPECT_EQ(talker.quit(), 0);
  // The listener hears of the stop, then its cache plays out what it holds and closes the stream: only then
  // is the whole tone in its WAV file.
  EXPECT_TRUE(listener.waitFor([](const auto& lines) {
    return std::count(lines.begin(), lines.end(), "audio 102 0") >= 2;
  })) << "the listener's stream did not end";
  EXPECT_EQ(listener.quit(), 0);
  // Most of the 1.5 s tone: 1.26 s of it is above the loud mark when nothing is lost, less on a starved
  // machine.
  EXPECT_GT(LoudSeconds(dir + "/listener.wav"), 0.6);
}

// A person speaks into the talker's display page: the page's microphone (Chromium's fake one, playing a
// 1 kHz tone) is asked for only once the talker opens its microphone, feeds its capture, and the listener
// hears the tone.
TEST_F(ChannelEndToEndTest, ThePagesMicrophoneIsAskedForWhenTheMicrophoneOpensAndAnotherClientHearsIt) {
  if (access("/usr/bin/chromium", X_OK) != 0 || access("/usr/bin/chromedriver", X_OK) != 0)
    GTEST_SKIP() << "no headless Chromium (scripts/install-deps installs it)";
  const std::string tone = dir + "/page-tone.wav";
  ASSERT_TRUE(kivotest::writeToneWav(tone, 1000));
  ClientProcess listener(argsFor(kListener, dir + "/listener.wav"));
  kivotest::ChannelClientArgs talkerArgs = argsFor(kTalker, "");
  talkerArgs.display = true;
  ClientProcess talker(talkerArgs);
  ASSERT_TRUE(loggedIn(listener)) << "the audio link did not log in over both points";
  ASSERT_TRUE(loggedIn(talker)) << "the audio link did not log in over both points";
  const std::string address = talker.waitLine("display ");
  ASSERT_FALSE(address.empty());
  kivotest::DriverProcess page({"/usr/bin/python3", KIVO_PAGE_DEVICES, address.substr(8), tone});
  ASSERT_EQ(page.waitLine("open", 60000), "open");
  ASSERT_FALSE(page.waitLine("page ").empty());
  EXPECT_EQ(page.linesWith("page ").back().rfind("page 0 ", 0), 0u) << "the page sent sound before the microphone opened";

  talker.send("mic 1 1");
  EXPECT_EQ(talker.waitLine("mic "), "mic 0");
  EXPECT_EQ(talker.waitLine("upload "), "upload 0 1");
  EXPECT_TRUE(page.waitFor([](const auto& lines) {
    return !lines.empty() && lines.back().rfind("page ", 0) == 0 && lines.back().rfind("page 0 ", 0) != 0;
  }, 30000)) << "the page never sent its microphone";
  EXPECT_EQ(listener.waitLine("audio 102"), "audio 102 1");
  ASSERT_TRUE(kivotest::waitUntil([&] { return relay->voiceFrom(kTalker).size() >= 60; },
                                  std::chrono::milliseconds(20000), kPollStep));
  talker.send("mic 0");
  EXPECT_EQ(talker.waitLine("upload 0 0"), "upload 0 0");
  page.quit();
  EXPECT_EQ(talker.quit(), 0);
  EXPECT_TRUE(listener.waitFor([](const auto& lines) {
    return std::count(lines.begin(), lines.end(), "audio 102 0") >= 2;
  })) << "the listener's stream did not end";
  EXPECT_EQ(listener.quit(), 0);
  EXPECT_TRUE(kivotest::hearsTone(dir + "/listener.wav", 1000, 330)) << "the listener did not hear the page's tone";
}

TEST_F(ChannelEndToEndTest, ABroadcastIsRegisteredAtOnceAndEveryTenSecondsUntilItEnds) {
  ClientProcess talker(argsFor(kTalker, ""));
  ASSERT_TRUE(loggedIn(talker)) << "the audio link did not log in over both points";
  kivotest::UploadRelay uploads(proxy);
  constexpr uint32_t kStartRecord = 10502 << 8 | 2, kStopRecord = 10503 << 8 | 2;

  talker.send("addrs " + std::to_string(kVideoApp) + " 2");
  talker.send("broadcast " + std::to_string(kVideoApp) + " 1 show-42");
  EXPECT_EQ(talker.waitLine("broadcast "), "broadcast 0");
  EXPECT_EQ(talker.waitLine("upload 5"), "upload 5 1");
  ASSERT_TRUE(kivotest::waitUntil([&] { return CountFrom(proxy, kStartRecord, kTalker) == 1; },
                                  std::chrono::seconds(10), kPollStep));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(proxy.receivedUri(kStartRecord)[0].packet.find("show-42"), std::string::npos);
  // The stream notice travels on its own and may come after the first ping.
  ASSERT_TRUE(
      kivotest::waitUntil([&] { return !proxy.receivedUri(kivotest::proxyuri::kStreamNotify).empty(); },
                          std::chrono::seconds(10), kPollStep));
  auto notify =
      kivotest::decodeStreamNotify(proxy.receivedUri(kivotest::proxyuri::kStreamNotify).at(0).packet);
  ASSERT_TRUE(notify.has_value());
  EXPECT_EQ(notify->uid, kTalker);
  EXPECT_EQ(notify->meta.begin()->second.at(101), 3u);  // room type 1

  // Again after ten seconds and after twenty, and not in between.
  ASSERT_TRUE(kivotest::waitUntil([&] { return CountFrom(proxy, kStartRecord, kTalker) == 2; },
                                  std::chrono::milliseconds(15000), kPollStep));
  const double second = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(second, 9.0);
  ASSERT_TRUE(kivotest::waitUntil([&] { return CountFrom(proxy, kStartRecord, kTalker) == 3; },
                                  std::chrono::milliseconds(15000), kPollStep));
  const double third = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(third, 19.0);

  // The end of the broadcast cancels the registration and tells the proxy; the voice upload stays attached.
  talker.send("unbroadcast");
  EXPECT_EQ(talker.waitLine("unbroadcast "), "unbroadcast 0");
  EXPECT_TRUE(kivotest::waitUntil([&] { return CountFrom(proxy, kStopRecord, kTalker) == 1; },
                                  std::chrono::seconds(10), kPollStep));
  EXPECT_EQ(CountFrom(proxy, kStartRecord, kTalker), 3u);
  EXPECT_EQ(talker.quit(), 0);
}

// The camera of a broadcasting client reads a file; its pictures are encoded to H.264 by the encoder the
// library's start-up installs, uploaded, relayed by the proxy to the viewer who opened the stream, decoded
// and drawn there in the source's size, each close to one of the source's pictures.
TEST_F(ChannelEndToEndTest, ABroadcastCarriesTheCamerasPicturesToAViewer) {
  constexpr int kWidth = 176, kHeight = 144, kSourcePictures = 40;
  constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 3 / 2;
  const auto source = CameraPictures(kWidth, kHeight, kSourcePictures);
  const std::string clip = dir + "/camera.yuv", drawn = dir + "/drawn.yuv";
  {
    std::ofstream out(clip, std::ios::binary);
    for (const auto& picture : source) out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
  }
  kivotest::ChannelClientArgs talkerArgs = argsFor(kTalker, "");
  talkerArgs.camera = clip;
  talkerArgs.cameraWidth = kWidth;
  talkerArgs.cameraHeight = kHeight;
  kivotest::ChannelClientArgs viewerArgs = argsFor(kListener, "");
  viewerArgs.pictures = drawn;
  ClientProcess viewer(viewerArgs);
  ClientProcess talker(talkerArgs);
  ASSERT_TRUE(loggedIn(viewer)) << "the audio link did not log in over both points";
  ASSERT_TRUE(loggedIn(talker)) << "the audio link did not log in over both points";
  kivotest::UploadRelay uploads(proxy);  // acknowledges the upload; the channel relay passes it on

  // The viewer's video link is up before the broadcast is announced.
  viewer.send("alive " + std::to_string(kVideoApp) + " 1");
  EXPECT_EQ(viewer.waitLine("alive "), "alive 0");
  viewer.send("addrs " + std::to_string(kVideoApp) + " 2");
  ASSERT_TRUE(viewer.waitFor([](const auto& lines) {
    return std::count(lines.begin(), lines.end(), "connected 5 0") == 1;
  })) << "the viewer's video link did not log in";

  talker.send("addrs " + std::to_string(kVideoApp) + " 2");
  talker.send("broadcast " + std::to_string(kVideoApp) + " 1 show-7");
  EXPECT_EQ(talker.waitLine("broadcast "), "broadcast 0");
  EXPECT_EQ(talker.waitLine("upload 5"), "upload 5 1");
  const std::string streams = viewer.waitLine("streams 5 ", 15000);
  ASSERT_FALSE(streams.empty()) << "the broadcast's stream was not announced to the viewer";
  const std::string stream = streams.substr(std::string("streams 5 ").size());
  EXPECT_EQ(std::stoull(stream) >> 32, kTalker);
  viewer.send("open " + stream + " " + std::to_string(kVideoApp));
  EXPECT_EQ(viewer.waitLine("opened "), "opened 0");
  EXPECT_EQ(viewer.waitLine("render ", 20000), "render 5 " + std::to_string(kWidth) + " " + std::to_string(kHeight));
  // A few more pictures, then both leave.
  ASSERT_TRUE(kivotest::waitUntil([&] { return FileBytes(drawn).size() >= 10 * kPictureBytes; },
                                  std::chrono::milliseconds(20000), kPollStep))
      << "fewer than ten pictures were drawn";
  EXPECT_EQ(talker.quit(), 0);
  EXPECT_EQ(viewer.quit(), 0);

  const std::vector<uint8_t> pictures = FileBytes(drawn);
  ASSERT_EQ(pictures.size() % kPictureBytes, 0u);
  for (size_t at = 0; at < pictures.size(); at += kPictureBytes) {
    double best = 0;
    for (const auto& picture : source) best = std::max(best, Psnr(pictures.data() + at, picture.data(), kPictureBytes));
    EXPECT_GT(best, 28.0) << "picture " << at / kPictureBytes;
  }
}

TEST_F(ChannelEndToEndTest, AForcedMoveToAnotherVideoProxyKeepsTheVoiceAndResubscribesThere) {
  MediaProxyPeer second;
  ASSERT_TRUE(second.start({0}, {0}));
  ChannelRelay secondRelay(second);
  secondRelay.setSubChannel(kListener, kSub);
  ClientProcess listener(argsFor(kListener, dir + "/listener.wav"));
  ASSERT_TRUE(loggedIn(listener)) << "the audio link did not log in over both points";

  kivotest::VoicePublisherConfig voice;
  voice.uid = kSpeaker;
  voice.subSid = kSub;
  kivotest::ScriptedVoicePublisher speaker(*relay, voice);
  ASSERT_TRUE(speaker.open());
  ASSERT_TRUE(speaker.start());
  EXPECT_EQ(listener.waitLine("audio 200"), "audio 200 1");

  // The listener watches a published stream on the first video proxy.
  kivotest::VideoPublisherConfig video;
  video.uid = kPublisher;
  video.subSid = kSub;
  video.appId = kVideoApp;
  kivotest::ScriptedVideoPublisher publisher(*relay, video);
  ASSERT_TRUE(publisher.open());
  ASSERT_TRUE(publisher.start());
  ASSERT_TRUE(
      kivotest::waitUntil([&] { return publisher.framesSent() > 0; }, std::chrono::seconds(10), kPollStep));
  const uint64_t stream = publisher.streamId();
  listener.send("alive " + std::to_string(kVideoApp) + " 1");
  EXPECT_EQ(listener.waitLine("alive "), "alive 0");
  listener.send("addrs " + std::to_string(kVideoApp) + " 2");
  listener.send("open " + std::to_string(stream) + " " + std::to_string(kVideoApp));
  EXPECT_EQ(listener.waitLine("opened "), "opened 0");
  ASSERT_TRUE(
      kivotest::waitUntil([&] { return relay->subscriptions(kListener, kVideoApp).count(stream) == 1; },
                          std::chrono::seconds(10), kPollStep))
      << "the listener did not subscribe the stream";

  // The proxy orders the move within half a second: the video link logs in to the second proxy and
  // subscribes the stream there, while the voice of the audio link goes on.
  protocol::session::PForceConnectVideoProxy3 order;
  order.userGroupId = uint64_t(kSub) << 32 | kVideoApp;
  order.m_reconnectTime = 500;
  order.reconnectStatus = 1;
  protocol::session::IpInfo to;
  to.ip = second.address();
  to.tcpPorts = second.tcpPorts();
  to.udpPorts = second.udpPorts();
  order.videoProxies.push_back(to);
  const size_t markersBefore = listener.count("marker ");
  ASSERT_TRUE(relay->sendTo(kListener, kVideoApp, kivotest::recordPacket(10490 << 8 | 2, order)));
  // The new link logs in over both points there and asks for the stream again.
  ASSERT_TRUE(listener.waitFor([](const auto& lines) {
    return std::count(lines.begin(), lines.end(), "connected 5 0") == 2 &&
           std::count(lines.begin(), lines.end(), "connected 5 1") == 2;
  })) << "the video link did not log in again";
  EXPECT_TRUE(kivotest::waitUntil([&] { return !second.receivedUri(10419 << 8 | 2).empty(); },
                                  std::chrono::seconds(10), kPollStep))
      << "the stream was not subscribed at the second proxy";
  EXPECT_TRUE(listener.waitFor([&](const auto& lines) {
    return size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
             return l.rfind("marker ", 0) == 0;
           })) >= markersBefore + 2;
  })) << "the voice stopped with the move";
  publisher.stop();
  speaker.stop();
  EXPECT_EQ(listener.quit(), 0);
  second.stop();
}

}  // namespace
