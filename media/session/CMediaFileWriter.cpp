#include "media/session/CMediaFileWriter.h"

std::array<uint8_t, kVoiceFileHeaderBytes> VoiceFileHeader::Bytes() const {
  std::array<uint8_t, kVoiceFileHeaderBytes> b{};
  b[8] = uint8_t(magic), b[9] = uint8_t(magic >> 8);
  b[10] = version;
  b[12] = codec;
  b[14] = uint8_t(frameBytes), b[15] = uint8_t(frameBytes >> 8);
  for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(durationMs >> (8 * i));
  return b;
}

CMediaFileWriter::~CMediaFileWriter() {
  if (file_ != nullptr) fclose(file_);
}

// The header reaches the file at once (flushed), so it does not wait on the stream's buffer: the recorder
// writes its frames through a stream of its own.
bool CMediaFileWriter::WriteHeader(const char* path, const VoiceFileHeader* header) {
  if (header == nullptr || header->magic != kVoiceFileMagic || path == nullptr) return false;
  if (file_ != nullptr) fclose(file_);
  file_ = fopen(path, "wb");
  if (file_ == nullptr) return false;
  const auto bytes = header->Bytes();
  if (fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || fflush(file_) != 0) {
    fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool CMediaFileWriter::UpdateDuration(uint32_t durationMs) {
  if (file_ == nullptr) return false;
  const uint8_t b[4] = {uint8_t(durationMs), uint8_t(durationMs >> 8), uint8_t(durationMs >> 16),
                        uint8_t(durationMs >> 24)};
  bool ok = fseek(file_, kVoiceFileDurationOffset, SEEK_SET) == 0 && fwrite(b, 1, sizeof b, file_) == sizeof b;
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}
