/*
 * Exercises the message base through concrete messages: where buffers come from, what Serialize
 * writes or refuses, how headers are read and how messages are copied and released. Buffers are
 * often prefilled with 0xEE, so a byte that should not have been touched can be told from one that
 * was written. Cache counts and captured log lines from the test host show effects that the return
 * values do not.
 */
#include "media/protocol/ProtocolBase.h"

#include <string>

#include "media/base/PooledBuffer.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;

namespace {

class ProtocolBaseTest : public ProtocolTest {};

TEST_F(ProtocolBaseTest, ProtocolBuffersComeFromTwoSizeClassesAndBigOnesAreLogged) {
  struct Case {
    uint32_t size;
    uint32_t cache;  // 0: a plain buffer of exactly size bytes
  };
  // The sizes sit on both sides of each limit: 1920 still fits the small class and 1921 moves up,
  // 8064 still fits the large class and 8065 gets a buffer of its own.
  for (const Case& c : {Case{1, 1920}, Case{1920, 1920}, Case{1921, 8064}, Case{8064, 8064}, Case{8065, 0}}) {
    SCOPED_TRACE(c.size);
    ClearLines();
    void* buffer = AllocProtocolBuffer(c.size);
    ASSERT_NE(buffer, nullptr);
    uint32_t blockSize = 0;
    std::memcpy(&blockSize, static_cast<uint8_t*>(buffer) - 8, 4);  // the pooled buffer's size word
    EXPECT_EQ(blockSize, c.cache ? c.cache : c.size);
    EXPECT_EQ(HasLine("protocol alloc big buffer " + std::to_string(c.size) + "\n"), c.cache == 0);
    if (c.cache) {
      // Counted while the buffer is out, so giving it back adds one, unless the cache is already
      // at its limit.
      const uint32_t before = BufferCacheCount(c.cache);
      FreeBuffer(buffer);
      EXPECT_EQ(BufferCacheCount(c.cache), std::min(before + 1, kBufferCacheLimit));
    } else {
      FreeBuffer(buffer);
    }
  }
}

TEST_F(ProtocolBaseTest, SerializeNeedsRoomForTheWholePacket) {
  ProtocolPtr<> ping(NewProtocolMediaProxyPing(1, 2, 3, 4));
  ASSERT_EQ(ping->GetBufferSize(), 26u);
  Bytes buffer(26, 0xEE);
  // One byte short of the 26 (header 10, body 16) must leave the buffer untouched rather than hold
  // a cut packet.
  EXPECT_EQ(ping->Serialize(buffer.data(), 25), 0u);
  EXPECT_EQ(buffer, Bytes(26, 0xEE));
  EXPECT_EQ(ping->Serialize(nullptr, 100), 0u);
  // Neither refused call may change the protocol length.
  EXPECT_EQ(ping->GetProtocolLength(), 0u);

  EXPECT_EQ(ping->Serialize(buffer.data(), 26), 26u);
  EXPECT_EQ(ping->GetProtocolLength(), 16u);  // the body
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), cat({le(26, 4), le(MakeUri(814), 4), le(200, 2)}));
}

TEST_F(ProtocolBaseTest, WrittenHeaderCarries200WhateverTheMessageCode) {
  ProtocolLoginMediaProxyRes result(MakeUri(911), 500);
  const Bytes packet = serialize(&result);
  ASSERT_EQ(packet.size(), 20u);
  // 200 fits in the low byte of the 2-byte code, so byte 9 is 0; the message's own 500 stays in
  // the object.
  EXPECT_EQ(packet[8], 200);
  EXPECT_EQ(packet[9], 0);
}

TEST_F(ProtocolBaseTest, UriIsNumberTimes256PlusService) {
  // 804 * 256 + 2 = 205826. The service takes the low 8 bits, so one command number under two
  // services gives two different uris.
  EXPECT_EQ(MakeUri(804), 205826u);
  EXPECT_EQ(MakeUri(40, kPeerService), 10408u);
  EXPECT_EQ(MakeUri(17, 4), 4356u);
}

TEST_F(ProtocolBaseTest, HeaderFieldsThatTheBytesCannotHoldReadAsZero) {
  const Bytes five = {0x0F, 0, 0, 0, 0x02};
  // Starts at 7 so that the 0 below proves the uri was stored, not just left alone.
  ProtocolUri uri = 7;
  // The length takes four of the five bytes; the one left can hold neither the uri nor the code.
  EXPECT_EQ(ParseProtocolHeader(five.data(), 5, &uri), 0);
  EXPECT_EQ(uri, 0u);
  const Bytes full = cat({le(10, 4), le(MakeUri(66), 4), le(404, 2)});
  EXPECT_EQ(ParseProtocolHeader(full.data(), 10, &uri), 404);
  EXPECT_EQ(uri, MakeUri(66));
  EXPECT_EQ(ParseProtocolHeader(full.data(), 10, nullptr), 404);
}

TEST_F(ProtocolBaseTest, ReleaseGivesAPooledMessagesBufferBackAndIgnoresNull) {
  const uint8_t frame[3] = {1, 2, 3};
  ProtocolVoice* voice = NewProtocolVoice(MakeUri(179), 1, 2, 3, 4, 5, frame, 3);
  ASSERT_NE(voice, nullptr);
  // Taken after the message was built, so its own buffer is not among the cached ones.
  const uint32_t cached = BufferCacheCount(kProtocolSmallBufferSize);
  ReleaseProtocol(voice);
  EXPECT_EQ(BufferCacheCount(kProtocolSmallBufferSize), cached + 1);
  ClearLines();
  ReleaseProtocol(nullptr);
  EXPECT_EQ(BufferCacheCount(kProtocolSmallBufferSize), cached + 1);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ProtocolBaseTest, CloneKinds) {
  // Re-marshal: the copy is read back from its own packet, so it carries 200 and the packet's length.
  ProtocolLoginMediaProxyRes failed(MakeUri(804), 500);
  ProtocolPtr<> copy(failed.Clone());
  ASSERT_NE(copy, nullptr);
  // The source's 500 never reaches the packet, so it cannot reach the copy either.
  EXPECT_EQ(copy->GetResCode(), 200);
  EXPECT_EQ(copy->GetUri(), MakeUri(804));

  ProtocolPtr<> stop(NewProtocolStopVoice(7, 9));
  ProtocolPtr<> stopCopy(stop->Clone());
  ASSERT_NE(dynamic_cast<ProtocolStopVoice*>(stopCopy.get()), nullptr);
  // The copy counts as received, so its length covers header and body, 10 + 8 = 18. After
  // Serialize the same getter would give 8.
  EXPECT_EQ(stopCopy->GetProtocolLength(), 18u);
  EXPECT_EQ(static_cast<ProtocolStopVoice*>(stopCopy.get())->Uid(), 7u);

  // None.
  ProtocolPtr<> ack = parse(packetWithBody(MakeUri(10418), Bytes(25, 1)));
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(ack->Clone(), nullptr);
  protocolPP2PGetNodesProxyRes nodes(1, {});
  EXPECT_EQ(nodes.Clone(), nullptr);

  // Block copy: an independent buffer with the same payload, code and protocol length.
  const char cookie[] = "cookie";
  ProtocolPtr<ProtocolLoginMediaProxy2> login(NewProtocolLoginMediaProxy2(1, 2, 0, 3, cookie, 6));
  // An arbitrary value that only a copy of the object's own fields can carry over; a copy made
  // through a packet would get the packet's length.
  login->setProtocolLength(44);
  ProtocolPtr<ProtocolLoginMediaProxy2> loginCopy(static_cast<ProtocolLoginMediaProxy2*>(login->Clone()));
  ASSERT_NE(loginCopy, nullptr);
  EXPECT_NE(loginCopy->Cookie(), login->Cookie());
  EXPECT_EQ(std::string(loginCopy->Cookie(), loginCopy->CookieLength()), "cookie");
  EXPECT_EQ(loginCopy->GetProtocolLength(), 44u);
  // Ends the source first: the copy must serialize from its own payload, not from a returned
  // buffer.
  login.reset();
  EXPECT_EQ(serialize(loginCopy.get()).size(), loginCopy->GetBufferSize());
}

TEST_F(ProtocolBaseTest, PooledMessagesSitAlignedInTheirBuffer) {
  // Protocol buffers are only 4-byte aligned; the 64-bit fields must still be.
  const char data[3] = {1, 2, 3};
  // Repeated because one block might happen to be aligned. With 8-byte alignment, a block at an
  // address ending in 4 needs the object moved 4 bytes on.
  for (int i = 0; i < 20; ++i) {
    ProtocolPtr<ProtocolVideo> video(
        NewProtocolVideo(MakeUri(10417), 1, 2, uint64_t(3), uint64_t(4), 5, 6, 7, 8, 9, 10, 11, 12, data, 3));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(video.get()) % alignof(ProtocolVideo), 0u);
    EXPECT_EQ(video->UserGroupId(), 3u);
    // The payload starts right behind the object, so it moves along with the alignment.
    EXPECT_EQ(std::string(video->Data(), 3), std::string(data, 3));
  }
}

TEST_F(ProtocolBaseTest, MarshalledLengthThatDisagreesIsReportedAndNotWritten) {
  protocol::session::PLeaveMediaProxy record;
  record.uid = 1;
  Bytes buffer(30, 0xEE);
  // 22 bytes marshalled against an expected 20: reported, and a packet that does not fit is not written.
  EXPECT_EQ(MarshalProtocolToBuffer(record, MakeUri(809), buffer.data(), 20), 12u);
  EXPECT_TRUE(HasLine("marshalProtocolToBuffer 22 20"));
  EXPECT_TRUE(HasLine("wrong length uri 809"));
  EXPECT_EQ(buffer, Bytes(30, 0xEE));
  // Against a larger expectation the whole (shorter) packet is written.
  EXPECT_EQ(MarshalProtocolToBuffer(record, MakeUri(809), buffer.data(), 30), 12u);
  EXPECT_EQ(buffer[0], 22);
  // The packet ends at byte 21, so byte 22 is the first that must stay as it was; the header gives
  // the real length, 22, not the expected 30.
  EXPECT_EQ(buffer[22], 0xEE);
}

TEST_F(ProtocolBaseTest, FieldTooLongForItsLengthWordWritesNothing) {
  // A record text of 70,000 bytes cannot be a varstr: nothing is written and nothing is thrown.
  ProtocolStopRecord stop(1, 2, 3, 4, std::string(70000, 'x'));
  Bytes buffer(stop.GetBufferSize(), 0xEE);
  EXPECT_EQ(stop.Serialize(buffer.data(), uint32_t(buffer.size())), 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(CountLines("varstr too big"), 1);
}

TEST_F(ProtocolBaseTest, ReceivedOnlyMessagesWriteNothing) {
  ProtocolPtr<> key = parse(packetWithBody(MakeUri(135), cat({le(2, 2), Bytes{9, 9}})));
  ASSERT_NE(key, nullptr);
  // 64 bytes are plenty, so the 0 below comes from the message type and not from lack of room.
  Bytes buffer(64, 0xEE);
  EXPECT_EQ(key->Serialize(buffer.data(), 64), 0u);
  EXPECT_TRUE(HasLine("no implementation"));
  EXPECT_EQ(buffer, Bytes(64, 0xEE));
}

}  // namespace
