#pragma once
// Hand-built MPEG-4 files for the stream parser's tests and fuzz seeds (test code only): boxes, a movie box
// with one H.264 sample description, and files in the layout the movie writer produces.
#include <cstdint>
#include <string>
#include <vector>

namespace mp4test {

using Bytes = std::vector<uint8_t>;

inline void Be32(Bytes& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A box of the type around the payload; sizeField overrides the size written (0: to the end).
inline Bytes Box(const std::string& type, const Bytes& payload, int64_t sizeField = -1) {
  Bytes b;
  Be32(b, uint32_t(sizeField >= 0 ? sizeField : int64_t(payload.size()) + 8));
  b.insert(b.end(), type.begin(), type.end());
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// NAL units behind 4-byte lengths.
inline Bytes LengthPrefixed(const std::vector<Bytes>& units) {
  Bytes out;
  for (const auto& u : units) {
    Be32(out, uint32_t(u.size()));
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

inline const Bytes& Sps() {
  static const Bytes sps = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84, 0x00};
  return sps;
}
inline const Bytes& Pps() {
  static const Bytes pps = {0x68, 0xCE, 0x3C, 0x80};
  return pps;
}

inline Bytes AvcC(const Bytes& sps, const Bytes& pps, int lengthSize = 4) {
  Bytes c = {1, sps[1], sps[2], sps[3], uint8_t(0xFC | (lengthSize - 1)), 0xE1, uint8_t(sps.size() >> 8),
             uint8_t(sps.size())};
  c.insert(c.end(), sps.begin(), sps.end());
  c.insert(c.end(), {1, uint8_t(pps.size() >> 8), uint8_t(pps.size())});
  c.insert(c.end(), pps.begin(), pps.end());
  return c;
}

// moov > trak > mdia > minf > stbl > stsd > avc1 > avcC, with a sound description ahead when asked.
inline Bytes Moov(const Bytes& avcC, bool soundFirst = false) {
  Bytes stsdPayload = {0, 0, 0, 0};
  Be32(stsdPayload, 1);
  Bytes avc1Payload(78, 0);
  const Bytes avc1 = Box("avc1", Cat({avc1Payload, Box("avcC", avcC)}));
  const Bytes stbl = Box("stbl", Cat({Box("stsd", Cat({stsdPayload, avc1})), Box("stts", Bytes(8, 0))}));
  const Bytes trak = Box("trak", Cat({Box("tkhd", Bytes(84, 0)), Box("mdia", Box("minf", stbl))}));
  Bytes sound;
  if (soundFirst) {
    Bytes mp4aDesc = {0, 0, 0, 0};
    Be32(mp4aDesc, 1);
    sound = Box("trak", Box("mdia", Box("minf", Box("stbl", Box("stsd", Cat({mp4aDesc, Box("mp4a", Bytes(28, 0))}))))));
  }
  return Box("moov", Cat({Box("mvhd", Bytes(100, 0)), sound, trak}));
}

inline Bytes Ftyp() { return Box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'a', 'v', 'c', '1'}); }

// A complete file as the writer leaves it: ftyp, free, mdat (with its size), moov.
inline Bytes CompleteFile(const std::vector<Bytes>& units, const Bytes& avcC) {
  return Cat({Ftyp(), Box("free", {}), Box("mdat", LengthPrefixed(units)), Moov(avcC)});
}

// A file while it is written: the media-data box's size is still 0.
inline Bytes GrowingFile(const std::vector<Bytes>& units) {
  return Cat({Ftyp(), Box("free", {}), Box("mdat", LengthPrefixed(units), 0)});
}

// A slice NAL unit: first_mb_in_slice 0, slice_type (0 P, 1 B, 2 I, 3 SP, 4 SI), pic_parameter_set_id 0,
// frame_num 8 bits wide (what a reader assumes before it has read an SPS), a stop bit, then filler.
inline Bytes Slice(uint8_t nalHeader, uint32_t sliceType, uint8_t frameNum) {
  std::vector<bool> bits;
  auto ue = [&bits](uint32_t v) {
    const uint32_t x = v + 1;
    const int n = 32 - __builtin_clz(x);
    for (int i = 0; i < n - 1; ++i) bits.push_back(false);
    for (int i = n - 1; i >= 0; --i) bits.push_back(((x >> i) & 1) != 0);
  };
  ue(0);
  ue(sliceType);
  ue(0);
  for (int i = 7; i >= 0; --i) bits.push_back(((frameNum >> i) & 1) != 0);
  bits.push_back(true);
  Bytes out = {nalHeader};
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | (i + k < bits.size() && bits[i + k] ? 1 : 0));
    out.push_back(byte);
  }
  out.insert(out.end(), {0x55, 0x55});
  return out;
}
inline Bytes Idr() { return Slice(0x65, 2, 0); }
inline Bytes ISlice() { return Slice(0x61, 2, 0); }
inline Bytes PSlice(uint8_t frameNum) { return Slice(0x41, 0, frameNum); }
inline Bytes BSlice(uint8_t frameNum) { return Slice(0x01, 1, frameNum); }

}  // namespace mp4test
