/*
 * Turns printf-style calls into finished lines and hands them to the registered writers. The log
 * functions at the end pass their arguments to Logger::log, which copies the shared settings under
 * one lock, builds the record and its line with no lock held, then delivers under a second lock.
 * Writers put the line on the console, in memory, or on a serial queue that passes it to another
 * writer. Settings may change while a line is under way: it goes to the writers copied at its
 * start.
 */
#include "platform/core/Log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {

// The two locks are not nested here: mutex is let go before delivery is taken, so a writer may
// call back into Logger while it holds its turn.
struct LoggerState {
  platform::Mutex mutex;
  // Held while a line is handed to the writers, so every writer (the console, the day's file) gets the lines
  // of all threads in one order. Recursive: a writer that logs hands its line on in the same turn.
  platform::RecursiveMutex delivery;
  LogLevel minimum GUARDED_BY(mutex) = LogLevel::Info;
  LogFormatter formatter GUARDED_BY(mutex);
  std::vector<std::shared_ptr<LogWriter>> writers GUARDED_BY(mutex);
};
LoggerState& loggerState() {
  // Never deleted, so code that logs during static destruction still finds its state.
  static auto* s = new LoggerState;
  return *s;
}

std::atomic<uint64_t> g_nextThreadNumber{1};
thread_local uint64_t t_threadNumber = 0;

uint64_t threadNumber() {
  // Zero means not numbered yet. A thread gets its number with its first record, so numbers follow
  // the order of logging, starting at 1.
  if (!t_threadNumber) t_threadNumber = g_nextThreadNumber++;
  return t_threadNumber;
}

}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Assert: return "ASSERT";
  }
  return "?";
}

void Logger::setMinimumLevel(LogLevel level) {
  platform::MutexLock lock(loggerState().mutex);
  loggerState().minimum = level;
}

LogLevel Logger::minimumLevel() {
  platform::MutexLock lock(loggerState().mutex);
  return loggerState().minimum;
}

void Logger::setFormatter(LogFormatter formatter) {
  platform::MutexLock lock(loggerState().mutex);
  loggerState().formatter = std::move(formatter);
}

void Logger::addWriter(std::shared_ptr<LogWriter> writer) {
  platform::MutexLock lock(loggerState().mutex);
  loggerState().writers.push_back(std::move(writer));
}

void Logger::removeAllWriters() {
  // The writers are swapped out and flushed after the lock is released, so a slow flush does not
  // block other threads' logging.
  std::vector<std::shared_ptr<LogWriter>> old;
  {
    platform::MutexLock lock(loggerState().mutex);
    old.swap(loggerState().writers);
  }
  for (auto& w : old) w->flush();
}

void Logger::flush() {
  std::vector<std::shared_ptr<LogWriter>> writers;
  {
    platform::MutexLock lock(loggerState().mutex);
    writers = loggerState().writers;
  }
  for (auto& w : writers) w->flush();
}

std::string Logger::defaultFormat(const LogRecord& r) {
  time_t secs = static_cast<time_t>(r.wallMicros / 1000000);
  tm t{};
  localtime_r(&secs, &t);
  char stamp[64];
  // The milliseconds are what is left below the second: 1234567 micros gives second 1 and ".234".
  snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>((r.wallMicros / 1000) % 1000));
  return std::string(stamp) + " [" + std::to_string(r.threadNumber) + "] [" + logLevelName(r.level) + "] " +
         r.caller + " " + r.message;
}

void Logger::log(LogLevel level, const char* caller, const char* format, va_list args) {
  LogFormatter formatter;
  std::vector<std::shared_ptr<LogWriter>> writers;
  {
    auto& s = loggerState();
    platform::MutexLock lock(s.mutex);
    // Leaves before any formatting, so a dropped message costs one lock. A level equal to the
    // minimum passes.
    if (level < s.minimum || s.writers.empty()) return;
    formatter = s.formatter;
    writers = s.writers;
  }
  va_list copy;
  // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the second pass.
  // For "%d" with 42, n is 2 and the size passed below is 3, counting the terminator.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(message.data(), message.size() + 1, format, args);
  LogRecord record{level, caller ? caller : "", std::move(message), Clock::current().wallMicros(),
                   std::this_thread::get_id(), threadNumber()};
  std::string line = formatter ? formatter(record) : defaultFormat(record);
  platform::RecursiveMutexLock hold(loggerState().delivery);
  for (auto& w : writers) w->write(record, line);
}

void ConsoleLogWriter::write(const LogRecord&, const std::string& line) {
  fprintf(stdout, "%s\n", line.c_str());
  fflush(stdout);
}

void MemoryLogWriter::write(const LogRecord&, const std::string& line) {
  platform::MutexLock lock(mutex_);
  lines_.push_back(line);
}

std::vector<std::string> MemoryLogWriter::lines() const {
  platform::MutexLock lock(mutex_);
  return lines_;
}

bool MemoryLogWriter::contains(const std::string& text) const {
  platform::MutexLock lock(mutex_);
  for (auto& l : lines_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void MemoryLogWriter::clear() {
  platform::MutexLock lock(mutex_);
  lines_.clear();
}

QueuedLogWriter::QueuedLogWriter(std::shared_ptr<LogWriter> target)
    : target_(std::move(target)), queue_(DispatchQueue::serial("log")) {}

void QueuedLogWriter::write(const LogRecord& record, const std::string& line) {
  auto target = target_;
  // The record and line are captured by value because the caller's references may be gone when the
  // task runs; the captured target keeps that writer alive until then.
  queue_->async([target, record, line] { target->write(record, line); });
}

void QueuedLogWriter::flush() {
  queue_->sync([] {});
}

}  // namespace platform

#define KIVO_LOG_FN(name, level)                                  \
  void name(const char* caller, const char* format, ...) {        \
    va_list args;                                                 \
    va_start(args, format);                                       \
    platform::Logger::log(platform::LogLevel::level, caller, format, args); \
    va_end(args);                                                 \
  }

KIVO_LOG_FN(logError, Error)
KIVO_LOG_FN(logInfo, Info)
KIVO_LOG_FN(logDebug, Debug)
KIVO_LOG_FN(logAssert, Assert)
