#pragma once
// A multipart part body read from its file while the upload is sent, so the HTTP transfer service's
// uploads of pictures and attachments never load the whole file.
#include <cstdint>
#include <memory>
#include <string>

#include "service/http/MIMEDocument.h"

// A part body over a file, read from storage while the upload is sent instead of being loaded first. Its
// length is the file size measured when it was made, as a 32-bit count (files must stay below 4 GiB). A file
// that cannot be opened gives an empty body.
class MIMEBigFileData : public MIMEData {
 public:
  static std::shared_ptr<MIMEBigFileData> dataWithFilePath(const std::string& path);
  explicit MIMEBigFileData(const std::string& path);
  ~MIMEBigFileData() override;
  MIMEBigFileData(const MIMEBigFileData&) = delete;
  MIMEBigFileData& operator=(const MIMEBigFileData&) = delete;

  uint32_t length() const override { return static_cast<uint32_t>(fileSize_); }
  // Reads the range with positioned reads, so a stream made again for a repeated request reads from the
  // start once more.
  size_t getBytes(uint8_t* buffer, uint64_t location, size_t length) override;

  int fileHandle() const { return fd_; }  // -1 when the file could not be opened
  uint64_t fileSize() const { return fileSize_; }

 private:
  int fd_ = -1;
  uint64_t fileSize_ = 0;
};
