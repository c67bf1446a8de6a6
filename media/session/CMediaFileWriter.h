#pragma once
// The header of a recorded voice message: 20 little-endian bytes before the codec frames. The writer keeps
// the file open from the header to the duration update, which completes the header and closes the file.
#include <array>
#include <cstdint>
#include <cstdio>

inline constexpr uint16_t kVoiceFileMagic = 0xAAAA;
inline constexpr uint8_t kVoiceFileVersion = 1;
inline constexpr uint32_t kVoiceFileHeaderBytes = 20;
inline constexpr long kVoiceFileDurationOffset = 16;

struct VoiceFileHeader {
  uint16_t magic = kVoiceFileMagic;
  uint8_t version = kVoiceFileVersion;
  uint8_t codec = 0;
  uint16_t frameBytes = 0;  // encoded bytes of one frame
  uint32_t durationMs = 0;  // 0 until the recording stops

  std::array<uint8_t, kVoiceFileHeaderBytes> Bytes() const;
};

class CMediaFileWriter {
 public:
  CMediaFileWriter() = default;
  ~CMediaFileWriter();
  CMediaFileWriter(const CMediaFileWriter&) = delete;
  CMediaFileWriter& operator=(const CMediaFileWriter&) = delete;

  // Creates (truncates) the file and writes the header through to it; false for a missing path or header,
  // a header without the magic, or a file that cannot be written (then nothing stays open).
  bool WriteHeader(const char* path, const VoiceFileHeader* header);
  // With an open file: writes the duration into the header and closes the file. Answers whether it did.
  bool UpdateDuration(uint32_t durationMs);
  bool IsOpen() const { return file_ != nullptr; }

 private:
  FILE* file_ = nullptr;
};
