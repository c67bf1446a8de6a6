#pragma once
// A channel's voice and text traffic with the media proxy: voice frames (sent in the one-frame form 179|2 or
// the indexed-frames form 279|2, received as 38|2, 180|2 and 280|2), voice resend requests, the stop-voice
// notice, channel text and the mobile voice/text switch.
#include <cstdint>
#include <string>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol {

// A font: style value and name.
struct FONT {
  uint32_t style = 0;
  std::string name;
};

}  // namespace protocol

namespace protocol::session {

struct PPartChatVoice : public sox::Marshallable {
  uint32_t seq = 0;
  uint32_t timestamp = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PChatVoice : public PPartChatVoice {
  uint32_t uid = 0;
  uint32_t sid = 0;
  std::string voice;  // the marshalled voice record (VoiceChat or VoiceChatEx)
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PChatQualityVoice : public PChatVoice {};
struct PChatQualityVoiceEx : public PChatQualityVoice {};

struct PChatQualityVoiceRes : public PChatQualityVoice {
  uint32_t extra = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// One encoded frame with its codec.
struct VoiceChat : public sox::Marshallable {
  uint16_t lead = 0;
  uint16_t codec = 0;
  std::string frames;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
  std::string toString() const;
};

// Up to 15 frames, each behind a byte with its position in the packet.
struct VoiceChatEx : public sox::Marshallable {
  VoiceChatEx() { frames.reserve(256); }
  uint8_t header = 0;
  uint8_t numFrames = 0;  // 4 bits on the wire
  uint16_t codec = 0;
  uint32_t frameIdx = 0;
  bool marker = false;
  uint8_t layoutVersion = 0;  // 1 to 4 on the wire
  std::string frames;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
  std::string toString() const;
};

struct PReSendVoice : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t seq = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PReSendVoice2 : public sox::Marshallable {
  uint32_t requester = 0;
  uint32_t speaker = 0;
  uint32_t num = 0;
  uint32_t seq = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PStopVoice : public sox::Voidmable {
  uint32_t uid = 0;
  uint32_t sid = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct TextChatFormat : public sox::Marshallable {
  protocol::FONT font;
  uint32_t color = 0;
  uint32_t size = 0;
};

// The text message inside every chat body: UTF-16LE text with its font, colour, size and send time.
struct TextChat : public TextChatFormat {
  std::string text;
  uint32_t sendTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
  std::string toString() const;
};

struct PChatText : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t sid = 0;
  std::string textChat;  // the marshalled TextChat
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PChatText2 : public PChatText {
  std::string nick;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PChatText3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t sid = 0;
  std::string textChat;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PMobileVoiceTextSwitch : public sox::Marshallable {
  uint32_t uid = 0;
  uint8_t voiceEnabled = 0;
  uint8_t textEnabled = 0;
  uint32_t switchValue = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PMobileVoiceTextSwitchRes : public sox::Marshallable {
  uint8_t voiceEnabled = 0;
  uint8_t textEnabled = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

struct VoiceFields {
  uint32_t uid = 0, sid = 0, seq = 0, timestamp = 0, frameIdx = 0, numFrames = 0, payloadLength = 0;
  uint32_t codec = 0;
  uint8_t header = 0;
};

// Voice frames, pooled: the payload behind the object is the frame bytes (one-frame forms) or the indexed
// frames as VoiceChatEx carries them (forms 279 and 280).
class ProtocolVoice : public PooledRecordProtocol<ProtocolVoice, VoiceFields> {
 public:
  static constexpr ProtocolUri kReceivedUri = MakeUri(38);
  static constexpr ProtocolUri kQualityUri = MakeUri(179);
  static constexpr ProtocolUri kQualityResUri = MakeUri(180);
  static constexpr ProtocolUri kFramesUri = MakeUri(279);
  static constexpr ProtocolUri kFramesResUri = MakeUri(280);
  // The largest one-frame payload and indexed-frames payload their byte strings can carry.
  static constexpr uint32_t kMaxFrameLength = kMaxVarstrLength - 6;
  static constexpr uint32_t kMaxFramesPayload = kMaxVarstrLength - 10;
  static constexpr uint32_t kMaxFrames = 15;

  using PooledRecordProtocol::PooledRecordProtocol;
  ProtocolVoice(ProtocolUri uri, uint32_t bufferSize) : PooledRecordProtocol(uri, bufferSize, {}) {}
  uint32_t Serialize(void* buffer, uint32_t capacity) override;

  uint32_t Uid() const { return uid; }
  uint32_t Sid() const { return sid; }
  uint32_t Sequence() const { return seq; }
  uint32_t Timestamp() const { return timestamp; }
  uint32_t FrameIdx() const { return frameIdx; }
  uint32_t NumOfFrames() const { return numFrames; }
  uint32_t Codec() const { return codec; }
  uint8_t HeaderByte() const { return header; }
  uint32_t PayloadLength() const { return payloadLength; }
  // The payload; its length through length when given.
  const char* GetFrameData(uint32_t* length) const {
    if (length) *length = payloadLength;
    return PayloadOf(this);
  }
};

struct ResendVoiceFields {
  uint32_t firstUid = 0, seq = 0, speakerUid = 0, num = 0;
};

struct VoiceTextSwitchFields {
  uint32_t uid = 0, switchValue = 0;
  bool voiceEnabled = false, textEnabled = false;
};

namespace voice_text_forms {
using namespace protocol::session;
using R = ResendVoiceFields;
using One = RecordForm<PReSendVoice, Uris<MakeUri(73)>, Bind<&PReSendVoice::uid, &R::firstUid>,
                       Bind<&PReSendVoice::seq, &R::seq>>;
using Run = RecordForm<PReSendVoice2, Uris<MakeUri(88)>, Bind<&PReSendVoice2::requester, &R::firstUid>,
                       Bind<&PReSendVoice2::speaker, &R::speakerUid>, Bind<&PReSendVoice2::num, &R::num>,
                       Bind<&PReSendVoice2::seq, &R::seq>>;
using W = VoiceTextSwitchFields;
using Switch =
    RecordForm<PMobileVoiceTextSwitch, Uris<MakeUri(20000)>, Bind<&PMobileVoiceTextSwitch::uid, &W::uid>,
               Bind<&PMobileVoiceTextSwitch::voiceEnabled, &W::voiceEnabled>,
               Bind<&PMobileVoiceTextSwitch::textEnabled, &W::textEnabled>,
               Bind<&PMobileVoiceTextSwitch::switchValue, &W::switchValue>>;
using SwitchRes = RecordForm<PMobileVoiceTextSwitchRes, Uris<MakeUri(20001)>,
                             Bind<&PMobileVoiceTextSwitchRes::voiceEnabled, &W::voiceEnabled>,
                             Bind<&PMobileVoiceTextSwitchRes::textEnabled, &W::textEnabled>>;
}  // namespace voice_text_forms

// 73|2 (one packet of a speaker) and 88|2 (a run of packets, asked for by the requester).
class ProtocolResendVoice : public FormProtocol<ProtocolResendVoice, ResendVoiceFields, voice_text_forms::One,
                                                voice_text_forms::Run> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(73);
  static constexpr ProtocolUri kUri2 = MakeUri(88);
  using FormProtocol::FormProtocol;
  ProtocolResendVoice(ProtocolUri uri, uint32_t firstUid, uint32_t seq, uint32_t speakerUid, uint32_t num)
      : FormProtocol(uri, {firstUid, seq, speakerUid, num}) {}
  // Cloned by marshalling it again.
  ProtocolBase* Clone() override { return ProtocolBase::Clone(); }

  uint32_t FirstUid() const { return firstUid; }
  uint32_t Seq() const { return seq; }
  uint32_t SpeakerUid() const { return speakerUid; }
  uint32_t Num() const { return num; }
};

// 66|2. Cloned by marshalling it again.
class ProtocolStopVoice
    : public RecordProtocol<ProtocolStopVoice, protocol::session::PStopVoice,
                            &protocol::session::PStopVoice::uid, &protocol::session::PStopVoice::sid> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(66);
  using RecordProtocol::RecordProtocol;
  ProtocolBase* Clone() override { return ProtocolBase::Clone(); }

  uint32_t Uid() const { return uid; }
  uint32_t Sid() const { return sid; }
};

// 36|2, 39|2 (with the sender's nickname) and 12133|2, pooled. Behind the object: the text, two zero bytes,
// and when there is a nickname, the nickname and two zero bytes.
struct ChatTextFields {
  uint32_t uid = 0, sid = 0, color = 0, size = 0, textLength = 0, sendTime = 0, nickLength = 0;
};

class ProtocolChatText : public PooledRecordProtocol<ProtocolChatText, ChatTextFields> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(36);
  static constexpr ProtocolUri kUri2 = MakeUri(39);
  static constexpr ProtocolUri kUri3 = MakeUri(12133);
  // The longest text whose TextChat still fits a byte string.
  static constexpr uint32_t kMaxTextLength = kMaxVarstrLength - 24;

  using PooledRecordProtocol::PooledRecordProtocol;
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t Uid() const { return uid; }
  uint32_t Sid() const { return sid; }
  uint32_t Color() const { return color; }
  uint32_t Size() const { return size; }
  uint32_t SendTime() const { return sendTime; }
  uint32_t TextLen() const { return textLength; }
  uint32_t NickLen() const { return nickLength; }
  // The UTF-16LE text, null when empty.
  const char* Utf16Text() const { return textLength ? PayloadOf(this) : nullptr; }
  // The UTF-8 nickname, zero-terminated; null when empty.
  const char* Nick() const { return nickLength ? PayloadOf(this) + textLength + 2 : nullptr; }
  uint32_t PayloadLength() const { return textLength + 2 + (nickLength ? nickLength + 2 : 0); }
};

// 20000|2 (the client's switch) and 20001|2 (the proxy's answer, delivered also with a failure code).
class ProtocolVoiceTextSwitch : public FormProtocol<ProtocolVoiceTextSwitch, VoiceTextSwitchFields,
                                                    voice_text_forms::Switch, voice_text_forms::SwitchRes> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(20000);
  static constexpr ProtocolUri kResUri = MakeUri(20001);
  using FormProtocol::FormProtocol;
  ProtocolVoiceTextSwitch(ProtocolUri uri, uint16_t resCode, uint32_t uid, bool voiceEnabled,
                          bool textEnabled, uint32_t switchValue)
      : FormProtocol(uri, {uid, switchValue, voiceEnabled, textEnabled}, resCode) {}
  // Every packet routed here is read as the answer.
  static ProtocolBase* ParseFrom(const char* data, uint32_t length) {
    return Build(kResUri, ParseProtocolHeader(data, length, nullptr), data, length);
  }

  uint32_t Uid() const { return uid; }
  uint32_t SwitchValue() const { return switchValue; }
  bool VoiceEnabled() const { return voiceEnabled; }
  bool TextEnabled() const { return textEnabled; }
};

// One frame in the 179|2 form; null unless uri is 179|2 and the frame is given, not empty and at most
// kMaxFrameLength bytes.
ProtocolVoice* NewProtocolVoice(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t timestamp,
                                uint32_t codec, uint32_t seq, const void* frame, uint32_t frameLength);
// 1 to 15 frames in the 279|2 form (layout 1); null for anything else, or frames that do not fit.
ProtocolVoice* NewProtocolVoiceFrames(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t timestamp,
                                      uint32_t seq, uint32_t codec, uint8_t header, uint32_t frameIdx,
                                      uint32_t layout, uint32_t frameCount, const void* const* frames,
                                      const uint32_t* frameLengths);
// Null unless uri is 73|2 or 88|2.
ProtocolResendVoice* NewProtocolResendVoice(ProtocolUri uri, uint32_t firstUid, uint32_t seq,
                                            uint32_t speakerUid, uint32_t num);
inline constexpr auto& NewProtocolStopVoice = ProtocolStopVoice::New;
// Null unless uri is 36|2, 39|2 or 12133|2 and the strings fit their byte strings. A missing text or nickname
// counts as empty.
ProtocolChatText* NewProtocolChatText(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t sendTime,
                                      uint32_t color, uint32_t size, const void* text, uint32_t textLength,
                                      const void* nick, uint32_t nickLength);
ProtocolVoiceTextSwitch* NewProtocolVoiceTextSwitch(uint32_t uid, uint32_t switchValue, bool voiceEnabled,
                                                    bool textEnabled);

// Builds the voice message of one received voice packet (38|2, 179|2, 180|2, 279|2, 280|2); null for a
// compact packet, a failure code, an inconsistent frame length or any other uri.
ProtocolVoice* ParseVoicePacket(const char* data, uint32_t length, bool compact);
