#pragma once
// The call voice stream on the wire: the 4-frame voice packet and its relayed answer, the extended 1- or
// 2-frame packet in its standard and compact forms, and the composer that fills them from the encoder's
// output. Codec ids on the wire: 23 Speex narrowband (15-byte frames), 0 Speex wideband (38-byte frames),
// 2 and 97 SILK (a 0xFC00|n length word, then n bytes).
#include <cstdint>
#include <string>

#include "media/audioengine/Marshallable.h"

namespace audiosdk {

inline constexpr uint32_t kUriChatQualityVoice = 0xB302;
inline constexpr uint32_t kUriChatQualityVoiceRes = 0xB402;
inline constexpr uint32_t kUriChatQualityVoiceEx = 0x11702;
inline constexpr uint32_t kUriChatQualityVoiceExRes = 0x11802;
// Compact header types.
inline constexpr uint32_t kCompactTypeVoiceEx = 1;
inline constexpr uint32_t kCompactTypeVoiceExRes = 2;
// The compact form's 12-bit length field.
inline constexpr uint32_t kMaxCompactLength = 4095;
// The longest voice packet in either form (the sending cache's slot).
inline constexpr uint32_t kMaxVoicePacketLength = 512;

// Encoder type (0 to 4) to wire codec id; -1 for another type.
int codecTypeOfEncoder(int encoderType);
// Length of the frame at the head of data by the framing of codecType; -1 for an unknown codec or when the
// length word is not all there or not marked.
int voiceFrameLength(uint16_t codecType, const char* data, int available);

class PChatQualityVoice : public Marshallable {
 public:
  void marshal(std::string& out) const override;
  void unmarshal(const char* data, int len) override;
  // Writes the packet of the given payload into buf; answers its length, 0 when it does not fit.
  int marshalToBuffer(char* buf, int bufSize, const char* payloadData, int payloadLen) const;

  uint32_t seq = 0;
  uint32_t timestamp = 0;
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint16_t silenceMark = 0xFFFF;
  uint16_t codecType = 0;
  std::string payload;

 protected:
  void readBody(const kivomobile::sox::Unpack& p, bool withTrailer);
  uint32_t trailer_ = 0;
};

// The media server's relay of a peer's 4-frame packet: the same fields and a trailing u32.
class PChatQualityVoiceRes : public PChatQualityVoice {
 public:
  void unmarshal(const char* data, int len) override;
  uint32_t trailer() const { return trailer_; }
};

class PChatQualityVoiceEx : public Marshallable {
 public:
  PChatQualityVoiceEx() = default;
  PChatQualityVoiceEx(uint8_t version, uint8_t fnum, uint16_t codecType, uint32_t reserved, uint8_t frame1Flag,
                      std::string frame1, uint8_t frame2Flag, std::string frame2, uint32_t uid, uint32_t sid,
                      uint32_t seq, uint32_t timestamp, bool compact, bool resent);

  // The standard or the compact form, by `compact`; the compact codec field is one byte when the settings
  // fix the compact header (the default when no settings exist).
  void marshal(std::string& out) const override;
  void unmarshal(const char* data, int len) override;
  // Answers the packet's length, 0 when it does not fit in bufSize (or in the compact length field).
  int marshalToBuffer(char* buf, int bufSize, const char* f1, int l1, const char* f2, int l2) const;
  // Sets the resent bit of a stored compact packet; a standard-form packet is left as it is.
  static void markResent(char* packet, bool mark);

  uint8_t flags = 0;
  uint32_t seq = 0;
  uint32_t timestamp = 0;
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint8_t version = 0;
  uint8_t fnum = 0;
  uint16_t codecType = 0;
  uint32_t reserved = 0;
  std::string frame1;
  uint8_t frame1Flag = 0;
  std::string frame2;
  uint8_t frame2Flag = 0;
  uint32_t extra = 0;
  bool compact = false;
  bool resent = false;
};

class PChatQualityVoiceExRes : public PChatQualityVoiceEx {};

class ProtoComposer {
 public:
  void setUidSid(uint32_t uid, uint32_t sid) {
    uid_ = uid;
    sid_ = sid;
  }
  // Fills every field but the payload; an unknown encoder type is logged and leaves out untouched.
  void toChatQualityVoiceNoPayload(int encoderType, uint32_t seq, bool silent, uint32_t timestamp,
                                   PChatQualityVoice& out);
  void toChatQualityVoiceExNoPayload(int encoderType, bool singleFrame, uint32_t seq, bool silent,
                                     uint32_t timestamp, PChatQualityVoiceEx& out);
  uint32_t frameCounter() const { return frameCounter_; }

 private:
  uint32_t uid_ = 0;
  uint32_t sid_ = 0;
  uint32_t frameCounter_ = 1000;
};

}  // namespace audiosdk
