#include "media/protocol/VoiceText.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class VoiceTextTest : public ProtocolTest {};

// The body of a record-form voice packet whose byte string is voice.
Bytes recordVoiceBody(uint32_t seq, const Bytes& voice) {
  return cat({le(seq, 4), le(1000, 4), le(77, 4), le(5, 4), le(voice.size(), 2), voice});
}

// The body of a fixed-form voice packet.
Bytes fixedVoiceBody(uint8_t frameByte, const Bytes& frames, uint32_t declared, uint32_t seq = 9) {
  return cat({le(seq, 4), le(1000, 4), le(77, 4), le(5, 4), le(10 + frames.size(), 2), Bytes{0x11, frameByte},
              le(6, 2), le(40, 4), le(declared, 2), frames});
}

TEST_F(VoiceTextTest, OneFrameVoice) {
  EXPECT_EQ(NewProtocolVoice(MakeUri(279), 77, 5, 1000, 6, 7, "abc", 3), nullptr);
  EXPECT_EQ(NewProtocolVoice(MakeUri(179), 77, 5, 1000, 6, 7, nullptr, 3), nullptr);
  EXPECT_EQ(NewProtocolVoice(MakeUri(179), 77, 5, 1000, 6, 7, "abc", 0), nullptr);
  ProtocolPtr<ProtocolVoice> voice(NewProtocolVoice(MakeUri(179), /*uid*/ 77, /*sid*/ 5, /*ts*/ 1000,
                                                    /*codec*/ 6,
                                                    /*seq*/ 7, "abc", 3));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->FrameIdx(), 3u);
  EXPECT_EQ(voice->NumOfFrames(), 1u);
  EXPECT_EQ(voice->GetBufferSize(), 37u);
  EXPECT_EQ(serialize(voice.get()),
            cat({le(37, 4), le(45826, 4), le(200, 2), le(7, 4), le(1000, 4), le(77, 4), le(5, 4), le(9, 2),
                 Bytes{0xFF, 0xFF}, le(6, 2), le(3, 2), str("abc")}));
  uint32_t length = 0;
  EXPECT_EQ(std::string(voice->GetFrameData(&length), 3), "abc");
  EXPECT_EQ(length, 3u);
}

TEST_F(VoiceTextTest, IndexedFramesVoice) {
  const Bytes a(20, 0xA1), b(30, 0xB2);
  const void* frames[] = {a.data(), b.data()};
  const uint32_t lengths[] = {20, 30};
  EXPECT_EQ(NewProtocolVoiceFrames(MakeUri(279), 1, 2, 3, 4, 5, 0, 6, /*layout*/ 2, 2, frames, lengths),
            nullptr);
  EXPECT_EQ(NewProtocolVoiceFrames(MakeUri(279), 1, 2, 3, 4, 5, 0, 6, 1, 0, frames, lengths), nullptr);
  EXPECT_EQ(NewProtocolVoiceFrames(MakeUri(179), 1, 2, 3, 4, 5, 0, 6, 1, 2, frames, lengths), nullptr);
  ProtocolPtr<ProtocolVoice> voice(NewProtocolVoiceFrames(MakeUri(279), /*uid*/ 77, /*sid*/ 5, /*ts*/ 1000,
                                                          /*seq*/ 8, /*codec*/ 6, /*header*/ 0x11, /*idx*/ 40,
                                                          1, 2, frames, lengths));
  ASSERT_NE(voice, nullptr);
  uint32_t payload = 0;
  const char* data = voice->GetFrameData(&payload);
  EXPECT_EQ(payload, 52u);
  EXPECT_EQ(Bytes(data, data + 52), cat({Bytes{0}, a, Bytes{1}, b}));
  EXPECT_EQ(voice->GetBufferSize(), 90u);
  const Bytes packet = serialize(voice.get());
  EXPECT_EQ(packet,
            packetWithBody(MakeUri(279), fixedVoiceBody(0x02, cat({Bytes{0}, a, Bytes{1}, b}), 52, 8)));

  // Read back through the fixed form (the proxy answers with 280).
  Bytes answer = packet;
  answer[4] = uint8_t(MakeUri(280));
  answer[5] = uint8_t(MakeUri(280) >> 8);
  auto back = parseAs<ProtocolVoice>(answer);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Sequence(), 8u);
  EXPECT_EQ(back->FrameIdx(), 40u);
  EXPECT_EQ(back->NumOfFrames(), 2u);
  EXPECT_EQ(back->Codec(), 6u);
  EXPECT_EQ(back->Uid(), 77u);
}

TEST_F(VoiceTextTest, FrameCountMustFitItsFourBits) {
  std::vector<const void*> frames(16, "x");
  std::vector<uint32_t> lengths(16, 1);
  EXPECT_EQ(NewProtocolVoiceFrames(MakeUri(279), 1, 2, 3, 4, 5, 0, 6, 1, 16, frames.data(), lengths.data()),
            nullptr);
  ProtocolPtr<> fifteen(
      NewProtocolVoiceFrames(MakeUri(279), 1, 2, 3, 4, 5, 0, 6, 1, 15, frames.data(), lengths.data()));
  ASSERT_NE(fifteen, nullptr);
  EXPECT_EQ(serialize(fifteen.get())[29], 0x0F);
}

TEST_F(VoiceTextTest, RecordFormVoicePackets) {
  struct Case {
    uint16_t code;
    Bytes voice;
    bool built;
  };
  const Case cases[] = {
      {200, Bytes(5, 0), false},                                  // too short for its frame prefix
      {200, cat({Bytes{0xFF, 0xFF}, le(6, 2), le(0, 2)}), true},  // no frame bytes
      {200, cat({Bytes{0xFF, 0xFF}, le(6, 2), le(5, 2), Bytes(4, 1)}), false},  // says 5, holds 4
      {201, cat({Bytes{0xFF, 0xFF}, le(6, 2), le(1, 2), Bytes(1, 1)}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice.size());
    ProtocolPtr<> m = parse(packetWithBody(MakeUri(38), recordVoiceBody(7, c.voice), c.code));
    EXPECT_EQ(m != nullptr, c.built);
  }
  const Bytes packet =
      packetWithBody(MakeUri(38), recordVoiceBody(7, cat({Bytes{0, 0}, le(6, 2), le(2, 2), Bytes{8, 9}})));
  auto voice = parseAs<ProtocolVoice>(packet);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->FrameIdx(), 3u);
  EXPECT_EQ(voice->Timestamp(), 1000u);
  EXPECT_EQ(voice->Sid(), 5u);
  EXPECT_EQ(voice->Codec(), 6u);
  EXPECT_EQ(voice->GetResCode(), 200);
  EXPECT_EQ(voice->GetBufferSize(), packet.size());
  uint32_t n = 0;
  EXPECT_EQ(Bytes(voice->GetFrameData(&n), voice->GetFrameData(nullptr) + 2), (Bytes{8, 9}));
  // A received form is not sent again.
  Bytes out(packet.size());
  EXPECT_EQ(voice->Serialize(out.data(), uint32_t(out.size())), 0u);
  EXPECT_TRUE(HasLine("no impl"));
  // The clone carries the frame in its own buffer.
  ProtocolPtr<ProtocolVoice> copy(static_cast<ProtocolVoice*>(voice->Clone()));
  voice.reset();
  EXPECT_EQ(Bytes(copy->GetFrameData(nullptr), copy->GetFrameData(nullptr) + 2), (Bytes{8, 9}));

  // 180 carries one more value behind the voice record.
  auto res = parseAs<ProtocolVoice>(packetWithBody(
      MakeUri(180), cat({recordVoiceBody(9, cat({Bytes{0, 0}, le(6, 2), le(1, 2), Bytes{4}})), le(123, 4)})));
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->Sequence(), 9u);
}

TEST_F(VoiceTextTest, FixedFormVoicePackets) {
  const Bytes frames = {0, 1, 2, 3};
  ProtocolPtr<> m = parse(packetWithBody(MakeUri(280), Bytes(27, 0)));  // 37 bytes
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(HasLine("invalid voice protocol uri 280, short datalength 27\n"));
  m = parse(packetWithBody(MakeUri(280), fixedVoiceBody(0x53, {}, 0)));
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(HasLine("invalid voice protocol uri 280, packetlen 38, datalen 0\n"));
  m = parse(packetWithBody(MakeUri(280), fixedVoiceBody(0x53, frames, 5)));
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(HasLine("invalid voice protocol uri 280, packetlen 42, datalen 5\n"));

  auto voice = parseAs<ProtocolVoice>(packetWithBody(MakeUri(280), fixedVoiceBody(0x53, frames, 4)));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->NumOfFrames(), 3u);
  EXPECT_EQ(voice->GetBufferSize(), 42u);
  uint32_t n = 0;
  EXPECT_EQ(Bytes(voice->GetFrameData(&n), voice->GetFrameData(nullptr) + 4), frames);
  EXPECT_EQ(n, 4u);
}

TEST_F(VoiceTextTest, ResendRequests) {
  EXPECT_EQ(NewProtocolResendVoice(MakeUri(74), 1, 2, 3, 4), nullptr);
  ProtocolPtr<ProtocolResendVoice> one(NewProtocolResendVoice(MakeUri(73), /*speaker*/ 77, /*seq*/ 40, 0, 0));
  EXPECT_EQ(serialize(one.get()), packetWithBody(MakeUri(73), cat({le(77, 4), le(40, 4)})));
  ProtocolPtr<ProtocolResendVoice> run(NewProtocolResendVoice(MakeUri(88), /*requester*/ 1, /*seq*/ 40,
                                                              /*speaker*/ 77, /*count*/ 3));
  EXPECT_EQ(serialize(run.get()),
            packetWithBody(MakeUri(88), cat({le(1, 4), le(77, 4), le(3, 4), le(40, 4)})));
  auto back = roundTrip<ProtocolResendVoice>(run.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Seq(), 40u);
  EXPECT_EQ(back->Num(), 3u);
  EXPECT_EQ(back->SpeakerUid(), 77u);
  auto single = roundTrip<ProtocolResendVoice>(one.get());
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->FirstUid(), 77u);
  EXPECT_EQ(single->Num(), 0u);
}

TEST_F(VoiceTextTest, StopVoice) {
  ProtocolPtr<ProtocolStopVoice> stop(NewProtocolStopVoice(77, 5));
  EXPECT_EQ(serialize(stop.get()), packetWithBody(MakeUri(66), cat({le(77, 4), le(5, 4)})));
  auto back = roundTrip<ProtocolStopVoice>(stop.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Sid(), 5u);
}

TEST_F(VoiceTextTest, ChatTextForms) {
  const Bytes text = {'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0};
  EXPECT_EQ(NewProtocolChatText(MakeUri(37), 1, 2, 3, 4, 5, text.data(), 10, nullptr, 0), nullptr);
  ProtocolPtr<ProtocolChatText> plain(NewProtocolChatText(MakeUri(36), /*uid*/ 77, /*sid*/ 5, /*time*/ 1234,
                                                          /*color*/ 0xFF, /*size*/ uint32_t(-16), text.data(),
                                                          10, nullptr, 0));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetBufferSize(), 54u);
  const Bytes textChat =
      cat({le(0, 4), le(0, 4), le(0xFF, 4), le(uint32_t(-16), 4), le(10, 4), text, le(1234, 4)});
  EXPECT_EQ(serialize(plain.get()),
            packetWithBody(MakeUri(36), cat({le(77, 4), le(5, 4), le(34, 2), textChat})));
  EXPECT_EQ(plain->Nick(), nullptr);

  ProtocolPtr<ProtocolChatText> noNick(
      NewProtocolChatText(MakeUri(39), 77, 5, 1234, 0xFF, uint32_t(-16), text.data(), 10, nullptr, 0));
  EXPECT_EQ(noNick->GetBufferSize(), 56u);
  EXPECT_EQ(bodyOf(serialize(noNick.get())), cat({le(77, 4), le(5, 4), le(34, 2), textChat, le(0, 2)}));

  ProtocolPtr<ProtocolChatText> empty(
      NewProtocolChatText(MakeUri(12133), 1, 2, 3, 4, 5, nullptr, 9, nullptr, 0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->TextLen(), 0u);
  EXPECT_EQ(empty->Utf16Text(), nullptr);
}

TEST_F(VoiceTextTest, ChatTextRoundTripKeepsTextAndNickname) {
  const Bytes text = {'h', 0, 'i', 0};
  ProtocolPtr<ProtocolChatText> sent(
      NewProtocolChatText(MakeUri(39), 77, 5, 1234, 7, 12, text.data(), 4, "nick", 4));
  auto got = roundTrip<ProtocolChatText>(sent.get());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Uid(), 77u);
  EXPECT_EQ(got->Color(), 7u);
  EXPECT_EQ(got->SendTime(), 1234u);
  EXPECT_EQ(Bytes(got->Utf16Text(), got->Utf16Text() + got->TextLen()), text);
  EXPECT_STREQ(got->Nick(), "nick");  // zero-terminated behind the nickname
  EXPECT_EQ(got->Utf16Text()[4], 0);
  EXPECT_EQ(got->Utf16Text()[5], 0);
  ProtocolPtr<ProtocolChatText> copy(static_cast<ProtocolChatText*>(got->Clone()));
  got.reset();
  EXPECT_STREQ(copy->Nick(), "nick");

  for (ProtocolUri uri : {MakeUri(36), MakeUri(12133)}) {
    ProtocolPtr<ProtocolChatText> m(NewProtocolChatText(uri, 1, 2, 3, 4, 5, text.data(), 4, nullptr, 0));
    auto back = roundTrip<ProtocolChatText>(m.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetUri(), uri);
    EXPECT_EQ(back->TextLen(), 4u);
  }
}

TEST_F(VoiceTextTest, ChatPacketWithoutTextBuildsNothing) {
  PChatText record;
  record.uid = 1;
  EXPECT_EQ(parse(packetOf(MakeUri(36), record)), nullptr);
}

TEST_F(VoiceTextTest, VoiceTextSwitch) {
  ProtocolPtr<> sw(NewProtocolVoiceTextSwitch(77, 3, true, false));
  EXPECT_EQ(serialize(sw.get()), packetWithBody(MakeUri(20000), cat({le(77, 4), Bytes{1, 0}, le(3, 4)})));
  auto answer = parseAs<ProtocolVoiceTextSwitch>(packetWithBody(MakeUri(20001), Bytes{0, 1}));
  ASSERT_NE(answer, nullptr);
  EXPECT_FALSE(answer->VoiceEnabled());
  EXPECT_TRUE(answer->TextEnabled());
  EXPECT_EQ(answer->GetBufferSize(), 12u);
  ProtocolPtr<ProtocolVoiceTextSwitch> copy(static_cast<ProtocolVoiceTextSwitch*>(answer->Clone()));
  EXPECT_TRUE(copy->TextEnabled());
  EXPECT_EQ(serialize(copy.get()), packetWithBody(MakeUri(20001), Bytes{0, 1}));
}

TEST_F(VoiceTextTest, VoiceRecordsPackTheirFrameByte) {
  VoiceChatEx ex;
  ex.numFrames = 3;
  ex.marker = true;
  ex.layoutVersion = 2;
  const std::string s = ex.toString();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(uint8_t(s[1]), 0x80 | 0x10 | 3);
  VoiceChatEx read;
  read.unmarshal(sox::Unpack(s.data(), uint32_t(s.size())));
  EXPECT_EQ(read.numFrames, 3);
  EXPECT_TRUE(read.marker);
  EXPECT_EQ(read.layoutVersion, 2);
}

}  // namespace
