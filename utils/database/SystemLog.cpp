/*
 * Formats a printf-style message and passes it to the installed sink or, when there is none,
 * writes it as one stamped line to standard error. One mutex guards the sink that both functions
 * share.
 */
#include "utils/database/SystemLog.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

platform::Mutex& sinkMutex() {
  // Never freed, so the mutex stays usable while static objects are being destroyed.
  static auto* m = new platform::Mutex;
  return *m;
}

SystemLogSink& sink() REQUIRES(sinkMutex()) {
  static auto* s = new SystemLogSink;
  return *s;
}

}  // namespace

SystemLogSink setSystemLogSink(SystemLogSink newSink) {
  platform::MutexLock lock(sinkMutex());
  SystemLogSink old = std::move(sink());
  sink() = std::move(newSink);
  return old;
}

void systemLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // This pass measures the length and uses up its argument list, hence the copy; the second pass
  // reads the original.
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(message.data(), message.size() + 1, format, args);
  va_end(args);

  SystemLogSink target;
  {
    platform::MutexLock lock(sinkMutex());
    // Copied so the call below runs without the lock, and a sink may itself log or install
    // another.
    target = sink();
  }
  if (target) {
    target(message);
    return;
  }
  const int64_t micros = platform::Clock::current().wallMicros();
  time_t secs = static_cast<time_t>(micros / 1000000);
  tm t{};
  localtime_r(&secs, &t);
  fprintf(stderr, "%04d-%02d-%02d %02d:%02d:%02d.%03d kivo[%d] %s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
          t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>((micros / 1000) % 1000), static_cast<int>(::getpid()),
          message.c_str());
}
