/*
 * Checks StatRunner's server reports, code-rate board and peer resend rates against fake
 * collaborators and a clock the tests move by hand. Most tests advance the clock and call
 * onTimer() themselves, so intervals are exact; only the final-report test starts the timer
 * thread. Sent packets collect in conn, and parse() splits the server reports back into keys and
 * values.
 */
#include "media/videoengine/StatRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "testing/support/media/videoengine/ControlTestSupport.h"
#include "media/videoengine/VideoControl.h"
#include "media/videoengine/VideoId.h"
#include "testing/fixture/KivoTest.h"

namespace {

using videosdk::StatRunner;

uint32_t le32(const std::string& s, size_t at) { return kivomobile::readUint32Unaligned(s.data() + at); }

struct Report {
  uint32_t length, uri, uid, count;
  std::vector<std::pair<uint16_t, uint32_t>> pairs;
  // Returns the first pair with the key. A missing key fails the test but lets it run on, so the 0
  // returned then cannot pass for a reported 0.
  uint32_t value(uint16_t key) const {
    for (const auto& [k, v] : pairs)
      if (k == key) return v;
    ADD_FAILURE() << "no key " << key;
    return 0;
  }
};

// The length is read at offset 0, the uri at 4, the uid at 10 and the count at 14; pairs of six
// bytes follow from 18. The loop goes by packet size and not by the count, so a test can compare
// the two.
Report parse(const std::string& packet) {
  Report r{le32(packet, 0), le32(packet, 4), le32(packet, 10), le32(packet, 14), {}};
  for (size_t at = 18; at + 6 <= packet.size(); at += 6)
    r.pairs.emplace_back(uint16_t(uint8_t(packet[at]) | uint8_t(packet[at + 1]) << 8), le32(packet, at + 2));
  return r;
}

class StatRunnerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The settings are a shared object, so they are reset before and after each test to keep one
    // from affecting another.
    videosdk::CongestionControlSettings::resetSharedObject();
    id.update(4242, 77);
    runner.setCodeRateBoard(&board);
    // The engine clock counts from its first reading; a time of 0 would read as "no previous report".
    kivomobile::MachClock::instance()->tick();
    clock().advance(std::chrono::seconds(1));
  }
  void TearDown() override {
    videosdk::CongestionControlSettings::resetSharedObject();
    KivoTest::TearDown();
  }
  void tickSeconds(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the tick, so two ticks in a row are exactly 1000 ms apart.
      clock().advance(std::chrono::seconds(1));
      runner.onTimer();
    }
  }
  std::vector<Report> reports() const {
    std::vector<Report> out;
    // conn also collects the peer reports, so packets are picked by uri.
    for (const std::string& p : conn.packets)
      if (le32(p, 4) == videosdk::PNotifyVideoPkgNumToMS::uri) out.push_back(parse(p));
    return out;
  }

  videotest::FakeConnection conn;
  videotest::FakeSender sender;
  videotest::FakeReceiver receiver;
  videosdk::VideoId id;
  videosdk::CodeRateStat board;
  // Declared last and so destroyed first, while the fakes, id and board it points to still exist.
  // conn stands in for the rto provider, the network figures and the raw sender at once.
  StatRunner runner{&receiver, &sender, &conn, &conn, &conn, &id};
};

TEST_F(StatRunnerTest, FirstTickSendsAMinuteReportWithoutRates) {
  conn.writeInSvr = 5000;
  conn.readInSvr = 7000;
  conn.pktsWrite = 11;
  receiver.player.play.framePlayed = 30;
  tickSeconds(1);
  ASSERT_EQ(conn.packets.size(), 1u);
  const std::string& p = conn.packets[0];
  // 18 bytes up to the first pair plus 43 pairs of 6 bytes make 276. The 43 are one pair under key
  // 99, 32 for the connection, 6 for play and 4 for the device.
  EXPECT_EQ(p.size(), 276u);
  const Report r = parse(p);
  EXPECT_EQ(r.length, 276u);
  EXPECT_EQ(r.uri, 221954u);
  EXPECT_EQ(r.uid, 4242u);
  EXPECT_EQ(r.count, 43u);
  ASSERT_EQ(r.pairs.size(), 43u);
  EXPECT_EQ(r.pairs[0], (std::pair<uint16_t, uint32_t>{99, 65537}));
  EXPECT_EQ(r.pairs[1].first, 33);  // the connection record comes first
  EXPECT_EQ(r.value(33), 0u);       // no previous report to measure from
  EXPECT_EQ(r.value(92), 0u);
  EXPECT_EQ(r.value(1), 11u);
  EXPECT_EQ(r.value(20), 30u);  // frames played since nothing
  // The connection pairs fill places 1 to 32, so play starts at 33 and the device figures at 39.
  EXPECT_EQ(r.pairs[33].first, 20);
  EXPECT_EQ(r.pairs[39].first, 67);
}

TEST_F(StatRunnerTest, MinuteReportsMeasureOverTheMinute) {
  // Sends the first report, which sets the baselines while the fake counters are still 0.
  tickSeconds(1);
  conn.writeInSvr = 60000;  // 8000 bit/s over 60 s
  conn.readInSvr = 120000;
  sender.maxWait = 90;
  receiver.player.expected = 1000;
  receiver.player.playLost = 10;
  receiver.player.linkRecv = 950;
  receiver.player.restored = 40;
  receiver.player.play.framePlayed = 600;
  receiver.player.play.frameLoss = 3;
  receiver.player.play.asmQueueLen = 2;
  // These ticks only take samples; the one after them finds tick_ at 60 and reports over 60000 ms.
  tickSeconds(59);
  EXPECT_EQ(reports().size(), 1u);
  tickSeconds(1);
  const auto all = reports();
  ASSERT_EQ(all.size(), 2u);
  const Report& r = all[1];
  EXPECT_EQ(r.value(33), 8000u);
  EXPECT_EQ(r.value(34), 16000u);
  EXPECT_EQ(r.value(38), 10u);
  EXPECT_EQ(r.value(39), 990u);
  EXPECT_EQ(r.value(69), 40u);
  EXPECT_EQ(r.value(70), 50u);
  EXPECT_EQ(r.value(29), 90u);
  EXPECT_EQ(r.value(20), 600u);
  EXPECT_EQ(r.value(21), 3u);
  EXPECT_EQ(r.value(35), 2u);
  EXPECT_EQ(sender.waitResets, 2);
  EXPECT_EQ(conn.rtoResets, 2);
}

TEST_F(StatRunnerTest, WithoutPlayThreadThePlayFiguresStay) {
  receiver.player.play.framePlayed = 100;
  tickSeconds(1);
  receiver.player.play.framePlayed = -1;
  tickSeconds(60);
  const auto all = reports();
  ASSERT_EQ(all.size(), 2u);
  // The second report repeats the 100 of the first, as -1 frames played ends updatePlay before it
  // touches the record.
  EXPECT_EQ(all[1].value(20), 100u);
}

TEST_F(StatRunnerTest, FinalReportIsSentOnce) {
  conn.writeInSvr = 3000;
  conn.p2pLastTimeMs = 12500;
  runner.start(800);
  clock().advance(std::chrono::seconds(42));
  runner.stopStat();
  // Finds stopped_ already set by stopStat() and sends nothing.
  runner.stop();
  const auto all = reports();
  ASSERT_FALSE(all.empty());
  // A slow machine may have let the timer thread tick; the last report is the one final report.
  size_t finals = 0;
  // The five call pairs raise the count from 43 to 48, which tells a final report from a minute
  // one.
  for (const Report& r : all) finals += r.count == 48 ? 1 : 0;
  EXPECT_EQ(finals, 1u);
  const Report& last = all.back();
  EXPECT_EQ(last.count, 48u);
  EXPECT_EQ(last.length, 306u);
  EXPECT_EQ(last.value(65), 42u);   // call time, s
  EXPECT_EQ(last.value(66), 800u);  // connect time, ms
  EXPECT_EQ(last.value(63), 3000u);
  // 12500 ms / 1000 is cut to 12 by integer division.
  EXPECT_EQ(last.value(95), 12u);
}

TEST_F(StatRunnerTest, ThreeSecondRatesGoOnTheBoard) {
  tickSeconds(1);  // the minute report
  // The first round only sets the baselines, since the minute tick skipped the rates. The other
  // three each add a sample of 8000 sent and 16000 received, so the means equal the samples.
  for (int i = 0; i < 4; ++i) {
    sender.bytes += 1000;  // 8000 bit/s
    conn.read += 2000;
    tickSeconds(1);
  }
  EXPECT_EQ(board.values[1].load(), 8000u);
  EXPECT_EQ(board.values[0].load(), 16000u);
}

// The resend rates reach the control hub, which sends the mean of three reports to the peer.
TEST_F(StatRunnerTest, ResendRatesFeedThePeerReport) {
  videosdk::VideoControl control;
  videotest::FakeEncoder encoder;
  std::atomic<uint32_t> played{0};
  control.setCollaborators(&conn, &conn, &encoder, &sender, &receiver, &conn, &id, &played);
  runner.setVideoControl(&control);
  sender.pktsNoDup = 100;
  sender.pktsAll = 130;
  tickSeconds(1);             // minute report: conStat holds 100 and 130
  receiver.resendsNoDup = 5;  // new requests, nothing new received: down 1.0
  tickSeconds(2);             // third tick: up 0.3, down 1.0
  tickSeconds(3);             // up and down without value: 0
  // Two more resends with nothing new received give 2 / 2 = 1.
  receiver.resendsNoDup = 7;
  tickSeconds(3);  // down 1.0 again
  std::vector<std::string> peerReports;
  for (const std::string& p : conn.packets)
    if (le32(p, 4) == PMediaTransmissionData::uri) peerReports.push_back(p);
  ASSERT_EQ(peerReports.size(), 1u);
  kivomobile::sox::Unpack reader(peerReports[0].data() + 26, 64);
  videosdk::PeerStat mean;
  reader >> mean;
  // The three intervals give up 0.3, 0 and 0, a mean of 0.1, and down 1, 0 and 1, a mean of 2/3.
  EXPECT_FLOAT_EQ(mean.upResendRate, 0.1f);
  EXPECT_FLOAT_EQ(mean.downResendRate, 2.0f / 3);
}

}  // namespace
