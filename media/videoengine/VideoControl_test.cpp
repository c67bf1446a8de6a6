/*
 * Drives the control hub with fake collaborators and a test clock and checks the rates, frame
 * intervals, error correction and send window it chooses. Most tests follow one path: init(), four
 * local collections three seconds apart, then three peer reports, since rates move only when both
 * ends have a mean. Table tests make a new hub for each row but share the fixture's fakes, so the
 * values a row depends on are set again inside the loop. The congestion settings are process-wide
 * and are therefore reset around every test.
 */
#include "media/videoengine/VideoControl.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/FecGenerator.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/VideoId.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/runtime/TestBytes.h"
#include "testing/support/media/videoengine/ControlTestSupport.h"
#include "testing/support/media/videoengine/FecTestSupport.h"

namespace {

using videosdk::FecConfig;
using videosdk::PeerStat;
using videosdk::VideoControl;

// What this end measured over each three-second interval.
struct LocalInterval {
  uint32_t videoBytes = 37500;  // 100 kbit/s
  uint32_t encodedFrames = 45;  // 15 frames/s
  // Equal to the encoded count by default, so that the encoder keeps up with the camera and the
  // rule for a lagging encoder stays out of the other cases.
  uint32_t cameraFrames = 45;
};

class VideoControlTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // A test that switches the mode changes a shared object; without the reset here and in
    // TearDown() the mode would carry over into whichever test runs next.
    videosdk::CongestionControlSettings::resetSharedObject();
    kivomobile::MachClock::instance()->tick();
    clock().advance(std::chrono::seconds(1));
    // These two numbers come back in the header bytes of the report test.
    id.update(4242, 77);
    control.setCollaborators(&conn, &conn, &encoder, &sender, &receiver, &conn, &id, &played);
    control.init(150000, 7);
  }
  void TearDown() override {
    videosdk::CongestionControlSettings::resetSharedObject();
    KivoTest::TearDown();
  }
  // Four collections three seconds apart: the mean then covers three whole intervals.
  void localReports(const LocalInterval& each = {}) {
    for (int i = 0; i < 4; ++i) {
      clock().advance(std::chrono::seconds(3));
      // The fakes hold running totals, as the real counters would, so the traffic of an interval
      // is the growth since the previous collection. Camera frames are instead counted one by one
      // by the hub itself.
      sender.bytesNoDup += each.videoBytes;
      encoder.encoded += each.encodedFrames;
      for (uint32_t f = 0; f < each.cameraFrames; ++f) control.incCameraFrameCount();
      control.collectMyStat(-1.0f, -1.0f);
    }
  }
  // Three is the smallest number that gives the peer's side a mean. Tests that look at the state
  // before or after that point pass their own count.
  void peerReports(const PeerStat& report, int n = 3) {
    for (int i = 0; i < n; ++i) control.onRecvPeerStat(report);
  }
  // Fields not named here keep the defaults of PeerStat; tests that need an RTO, a decode time or
  // a link loss set them on the result.
  static PeerStat remote(float playLoss, uint32_t playRate, uint32_t recvRate, float frameLoss = 0.0f) {
    PeerStat s;
    s.playPktLossRate = playLoss;
    s.playPktCodeRate = playRate;
    s.recvPktCodeRate = recvRate;
    s.playFrameLossRate = frameLoss;
    return s;
  }

  videotest::FakeConnection conn;
  videotest::FakeSender sender;
  videotest::FakeReceiver receiver;
  videotest::FakeEncoder encoder;
  videosdk::VideoId id;
  std::atomic<uint32_t> played{0};
  // Declared last, so it is destroyed before the collaborators it points to.
  VideoControl control;
};

TEST_F(VideoControlTest, TableLookups) {
  // The lookup rounds down to the highest step reached: 119999 still gives 5 and 120000 gives 6.
  // Below the lowest step the answer is 1, not 0, and from 400000 on it stays at 15.
  const std::vector<std::pair<uint32_t, uint32_t>> frameRates = {{9999, 1},   {10000, 1},   {20000, 2},
                                                                 {99999, 5},  {100000, 5},  {119999, 5},
                                                                 {120000, 6}, {400000, 15}, {5000000, 15}};
  for (const auto& [rate, frames] : frameRates)
    EXPECT_EQ(control.getFrameRateFromCodeRate2(rate), frames) << rate;
  // The way back has the same ends: 0 frames is treated like 1, and 30 frames gets no more than 15
  // does.
  const std::vector<std::pair<uint32_t, uint32_t>> codeRates = {{0, 10000},  {1, 10000},   {5, 100000},
                                                                {6, 120000}, {15, 400000}, {30, 400000}};
  for (const auto& [frames, rate] : codeRates)
    EXPECT_EQ(control.getCodeRateFromFrameRate(frames), rate) << frames;
}

TEST_F(VideoControlTest, InterleaveAndLowRateThresholds) {
  // Interleaving needs both the switch and a rate of at least 200000. The switch alone is not
  // enough at 199999.
  control.enableVideoInterleave(true);
  control.init(199999, 10);
  EXPECT_FALSE(control.useInterleave());
  control.init(200000, 10);
  EXPECT_TRUE(control.useInterleave());
  // Switching off acts at once, without another init().
  control.enableVideoInterleave(false);
  EXPECT_FALSE(control.useInterleave());
  // The limit itself still counts as low.
  control.init(70000, 5);
  EXPECT_TRUE(control.isLowCodeRate());
  control.init(70001, 5);
  EXPECT_FALSE(control.isLowCodeRate());
}

TEST_F(VideoControlTest, BandwidthIsTheMeanOfTheLastSecond) {
  // With no samples the answer is 0, so there is no division by an empty count.
  EXPECT_EQ(control.getBandwidth(), 0);
  control.addBandwidthSample(1000);
  clock().advance(std::chrono::milliseconds(500));
  control.addBandwidthSample(3000);
  // Samples are in bytes and the answer is in bits: (1000 + 3000) / 2 = 2000, times 8.
  EXPECT_EQ(control.getBandwidth(), 2000 * 8);
  clock().advance(std::chrono::milliseconds(500));
  control.addBandwidthSample(5000);  // the first sample is exactly 1000 ms old: still counted
  EXPECT_EQ(control.getBandwidth(), 3000 * 8);
  clock().advance(std::chrono::milliseconds(1));
  control.addBandwidthSample(5000);  // now 1001 ms old: dropped
  // The division comes first and truncates: 13000 / 3 = 4333, times 8 = 34664. Multiplying first
  // would give 34666.
  EXPECT_EQ(control.getBandwidth(), 13000 / 3 * 8);
}

TEST_F(VideoControlTest, AFastPathsSamplesNeitherOverflowTheSumNorTheBitRate) {
  // Two of these add up to 3592703648, beyond a signed 32-bit sum, and their mean times eight
  // exceeds the 32-bit result, which is therefore held at INT32_MAX.
  control.addBandwidthSample(1796351824);  // seen on loopback with a tiny round trip
  control.addBandwidthSample(1796351824);
  EXPECT_EQ(control.getBandwidth(), INT32_MAX);
  // The clock stands still, so all sixteen samples lie within the same second: 3592703648 / 16 =
  // 224543978, times 8 = 1796351824, which fits again.
  for (int i = 0; i < 14; ++i) control.addBandwidthSample(0);
  EXPECT_EQ(control.getBandwidth(), 1796351824);  // the mean of sixteen, times eight
}

TEST_F(VideoControlTest, NothingIsAdjustedBeforeThreeReportsEachWay) {
  localReports();
  // This end already has its mean; two peer reports are still one short, so even 20 % loss changes
  // nothing.
  peerReports(remote(0.2f, 80000, 90000), 2);
  EXPECT_EQ(control.getCodeRate(), 150000u);
  EXPECT_EQ(control.getSendRate(), 150000u);
  peerReports(remote(0.2f, 80000, 90000), 1);
  EXPECT_EQ(control.getCodeRate(), 80000u);
}

struct LossCase {
  const char* name;
  PeerStat peer;
  LocalInterval local;
  // The rate the fake encoder claims to run at. Steps and cuts start from this figure, not from
  // the hub's 150000.
  int32_t encoderRate;
  uint32_t maxCodeRate;
  // What the hub must hold after the third peer report.
  uint32_t codeRate, sendRate, frameRate, iFrameVal;
};

LossCase lossCase(const char* name, PeerStat peer, int32_t encoderRate, uint32_t codeRate, uint32_t sendRate,
                  uint32_t frameRate, uint32_t iFrameVal, LocalInterval local = {},
                  uint32_t maxCodeRate = 2000000) {
  // The parameters are ordered so that the seldom used ones can be defaulted; the struct has
  // another order, and this aggregate must follow the struct's.
  return {name, peer, local, encoderRate, maxCodeRate, codeRate, sendRate, frameRate, iFrameVal};
}

// Loss rule, with the control at 150 kbit/s and 7 frames/s, the encoder at 15 frames/s and I frames every 15,
// 100 kbit/s sent and 15 frames/s encoded and captured.
TEST_F(VideoControlTest, LossRuleTable) {
  const PeerStat invalid = [] {
    PeerStat s = remote(1.0f, 80000, 90000);
    return s;
  }();
  // Frame loss cuts start from the encoder's rate and leave the send rate alone: 180000 - 40000 =
  // 140000 gives 7 frames/s, 180000 - 60000 = 120000 gives 6. At 30000 a cut of 40000 would go
  // below zero, so none is made. The maximum in the last row holds only the code rate: 200000 +
  // 10000 stays as the send rate while the code rate stops at 120000.
  const std::vector<LossCase> cases = {
      lossCase("play loss 20 %: take the peer's rates", remote(0.2f, 80000, 90000), 100000, 80000, 90000, 5,
               5),
      lossCase("play loss 0.5 %: encoder rate + 10000", remote(0.005f, 80000, 90000), 100000, 110000, 110000,
               5, 5),
      lossCase("play loss 5 %: hold", remote(0.05f, 80000, 90000), 100000, 150000, 150000, 7, 7),
      lossCase("frame loss 35 %: cut 100000", remote(0.05f, 80000, 90000, 0.35f), 200000, 100000, 150000, 5,
               5),
      lossCase("frame loss 15 %: cut 40000", remote(0.05f, 80000, 90000, 0.15f), 180000, 140000, 150000, 7,
               7),
      lossCase("frame loss 25 %: cut 60000", remote(0.05f, 80000, 90000, 0.25f), 180000, 120000, 150000, 6,
               6),
      lossCase("cut above the encoder rate: none", remote(0.05f, 80000, 90000, 0.15f), 30000, 150000, 150000,
               7, 7),
      lossCase("invalid report: nothing", invalid, 100000, 150000, 150000, 7, 5),
      lossCase("encoder at a third of capture", remote(0.05f, 80000, 90000), 100000, 90000, 150000, 5, 5,
               LocalInterval{37500, 15, 45}),
      lossCase("encoder at half of capture", remote(0.05f, 80000, 90000), 100000, 100000, 150000, 5, 5,
               LocalInterval{37500, 24, 45}),
      lossCase("clamped to the maximum", remote(0.005f, 80000, 90000), 200000, 120000, 210000, 6, 6, {},
               120000),
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new hub has no history, so its first collection has no interval. The totals which earlier
    // rows left in the shared fakes are thus not mistaken for traffic.
    VideoControl fresh;
    fresh.setCollaborators(&conn, &conn, &encoder, &sender, &receiver, &conn, &id, &played);
    fresh.init(150000, 7);
    fresh.setCodeRateRange(1000, c.maxCodeRate);
    // The fake encoder is shared by the rows, so its rate has to be set on each one.
    encoder.rate = c.encoderRate;
    for (int i = 0; i < 4; ++i) {
      clock().advance(std::chrono::seconds(3));
      sender.bytesNoDup += c.local.videoBytes;
      encoder.encoded += c.local.encodedFrames;
      for (uint32_t f = 0; f < c.local.cameraFrames; ++f) fresh.incCameraFrameCount();
      fresh.collectMyStat(-1.0f, -1.0f);
    }
    for (int i = 0; i < 3; ++i) fresh.onRecvPeerStat(c.peer);
    EXPECT_EQ(fresh.getCodeRate(), c.codeRate);
    EXPECT_EQ(fresh.getSendRate(), c.sendRate);
    EXPECT_EQ(fresh.getFrameRate(), c.frameRate);
    EXPECT_EQ(fresh.getIFrameVal(), c.iFrameVal);
    // Under the loss rule the decode frame rate simply follows the frame rate; the congestion rule
    // sets it apart.
    EXPECT_EQ(fresh.getDecodeFrameRate(), c.frameRate);
    // An assertion rather than an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(encoder.updates.empty());
    EXPECT_EQ(encoder.updates.back().codeRate, int32_t(c.codeRate));
    EXPECT_EQ(encoder.updates.back().frameRate, int32_t(c.frameRate));
  }
}

TEST_F(VideoControlTest, IFrameIntervalComputedAsZeroBecomesOne) {
  encoder.iFrameVal = 1;  // 1 x 5 / 15 = 0
  localReports();
  peerReports(remote(0.2f, 80000, 90000));
  // The 20 % play loss brings the rate to 80000 and so to 5 frames/s. Integer division then yields
  // 0, which is no usable interval, so it is raised to 1.
  EXPECT_EQ(control.getIFrameVal(), 1u);
}

struct IFrameCase {
  float frameLoss;
  uint32_t iFrameVal;
};

TEST_F(VideoControlTest, IFrameIntervalFollowsThePeersFrameLoss) {
  // The loss rule leaves 7 frames/s and an interval of 7; the encoder rate is too low for any cut.
  encoder.rate = 30000;
  // The peer's frame loss moves the interval by one: 15 % shortens 7 to 6 so that the picture
  // recovers sooner, 0.5 % lengthens it to 8, and 5 % leaves it.
  for (const IFrameCase& c : {IFrameCase{0.15f, 6}, IFrameCase{0.005f, 8}, IFrameCase{0.05f, 7}}) {
    SCOPED_TRACE(c.frameLoss);
    VideoControl fresh;
    fresh.setCollaborators(&conn, &conn, &encoder, &sender, &receiver, &conn, &id, &played);
    fresh.init(150000, 7);
    for (int i = 0; i < 4; ++i) {
      clock().advance(std::chrono::seconds(3));
      sender.bytesNoDup += 37500;
      fresh.collectMyStat(-1.0f, -1.0f);
    }
    // The play loss of 5 % lies in the holding range, so the rate stays at 150000 and only the
    // frame loss differs between the cases.
    PeerStat peer = remote(0.05f, 80000, 90000, c.frameLoss);
    peer.playFrameRate = 10;
    for (int i = 0; i < 3; ++i) fresh.onRecvPeerStat(peer);
    EXPECT_EQ(fresh.getIFrameVal(), c.iFrameVal);
  }
}

struct CongestionCase {
  const char* name;
  // In bytes per second; the hub compares eight times this value with its rates.
  int32_t bandwidthBytes;
  // Milliseconds per frame; 0 sets no bound.
  uint32_t avgDecodeTime;
  uint32_t recvRate;
  uint32_t codeRate, sendRate, frameRate, iFrameVal, decodeFrameRate;
};

// Congestion-control rule from 150 kbit/s and 7 frames/s with no error correction: probe 10 kbit/s above
// the send rate, bounded by the measured bandwidth and the peer's decoding speed.
TEST_F(VideoControlTest, CongestionRuleTable) {
  // 25000 bytes are 200 kbit/s, so the probe to 150000 + 10000 passes, while 12500 bytes hold it
  // to 100000. A decode time of 250 ms allows 1000 / 250 = 4 frames/s and the rate that belongs to
  // them, 40000. At 2000 ms the division gives 0, and the lowest step, 1 frame/s and 10000, is
  // used. A received rate of 0 makes the report invalid.
  const std::vector<CongestionCase> cases = {
      {"probe upward", 25000, 0, 90000, 160000, 160000, 8, 8, 5},
      {"bounded by bandwidth", 12500, 0, 90000, 100000, 100000, 5, 5, 5},
      {"decoding 4 frames/s", 25000, 250, 90000, 40000, 40000, 4, 4, 4},
      {"decoding below 1 frame/s", 25000, 2000, 90000, 10000, 10000, 1, 1, 1},
      {"invalid report", 25000, 0, 0, 150000, 150000, 7, 5, 5},
  };
  // The mode belongs to the shared settings object, so it holds for every hub made below until
  // TearDown() resets it.
  videosdk::CongestionControlSettings::instance().setMode(1);
  for (const CongestionCase& c : cases) {
    SCOPED_TRACE(c.name);
    VideoControl fresh;
    fresh.setCollaborators(&conn, &conn, &encoder, &sender, &receiver, &conn, &id, &played);
    fresh.init(150000, 7);
    for (int i = 0; i < 4; ++i) {
      clock().advance(std::chrono::seconds(3));
      sender.bytesNoDup += 37500;
      fresh.collectMyStat(-1.0f, -1.0f);
    }
    // Added after the last clock step, so the sample is still inside the one-second window when
    // the reports arrive.
    fresh.addBandwidthSample(c.bandwidthBytes);
    PeerStat peer = remote(0.0f, 80000, c.recvRate);
    peer.avgDecodeTime = c.avgDecodeTime;
    // Stops one short of a mean to show that the rule does not act early.
    for (int i = 0; i < 2; ++i) fresh.onRecvPeerStat(peer);
    // Only the third report has means on both sides.
    EXPECT_EQ(fresh.getSendRate(), 150000u);
    fresh.onRecvPeerStat(peer);
    EXPECT_EQ(fresh.getCodeRate(), c.codeRate);
    EXPECT_EQ(fresh.getSendRate(), c.sendRate);
    EXPECT_EQ(fresh.getFrameRate(), c.frameRate);
    EXPECT_EQ(fresh.getIFrameVal(), c.iFrameVal);
    EXPECT_EQ(fresh.getDecodeFrameRate(), c.decodeFrameRate);
  }
}

struct FecCase {
  uint32_t rto;
  float loss;
  FecConfig expected;
};

TEST_F(VideoControlTest, FecConfigurationFollowsRtoAndLinkLoss) {
  // Both features are switched on; with the second one off no parity is chosen, whatever the RTO
  // and loss.
  id.featureEnableP2pInServer(true);
  id.featureEnableFec(true);
  const FecConfig current{0x20, 0.7f};  // what the sender holds before the pass
  // At an RTO of 100 correction is off even with 50 % loss. At 120 and 150 it depends on the loss:
  // none at 0.5 %, a redundancy of 0.2 at 3 % and 0.5 at 8 %. From 175 to 199 the sender's present
  // setting stays, so an RTO drifting through that band does not toggle it. From 200 on there is
  // parity even at 0.5 % loss, and full redundancy from 2 %.
  const std::vector<FecCase> cases = {
      {100, 0.0f, {0x00, 0.0f}},  {100, 0.5f, {0x00, 0.0f}},   {120, 0.005f, {0x00, 0.0f}},
      {120, 0.03f, {0x22, 0.2f}}, {150, 0.08f, {0x21, 0.5f}},  {175, 0.03f, current},
      {199, 0.5f, current},       {200, 0.005f, {0x02, 0.2f}}, {200, 0.02f, {0x11, 1.0f}},
      {900, 0.3f, {0x11, 1.0f}},
  };
  for (const FecCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rto " << c.rto << " loss " << c.loss);
    VideoControl fresh;
    fresh.setCollaborators(&conn, &conn, &encoder, &sender, &receiver, &conn, &id, &played);
    fresh.init(150000, 7);
    conn.rtoMs = int32_t(c.rto);
    for (int i = 0; i < 4; ++i) {
      clock().advance(std::chrono::seconds(3));
      sender.bytesNoDup += 37500;
      fresh.collectMyStat(-1.0f, -1.0f);
    }
    PeerStat peer = remote(0.05f, 80000, 90000);
    peer.linkRecvLossRate = c.loss;
    for (int i = 0; i < 2; ++i) fresh.onRecvPeerStat(peer);
    // The first passes have no means: the control's configuration (none yet) goes to the sender as it is.
    EXPECT_EQ(sender.fec.fecCalType, 0);
    // Set only now, because each of the two passes above wrote the hub's own empty configuration
    // over whatever the sender held.
    sender.fec = current;
    fresh.onRecvPeerStat(peer);
    EXPECT_EQ(sender.fec.fecCalType, c.expected.fecCalType);
    EXPECT_FLOAT_EQ(sender.fec.fecRedundancy, c.expected.fecRedundancy);
  }
}

TEST_F(VideoControlTest, FecStaysOffWithoutTheFeature) {
  id.featureEnableP2pInServer(true);
  conn.rtoMs = 300;
  localReports();
  PeerStat peer = remote(0.05f, 80000, 90000);
  peer.linkRecvLossRate = 0.2f;
  // A setting other than zero goes in first, so the zeros below prove that the hub switched
  // correction off and did not just leave it alone.
  sender.fec = {0x11, 1.0f};
  peerReports(peer);
  EXPECT_EQ(sender.fec.fecCalType, 0);
  EXPECT_EQ(sender.fec.fecRedundancy, 0.0f);
  // Switched on, the next pass chooses parity for both frame kinds.
  id.featureEnableFec(true);
  // One report is enough here, since both ends have had their means since the passes above.
  peerReports(peer, 1);
  EXPECT_EQ(sender.fec.fecCalType, 0x11);
  EXPECT_EQ(control.getFecConfig().fecRedundancy, 1.0f);
}

// A sender whose error-correction setting is its generator's.
class GeneratorSender : public videotest::FakeSender {
 public:
  // The generator is borrowed and must outlive this sender; the test declares it first.
  explicit GeneratorSender(videosdk::FecGenerator* generator) : generator_(generator) {}
  // Reading goes to the generator as well, so a pass that keeps the present setting keeps what the
  // generator really uses, not a copy in the fake.
  void getFecConfig(FecConfig& out) override { generator_->getFecConfig(out); }
  void setFecConfig(const FecConfig& config) override { generator_->setFecConfig(config); }

 private:
  videosdk::FecGenerator* generator_;
};

// Parity packets of one I frame of four packets.
int parityOfOneFrame(videosdk::FecGenerator& generator) {
  generator.setFecEnv(1, 1, 40);
  generator.flushPFrames();
  int parities = 0;
  auto count = [&parities](const std::vector<std::shared_ptr<videosdk::PPackVideoStreamData>>& out) {
    // Parity packets are told from media packets by frame type 0.
    for (const auto& p : out) parities += p->getFrameType() == 0 ? 1 : 0;
  };
  count(generator.takeOutput());
  const auto packets = videosdk::testsupport::framePackets(2, 1, 40, 4);
  // The generator is told the size of the frame before the first of its packets is added.
  generator.getPacketNum(int(packets.size()));
  for (const auto& p : packets) generator.addPacket(p);
  generator.generate();
  count(generator.takeOutput());
  return parities;
}

TEST_F(VideoControlTest, ErrorCorrectionSwitchedOnReachesTheGenerator) {
  id.featureEnableP2pInServer(true);
  // It looks at the same identity object as the hub, so one feature switch reaches both.
  videosdk::FecGenerator generator(&id);
  GeneratorSender fecSender(&generator);
  VideoControl hub;
  hub.setCollaborators(&conn, &conn, &encoder, &fecSender, &receiver, &conn, &id, &played);
  hub.init(150000, 7);
  conn.rtoMs = 300;
  for (int i = 0; i < 4; ++i) {
    clock().advance(std::chrono::seconds(3));
    fecSender.bytesNoDup += 37500;
    hub.collectMyStat(-1.0f, -1.0f);
  }
  PeerStat peer = remote(0.05f, 80000, 90000);
  peer.linkRecvLossRate = 0.02f;
  for (int i = 0; i < 3; ++i) hub.onRecvPeerStat(peer);
  EXPECT_EQ(parityOfOneFrame(generator), 0);  // the feature is off: no parity

  id.featureEnableFec(true);
  // The means exist already, so this single report runs a full pass. With an RTO of 300 and 2 %
  // link loss it picks 0x11 with redundancy 1.0.
  hub.onRecvPeerStat(peer);
  FecConfig chosen;
  generator.getFecConfig(chosen);
  EXPECT_EQ(chosen.fecCalType, 0x11);
  EXPECT_FLOAT_EQ(chosen.fecRedundancy, 1.0f);
  EXPECT_GT(parityOfOneFrame(generator), 0);
  // The code rate leaves room for the redundancy within the send rate: 150 kbit/s / (1 + 1.0).
  EXPECT_EQ(hub.getCodeRate(), 75000u);
}

TEST_F(VideoControlTest, SendWindowFollowsFrameRateAndRto) {
  struct Case {
    uint32_t codeRate;  // gives the frame rate
    int32_t rto;
    uint32_t window;
  };
  // The window is the frame rate times four RTOs, plus one: 15 x 4 s + 1 = 61 is held to 50, 1 x
  // 0.4 s + 1 is cut to 1, and 5 x 1.2 s + 1 = 7. An RTO of 0 means that none is known yet, and
  // the starting value of 12 stays.
  for (const Case& c :
       {Case{400000, 1000, 50}, Case{10000, 100, 1}, Case{100000, 300, 7}, Case{100000, 0, 12}}) {
    SCOPED_TRACE(c.rto);
    VideoControl fresh;
    fresh.setCollaborators(&conn, &conn, &encoder, &sender, &receiver, &conn, &id, &played);
    fresh.init(c.codeRate, 1);
    conn.rtoMs = c.rto;
    // The fake sender is shared by the cases, and the number of calls is checked below.
    sender.frameLimits.clear();
    for (int i = 0; i < 4; ++i) {
      clock().advance(std::chrono::seconds(3));
      sender.bytesNoDup += 37500;
      fresh.collectMyStat(-1.0f, -1.0f);
    }
    // Play loss between the limits leaves the code rate; the frame rate follows it.
    for (int i = 0; i < 3; ++i) fresh.onRecvPeerStat(remote(0.05f, 80000, 90000));
    EXPECT_EQ(fresh.getSendWindowSize(), c.window);
    if (c.rto > 0) {
      // Every pass sets the window once this end has a mean of its own.
      ASSERT_EQ(sender.frameLimits.size(), 3u);
      EXPECT_EQ(sender.frameLimits.back(), int(c.window));
    } else {
      // Without an RTO the sender's limit is not touched at all.
      EXPECT_TRUE(sender.frameLimits.empty());
    }
  }
}

TEST_F(VideoControlTest, FiveRunsAtTheMinimumResetTheVideo) {
  // The peer's 30000 lies below this minimum, so every adjusted pass ends at exactly 50000.
  control.setCodeRateRange(50000, 2000000);
  control.init(100000, 5);
  localReports();
  // The peer plays only 30 kbit/s with heavy loss: each pass lands at the minimum.
  const PeerStat bad = remote(0.5f, 30000, 30000);
  peerReports(bad, 2);  // no means yet: above the minimum
  // Four passes at the minimum are still one short of a reset, so a brief bad spell does not clear
  // the window.
  peerReports(bad, 4);
  EXPECT_EQ(control.getCodeRate(), 50000u);
  EXPECT_EQ(sender.windowResets, 0);
  peerReports(bad, 1);  // the fifth pass at the minimum
  EXPECT_EQ(sender.windowResets, 1);
  // The reset halves the initial rate, 100000 / 2, and restarts from there.
  EXPECT_EQ(control.getInitCodeRate(), 50000u);
  EXPECT_EQ(control.getCodeRate(), 50000u);
  EXPECT_EQ(control.getBandwidth(), 0);
  EXPECT_EQ(encoder.updates.back().codeRate, 50000);
  // Later resets start from the (already halved) initial rate.
  peerReports(bad, 5);
  // The count began again with the first reset, so it takes five further passes to reach the
  // second.
  EXPECT_EQ(sender.windowResets, 2);
  EXPECT_EQ(control.getInitCodeRate(), 50000u);
}

TEST_F(VideoControlTest, ReportToThePeerIsTheMeanOfThreeCollections) {
  conn.rtoMs = 250;
  // Of the four collections only the third and fourth complete a group of three, hence two
  // packets.
  localReports();
  // The first collection has no interval; three reports give the first mean at the third.
  ASSERT_EQ(conn.packets.size(), 2u);
  const std::string& p = conn.packets[0];
  ASSERT_EQ(p.size(), 10u + 12 + 4 + 64);
  // Little-endian throughout: 5A is the total size, 90; 4D and 92 10 are the ids 77 and 4242 given
  // in SetUp(); the 01 after the four FF bytes is the command. The report follows at offset 26,
  // and its first field is the float 10.0, bytes 00 00 20 41.
  EXPECT_EQ(kivotest::hex(p.data(), 30),
            "5A 00 00 00 02 B2 36 00 C8 00 4D 00 00 00 92 10 00 00 FF FF FF FF 01 00 00 00 00 00 20 41");
  // The first collection has no interval: its rates are 0 in the first mean (0 + 15 + 15) / 3.
  kivomobile::sox::Unpack reader(conn.packets[1].data() + 26, 64);
  PeerStat mean;
  reader >> mean;
  // The second packet averages collections two to four, all of them whole intervals, so the zero
  // of the first one has dropped out.
  EXPECT_EQ(mean.sendPktCodeRate, 100000u);
  EXPECT_EQ(mean.encodeFrameRate, 15.0f);
  EXPECT_EQ(mean.rto, 250u);
  EXPECT_EQ(mean.codeRate, 150000u);
  EXPECT_EQ(mean.sendWindow, 12u);
}

TEST_F(VideoControlTest, PeerCommandCarriesTheReport) {
  PeerStat report = remote(0.2f, 80000, 90000);
  report.rto = 321;
  report.avgDecodeTime = 99;
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack pack(buffer);
  report.marshal(pack);
  // Copied into a string so that the same bytes can be handed over at several lengths.
  const std::string full(pack.data(), pack.size());
  ASSERT_EQ(full.size(), 64u);
  control.onPeerCmd(2, full.data(), 64);  // not ours
  EXPECT_EQ(control.rtoProvider()->rto(), 0);
  // One byte below the shortest accepted length: the report is refused as a whole and the RTO
  // stays at 0.
  control.onPeerCmd(1, full.data(), 59);  // too short to be a report
  EXPECT_EQ(control.rtoProvider()->rto(), 0);
  control.onPeerCmd(1, full.data(), 60);  // an older peer: no decode time
  EXPECT_EQ(control.rtoProvider()->rto(), 321);
  EXPECT_TRUE(encoder.updates.size() == 1);
}

TEST_F(VideoControlTest, SixtyByteReportLeavesDecodeFrameRateInCongestionRule) {
  videosdk::CongestionControlSettings::instance().setMode(1);
  localReports();
  control.addBandwidthSample(25000);
  PeerStat report = remote(0.0f, 80000, 90000);
  // Sent in full, this would hold the peer to 4 frames/s and the rate to 40000.
  report.avgDecodeTime = 250;
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack pack(buffer);
  report.marshal(pack);
  // The decode time is the last four of the 64 bytes, so cutting at 60 removes just that field and
  // the rest is still read.
  for (int i = 0; i < 3; ++i) control.onPeerCmd(1, pack.data(), 60);
  EXPECT_EQ(control.getDecodeFrameRate(), 5u);
  // With no decoding bound the probe goes through: 150000 + 10000 gives 8 frames/s, well inside
  // the 200 kbit/s of bandwidth.
  EXPECT_EQ(control.getFrameRate(), 8u);
}

}  // namespace
