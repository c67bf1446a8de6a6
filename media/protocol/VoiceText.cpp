#include "media/protocol/VoiceText.h"

#include <algorithm>

#include "media/base/MediaLog.h"

namespace {

constexpr const char* kPath = "media/protocol/VoiceText";

template <class Record>
std::string marshalled(const Record& record) {
  sox::PackBuffer buffer;
  sox::Pack pack(buffer);
  record.marshal(pack);
  return std::string(pack.data() ? pack.data() : "", pack.size());
}

}  // namespace

namespace protocol::session {

void PPartChatVoice::marshal(sox::Pack& p) const { p << seq << timestamp; }
void PPartChatVoice::unmarshal(const sox::Unpack& p) { p >> seq >> timestamp; }

void PChatVoice::marshal(sox::Pack& p) const {
  PPartChatVoice::marshal(p);
  p << uid << sid << voice;
}
void PChatVoice::unmarshal(const sox::Unpack& p) {
  PPartChatVoice::unmarshal(p);
  p >> uid >> sid >> voice;
}

void PChatQualityVoiceRes::marshal(sox::Pack& p) const {
  PChatQualityVoice::marshal(p);
  p << extra;
}
void PChatQualityVoiceRes::unmarshal(const sox::Unpack& p) {
  PChatQualityVoice::unmarshal(p);
  p >> extra;
}

void VoiceChat::marshal(sox::Pack& p) const { p << lead << codec << frames; }
void VoiceChat::unmarshal(const sox::Unpack& p) { p >> lead >> codec >> frames; }
std::string VoiceChat::toString() const { return marshalled(*this); }

void VoiceChatEx::marshal(sox::Pack& p) const {
  uint8_t frameByte = numFrames & 0x0F;
  if (marker) frameByte |= 0x80;
  if (layoutVersion) frameByte |= ((layoutVersion - 1) << 4) & 0x30;
  p << header << frameByte << codec << frameIdx << frames;
}
void VoiceChatEx::unmarshal(const sox::Unpack& p) {
  uint8_t frameByte = 0;
  p >> header >> frameByte >> codec >> frameIdx >> frames;
  numFrames = frameByte & 0x0F;
  marker = (frameByte >> 7) != 0;
  layoutVersion = uint8_t(((frameByte >> 4) & 3) + 1);
}
std::string VoiceChatEx::toString() const { return marshalled(*this); }

void PReSendVoice::marshal(sox::Pack& p) const { p << uid << seq; }
void PReSendVoice::unmarshal(const sox::Unpack& p) { p >> uid >> seq; }

void PReSendVoice2::marshal(sox::Pack& p) const { p << requester << speaker << num << seq; }
void PReSendVoice2::unmarshal(const sox::Unpack& p) { p >> requester >> speaker >> num >> seq; }

void PStopVoice::marshal(sox::Pack& p) const { p << uid << sid; }
void PStopVoice::unmarshal(const sox::Unpack& p) { p >> uid >> sid; }

void TextChat::marshal(sox::Pack& p) const {
  p << font.style;
  p.push_varstr32(font.name);
  p << color << size;
  p.push_varstr32(text);
  p << sendTime;
}
void TextChat::unmarshal(const sox::Unpack& p) {
  p >> font.style;
  font.name = p.pop_varstr32();
  p >> color >> size;
  text = p.pop_varstr32();
  p >> sendTime;
}
std::string TextChat::toString() const { return marshalled(*this); }

void PChatText::marshal(sox::Pack& p) const { p << uid << sid << textChat; }
void PChatText::unmarshal(const sox::Unpack& p) { p >> uid >> sid >> textChat; }

void PChatText2::marshal(sox::Pack& p) const {
  PChatText::marshal(p);
  p << nick;
}
void PChatText2::unmarshal(const sox::Unpack& p) {
  PChatText::unmarshal(p);
  p >> nick;
}

void PChatText3::marshal(sox::Pack& p) const { p << uid << sid << textChat; }
void PChatText3::unmarshal(const sox::Unpack& p) { p >> uid >> sid >> textChat; }

void PMobileVoiceTextSwitch::marshal(sox::Pack& p) const {
  p << uid << voiceEnabled << textEnabled << switchValue;
}
void PMobileVoiceTextSwitch::unmarshal(const sox::Unpack& p) {
  p >> uid >> voiceEnabled >> textEnabled >> switchValue;
}

void PMobileVoiceTextSwitchRes::marshal(sox::Pack& p) const { p << voiceEnabled << textEnabled; }
void PMobileVoiceTextSwitchRes::unmarshal(const sox::Unpack& p) { p >> voiceEnabled >> textEnabled; }

}  // namespace protocol::session

using namespace protocol::session;

// ---- ProtocolVoice

// The two forms the client sends are written straight into the caller's buffer: the PChatQualityVoice (179)
// or PChatQualityVoiceEx (279) fields, then the voice record as a byte string.
uint32_t ProtocolVoice::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  if (GetUri() != kQualityUri && GetUri() != kFramesUri) return SerializeNotImplemented("no impl");
  PacketWriter out(buffer, GetUri(), GetBufferSize());
  out.u32(seq).u32(timestamp).u32(uid).u32(sid);
  if (GetUri() == kQualityUri) {
    if (numFrames != 1 || payloadLength == 0) LibAssert(false, kPath, "Serialize", "framedata");
    // VoiceChat: a lead of 0xFFFF, the codec, the frame.
    out.u16(uint16_t(payloadLength + 6)).u16(0xFFFF).u16(uint16_t(codec));
  } else {
    // VoiceChatEx in layout 1 without the marker: the header byte, the frame count, codec, frame index.
    out.u16(uint16_t(payloadLength + 10)).u8(header).u8(uint8_t(numFrames & 0x0F)).u16(uint16_t(codec));
    out.u32(frameIdx);
  }
  out.u16(uint16_t(payloadLength)).bytes(PayloadOf(this), payloadLength);
  return FinishWrittenPacket(out);
}

ProtocolVoice* NewProtocolVoice(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t timestamp,
                                uint32_t codec, uint32_t seq, const void* frame, uint32_t frameLength) {
  if (uri != ProtocolVoice::kQualityUri || !frame || frameLength == 0) return nullptr;
  if (frameLength > ProtocolVoice::kMaxFrameLength) return nullptr;
  return ProtocolVoice::Make(uri, frameLength + 34,
                             {.uid = uid,
                              .sid = sid,
                              .seq = seq,
                              .timestamp = timestamp,
                              .frameIdx = seq >> 1,
                              .numFrames = 1,
                              .payloadLength = frameLength,
                              .codec = codec},
                             frameLength, frame);
}

ProtocolVoice* NewProtocolVoiceFrames(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t timestamp,
                                      uint32_t seq, uint32_t codec, uint8_t header, uint32_t frameIdx,
                                      uint32_t layout, uint32_t frameCount, const void* const* frames,
                                      const uint32_t* frameLengths) {
  if (!frames || !frameLengths || frameCount == 0 || uri != ProtocolVoice::kFramesUri || layout != 1)
    return nullptr;
  // The frame count travels in four bits.
  if (frameCount > ProtocolVoice::kMaxFrames) return nullptr;
  uint64_t payloadLength = 0;
  for (uint32_t i = 0; i < frameCount; ++i) {
    if (!frames[i] && frameLengths[i]) return nullptr;
    payloadLength += uint64_t(frameLengths[i]) + 1;
  }
  if (payloadLength > ProtocolVoice::kMaxFramesPayload) return nullptr;
  const auto length = uint32_t(payloadLength);
  auto* message = ProtocolVoice::Make(uri, length + 38,
                                      {.uid = uid,
                                       .sid = sid,
                                       .seq = seq,
                                       .timestamp = timestamp,
                                       .frameIdx = frameIdx,
                                       .numFrames = frameCount,
                                       .payloadLength = length,
                                       .codec = codec,
                                       .header = header},
                                      length, nullptr);
  if (!message) return nullptr;
  char* out = const_cast<char*>(message->GetFrameData(nullptr));
  for (uint32_t i = 0; i < frameCount; ++i) {
    *out++ = char(i);
    if (frameLengths[i]) std::memcpy(out, frames[i], frameLengths[i]);
    out += frameLengths[i];
  }
  return message;
}

ProtocolVoice* ParseVoicePacket(const char* data, uint32_t length, bool compact) {
  if (compact) {
    MediaLog(kMediaLogDebug, kProtocolLogModule, "packed voice packet recieved, but ignored\n");
    return nullptr;
  }
  if (!data) return nullptr;
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk) return nullptr;
  const uint32_t bodyLength = length > kProtocolHeaderSize ? length - kProtocolHeaderSize : 0;
  const auto* body = reinterpret_cast<const uint8_t*>(data) + kProtocolHeaderSize;
  auto le16 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; };
  auto le32 = [](const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };

  if (uri == ProtocolVoice::kReceivedUri || uri == ProtocolVoice::kQualityUri ||
      uri == ProtocolVoice::kQualityResUri) {
    // The leading fields of PChatVoice and of its two descendants, read in place at their offsets (the value
    // that 180|2 adds behind the voice record is not used). A body too short to hold the four values, the
    // byte string's length and a 6-byte voice record builds nothing, however a field-by-field reader would
    // split it.
    if (bodyLength < 24) return nullptr;
    const uint32_t seq = le32(body);
    const uint32_t timestamp = le32(body + 4);
    const uint32_t uid = le32(body + 8);
    const uint32_t sid = le32(body + 12);
    const uint32_t voiceLength = std::min(le16(body + 16), bodyLength - 18);  // cut to the bytes present
    const uint8_t* bytes = body + 18;
    if (voiceLength < 6) return nullptr;
    const uint32_t n = le16(bytes + 4);
    if (voiceLength != n + 6) return nullptr;
    return ProtocolVoice::Make(uri, length,
                               {.uid = uid,
                                .sid = sid,
                                .seq = seq,
                                .timestamp = timestamp,
                                .frameIdx = seq >> 1,
                                .numFrames = 1,
                                .payloadLength = n,
                                .codec = le16(bytes + 2)},
                               n, bytes + 6);
  }

  if (uri == ProtocolVoice::kFramesUri || uri == ProtocolVoice::kFramesResUri) {
    if (bodyLength < 28) {
      MediaLog(kMediaLogPlatformError, kProtocolLogModule,
               "invalid voice protocol uri %d, short datalength %d\n", int(uri >> 8), int(bodyLength));
      return nullptr;
    }
    const uint32_t n = le16(body + 26);
    if (n == 0 || n > bodyLength - 28) {
      MediaLog(kMediaLogPlatformError, kProtocolLogModule,
               "invalid voice protocol uri %d, packetlen %d, datalen %d\n", int(uri >> 8), int(length),
               int(n));
      return nullptr;
    }
    return ProtocolVoice::Make(uri, length,
                               {.uid = le32(body + 8),
                                .sid = le32(body + 12),
                                .seq = le32(body),
                                .timestamp = le32(body + 4),
                                .frameIdx = le32(body + 22),
                                .numFrames = uint32_t(body[19] & 0x0F),
                                .payloadLength = n,
                                .codec = le16(body + 20),
                                .header = body[18]},
                               n, body + 28);
  }
  return nullptr;
}

// ---- ProtocolResendVoice

ProtocolResendVoice* NewProtocolResendVoice(ProtocolUri uri, uint32_t firstUid, uint32_t seq,
                                            uint32_t speakerUid, uint32_t num) {
  if (uri != ProtocolResendVoice::kUri && uri != ProtocolResendVoice::kUri2) return nullptr;
  return NewHeapProtocol<ProtocolResendVoice>(uri, firstUid, seq, speakerUid, num);
}

// ---- ProtocolChatText

uint32_t ProtocolChatText::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  TextChat text;
  text.color = color;
  text.size = size;
  if (textLength) text.text.assign(Utf16Text(), textLength);
  text.sendTime = sendTime;
  if (GetUri() == kUri2) {
    PChatText2 record;
    record.uid = uid;
    record.sid = sid;
    record.textChat = text.toString();
    if (nickLength) record.nick.assign(Nick(), nickLength);
    return SerializeRecord(record, GetUri(), buffer, capacity);
  }
  PChatText record;  // 36|2 and 12133|2 share their fields
  record.uid = uid;
  record.sid = sid;
  record.textChat = text.toString();
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

namespace {

// The block behind the object is zero-filled, so the text and the nickname each end with two zero bytes.
ProtocolChatText* placeChatText(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t sendTime,
                                uint32_t color, uint32_t size, const void* text, uint32_t textLength,
                                const void* nick, uint32_t nickLength) {
  const uint32_t payload = textLength + 2 + (nickLength ? nickLength + 2 : 0);
  const uint32_t bufferSize = uri == ProtocolChatText::kUri2 ? textLength + nickLength + 46 : textLength + 44;
  auto* message = ProtocolChatText::Make(uri, bufferSize,
                                         {.uid = uid,
                                          .sid = sid,
                                          .color = color,
                                          .size = size,
                                          .textLength = textLength,
                                          .sendTime = sendTime,
                                          .nickLength = nickLength},
                                         payload, nullptr);
  if (!message) return nullptr;
  if (textLength) std::memcpy(const_cast<char*>(message->Utf16Text()), text, textLength);
  if (nickLength) std::memcpy(const_cast<char*>(message->Nick()), nick, nickLength);
  return message;
}

}  // namespace

ProtocolChatText* NewProtocolChatText(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t sendTime,
                                      uint32_t color, uint32_t size, const void* text, uint32_t textLength,
                                      const void* nick, uint32_t nickLength) {
  if (uri != ProtocolChatText::kUri && uri != ProtocolChatText::kUri2 && uri != ProtocolChatText::kUri3)
    return nullptr;
  if (!text) textLength = 0;
  if (!nick) nickLength = 0;
  if (textLength > ProtocolChatText::kMaxTextLength || nickLength > kMaxVarstrLength) return nullptr;
  return placeChatText(uri, uid, sid, sendTime, color, size, text, textLength, nick, nickLength);
}

// The chat record and the TextChat inside it are read in place: the text and the nickname are copied once,
// into the message.
ProtocolBase* ProtocolChatText::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk) return nullptr;
  if (uri != kUri && uri != kUri2 && uri != kUri3) return nullptr;
  // PChatText (36, 12133) or PChatText2 (39, with the nickname behind).
  sox::Unpack body = ProtocolBody(data, length);
  const uint32_t uid = body.pop_uint32();
  const uint32_t sid = body.pop_uint32();
  const sox::Varstr textChat = body.pop_varstr_ptr();
  const sox::Varstr nick = uri == kUri2 ? body.pop_varstr_ptr() : sox::Varstr();
  if (textChat.size() == 0) return nullptr;
  // TextChat: font style and name, colour, size, text, send time.
  sox::Unpack chat(textChat.data(), uint32_t(textChat.size()));
  chat.pop_uint32();
  chat.pop_varstr32_ptr();
  const uint32_t color = chat.pop_uint32();
  const uint32_t size = chat.pop_uint32();
  const sox::Varstr text = chat.pop_varstr32_ptr();
  const uint32_t sendTime = chat.pop_uint32();
  return placeChatText(uri, uid, sid, sendTime, color, size, text.data(), uint32_t(text.size()), nick.data(),
                       uint32_t(nick.size()));
}

// ---- ProtocolVoiceTextSwitch

ProtocolVoiceTextSwitch* NewProtocolVoiceTextSwitch(uint32_t uid, uint32_t switchValue, bool voiceEnabled,
                                                    bool textEnabled) {
  return NewHeapProtocol<ProtocolVoiceTextSwitch>(ProtocolVoiceTextSwitch::kUri, kProtocolResOk, uid,
                                                  voiceEnabled, textEnabled, switchValue);
}
