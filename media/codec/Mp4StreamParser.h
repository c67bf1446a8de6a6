#pragma once
// Turns the MPEG-4 files of the hardware encoder's movie writer back into H.264 units while they are
// being written. `new_param` reads the decoder configuration (NAL length size, SPS and PPS) out of a
// complete first file; the stream parser walks each file's boxes as its bytes appear, finds the
// media-data box and cuts its length-prefixed NAL units out one by one, handing the parameter sets and
// then each unit to a callback. Both read from a `CircleBuffer`, a growable ring of bytes.
//
// Everything read here comes from a file, so every size is checked: a media-data box with a size is
// read only up to its end, a unit longer than what can follow it is never allocated, and a stream whose
// sizes cannot be right is given up until the file is closed.
#include <cstdint>
#include <memory>
#include <vector>

// Where units go: (context, pooled buffer, length, kind) with kind 1 one SPS, 2 one PPS (raw bytes), 0 one
// NAL unit behind a 4-byte big-endian length (the length counts prefix and unit). The buffer belongs to
// the callback from then on. The movie writer also reports pictures through it (HardwareMovieWriter.h).
using Mp4UnitCallback = int (*)(void* context, uint8_t* buffer, int32_t length, int32_t kind);

inline constexpr int32_t kMp4UnitNal = 0;
inline constexpr int32_t kMp4UnitSps = 1;
inline constexpr int32_t kMp4UnitPps = 2;

// The longest NAL unit taken from a growing file (one coded picture at the sizes a phone films).
inline constexpr int32_t kMp4MaxUnitBytes = 8 * 1024 * 1024;

class CircleBuffer {
 public:
  static constexpr int32_t kInitialLength = 16384;
  static constexpr int32_t kGrowthSlack = 4096;

  // `name` labels the ring in assertions ("mp4p" for the stream parser, "264p" for the parameters).
  explicit CircleBuffer(const char* name);
  ~CircleBuffer();
  CircleBuffer(const CircleBuffer&) = delete;
  CircleBuffer& operator=(const CircleBuffer&) = delete;

  // Appends len bytes, growing the ring by the shortfall plus 4096 bytes when they do not fit. False
  // (nothing taken) when the ring could not grow that far.
  bool PushData(const uint8_t* src, int32_t len);
  // 0 and len bytes moved out; 0 and nothing for len <= 0; -1 for a null destination; -2 when fewer than
  // len bytes are held (nothing changes).
  int PullData(uint8_t* dst, int32_t len);
  // PullData without consuming.
  int PeekData(uint8_t* dst, int32_t len) const;
  int32_t DataLength() const { return dataLength_; }
  int32_t BufLength() const { return bufLength_; }
  void Reset();

 private:
  int32_t bufLength_ = kInitialLength;
  int32_t startIdx_ = 0;
  int32_t dataLength_ = 0;
  uint8_t* buffer_ = nullptr;
  const char* name_;
};

// Pulls and discards up to n bytes (4096 at a time); answers how many are still to skip, -1 for n <= 0.
int64_t SkipBytes(CircleBuffer& buffer, int64_t n);

// A box header read from a ring. `size` counts the whole box (header included); kBoxToEnd for a box that
// runs to the end of the file (size field 0).
inline constexpr int64_t kBoxToEnd = -1;
struct Mp4BoxHeader {
  int64_t size = 0;
  uint32_t type = 0;
  int32_t headerBytes = 0;  // 8, or 16 with a 64-bit size
};
// 1 and the header consumed; 0 when not all of it is held yet (nothing consumed); -1 for a size that
// cannot be a box (smaller than its header; the header is consumed).
int ReadBoxHeader(CircleBuffer& buffer, Mp4BoxHeader* header);

inline constexpr uint32_t Mp4FourCC(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

// The decoder configuration of the hardware encoder's stream.
struct H264Param {
  uint8_t configurationVersion = 0;
  uint8_t profileIndication = 0;
  uint8_t profileCompatibility = 0;
  uint8_t levelIndication = 0;
  int32_t nalLengthSize = 0;  // 1 to 4
  std::vector<std::vector<uint8_t>> spsList;
  std::vector<std::vector<uint8_t>> ppsList;
};

// Reads the avcC record of the first H.264 sample description of a complete movie file; null when none
// is there whole. A record without SPS or PPS is still returned.
std::unique_ptr<H264Param> new_param(const uint8_t* data, int32_t length);

// The stream parser proper: one file at a time between Open and Close.
class Mp4StreamParser {
 public:
  Mp4StreamParser();
  ~Mp4StreamParser();

  void Open(Mp4UnitCallback callback, void* context, const H264Param& param);
  // Frees a half-read unit and forgets the file. Writes "out 264 frame %d\n" with the units delivered.
  void Close();
  bool IsOpen() const { return opened_; }
  void Push(const uint8_t* data, int32_t length);

  int32_t UnitsOut() const { return unitsOut_; }
  bool InMdat() const { return inMdat_; }
  // True once the file's sizes were found impossible; the rest of the file is dropped.
  bool Broken() const { return broken_; }
  int32_t RingLength() const { return buffer_.BufLength(); }

 private:
  void Process();
  // Each answers true when it moved on, false when it waits for bytes (or, reading units, has left the
  // media-data box).
  bool WalkBoxes();
  bool ReadUnit();
  void Deliver();
  void FreeUnit();
  void GiveUp(const char* why);

  bool opened_ = false;
  bool ftypSeen_ = false;
  bool inMdat_ = false;
  bool paramSetsPending_ = false;
  bool broken_ = false;
  uint32_t lastWord_ = 0;
  int64_t mdatLeft_ = 0;  // bytes of the media-data box still to come; kBoxToEnd: to the end of the file
  CircleBuffer buffer_{"mp4p"};
  uint8_t* unit_ = nullptr;
  int32_t unitHave_ = 0;
  int32_t unitNeed_ = -1;
  Mp4UnitCallback callback_ = nullptr;
  void* context_ = nullptr;
  int32_t unitsOut_ = 0;
  int64_t skipRemaining_ = 0;
  H264Param param_;
  int32_t nalLengthSize_ = 4;
};

// The movie writer's entry: the parameter record of the first file and the stream parser over every
// file. One object per hardware encoder.
class Mp4Parse {
 public:
  // data null: a file was closed ("close detected\n"), the stream parser is closed. first 1: a complete
  // first file; its parameter record is read before its units. Without a parameter record the data is
  // dropped ("pH264Param is null\n"); without a callback too.
  void mp4_parse(const uint8_t* data, int32_t length, int32_t first, Mp4UnitCallback callback, void* context);

  const H264Param* param() const { return param_.get(); }
  const Mp4StreamParser& parser() const { return parser_; }

 private:
  std::unique_ptr<H264Param> param_;
  Mp4StreamParser parser_;
};
