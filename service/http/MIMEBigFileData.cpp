#include "service/http/MIMEBigFileData.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::shared_ptr<MIMEBigFileData> MIMEBigFileData::dataWithFilePath(const std::string& path) {
  return std::make_shared<MIMEBigFileData>(path);
}

MIMEBigFileData::MIMEBigFileData(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  fileSize_ = end > 0 ? static_cast<uint64_t>(end) : 0;
  ::lseek(fd_, 0, SEEK_SET);
}

MIMEBigFileData::~MIMEBigFileData() {
  if (fd_ >= 0) ::close(fd_);
}

size_t MIMEBigFileData::getBytes(uint8_t* buffer, uint64_t location, size_t length) {
  if (fd_ < 0) return 0;
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(location + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}
