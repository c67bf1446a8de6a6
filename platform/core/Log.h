#pragma once
// The levelled log behind logError, logInfo, logDebug and logAssert that the whole client writes to: records
// formatted once and handed to writers (standard output, memory for tests, a queue in front of a slow writer).
#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/core/ThreadAnnotations.h"

namespace platform {

enum class LogLevel { Debug = 0, Info = 1, Error = 2, Assert = 3 };

struct LogRecord {
  LogLevel level;
  std::string caller;   // the calling function's name
  std::string message;  // formatted text
  int64_t wallMicros;   // from platform::Clock
  std::thread::id thread;
  uint64_t threadNumber;  // small number naming the thread in log lines
};

// Where formatted lines go. write() may be called from any thread.
class LogWriter {
 public:
  virtual ~LogWriter() = default;
  virtual void write(const LogRecord& record, const std::string& line) = 0;
  // Waits until the lines handed over so far are written (writers that queue their work).
  virtual void flush() {}
};

using LogFormatter = std::function<std::string(const LogRecord&)>;

// The levelled logger: one formatter, any number of writers, a minimum level.
class Logger {
 public:
  static void setMinimumLevel(LogLevel level);
  static LogLevel minimumLevel();
  static void setFormatter(LogFormatter formatter);  // nullptr restores the default
  static void addWriter(std::shared_ptr<LogWriter> writer);
  static void removeAllWriters();
  static void log(LogLevel level, const char* caller, const char* format, va_list args);
  // Waits until queued writes are done.
  static void flush();
  static std::string defaultFormat(const LogRecord& record);
};

// Writes lines to standard output.
class ConsoleLogWriter : public LogWriter {
 public:
  void write(const LogRecord& record, const std::string& line) override;
};

// Keeps lines in memory (tests).
class MemoryLogWriter : public LogWriter {
 public:
  void write(const LogRecord& record, const std::string& line) override;
  std::vector<std::string> lines() const;
  bool contains(const std::string& text) const;
  void clear();

 private:
  mutable platform::Mutex mutex_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
};

// Hands lines to another writer on a serial queue, so callers never wait for the disk.
class QueuedLogWriter : public LogWriter {
 public:
  explicit QueuedLogWriter(std::shared_ptr<LogWriter> target);
  void write(const LogRecord& record, const std::string& line) override;
  void flush() override;

 private:
  std::shared_ptr<LogWriter> target_;
  std::shared_ptr<class DispatchQueue> queue_;
};

const char* logLevelName(LogLevel level);

}  // namespace platform

// The global logging calls: caller name, then a printf-style format.
void logError(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logInfo(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logDebug(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logAssert(const char* caller, const char* format, ...) __attribute__((format(printf, 2, 3)));
