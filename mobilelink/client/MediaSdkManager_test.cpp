#include "mobilelink/client/MediaSdkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "testing/fixture/KivoTest.h"

namespace {

// The manager owns the engine through a unique_ptr, so everything a test wants to read or set
// lives in Shared, outside the engine. The overrides with empty bodies leave no text; a test that
// compares whole lists says nothing about them.
class FakeAudioEngine : public AudioEngine {
 public:
  struct Shared {
    std::vector<std::string> ops;
    // Follows createInstance and releaseInstance, not the life of the fake itself. The manager can
    // hold an engine object that has no instance, which is the state before prepareMSSDK.
    bool instance = false;
    MsgCallback callback = nullptr;
    // Inputs rather than records: a test sets them, and the manager's repeated checks read them
    // while runFor lets time pass.
    int rttMs = 0, loss = 0;
    uint32_t preparedSid = 0;
    size_t preparedServers = 0;
  };
  explicit FakeAudioEngine(Shared* s) : s_(s) {}
  void initAudioSession() override {}
  void createInstance() override { s_->instance = true; op("create"); }
  void releaseInstance() override { s_->instance = false; op("release"); }
  bool hasInstance() const override { return s_->instance; }
  void setMsgCallback(MsgCallback cb) override { s_->callback = cb; }
  void setJitterConfig(int a, int b, int c, int d) override { op(fmt("jitter", a, b, c, d)); }
  // Keeps only the sid and the number of servers; a change in the other arguments would not be
  // noticed here.
  void prepare(uint32_t, uint32_t sid, const platform::Bytes&, uint32_t, const std::vector<MediaIpInfo>& list) override {
    s_->preparedSid = sid;
    s_->preparedServers = list.size();
    op("prepare");
  }
  void updateMs(const std::vector<MediaIpInfo>& list) override { op(fmt("updateMs", static_cast<int>(list.size()))); }
  void connect() override { op("connect"); }
  void disconnect() override { op("disconnect"); }
  void startCapture() override { op("capture"); }
  void stopCapture() override { op("stopCapture"); }
  void pauseMedia() override { op("pause"); }
  void resumeMedia() override { op("resume"); }
  void switchToSpeaker(bool on) override { op(fmt("speaker", on)); }
  void muteMe(bool on) override { op(fmt("mute", on)); }
  void fixCompactHeader(bool) override {}
  void enableCompactVoiceHeader(bool) override {}
  void enableSendDoubleVoice(bool on) override { op(fmt("double", on)); }
  void enableGroupChat(bool) override {}
  void setCallRole(bool caller, bool group) override { op(fmt("role", caller, group)); }
  void enablePeerAliveCheck(bool on, int t) override { op(fmt("alive", on, t)); }
  void setEncoderType(int type, int frames) override { op(fmt("encoder", type, frames)); }
  void updatePeersNetworkType(int, int) override {}
  void stopStatistics() override { op("stopStat"); }
  int rttMs() override { return s_->rttMs; }
  // Differs from the rttMs field on purpose of comparison: the status text prints both, and 3
  // beside 40 shows that they are not swapped.
  int rtt() override { return 3; }
  int playLossRate() override { return s_->loss; }
  int bytesRead() override { return 100; }
  int bytesWrite() override { return 50; }
  // Bytes per second, while the status text speaks of bits: 10 read becomes a downlink of 80 and
  // 20 written an uplink of 160.
  int bytesReadPerSecond() override { return 10; }
  int bytesWritePerSecond() override { return 20; }
  int voiceBrokenCount() override { return 0; }
  int voiceBrokenTime() override { return 0; }

 private:
  void op(std::string s) { s_->ops.push_back(std::move(s)); }
  // Appends each argument after a space, cast to int so that flags read as 0 or 1: fmt("role",
  // true, false) gives "role 1 0". Expected texts in the tests must follow this form exactly.
  template <class... A>
  static std::string fmt(const char* name, A... a) {
    std::string out = name;
    ((out += " " + std::to_string(static_cast<int>(a))), ...);
    return out;
  }
  Shared* s_;
};


// Works like the audio fake, but builds its texts by hand in several shapes, such as "range
// 1000-2000000" and "prefer 320x240". Setters with empty bodies are invisible to the list
// comparisons.
class FakeVideoEngine : public VideoEngine {
 public:
  struct Shared {
    std::vector<std::string> ops;
    bool instance = false;
    // Running totals, not rates. The manager turns them into figures by subtracting what it saw at
    // the previous status text.
    int captured = 0, encoded = 0, played = 0;
  };
  explicit FakeVideoEngine(Shared* s) : s_(s) {}
  void createInstance() override { s_->instance = true; op("create"); }
  void releaseInstance() override { s_->instance = false; op("release"); }
  bool hasInstance() const override { return s_->instance; }
  void setInitCodeRate(int r) override { op("initRate " + std::to_string(r)); }
  void setCodeRateRange(int a, int b) override { op("range " + std::to_string(a) + "-" + std::to_string(b)); }
  void setInitFrameRate(int) override {}
  void setCodecType(int) override {}
  void setPreferEncodeResolution(int w, int h) override { op("prefer " + std::to_string(w) + "x" + std::to_string(h)); }
  void setPreviewEncodeResolutionSelectionMode(int) override {}
  void setCaptureMaxResolution(int w, int h) override { op("cap " + std::to_string(w) + "x" + std::to_string(h)); }
  void setMsgCallback(MsgCallback) override {}
  void enableVideoInterleave(bool) override {}
  void fixUVPlanePosition(bool) override {}
  void setIsCaller(bool on) override { op(on ? "caller" : "callee"); }
  void enableP2pInServer(bool) override {}
  void setCongestionControlMode(int m) override { op("mode " + std::to_string(m)); }
  void enableModifiedCongestionControl(bool) override {}
  void setLowQualityMonitor(int t, int, int) override { op("monitor " + std::to_string(t)); }
  void enableP2pPunch(bool, uint32_t) override { op("punch"); }
  void prepare(uint32_t, uint32_t, uint32_t, uint32_t, const platform::Bytes&, const std::vector<MediaIpInfo>& l) override {
    op("prepare " + std::to_string(l.size()));
  }
  void connectVS() override { op("connectVS"); }
  void handleRegetRes(const std::vector<MediaIpInfo>& l) override { op("reget " + std::to_string(l.size())); }
  void checkConnect() override { op("check"); }
  void stopStat() override { op("stopStat"); }
  int videoDuration() override { return 12; }
  void clearIFrameFlag() override {}
  int bytesSend() override { return 1; }
  int bytesRecv() override { return 2; }
  int rtt() override { return 30; }
  void setFrontBorderWidth(int) override {}
  void setView(void*, void*) override {}
  void pauseCapture() override {}
  void resumeCapture() override {}
  void pauseDraw() override {}
  void resumeDraw() override {}
  void switchCamera() override {}
  void switchViews() override {}
  bool isPreviewInFront() override { return true; }
  int cameraFrameCount() override { return s_->captured; }
  int encodeFrameCount() override { return s_->encoded; }
  int playedFrameCount() override { return s_->played; }
  int bandwidth() override { return 9; }
  int cameraOpenWidth() override { return 640; }
  int cameraOpenHeight() override { return 480; }
  int remoteWidth() override { return 320; }
  int remoteHeight() override { return 240; }
  int codeRate() override { return 100000; }
  int frameRate() override { return 10; }
  int lossRate() override { return -1; }
  int lossPackageCount() override { return 0; }
  int readCodeRate() override { return 7; }
  int writeCodeRate() override { return 8; }

 private:
  void op(std::string s) { s_->ops.push_back(std::move(s)); }
  Shared* s_;
};

class Reports : public MediaSDKStatusDelegate {
 public:
  std::vector<std::pair<int, int>> seen;  // state, event
  std::vector<std::pair<int, int>> video;
  // The audio flag picks the list, so a video report that arrives marked as audio shows up in the
  // wrong list and fails the comparison.
  void onMSSDKAudio(bool audio, int state, int event) override {
    (audio ? seen : video).emplace_back(state, event);
  }
};

class MediaSdkManagerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    config_ = std::make_unique<KivoConfig>(home() + "/user.dat");
    MediaSdkManager::Environment env;
    // The callbacks capture the fixture and read wifi_ at the time of the call, so changing the
    // flag takes effect at the manager's next query without building a new manager.
    env.isWiFi = [this] { return wifi_; };
    // Gives 1 on Wi-Fi and 6 otherwise. It must agree with isWiFi, because both answers describe
    // the same network.
    env.netType = [this] { return wifi_ ? 1 : 6; };
    env.localIPv4 = [] { return 0u; };
    // The manager gets plain pointers to the config, and its engines get pointers to the Shared
    // records, so all of these must outlive it.
    manager_ = std::make_unique<MediaSdkManager>(std::make_unique<FakeAudioEngine>(&engine_), config_.get(), env,
                                                 std::make_unique<FakeVideoEngine>(&video_));
    manager_->setMediaEventDelegate(&reports_);
  }
  void TearDown() override {
    // Destroys the manager and its engines while the base fixture is still up, since the base
    // TearDown comes after.
    manager_.reset();
    KivoTest::TearDown();
  }
  PKivoMediaServerInfo servers(int count) {
    PKivoMediaServerInfo info;
    // The list is present even for a count of 0. That makes servers(0) an empty list, which is a
    // different input from a default PKivoMediaServerInfo with no list at all.
    info.mMediaProxyInfo.emplace();
    for (int i = 0; i < count; ++i) info.mMediaProxyInfo->push_back(IpInfo(0x0100007f, {4000}, {4001}));
    return info;
  }
  // A started outgoing call whose engine logged in to the media server.
  void startedCall(bool incoming = false) {
    // Ends any call the test has already prepared, so the helper also works in the middle of a
    // test.
    manager_->unprepareMSSDK();
    manager_->prepareMSSDK(incoming, false, 0);
    ASSERT_TRUE(manager_->startMSSDK(9, servers(2), 0));
    // Event 0 is the login at the media server. It produces a report and settings of its own,
    // which is why both records are cleared only after it.
    manager_->onAudioEvent(0);
    engine_.ops.clear();
    reports_.seen.clear();
  }
  // Compares the whole text including arguments: count("mute 1") does not count "mute 0".
  size_t count(const std::string& op) const { return std::count(engine_.ops.begin(), engine_.ops.end(), op); }

  bool wifi_ = true;
  // Members are destroyed in reverse order, so the records and the config declared here outlive
  // manager_, which stands last and points at them.
  FakeAudioEngine::Shared engine_;
  FakeVideoEngine::Shared video_;
  Reports reports_;
  std::unique_ptr<KivoConfig> config_;
  std::unique_ptr<MediaSdkManager> manager_;
};

TEST_F(MediaSdkManagerTest, UnansweredCallStartsMutedAndPausedOnce) {
  manager_->prepareMSSDK(false, false, 0);
  // Preparing creates the instance and sets the jitter values, nothing more; muting, pausing and
  // connecting belong to the start.
  EXPECT_EQ(engine_.ops, (std::vector<std::string>{"create", "jitter 80 120 1000 3000"}));
  engine_.ops.clear();
  EXPECT_TRUE(manager_->startMSSDK(9, servers(2), 0));
  EXPECT_EQ(engine_.preparedSid, 9u);
  EXPECT_EQ(engine_.preparedServers, 2u);
  EXPECT_EQ(count("mute 1"), 1u);
  EXPECT_EQ(count("pause"), 1u);
  // Connecting comes last, so every setting made by the start is in place before the engine begins
  // to talk to the servers.
  EXPECT_EQ(engine_.ops.back(), "connect");
  engine_.ops.clear();
  EXPECT_TRUE(manager_->startMSSDK(9, servers(2), 0));  // a second start does nothing
  EXPECT_TRUE(engine_.ops.empty());
  manager_->onAnswerCall();
  // Answering undoes the silent start in a fixed order: capture runs first, then the microphone is
  // unmuted and the media resumed.
  EXPECT_EQ(engine_.ops, (std::vector<std::string>{"capture", "mute 0", "resume"}));
}

TEST_F(MediaSdkManagerTest, TheCallRoleReachesTheEngineBeforeItConnects) {
  const struct {
    bool incoming, group;
    const char* role;
  } cases[] = {{false, false, "role 1 0"},
               {true, false, "role 0 0"},
               {false, true, "role 1 1"},
               {true, true, "role 0 1"}};
  for (const auto& c : cases) {
    // Each round needs a fresh call, because a second start on a started call returns true without
    // touching the engine.
    manager_->unprepareMSSDK();
    manager_->prepareMSSDK(c.incoming, c.group, 0);
    engine_.ops.clear();
    ASSERT_TRUE(manager_->startMSSDK(9, servers(1), 0));
    const auto role = std::find(engine_.ops.begin(), engine_.ops.end(), c.role);
    EXPECT_NE(role, engine_.ops.end()) << c.role;
    // Counts by prefix, so a second role call with different flags is caught too, which the exact
    // search above would miss.
    EXPECT_EQ(std::count_if(engine_.ops.begin(), engine_.ops.end(),
                            [](const std::string& op) { return op.rfind("role", 0) == 0; }),
              1);
    EXPECT_LT(role, std::find(engine_.ops.begin(), engine_.ops.end(), "connect")) << c.role;
  }
}

TEST_F(MediaSdkManagerTest, StartWithoutAnEngineFails) {
  EXPECT_FALSE(manager_->startMSSDK(9, servers(1), 0));
  EXPECT_TRUE(manager_->startMSSDK(9, servers(1), 0));  // the started mark stays
}

TEST_F(MediaSdkManagerTest, AudioSettingsFollowTheNetworks) {
  // The encoder depends on both ends and double voice only on the own network. On Wi-Fi with peer
  // type 2 the encoder changes to 3 while double voice stays 1; off Wi-Fi both change.
  const struct {
    bool wifi;
    int peer;
    const char* encoder;
    const char* doubled;
  } cases[] = {{true, 1, "encoder 2 2", "double 1"}, {true, 3, "encoder 2 2", "double 1"},
               {true, 2, "encoder 3 2", "double 1"}, {false, 1, "encoder 3 2", "double 0"}};
  manager_->prepareMSSDK(false, false, 0);
  for (const auto& c : cases) {
    wifi_ = c.wifi;
    manager_->setPeerNetType(c.peer);
    engine_.ops.clear();
    manager_->configAudioParams();
    // The full comparison also fixes the order, encoder before double voice, and that nothing else
    // is sent.
    EXPECT_EQ(engine_.ops, (std::vector<std::string>{c.encoder, c.doubled})) << c.wifi << c.peer;
  }
}

TEST_F(MediaSdkManagerTest, AudioLossModeNeedsTenLowLossChecksToLeave) {
  startedCall();
  // A single check at 8 % is enough to enter the mode, while leaving it takes ten low ones.
  engine_.loss = 8;
  runFor(5);
  EXPECT_TRUE(manager_->isAudioLossMode());
  // Nine low checks alternate with middle values. If the middle values counted, the mode would end
  // inside the loop; if they cleared the count, the one low check after the loop would not be
  // enough to end it.
  for (int i = 0; i < 9; ++i) {
    engine_.loss = 1;
    runFor(5);
    engine_.loss = 2 + i % 4;  // 2..5 % neither counts nor clears
    runFor(5);
  }
  EXPECT_TRUE(manager_->isAudioLossMode());
  engine_.loss = 0;
  runFor(5);
  EXPECT_FALSE(manager_->isAudioLossMode());
  EXPECT_EQ(engine_.ops.back(), "encoder 2 2");  // on Wi-Fi double voice stays on
}

TEST_F(MediaSdkManagerTest, SlowNetworkModeOnMobile) {
  wifi_ = false;
  startedCall();
  EXPECT_TRUE(manager_->isGPRSMode());  // the mobile settings at the server login
  manager_->configAudioParams();
  wifi_ = true;
  manager_->configAudioParams();  // back on Wi-Fi: the mode is left
  wifi_ = false;
  // Drops the switches made so far, so the count below sees only the entry caused by the slow
  // round trips.
  engine_.ops.clear();
  engine_.rttMs = 300;
  runFor(5);
  runFor(5);
  EXPECT_EQ(count("encoder 3 2"), 1u);  // entered once
  // The first quick check alone does not end the mode. With 100, 0, 100 the zero is passed over,
  // and the second 100 completes the pair that does.
  engine_.rttMs = 100;
  runFor(5);
  engine_.rttMs = 0;  // no measurement: nothing changes
  runFor(5);
  EXPECT_TRUE(manager_->isGPRSMode());
  engine_.rttMs = 100;
  runFor(5);
  EXPECT_FALSE(manager_->isGPRSMode());
}

TEST_F(MediaSdkManagerTest, EngineEventsBecomeReports) {
  startedCall();
  manager_->onAudioEvent(2);  // connecting before the peer was reached
  manager_->onAudioEvent(4);
  manager_->onAudioEvent(2);  // after: reconnecting
  manager_->onAudioEvent(5);
  manager_->onAudioEvent(5);  // reported once
  manager_->onAudioEvent(7);
  manager_->onAudioEvent(9);
  manager_->onAudioEvent(10);  // ignored
  // Seven of these entries are not one per event: the second 5 and the 10 add nothing. The two
  // events 2 differ only by whether event 4 came between them, giving state 0 first and state 4
  // later.
  EXPECT_EQ(reports_.seen, (std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}}));
  manager_->unprepareMSSDK();
  reports_.seen.clear();
  manager_->onAudioEvent(4);  // after the tear-down: dropped
  EXPECT_TRUE(reports_.seen.empty());
}

TEST_F(MediaSdkManagerTest, EngineThreadEventsArriveOnTheMainQueueInOrder) {
  startedCall(true);
  ASSERT_NE(engine_.callback, nullptr);
  // Calls the callback as the engine would, from a thread that is not the main one.
  std::thread engineThread([cb = engine_.callback] {
    cb(4);
    cb(5);
  });
  // Joining first makes the next check meaningful: both events have been handed over by then, and
  // still nothing was reported.
  engineThread.join();
  EXPECT_TRUE(reports_.seen.empty());  // nothing runs on the engine's thread
  runUntilIdle();
  EXPECT_EQ(reports_.seen, (std::vector<std::pair<int, int>>{{3, 0}, {5, 0}}));
}

TEST_F(MediaSdkManagerTest, StatusTextAndFiguresWithoutAnEngine) {
  // Without an instance the manager answers with empty text and zeros, although the fake would
  // return its fixed numbers if asked.
  EXPECT_EQ(manager_->getAudioStatusInfo(), "");
  EXPECT_EQ(manager_->getNetworkAudioTraffic(), 0);
  EXPECT_EQ(manager_->getAudioRtt(), 0);
  startedCall();
  engine_.rttMs = 40;
  engine_.loss = 2;
  EXPECT_EQ(manager_->getAudioStatusInfo(),
            "Audio statistics:\nuplink:160 bps, downlink:80 bos\nrtt:3, rttMS:40, lossRate:2");
  // Read and written bytes together: 100 + 50.
  EXPECT_EQ(manager_->getNetworkAudioTraffic(), 150);
}

TEST_F(MediaSdkManagerTest, NewServersReplaceTheListOnlyWhenGiven) {
  startedCall();
  // Neither a missing list nor an empty one may wipe the two servers from the start, or the call
  // would be left with nowhere to connect.
  manager_->applyRegetRes(PKivoMediaServerInfo());
  manager_->applyRegetRes(servers(0));
  EXPECT_TRUE(engine_.ops.empty());
  EXPECT_EQ(manager_->audioAddrs().size(), 2u);
  manager_->applyRegetRes(servers(3));
  // The new list is handed over in one call, with no disconnect or connect around it.
  EXPECT_EQ(engine_.ops, std::vector<std::string>{"updateMs 3"});
  EXPECT_EQ(manager_->audioAddrs().size(), 3u);
}

TEST_F(MediaSdkManagerTest, AudioCallStillRunsAVideoEngine) {
  manager_->prepareMSSDK(false, false, 0);
  EXPECT_EQ(video_.ops, (std::vector<std::string>{"create", "initRate 100000", "range 1000-2000000", "prefer 320x240",
                                                  "caller", "mode 1"}));
  video_.ops.clear();
  PKivoMediaServerInfo info = servers(1);
  // Builds a list holding one copy of the given server, hence "prepare 1" below.
  info.mVideoProxyInfo.emplace(1, IpInfo(0x0100007f, {5000}, {5001}));
  ASSERT_TRUE(manager_->startMSSDK(9, info, 0));
  EXPECT_EQ(video_.ops, (std::vector<std::string>{"punch", "prepare 1", "connectVS"}));
  manager_->stopStat();
  manager_->unprepareMSSDK();
  EXPECT_EQ(video_.ops.back(), "release");
  EXPECT_FALSE(manager_->hasVideoEngine());
}

TEST_F(MediaSdkManagerTest, PeerScreenOfZeroIsIgnored) {
  manager_->prepareMSSDK(true, false, 1);
  video_.ops.clear();
  manager_->setPeerScreenWidth(0, 480);
  EXPECT_TRUE(video_.ops.empty());
  // The height of 480 was valid, but a zero width rejects the pair as a whole and the earlier
  // width of 240 stays.
  EXPECT_EQ(manager_->peerScreenWidth(), 240);
  manager_->setPeerScreenWidth(640, 1136);
  EXPECT_EQ(video_.ops, std::vector<std::string>{"cap 640x1136"});
}

TEST_F(MediaSdkManagerTest, VideoSettingsForTheNetworks) {
  manager_->prepareMSSDK(false, false, 1);
  // The higher limit of 2000000 needs Wi-Fi here and peer type 1. The last column ends with an
  // initRate only where keep is false; with keep true the initial rate is left as it is.
  const struct {
    bool wifi;
    int peer;
    bool keep;
    std::vector<std::string> ops;
  } cases[] = {
      {false, 2, true, {"range 1000-1000000", "mode 1", "monitor 1000"}},
      {true, 1, false, {"range 1000-2000000", "mode 2", "monitor 10000", "initRate 100000"}},
      {true, 6, false, {"range 1000-1000000", "mode 1", "monitor 1000", "initRate 1000"}},
  };
  for (const auto& c : cases) {
    wifi_ = c.wifi;
    manager_->setPeerNetType(c.peer);
    // Cleared after the peer type is set, so only the calls made by configVideoParams are
    // compared.
    video_.ops.clear();
    manager_->configVideoParams(c.keep);
    EXPECT_EQ(video_.ops, c.ops) << c.wifi << " " << c.peer;
  }
}

TEST_F(MediaSdkManagerTest, VideoStatusCountsFramesSinceTheLastText) {
  manager_->prepareMSSDK(false, false, 1);
  video_.captured = 30, video_.encoded = 28, video_.played = 25;
  // The first text counts from zero, so it shows the totals themselves.
  EXPECT_NE(manager_->getVideoStatusInfo().find("CapFrameRate:30 EncodeFrameRate:28\nPlayFrameRate:25\n"),
            std::string::npos);
  video_.captured = 45, video_.encoded = 40, video_.played = 35;
  // Taken once and kept, because producing the text also moves the starting point for the next
  // one. The differences are 45 - 30 = 15, 40 - 28 = 12 and 35 - 25 = 10; a second call would show
  // 0 for each.
  const std::string text = manager_->getVideoStatusInfo();
  EXPECT_EQ(text.rfind("\n\nVideo statistics:\nCamere width:640, height:480 \n", 0), 0u) << text;
  EXPECT_NE(text.find("CapFrameRate:15 EncodeFrameRate:12\nPlayFrameRate:10\n"), std::string::npos) << text;
}

TEST_F(MediaSdkManagerTest, VideoEventsBecomeVideoReports) {
  manager_->prepareMSSDK(false, false, 1);
  // Six events go in and five reports come out, so events and reports do not match one to one.
  for (int e : {0, 2, 5, 7, 8, 9}) manager_->onVideoEvent(e);
  EXPECT_EQ(reports_.video, (std::vector<std::pair<int, int>>{{11, 0}, {11, 10}, {11, 13}, {12, 0}, {12, 1}}));
  EXPECT_TRUE(manager_->IsFirstFrameArrived());
  manager_->unprepareMSSDK();
  manager_->onVideoEvent(0);
  // Still five: the event after the tear-down is dropped, and the first-frame mark is gone as
  // well.
  EXPECT_EQ(reports_.video.size(), 5u);
  EXPECT_FALSE(manager_->IsFirstFrameArrived());
}

}  // namespace
