/*
 * Turns voice packets into bytes and back, and fills their header fields from the encoder's state.
 * The composer sets everything but the payload, the marshalling methods lay the fields out
 * little-endian, and the unmarshal methods read them in the same order, with voiceFrameLength
 * finding where each extended frame ends. Writers report a packet that does not fit by a length of
 * 0, while the extended reader throws UnpackError on a bad frame count, codec or length word.
 * SdkConfig decides on the sending side whether the compact form is used and how wide its codec
 * field is; the reader has to infer that width from the bytes.
 */
#include "media/audioengine/VoicePackets.h"

#include <cstring>

#include "media/audioengine/SdkConfig.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {
namespace {

using kivomobile::sox::Unpack;
using kivomobile::sox::UnpackError;

// Bits above width bytes are dropped, so callers check the range of a length before writing it.
void putLe(std::string& out, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

bool knownCodec(uint16_t codec) { return codec == 2 || codec == 97 || codec == 23 || codec == 0; }

// Reads one frame of the codec's framing from p.
std::string popFrame(const Unpack& p, uint16_t codec) {
  // voiceFrameLength only needs the length word to be present, not the whole frame, so holding n
  // against the bytes left is up to pop_fetch_ptr.
  const int n = voiceFrameLength(codec, p.data(), int(p.size()));
  if (n < 0) throw UnpackError("voice frame: bad length");
  return std::string(p.pop_fetch_ptr(uint32_t(n)), size_t(n));
}

// Whether the compact codec field at data (available bytes to the end of the packet) is 16 bits wide.
bool compactCodecIsWide(const char* data, int available, int fnum) {
  // No header bit tells the width, so the wide reading is tried and accepted only if the frames
  // then end exactly at the packet's end. The codec value alone cannot decide: with reserved 0, a
  // one-byte 2 also reads as 0x0002. For one 5-byte SILK frame the wide layout has 12 bytes here,
  // leaving rest = 5 = l1; the narrow one has 11, and the length word read one byte late lacks its
  // mark.
  if (available < 2) return false;
  const uint16_t value = uint16_t(uint8_t(data[0]) | uint8_t(data[1]) << 8);
  if (!knownCodec(value)) return false;
  const int rest = available - 7;  // after codec (2), reserved (4) and the first flag (1)
  if (rest < 0) return false;
  const char* frame = data + 7;
  const int l1 = voiceFrameLength(value, frame, rest);
  if (l1 < 0 || l1 > rest) return false;
  if (fnum == 1) return l1 == rest;
  // The extra 1 is the second frame's flag byte, which stands between the two frames.
  const int r2 = rest - l1 - 1;
  if (r2 < 1) return false;
  const int l2 = voiceFrameLength(value, frame + l1 + 1, r2);
  return l2 >= 0 && l2 == r2;
}

}  // namespace

// Encoder types 2 and 3 share codec 2, so a wire id cannot be mapped back to one encoder type.
int codecTypeOfEncoder(int encoderType) {
  switch (encoderType) {
    case 0:
      return 23;
    case 1:
      return 0;
    case 2:
    case 3:
      return 2;
    case 4:
      return 97;
    default:
      return -1;
  }
}

int voiceFrameLength(uint16_t codecType, const char* data, int available) {
  switch (codecType) {
    case 23:
      return 15;
    case 0:
      return 38;
    case 2:
    case 97: {
      if (available < 2) return -1;
      const uint8_t lo = uint8_t(data[0]);
      const uint8_t hi = uint8_t(data[1]);
      // The top six bits are the mark and the low ten the length, at most 1023. The answer
      // includes the word itself: 2C FD gives 2 + 44 + 256 = 302.
      if ((hi & 0xFC) != 0xFC) return -1;
      return 2 + lo + 256 * (hi & 0x03);
    }
    default:
      return -1;
  }
}

// ---- 4-frame packet ----

void PChatQualityVoice::marshal(std::string& out) const {
  // 34 is the fixed part: 10 bytes of header, four u32 fields, then the inner block's length,
  // silence mark, codec and payload length at 2 bytes each. A refused payload answers 0 and leaves
  // out empty.
  out.resize(34 + payload.size());
  const int n = marshalToBuffer(out.data(), int(out.size()), payload.data(), int(payload.size()));
  out.resize(size_t(n));
}

int PChatQualityVoice::marshalToBuffer(char* buf, int bufSize, const char* payloadData, int payloadLen) const {
  using kivomobile::MarshalNumber;
  // The inner block's 16-bit length also counts the 6 bytes before the payload, hence the lower
  // limit. Testing the range first keeps 34 + payloadLen from overflowing.
  if (payloadLen < 0 || payloadLen > 0xFFFF - 6 || 34 + payloadLen > bufSize) return 0;
  char* p = buf;
  p += MarshalNumber<uint32_t>(p, uint32_t(34 + payloadLen), true);
  p += MarshalNumber<uint32_t>(p, kUriChatQualityVoice, true);
  p += MarshalNumber<uint16_t>(p, 200, true);
  p += MarshalNumber<uint32_t>(p, seq, true);
  p += MarshalNumber<uint32_t>(p, timestamp, true);
  p += MarshalNumber<uint32_t>(p, uid, true);
  p += MarshalNumber<uint32_t>(p, sid, true);
  p += MarshalNumber<uint16_t>(p, uint16_t(payloadLen + 6), true);
  p += MarshalNumber<uint16_t>(p, silenceMark, true);
  p += MarshalNumber<uint16_t>(p, codecType, true);
  p += MarshalNumber<uint16_t>(p, uint16_t(payloadLen), true);
  if (payloadLen > 0) std::memcpy(p, payloadData, size_t(payloadLen));
  return 34 + payloadLen;
}

void PChatQualityVoice::readBody(const Unpack& p, bool withTrailer) {
  seq = p.pop_uint32();
  timestamp = p.pop_uint32();
  uid = p.pop_uint32();
  sid = p.pop_uint32();
  const auto inner = p.pop_varstr_ptr();
  // The trailer stands after the whole inner block, so it is popped from the outer reader before
  // the block is taken apart by its own.
  if (withTrailer) trailer_ = p.pop_uint32();
  const Unpack q(inner.data(), inner.size());
  silenceMark = q.pop_uint16();
  codecType = q.pop_uint16();
  payload = q.pop_varstr();
}

void PChatQualityVoice::unmarshal(const char* data, int len) {
  PacketReader r(data, len);
  readBody(r.body(), false);
}

void PChatQualityVoiceRes::unmarshal(const char* data, int len) {
  PacketReader r(data, len);
  readBody(r.body(), true);
}

// ---- extended packet ----

PChatQualityVoiceEx::PChatQualityVoiceEx(uint8_t version, uint8_t fnum, uint16_t codecType, uint32_t reserved,
                                         uint8_t frame1Flag, std::string frame1, uint8_t frame2Flag,
                                         std::string frame2, uint32_t uid, uint32_t sid, uint32_t seq,
                                         uint32_t timestamp, bool compact, bool resent)
    : seq(seq),
      timestamp(timestamp),
      uid(uid),
      sid(sid),
      version(version),
      fnum(fnum),
      codecType(codecType),
      reserved(reserved),
      frame1(std::move(frame1)),
      frame1Flag(frame1Flag),
      frame2(std::move(frame2)),
      frame2Flag(frame2Flag),
      compact(compact),
      resent(resent) {}

void PChatQualityVoiceEx::marshal(std::string& out) const {
  // 64 exceeds the fixed bytes of either form, at most 40 (standard, two frames), so the buffer
  // size is never why this call fails.
  out.assign(frame1.size() + frame2.size() + 64, '\0');
  const int n = marshalToBuffer(out.data(), int(out.size()), frame1.data(), int(frame1.size()), frame2.data(),
                                int(frame2.size()));
  out.resize(size_t(n));
}

// The frame bytes come from the arguments, while their flags and the other fields come from the
// object. The packet is built aside and copied last, so a refused one leaves buf untouched.
int PChatQualityVoiceEx::marshalToBuffer(char* buf, int bufSize, const char* f1, int l1, const char* f2,
                                         int l2) const {
  if (l1 < 0 || l2 < 0) return 0;
  const bool two = fnum == 2;
  if (!two) l2 = 0;
  std::string out;
  out.reserve(size_t(64 + l1 + l2));
  if (!compact) {
    // 11 is version, fnum, codec, reserved, frames length and the first flag (1 + 1 + 2 + 4 + 2 +
    // 1); a second frame adds its own flag.
    const uint32_t bodySize = uint32_t(l1) + (two ? uint32_t(l2) + 12 : 11);
    if (bodySize > 0xFFFF) return 0;
    putLe(out, 28 + bodySize, 4);
    putLe(out, kUriChatQualityVoiceEx, 4);
    putLe(out, 200, 2);
    putLe(out, seq, 4);
    putLe(out, timestamp, 4);
    putLe(out, uid, 4);
    putLe(out, sid, 4);
    putLe(out, bodySize, 2);
    putLe(out, version, 1);
    putLe(out, fnum, 1);
    putLe(out, codecType, 2);
    putLe(out, reserved, 4);
    putLe(out, uint32_t(l1 + l2 + 2), 2);
  } else {
    putLe(out, 0, 2);  // length and type, patched below
    putLe(out, uint32_t(fnum) << 5, 1);
    // 0xB8 announces the compact form (0x80) with timestamp (0x20), uid (0x10) and sid (0x08);
    // 0x04 is the resent bit. The bits must match the fields written below, because unmarshal
    // reads only those announced.
    putLe(out, resent ? 0xBC : 0xB8, 1);
    putLe(out, seq, 4);
    putLe(out, timestamp, 4);
    putLe(out, uid, 4);
    putLe(out, sid, 4);
    putLe(out, version, 1);
    const SdkConfig* config = SdkConfig::getInstance();
    putLe(out, codecType, (config == nullptr || config->isFixCompactHeader()) ? 1 : 2);
    putLe(out, reserved, 4);
  }
  putLe(out, frame1Flag, 1);
  out.append(f1, size_t(l1));
  if (two) {
    putLe(out, frame2Flag, 1);
    out.append(f2, size_t(l2));
  }
  if (compact) {
    // The size follows the layout: the length field counts exactly the bytes written.
    if (out.size() > kMaxCompactLength) return 0;
    // A 32-byte packet gives 32 * 16 + 1 = 0x0201, stored as 01 02.
    const uint16_t head = uint16_t(out.size() << 4 | kCompactTypeVoiceEx);
    out[0] = char(head & 0xFF);
    out[1] = char(head >> 8);
  }
  if (int(out.size()) > bufSize) return 0;
  std::memcpy(buf, out.data(), out.size());
  return int(out.size());
}

// In a standard packet byte 3 is the top byte of the 32-bit length, which stays far below bit 31,
// so bit 7 tells the forms apart. The packet needs at least 4 bytes, and mark = false does not
// clear a bit already set.
void PChatQualityVoiceEx::markResent(char* packet, bool mark) {
  if (mark && (uint8_t(packet[3]) & 0x80)) packet[3] = char(uint8_t(packet[3]) | 0x04);
}

// The first four bytes are popped before the form is known: bit 7 of the fourth selects compact,
// otherwise they were the length. A throw midway leaves the fields read so far changed.
void PChatQualityVoiceEx::unmarshal(const char* data, int len) {
  const Unpack p(data, len < 0 ? 0 : uint32_t(len));
  p.pop_uint16();
  const uint8_t byte2 = p.pop_uint8();
  flags = p.pop_uint8();
  const uint8_t frameCount = uint8_t((byte2 & 0xE0) >> 5);
  if (!(flags & 0x80)) {
    compact = false;
    p.pop_uint32();  // uri
    p.pop_uint16();  // result code
    seq = p.pop_uint32();
    timestamp = p.pop_uint32();
    uid = p.pop_uint32();
    sid = p.pop_uint32();
    const auto body = p.pop_varstr_ptr();
    const Unpack q(body.data(), body.size());
    version = q.pop_uint8();
    fnum = q.pop_uint8();
    codecType = q.pop_uint16();
    reserved = q.pop_uint32();
    q.pop_uint16();  // frames length, not trusted
    if (fnum != 1 && fnum != 2) throw UnpackError("voice ex: bad frame count");
    if (!knownCodec(codecType)) throw UnpackError("voice ex: unknown codec");
    frame1Flag = q.pop_uint8();
    frame1 = popFrame(q, codecType);
    if (fnum == 2) {
      frame2Flag = q.pop_uint8();
      frame2 = popFrame(q, codecType);
    } else {
      // Resetting the second frame keeps a reused object from showing the one of an earlier
      // packet.
      frame2Flag = 0xFF;
      frame2.clear();
    }
    return;
  }
  compact = true;
  resent = (flags & 0x04) != 0;
  seq = p.pop_uint32();
  // The optional fields keep this order, and an absent one takes no bytes and reads as 0.
  extra = (flags & 0x40) ? p.pop_uint32() : 0;
  timestamp = (flags & 0x20) ? p.pop_uint32() : 0;
  uid = (flags & 0x10) ? p.pop_uint32() : 0;
  sid = (flags & 0x08) ? p.pop_uint32() : 0;
  version = p.pop_uint8();
  fnum = frameCount;
  if (fnum != 1 && fnum != 2) throw UnpackError("voice ex: bad frame count");
  // The width test looks ahead without consuming, and needs the checked fnum to know how many
  // frames must fill the rest.
  codecType = compactCodecIsWide(p.data(), int(p.size()), fnum) ? p.pop_uint16() : p.pop_uint8();
  if (!knownCodec(codecType)) throw UnpackError("voice ex: unknown codec");
  reserved = p.pop_uint32();
  frame1Flag = p.pop_uint8();
  frame1 = popFrame(p, codecType);
  if (fnum == 2) {
    frame2Flag = p.pop_uint8();
    frame2 = popFrame(p, codecType);
  } else {
    frame2Flag = 0xFF;
    frame2.clear();
  }
}

// ---- composer ----

void ProtoComposer::toChatQualityVoiceNoPayload(int encoderType, uint32_t seq, bool silent, uint32_t timestamp,
                                                PChatQualityVoice& out) {
  const int codec = codecTypeOfEncoder(encoderType);
  if (codec < 0) {
    KIVO_RT_LOG('E', "proto composer, unknown encoder type:%d", encoderType);
    return;
  }
  // Only encoder types 2 and up, the SILK ones, mark silence; a silent packet of type 0 or 1 still
  // carries 0xFFFF.
  out.silenceMark = (silent && encoderType >= 2) ? 0xFFFE : 0xFFFF;
  out.codecType = uint16_t(codec);
  out.sid = sid_;
  out.uid = uid_;
  out.seq = seq;
  out.timestamp = timestamp;
}

void ProtoComposer::toChatQualityVoiceExNoPayload(int encoderType, bool singleFrame, uint32_t seq, bool silent,
                                                  uint32_t timestamp, PChatQualityVoiceEx& out) {
  out.fnum = singleFrame ? 1 : 2;
  const int codec = codecTypeOfEncoder(encoderType);
  out.codecType = uint16_t(codec < 0 ? 0 : codec);
  frameCounter_ += out.fnum;
  // Also catches the 32-bit wrap: a sum that overflows to a small number restarts at 1000.
  if (frameCounter_ < 1000) frameCounter_ = 1000;
  out.frame1Flag = silent ? 0x40 : 0x00;
  // 0x40 is the silence bit and 0x01 marks the second frame, so a silent pair carries 0x40 and
  // 0x41. 0xFF stands for no second frame.
  out.frame2Flag = singleFrame ? 0xFF : (silent ? 0x41 : 0x01);
  const SdkConfig* config = SdkConfig::getInstance();
  out.compact = config != nullptr && config->isChatQVoiceExHeaderZip();
  out.version = 1;
  out.uid = uid_;
  out.sid = sid_;
  out.seq = seq;
  out.timestamp = timestamp;
  out.reserved = 0;
  out.resent = false;
}

}  // namespace audiosdk
