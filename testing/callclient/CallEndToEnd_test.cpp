// A whole one-to-one call between two kivo-call-client processes: both log in through the loopback location
// service and link server, one asks whether the other can be reached, calls it with video, the other answers;
// voice goes both ways through the loopback media server into each side's WAV sink with the SDK's own codec
// choice, and camera pictures both ways through the loopback video proxy; the caller hangs up, each side's
// call statistics reach the loopback collector and each engine's call-over report, with its role, the media
// server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/WavFile.h"
#include "testing/driver/DriverProcess.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "testing/peers/statcollector/StatCollectorPeer.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"
#include "testing/audio/ToneListener.h"
#include "testing/audio/ToneWav.h"

namespace {

using kivotest::DriverProcess;

constexpr int32_t kUriFetchAppUserInfo = 513060;
constexpr int32_t kUriCallStats = 512200;
constexpr uint32_t kUriPeerPing = 0xA102;  // the audio engine's peer pings, its statistics' among them
constexpr int32_t kAppId = 77;  // the application id number the loopback location service hands out
constexpr double kAnnHz = 440;
constexpr double kBobHz = 1000;
// Generous real-time limits: the machine may be loaded and the sanitizers slow.
constexpr int kLongMs = 60000;
// The processes answer slowly; looking more often only burns the cores they run on.
constexpr auto kPollStep = std::chrono::milliseconds(50);

int32_t le32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
int16_t le16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

bool fileHas(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class CallEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kivotest::makeTempDir("call-e2e");
    for (const auto& [name, hz] : {std::pair<std::string, double>{"ann", kAnnHz}, {"bob", kBobHz}})
      ASSERT_TRUE(kivotest::writeToneWav(dir + "/" + name + "-mic.wav", hz));
    lbsPort = link.addLbs();
    ASSERT_NE(lbsPort, 0);
    ASSERT_NE(link.addLinkd(), 0);
    annUid = link.addUser("ann", "tok-a");
    bobUid = link.addUser("bob", "tok-b");
    ASSERT_TRUE(media.start(2, true));
    ASSERT_TRUE(video.start(2, false));
    link.setProxyPorts({{media.tcpPort()}, media.udpPorts()}, {{}, video.udpPorts()});
    ASSERT_TRUE(link.start());
  }
  void TearDown() override {
    if (HasFailure()) {
      for (auto* c : {ann.get(), bob.get()}) {
        if (!c) continue;
        std::string said;
        for (const std::string& l : c->lines())
          if (l.rfind("videostat", 0) != 0) said += l + " | ";
        ADD_FAILURE() << (c == ann.get() ? "ann: " : "bob: ") << said;
      }
    }
    // The clients go before the servers they talk to.
    ann.reset();
    bob.reset();
    link.stop();
    media.stop();
    video.stop();
    // A failed call keeps the clients' logs and sound files for a look.
    if (HasFailure()) ADD_FAILURE() << "kept " << dir;
    else kivotest::removeTree(dir);
  }

  std::unique_ptr<DriverProcess> client(const std::string& name, const std::string& token) {
    const std::string home = dir + "/" + name;
    return std::make_unique<DriverProcess>(std::vector<std::string>{
        KIVO_CALL_CLIENT, "--lbs", std::to_string(lbsPort), "--user", name, "--token", token, "--stat",
        std::to_string(collector.port()), "--home", home, "--mic", dir + "/" + name + "-mic.wav", "--wav",
        wavOf(name), "--log", logOf(name), "--verbose", getenv("KIVO_CALL_VERBOSE") ? "1" : "0"});
  }
  std::string wavOf(const std::string& name) const { return dir + "/" + name + "-speaker.wav"; }
  std::string logOf(const std::string& name) const { return dir + "/" + name + ".log"; }

  // The call-over report of the user's audio engine at the media server, once it came.
  std::optional<kivotest::MediaServerPeer::StatsReport> callOver(int32_t uid) const {
    for (const auto& r : media.statsReports())
      if (r.uid == uint32_t(uid) && r.has(135)) return r;
    return std::nullopt;
  }
  // The peer pings the user's audio statistics sent (sequence 0; the link's own pings count from 1).
  int statisticsPingsFrom(int32_t uid) const {
    int n = 0;
    for (const auto& p : media.received()) {
      const auto* b = reinterpret_cast<const uint8_t*>(p.bytes.data());
      n += p.uri == kUriPeerPing && p.bytes.size() >= 22 && le32(b + 14) == uid && le32(b + 18) == 0;
    }
    return n;
  }

  // The video frames a client has counted so far in the call, and its encoder's code rate.
  struct VideoStat {
    long captured = 0, coded = 0, played = 0, width = 0, height = 0, codeRate = 0;
  };
  static VideoStat videoStat(DriverProcess& c, std::string* line) {
    *line = c.ask("videostat", "videostat ");
    std::istringstream in(line->size() > 10 ? line->substr(10) : std::string());
    VideoStat v;
    in >> v.captured >> v.coded >> v.played >> v.width >> v.height >> v.codeRate;
    return v;
  }

  // Asks for the video frames until the call has played a picture of the other side's camera (320 x 240) and
  // encoded `encoded` of its own.
  static bool exchangesPictures(DriverProcess& c, long encoded, std::string* last) {
    return kivotest::waitUntil(
        [&] {
          const VideoStat v = videoStat(c, last);
          return v.coded >= encoded && v.played >= 1 && v.width == 320 && v.height == 240;
        },
        std::chrono::milliseconds(kLongMs), kPollStep);
  }

  std::string dir;
  kivotest::MobileLinkPeer link;
  kivotest::MediaServerPeer media;
  kivotest::VideoProxyPeer video;
  kivotest::StatCollectorPeer collector;
  uint16_t lbsPort = 0;
  int32_t annUid = 0, bobUid = 0;
  std::unique_ptr<DriverProcess> ann, bob;
};

TEST_F(CallEndToEndTest, VideoCallWithVoiceBothWaysHungUpAndReported) {
  ann = client("ann", "tok-a");
  bob = client("bob", "tok-b");
  ASSERT_TRUE(ann->started() && bob->started());
  ASSERT_EQ(ann->waitLine("ready", kLongMs), "ready");
  ASSERT_EQ(bob->waitLine("ready", kLongMs), "ready");
  ann->send("login");
  bob->send("login");
  ASSERT_EQ(ann->waitLine("login ", kLongMs), "login 200");
  ASSERT_EQ(bob->waitLine("login ", kLongMs), "login 200");
  ASSERT_TRUE(kivotest::waitUntil([&] { return link.isOnline(annUid) && link.isOnline(bobUid); },
                                  std::chrono::milliseconds(kLongMs), kPollStep));

  // Whether Bob can be reached: the question's exact bytes at the link server, the answer as a state.
  // The sequence id is the client's wall-clock second, read from the precise real-time clock. std::time reads
  // the kernel's coarse copy, which lags it by up to a tick: across a second's turn it says the second before.
  auto wallSeconds = [] {
    return int32_t(std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count());
  };
  const int32_t before = wallSeconds();
  EXPECT_EQ(ann->ask("query bob", "userstate ", kLongMs), "userstate bob 2");
  EXPECT_EQ(ann->ask("query nobody", "userstate ", kLongMs), "userstate nobody 0");
  const int32_t after = wallSeconds();
  const auto questions = link.receivedOfUri(kUriFetchAppUserInfo);
  ASSERT_EQ(questions.size(), 2u);
  const std::string& body = questions[0].body;
  ASSERT_EQ(body.size(), 17u);
  // Ann's uid (1000), the name's length and bytes, the application id (77), then the sequence id.
  EXPECT_EQ(body.substr(0, 13), std::string("\xe8\x03\x00\x00"
                                            "\x03\x00"
                                            "bob"
                                            "\x4d\x00\x00\x00",
                                            13));
  EXPECT_EQ(annUid, 1000);
  const int32_t seq = le32(reinterpret_cast<const uint8_t*>(body.data() + 13));
  EXPECT_GE(seq, before);
  EXPECT_LE(seq, after);

  // Ann calls Bob with video; Bob's phone rings, Ann hears it ringing; Bob answers with video.
  ASSERT_FALSE(ann->ask("call bob 1", "calling ", kLongMs).empty());
  EXPECT_EQ(bob->waitLine("incoming ", kLongMs), "incoming ann 1");
  EXPECT_EQ(ann->waitLine("alerting", kLongMs), "alerting");
  ASSERT_EQ(bob->waitLine("mediainit", kLongMs), "mediainit");
  bob->send("answer 1");
  EXPECT_EQ(ann->waitLine("accepted", kLongMs), "accepted");
  ASSERT_EQ(ann->waitLine("established", kLongMs), "established");
  ASSERT_EQ(bob->waitLine("established", kLongMs), "established");
  const auto established = std::chrono::steady_clock::now();

  // Pictures both ways: the first picture of the other side's camera is announced and played.
  EXPECT_EQ(ann->waitLine("firstframe", kLongMs), "firstframe");
  EXPECT_EQ(bob->waitLine("firstframe", kLongMs), "firstframe");
  std::string annVideo, bobVideo;
  EXPECT_TRUE(exchangesPictures(*ann, 2, &annVideo)) << annVideo;
  EXPECT_TRUE(exchangesPictures(*bob, 2, &bobVideo)) << bobVideo;

  // On loopback the path loses and holds back no picture: over 5 s, after the first 5, each side plays nearly
  // every picture the other side encoded meanwhile while the code rate climbs from the configured 100 kbit/s
  // (a step at each of the peer's reports). How many pictures an encoder takes is the machine's share of
  // time: the configured 10 a second on an idle machine, about 5 with eight copies of this test under the
  // sanitizers; a quarter of it shows the video still moves.
  std::this_thread::sleep_until(established + std::chrono::seconds(5));
  const VideoStat annFrom = videoStat(*ann, &annVideo), bobFrom = videoStat(*bob, &bobVideo);
  const auto measured = std::chrono::steady_clock::now();
  VideoStat annTo, bobTo;
  EXPECT_TRUE(kivotest::waitUntil(
      [&] {
        annTo = videoStat(*ann, &annVideo);
        bobTo = videoStat(*bob, &bobVideo);
        return std::chrono::steady_clock::now() - measured >= std::chrono::seconds(5) &&
               annTo.codeRate > 100000 && bobTo.codeRate > 100000;
      },
      std::chrono::milliseconds(kLongMs), kPollStep))
      << annVideo << " / " << bobVideo;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - measured).count();
  // Two pictures' slack: the one being decoded and the one on its way when the counts were read.
  const long annPlayed = annTo.played - annFrom.played, bobPlayed = bobTo.played - bobFrom.played;
  EXPECT_GE(annPlayed, (bobTo.coded - bobFrom.coded) * 9 / 10 - 2) << annVideo << " / " << bobVideo;
  EXPECT_GE(bobPlayed, (annTo.coded - annFrom.coded) * 9 / 10 - 2) << annVideo << " / " << bobVideo;
  EXPECT_GE(double(annPlayed) / seconds, 2.5) << annVideo << " in " << seconds << " s";
  EXPECT_GE(double(bobPlayed) / seconds, 2.5) << bobVideo << " in " << seconds << " s";

  // Voice both ways: each speaker plays the other side's tone.
  EXPECT_TRUE(kivotest::waitUntil([&] { return kivotest::hearsTone(wavOf("bob"), kAnnHz, kBobHz); },
                                  std::chrono::milliseconds(kLongMs), kPollStep))
      << "Bob did not hear Ann";
  EXPECT_TRUE(kivotest::waitUntil([&] { return kivotest::hearsTone(wavOf("ann"), kBobHz, kAnnHz); },
                                  std::chrono::milliseconds(kLongMs), kPollStep))
      << "Ann did not hear Bob";

  // Ann hangs up: Bob hears of the end (hung up by the peer, 0x1600); both report the call.
  ann->send("hangup");
  EXPECT_EQ(bob->waitLine("remoteended ", kLongMs), "remoteended 4 1600");
  ASSERT_TRUE(kivotest::waitUntil([&] { return collector.packets().size() >= 2; },
                                  std::chrono::milliseconds(kLongMs), kPollStep))
      << collector.packets().size();
  std::vector<int32_t> from;
  int32_t sid = -1;
  for (const auto& p : collector.packets()) {
    ASSERT_GE(p.size(), 24u);
    EXPECT_EQ(le32(p.data()), int32_t(p.size()));
    EXPECT_EQ(le32(p.data() + 4), kUriCallStats);
    from.push_back(le32(p.data() + 10));
    if (sid != -1) {
      EXPECT_EQ(le32(p.data() + 14), sid);  // one channel for both sides
    }
    sid = le32(p.data() + 14);
    EXPECT_EQ(le32(p.data() + 18), kAppId);
    EXPECT_EQ(le16(p.data() + 22), 3);  // a video call
  }
  std::sort(from.begin(), from.end());
  EXPECT_EQ(from, (std::vector<int32_t>{annUid, bobUid}));
  EXPECT_GT(sid, 0);

  // Each engine reported its role: Ann placed the call, Bob took it; neither is a group chat. Both played
  // Speex wideband (codec id 0), the codec calls use here.
  ASSERT_TRUE(kivotest::waitUntil([&] { return callOver(annUid) && callOver(bobUid); },
                                  std::chrono::milliseconds(kLongMs), kPollStep));
  EXPECT_EQ((*callOver(annUid))[135], 1u);
  EXPECT_EQ((*callOver(bobUid))[135], 0u);
  for (int32_t uid : {annUid, bobUid}) {
    EXPECT_EQ((*callOver(uid))[136], 0u) << uid;
    EXPECT_EQ((*callOver(uid))[110], 0u) << uid;
  }
  // The caller pinged three times when Bob first answered and never sniffed for him; the callee sniffed.
  EXPECT_GE(statisticsPingsFrom(annUid), 3);
  EXPECT_FALSE(fileHas(logOf("ann"), ">>>schedule sniffer"));
  EXPECT_FALSE(fileHas(logOf("ann"), "callee send sniffer"));
  EXPECT_TRUE(fileHas(logOf("bob"), ">>>schedule sniffer"));

  EXPECT_EQ(ann->quit(15000), 0);
  EXPECT_EQ(bob->quit(15000), 0);
  EXPECT_EQ(ann->count("done"), 1u);
  EXPECT_EQ(bob->count("done"), 1u);
  EXPECT_TRUE(kivotest::hearsTone(wavOf("bob"), kAnnHz, kBobHz));
}

}  // namespace
