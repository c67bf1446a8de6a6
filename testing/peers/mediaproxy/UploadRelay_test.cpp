// The proxy's reading of uploaded packets and its acknowledgements, with packets built by hand.
#include "testing/peers/mediaproxy/UploadRelay.h"

#include <gtest/gtest.h>

namespace kivotest {
namespace {

// Builds an upload packet in the order decodeUploadVideo reads it. The user group and stream ids
// have bits set in both 32-bit halves, so a decoder that dropped or swapped a half would show up.
// Only the sequence number, data and time stamp vary between calls; the data length sits 37 bytes
// into the body, which a test below relies on.
std::string VideoPacket(uint32_t seq, const std::string& data, uint32_t timestamp = 1234) {
  return proxyPacket(proxyuri::kVideoUpload, ProxyBody()
                                                 .u32(7)
                                                 .u64(uint64_t(9) << 32 | 15)
                                                 .u64(0x1122334455667788ull)
                                                 .u32(seq)
                                                 .u8(0x1B)
                                                 .u32(51)
                                                 .u16(255)
                                                 .u16(3)
                                                 .u32(timestamp)
                                                 .u32(uint32_t(data.size()))
                                                 .raw(data)
                                                 .u8(0)
                                                 .u32(0)
                                                 .bytes());
}

TEST(UploadRelayTest, AVideoPacketIsReadFieldByFieldAndItsPrefixesAreRefused) {
  const std::string packet = VideoPacket(20, "frame-bytes");
  const auto v = decodeUploadVideo(packet);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->uid, 7u);
  EXPECT_EQ(v->userGroupId, uint64_t(9) << 32 | 15);
  EXPECT_EQ(v->streamId, 0x1122334455667788ull);
  EXPECT_EQ(v->seq, 20u);
  EXPECT_EQ(v->frameType, 0x1B);
  EXPECT_EQ(v->frameIdx, 51u);
  EXPECT_EQ(v->playTime, 255);
  EXPECT_EQ(v->frameNum, 3);
  EXPECT_EQ(v->timestamp, 1234u);
  EXPECT_EQ(v->data, "frame-bytes");
  // Each cut, from the empty string to one byte short, must be refused. The last field is a 32-bit
  // word, so even losing the final byte leaves the reader failed.
  for (size_t n = 0; n < packet.size(); ++n) EXPECT_FALSE(decodeUploadVideo(packet.substr(0, n)).has_value()) << n;
  // A data length beyond the packet.
  std::string longer = packet;
  // Offset 47 is the first byte of the data length: 10 of header, then 4 + 8 + 8 + 4 + 1 + 4 + 2 +
  // 2 + 4 = 37 of fields. With 0xFF there the length is at least 255, while only 16 bytes follow
  // it: 11 of data, 1 of status and 4 of ext.
  longer[10 + 37] = char(0xFF);
  EXPECT_FALSE(decodeUploadVideo(longer).has_value());
  // Marked as resent: only the time stamp changes.
  const auto resent = decodeUploadVideo(markedAsResent(packet));
  ASSERT_TRUE(resent.has_value());
  EXPECT_EQ(resent->timestamp, 0u);
  EXPECT_EQ(resent->data, "frame-bytes");
}

TEST(UploadRelayTest, VoiceAndNotifyPacketsAreReadWithinTheirBytes) {
  // The outer fields are number, time stamp, uid and sid, followed by the nested voice part. In
  // that part the second byte, 0x02, yields the frame count 2 through its low four bits.
  const std::string voice = proxyPacket(
      proxyuri::kVoiceFrames,
      ProxyBody().u32(8).u32(4000).u32(7).u32(9).varstr(ProxyBody().u8(3).u8(0x02).u16(3).u32(8).varstr("\x00" "ab\x01" "cd").bytes()).bytes());
  const auto v = decodeUploadVoice(voice);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->seq, 8u);
  EXPECT_EQ(v->timestamp, 4000u);
  EXPECT_EQ(v->startCounter, 3);
  EXPECT_EQ(v->frameCount, 2);
  EXPECT_EQ(v->codec, 3);
  EXPECT_EQ(v->frameIdx, 8u);
  // The cuts fall in the header, the outer fields and the nested part, so both readers' checks are
  // covered.
  for (size_t n = 0; n < voice.size(); ++n) EXPECT_FALSE(decodeUploadVoice(voice.substr(0, n)).has_value()) << n;

  // One stream id, 99, then one meta entry for that stream holding the single pair 10 and 150000.
  // Each of the three counts is 1, so each loop of the decoder runs exactly once.
  const std::string notify = proxyPacket(proxyuri::kStreamNotify, ProxyBody()
                                                                      .u32(7)
                                                                      .u64(15)
                                                                      .u32(1)
                                                                      .u64(99)
                                                                      .u32(1)
                                                                      .u64(99)
                                                                      .u32(1)
                                                                      .u8(10)
                                                                      .u32(150000)
                                                                      .bytes());
  const auto n = decodeStreamNotify(notify);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->streams, std::set<uint64_t>{99});
  EXPECT_EQ(n->meta.at(99).at(10), 150000u);
  for (size_t i = 0; i < notify.size(); ++i) EXPECT_FALSE(decodeStreamNotify(notify.substr(0, i)).has_value()) << i;
  // Counts of four billion end with the bytes.
  const std::string huge = proxyPacket(proxyuri::kStreamNotify, ProxyBody().u32(7).u64(15).u32(0xFFFFFFFF).u64(1).bytes());
  // The stream count promises 0xFFFFFFFF ids but only one follows. The second read fails the
  // reader, which ends the loop after two rounds instead of four billion.
  EXPECT_FALSE(decodeStreamNotify(huge).has_value());
}

TEST(UploadRelayTest, TheAcknowledgementCarriesTheSequenceAndTheReceiveBits) {
  // 0x05 has bits 0 and 2 set, which for packet 20 means that 18 and 14 were taken.
  const std::string ack = proxyVideoAck(uint64_t(9) << 32 | 15, 0x1122334455667788ull, 20, 0x05);
  ASSERT_EQ(ack.size(), 10u + 25u);
  ProxyReader r(ack.substr(10));
  EXPECT_EQ(r.u64(), uint64_t(9) << 32 | 15);
  EXPECT_EQ(r.u64(), 0x1122334455667788ull);
  EXPECT_EQ(r.u32(), 20u);
  // The fixed zero word; it must be read here for the next byte to be the receive bits.
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_EQ(r.u8(), 0x05);
}

}  // namespace
}  // namespace kivotest
