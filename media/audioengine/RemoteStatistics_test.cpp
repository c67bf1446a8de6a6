#include "media/audioengine/RemoteStatistics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "testing/support/media/audioengine/StatTestSupport.h"
#include "media/audioengine/StatisticsUnit.h"
#include "media/runtime/Utility.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

class RemoteStatisticsTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    kivomobile::utility::ownNetworkType = 6;
    kivomobile::utility::peerNetworkType = 1;
    clock().advance(1s);
    remote = std::make_unique<RemoteStatistics>(77, &unit, &ds);
    // A minute into the call.
    conn.links = {udpLink(150000, 75000)};
    conn.sent = 3000;
    conn.received = 2900;
    send.sent = 1600;
    send.resent = 100;
    send.first = 1500;
    play.players = 1;
    play.codec = 1;
    VoiceStat& v = play.voice;
    v.linkRecvTotal = 1480;
    v.linkRecvDup = 5;
    v.linkRecvNormal = 1470;
    v.played = 2900;
    v.discarded = 3;
    v.silenceDiscarded = 7;
    const int32_t playDist[7] = {46, 20, 5, 2, 1, 0, 1};
    const int32_t linkDist[7] = {30, 18, 6, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
      v.playLossDist[i] = playDist[i];
      v.linkLossDist[i] = linkDist[i];
    }
    v.jitterLength = 6;
    for (uint32_t i = 0; i < 18; ++i) conn.rtt.values[i] = i + 1;
  }
  void TearDown() override {
    kivomobile::utility::resetNetworkTypes();
    KivoTest::TearDown();
  }

  // Runs the minute task for a minute of passes and answers the report it sent.
  ParsedReport minute() {
    const size_t before = ds.withUri(PNotifyVideoPkgNum::uri).size();
    for (int i = 0; i < RemoteStatistics::kPassesPerReport; ++i) {
      clock().advance(1s);
      remote->minuteTask()->onTimer();
    }
    const auto sent = ds.withUri(PNotifyVideoPkgNum::uri);
    EXPECT_EQ(sent.size(), before + 1);
    return *parseReport(sent.back());
  }

  FakeConnectionStat conn;
  FakePlayStat play;
  FakeSendStat send;
  StatisticsUnit unit{&conn, &play, nullptr, &send};
  RecordingDataSource ds;
  std::unique_ptr<RemoteStatistics> remote;
};

TEST_F(RemoteStatisticsTest, MinuteReportCarriesTheThreeGroupsInOrder) {
  for (int i = 0; i < 59; ++i) remote->minuteTask()->onTimer();
  EXPECT_TRUE(ds.withUri(PNotifyVideoPkgNum::uri).empty());
  clock().advance(60s);
  remote->minuteTask()->onTimer();
  const auto sent = ds.withUri(PNotifyVideoPkgNum::uri);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 348u);
  EXPECT_EQ(sent[0].substr(0, 18), kivotest::wire("5C010000 02630300 C800 4D000000 37000000"));
  const ParsedReport r = *parseReport(sent[0]);
  std::vector<uint16_t> keys = {99};
  for (const auto& group : {connStatKeys(), playStatKeys(), callingStatKeys()})
    keys.insert(keys.end(), group.begin(), group.end());
  EXPECT_EQ(r.keys(), keys);
  EXPECT_EQ(r.items[0].second, 65537u);
  // Bit rates of the first report over the minute since the statistics started.
  EXPECT_EQ(r[33], 10000u);
  EXPECT_EQ(r[34], 20000u);
  const std::vector<std::pair<uint16_t, uint32_t>> expected = {
      {1, 3000},  {4, 2900},  {5, 1500},  {6, 1600}, {11, 1475}, {12, 1480}, {96, 1},   {97, 7},   {98, 13},
      {141, 2},   {145, 6},   {146, 8},   {150, 12}, {151, 14},  {155, 18},  {20, 2900}, {21, 46}, {22, 3},
      {160, 7},   {35, 0},    {36, 6},    {94, 0},   {133, 1},   {132, 1},   {67, 6},   {110, 1},  {113, 1470},
      {114, 30},  {118, 20},  {119, 5},   {120, 2},  {121, 1},   {122, 0},   {123, 1},  {125, 18}, {126, 6},
      {127, 0},   {130, 0},   {137, 1}};
  for (const auto& [key, value] : expected) EXPECT_EQ(r[key], value) << "key " << key;
}

TEST_F(RemoteStatisticsTest, LaterReportsCoverTheirOwnMinute) {
  minute();
  conn.links = {udpLink(180000, 105000)};
  play.voice.played += 1000;
  play.voice.playLossDist[0] += 4;
  play.voice.playLossDist[1] += 4;
  play.voice.linkRecvNormal += 990;
  play.voice.linkLossDist[0] += 10;
  play.voice.linkLossDist[2] += 10;
  const ParsedReport r = minute();
  EXPECT_EQ(r[33], 4000u);  // 30000 bytes in 60 s
  EXPECT_EQ(r[34], 4000u);
  EXPECT_EQ(r[20], 1000u);
  EXPECT_EQ(r[21], 4u);
  EXPECT_EQ(r[118], 4u);
  EXPECT_EQ(r[113], 990u);
  EXPECT_EQ(r[114], 10u);
  EXPECT_EQ(r[126], 10u);
  EXPECT_EQ(r[1], 3000u);  // packet counts are running counts
}

TEST_F(RemoteStatisticsTest, AMinuteWithNothingPlayedReportsNothingRatherThanTheTotalsAgain) {
  minute();
  const ParsedReport quiet = minute();
  EXPECT_EQ(quiet[20], 0u);
  EXPECT_EQ(quiet[21], 0u);
  EXPECT_EQ(quiet[113], 0u);
  EXPECT_EQ(quiet[114], 0u);
  EXPECT_EQ(quiet[118], 0u);
  EXPECT_EQ(quiet[33], 0u);
  // A new player restarted the counters: its figures go as they are.
  play.voice = VoiceStat();
  play.voice.played = 10;
  play.voice.linkRecvNormal = 5;
  play.voice.playLossDist[0] = 2;
  const ParsedReport fresh = minute();
  EXPECT_EQ(fresh[20], 10u);
  EXPECT_EQ(fresh[21], 2u);
  EXPECT_EQ(fresh[113], 5u);
}

TEST_F(RemoteStatisticsTest, CallOverReportAddsTheWholeCallRecord) {
  MediaCallOverStat over;
  over.set_is_caller(true, false);
  over.on_start_connect();
  clock().advance(2s);
  unit.peerResponseListener()->onPeerResponse(2);  // bytes at connect: 150000 read, 75000 written
  over.on_connect_other();
  over.on_call_start();
  clock().advance(10s);
  conn.links = {udpLink(160000, 80000)};
  over.on_player_stop();
  over.on_call_stop();
  remote->setCallOverStat(&over);
  remote->callOverTask()->onTimer();
  const auto sent = ds.withUri(PNotifyVideoPkgNum::uri);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 414u);
  const ParsedReport r = *parseReport(sent[0]);
  EXPECT_EQ(r.count, 66u);
  const std::vector<uint16_t> keys = r.keys();
  const std::vector<uint16_t> tail(keys.end() - 11, keys.end());
  EXPECT_EQ(tail, callOverStatKeys());
  EXPECT_EQ(r[135], 1u);
  EXPECT_EQ(r[136], 0u);
  EXPECT_EQ(r[65], 10000u);
  EXPECT_EQ(r[66], 2000u);
  EXPECT_EQ(r[102], 8u);  // 10000 bytes in 10 s: 8 kbit/s
  EXPECT_EQ(r[103], 4u);
  EXPECT_EQ(r[95], 0u);
  EXPECT_EQ(r[162], 0u);
  // A call shorter than a minute: its bit rates cover the 12 s since the statistics started.
  EXPECT_EQ(r[33], 80000u * 8000 / 12000);
}

TEST_F(RemoteStatisticsTest, ReportsInTheSameMillisecondHaveNoBitRate) {
  minute();
  conn.links = {udpLink(200000, 90000)};
  MediaCallOverStat over;
  remote->setCallOverStat(&over);
  remote->callOverTask()->onTimer();  // no time has passed since the minute report
  const ParsedReport r = *parseReport(ds.withUri(PNotifyVideoPkgNum::uri).back());
  EXPECT_EQ(r[33], 0u);
  EXPECT_EQ(r[34], 0u);
  EXPECT_EQ(r[65], 0u);   // no call start, no span
  EXPECT_EQ(r[102], 0u);  // and so no call-wide rates
}

}  // namespace
}  // namespace audiosdk
