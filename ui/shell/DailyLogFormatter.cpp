#include "ui/shell/DailyLogFormatter.h"

#include <pthread.h>

#include <cctype>
#include <cstdio>

#include "platform/foundation/Date.h"

namespace {

constexpr size_t kStampLength = 23;  // "yyyy-MM-dd HH:mm:ss.SSS"

}  // namespace

DailyLogFormatter::DailyLogFormatter() { dateFormatter_.setDateFormat("yyyy-MM-dd HH:mm:ss.SSS"); }

std::string DailyLogFormatter::stringForFunc(const platform::LogRecord& record) {
  std::string stamp;
  {
    // Several threads log at once; the date formatter is used by one at a time.
    platform::MutexLock hold(mutex_);
    stamp = dateFormatter_.stringFromDate(platform::Date::fromMicros(record.wallMicros));
  }
  // The formatter runs on the logging thread, so the thread in the line is the caller's.
  char head[96];
  snprintf(head, sizeof head, " [%p] [%d] ", reinterpret_cast<void*>(pthread_self()), levelNumber(record.level));
  return stamp + head + record.message;
}

size_t DailyLogFormatter::messageOffset(const std::string& line) {
  // <stamp> [0x<hex>] [<digits>] <message>
  size_t i = kStampLength;
  if (line.size() < i + 1 || line[i] != ' ') return std::string::npos;
  ++i;
  if (line.compare(i, 3, "[0x") != 0) return std::string::npos;
  i += 3;
  size_t hexStart = i;
  while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == hexStart || line.compare(i, 3, "] [") != 0) return std::string::npos;
  i += 3;
  size_t digitStart = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == digitStart || line.compare(i, 2, "] ") != 0) return std::string::npos;
  return i + 2;
}
