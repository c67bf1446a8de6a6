#pragma once
// The log writer that appends the application's log lines to the day's log file on a serial queue of its own.
#include <memory>
#include <string>

#include "platform/core/Log.h"
#include "platform/foundation/Object.h"

namespace platform {
class DispatchQueue;
}

// Appends the application's log lines to the day's file on the serial queue "com.kivo.mobile.log", so a
// caller never waits for the disk. The file is created with mode 0600; when it cannot be opened the lines
// are dropped silently (standard output still has them).
class DailyLogWriter : public platform::Object, public platform::LogWriter {
 public:
  explicit DailyLogWriter(const std::string& path);
  ~DailyLogWriter() override;
  std::string className() const override { return "DailyLogWriter"; }

  // logMessage:level: of the logger's writer interface: queues the line followed by "\n".
  void logMessage(const std::string& line, platform::LogLevel level);
  void write(const platform::LogRecord& record, const std::string& line) override;
  void flush() override;
  bool hasFile() const { return fileHandle_ != nullptr; }

  // The folder of the daily files ("logs/" under the caches directory, ending in "/"); not created here.
  static std::string logDirectory();
  // The file this run writes to, fixed when logging was prepared at start (empty before).
  static std::string currentFilePath();

 private:
  struct FileHandle;
  std::shared_ptr<platform::DispatchQueue> logQueue_;
  std::shared_ptr<FileHandle> fileHandle_;
};
