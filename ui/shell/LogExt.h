#pragma once
// The set-up of the application's logging at start: line format, standard output and the day's file, and removal of
// old log files.
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

// Sets up the application's logging at start: the line format, standard output and the day's file as
// writers (in that order), debug lines dropped, the system log's lines written as its information lines,
// and files older than two days removed on the next turn of the main loop. Class operations only.
class LogExt {
 public:
  LogExt() = delete;

  // The log folder ("logs/" under the caches directory); created, with its parents, on every call.
  static std::string logFolder();
  // "yyyy-MM-dd.log" for the current date in the device's time zone.
  static std::string logFileName();
  static void prepareForLogging();
  // The day's file named at start; a run past midnight keeps it. Empty before prepareForLogging.
  static std::string loggingFilePath();
  // Removes every entry of the log folder created more than two days ago, whatever its name.
  static void cleanLogFiles();

  // When an entry was created: its birth time where the file system keeps one, else its last
  // modification. nullopt when its attributes cannot be read.
  static std::optional<platform::Date> creationDate(const std::string& path);

  static constexpr double kLogFileMaxAgeSeconds = 172800;
};
