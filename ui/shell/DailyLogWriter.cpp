#include "ui/shell/DailyLogWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/core/Dispatch.h"
#include "ui/shell/LogExt.h"
#include "utils/files/FileUtils.h"

// Owns the descriptor; closes it when the last queued write that holds it is done.
struct DailyLogWriter::FileHandle {
  explicit FileHandle(int fd) : fd(fd) {}
  ~FileHandle() { ::close(fd); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // A failed write (a full disk) is dropped; the next line is tried again.
  void append(const std::string& text) const {
    size_t off = 0;
    while (off < text.size()) {
      ssize_t n = ::write(fd, text.data() + off, text.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  int fd;
};

DailyLogWriter::DailyLogWriter(const std::string& path)
    : logQueue_(platform::DispatchQueue::serial("com.kivo.mobile.log")) {
  if (path.empty()) return;
  // Straight to the console, not through the logger this writer belongs to.
  fprintf(stderr, "log file name is:%s\n", path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) fileHandle_ = std::make_shared<FileHandle>(fd);
}

DailyLogWriter::~DailyLogWriter() { flush(); }

void DailyLogWriter::logMessage(const std::string& line, platform::LogLevel) {
  auto handle = fileHandle_;
  if (!handle) return;
  logQueue_->async([handle, text = line + "\n"] { handle->append(text); });
}

void DailyLogWriter::write(const platform::LogRecord& record, const std::string& line) {
  logMessage(line, record.level);
}

void DailyLogWriter::flush() { logQueue_->sync([] {}); }

std::string DailyLogWriter::logDirectory() { return FileUtils::getLocalDirectory(kLocalDirectoryLogs); }

std::string DailyLogWriter::currentFilePath() { return LogExt::loggingFilePath(); }
