#pragma once
// The format of the application's log lines (time, thread, level, message) for standard output and the day's file.
#include <mutex>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/DateFormatter.h"

// The application's log line: "<yyyy-MM-dd HH:mm:ss.SSS> [<thread>] [<level>] <message>", the time in the
// device's time zone, the thread as a pointer, the level as a number (1 debug, 2 info, 3 error, 4 assert).
// The caller's name travels with the record but is not written.
class DailyLogFormatter {
 public:
  DailyLogFormatter();

  // The line for one record; safe from any thread.
  std::string stringForFunc(const platform::LogRecord& record);

  // The level number written in a line.
  static int levelNumber(platform::LogLevel level) { return static_cast<int>(level) + 1; }
  // Where the message starts in a line this formatter wrote; std::string::npos when the line does not
  // begin with its prefix.
  static size_t messageOffset(const std::string& line);

 private:
  platform::Mutex mutex_;
  platform::DateFormatter dateFormatter_ GUARDED_BY(mutex_);
};
