/*
 * Checks the call records and voice-packet messages both as bytes on the wire and as figures that
 * build up over a call. The message tests compare against literal packets, so a changed field
 * order or width fails them. The record tests drive the milestones by hand and advance the
 * fixture's clock between them, which makes the expected durations exact. The last test uses a
 * real second thread to run updates against sending.
 */
#include "media/audioengine/StatRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/audioengine/AudioPlayer.h"
#include "media/audioengine/JitterBuffer.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

class StatRecordsTest : public kivotest::KivoTest {};

TEST_F(StatRecordsTest, VoicePacketLossAnswerIs26Bytes) {
  PNotifyVoicePkgLoss loss;
  loss.svrSent = 100;
  loss.clientRecv = 97;
  loss.timestamp = 0x01020304;
  loss.uid = 42;
  std::string out;
  loss.marshal(out);
  // Ten header bytes and four 32-bit fields make 26, the 0x1A of the length. Numbers go out low
  // byte first, so the timestamp 0x01020304 appears as 04030201.
  EXPECT_EQ(out, kivotest::wire("1A000000 025D0300 C800 64000000 61000000 04030201 2A000000"));
}

TEST_F(StatRecordsTest, VoicePacketCountIsReadAndShortOnesAreRefused) {
  const std::string packet = kivotest::wire("12000000 025C0300 C800 E8030000 2A000000");
  PNotifyVoicePkgNum num;
  ASSERT_TRUE(parsePacket(num, packet.data(), int(packet.size())));
  EXPECT_EQ(num.pkgNum, 1000u);
  EXPECT_EQ(num.uid, 42u);
  // Tries each cut from 0 to 17 of the 18 bytes, so a packet ending inside the header or either
  // field must be refused.
  for (size_t n = 0; n < packet.size(); ++n) EXPECT_FALSE(parsePacket(num, packet.data(), int(n))) << n;
}

TEST_F(StatRecordsTest, CallOverRecordFollowsTheMilestones) {
  MediaCallOverStat s;
  clock().advance(5s);
  s.on_call_stop();
  EXPECT_EQ(s.get_span_time(), 0);  // capture never started
  s.on_connect_other();
  EXPECT_EQ(s.get_connect_time(), 0);  // connect never started
  s.on_start_connect();
  clock().advance(1500ms);
  s.on_connect_other();
  EXPECT_EQ(s.get_connect_time(), 1500);
  s.on_call_start();
  s.on_p2p_disconnected();  // no direct path yet: nothing
  s.on_p2p_connected();
  clock().advance(3s);
  s.on_p2p_disconnected();
  s.on_p2p_disconnected();
  s.on_p2p_connected();
  clock().advance(1s);
  s.on_p2p_disconnected();  // the stop closes a path still up
  s.on_call_stop();
  // 3000 ms and 1000 ms add up; the repeated disconnect adds neither time nor a switch.
  EXPECT_EQ(s.get_p2p_span_time(), 4000);
  EXPECT_EQ(s.get_p2p_switch_times(), 2);
  // Counted from on_call_start, so the 1500 ms spent connecting are left out.
  EXPECT_EQ(s.get_span_time(), 4000);
  s.set_is_caller(true, true);
  EXPECT_EQ(s.get_is_caller(), 1);
  EXPECT_EQ(s.get_is_group_chat(), 1);
}

TEST_F(StatRecordsTest, AveragePlayTimeIsThePlayingTimeWithoutRestarts) {
  // These two values live outside the record, so what an earlier test left would otherwise enter
  // the figures.
  resetPlayStartTime();
  resetPlayRestartCount();
  MediaCallOverStat s;
  s.on_player_stop();
  EXPECT_EQ(s.get_playing_time(), 0);  // no player was set up
  EXPECT_EQ(s.get_average_play_time(), 0);
  clock().advance(2s);
  AudioPlayer* player = new AudioPlayer(9);
  ASSERT_TRUE(player->setup(1, 120, 3000, 1000, 200, 2));
  clock().advance(7s);
  s.on_player_stop();
  // The 2 s before setup do not count, and with no restart the average equals the whole 7000 ms.
  EXPECT_EQ(s.get_playing_time(), 7000);
  EXPECT_EQ(s.get_not_playing_count(), 0);
  EXPECT_EQ(s.get_average_play_time(), 7000);
  player->release();
  resetPlayStartTime();
}

TEST_F(StatRecordsTest, CallOverRecordIsSentWhileTheNetworkThreadFeedsIt) {
  // The peer's first answer can arrive on the network thread while the timer thread sends the record.
  MediaCallOverStat s;
  s.on_start_connect();
  std::thread network([&] {
    for (int i = 0; i < 500; ++i) {
      s.on_connect_other();
      s.on_p2p_connected();
      s.on_p2p_disconnected();
    }
  });
  std::string packet;
  for (int i = 0; i < 500; ++i) {
    StatToMS stats(false);
    stats.addStat(&s);
    PNotifyVideoPkgNum report;
    report.stats = &stats;
    packet.clear();
    report.marshal(packet);
  }
  // The count is final only after the join: 500 rounds, one switch each.
  network.join();
  std::unique_ptr<MSStat> copy(s.clone());
  EXPECT_EQ(static_cast<MediaCallOverStat*>(copy.get())->get_p2p_switch_times(), 500);
  // Header, uid, count, the leading item, then eleven items of six bytes.
  EXPECT_EQ(packet.size(), 10u + 4 + 4 + 6 + 11 * 6);
}

}  // namespace
}  // namespace audiosdk
