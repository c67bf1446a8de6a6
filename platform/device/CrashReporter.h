#pragma once
// The fatal-signal handler the shell enables at launch: it writes one pending crash report to the caches
// directory, which the next run loads, parses, formats as crash-log text and purges.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Error.h"

namespace platform {

// What the fatal-signal handler recorded about a crash.
struct CrashReport {
  int signal = 0;
  int code = 0;
  uint64_t faultAddress = 0;
  int64_t timeMicros = 0;  // wall time, microseconds since the Unix epoch
  uint64_t threadId = 0;
  int64_t processId = 0;
  std::string processName;
  std::vector<uint64_t> returnAddresses;  // innermost first; the interrupted instruction leads
};

// Catches the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) and keeps one
// pending report of the crash in a file under the caches directory, written from the handler with
// async-signal-safe calls only. The next run loads, parses, formats and purges it.
class CrashReporter {
 public:
  static CrashReporter& sharedReporter();
  static void resetSharedObject();
  // Keeps the pending report in "CrashReports" under the caches directory.
  CrashReporter();
  // Keeps the pending report in `directory` (created when enabling).
  explicit CrashReporter(std::string directory);

  // Installs the handlers for this run; false with the reason when they cannot be installed. The last
  // reporter enabled in the process is the one the handlers write for.
  bool enableCrashReporter(Error* error = nullptr);
  bool hasPendingCrashReport() const;
  // The stored report's bytes; nullopt with the reason when there is none or it cannot be read.
  std::optional<Bytes> loadPendingCrashReport(Error* error = nullptr) const;
  // True when no report is pending afterwards.
  bool purgePendingCrashReport();
  const std::string& pendingReportPath() const { return path_; }

  // Reads stored report bytes; nullopt when they are not a report.
  static std::optional<CrashReport> parse(const Bytes& data);
  // The report as crash-log text; return addresses are resolved to module and symbol here.
  static std::string formatText(const CrashReport& report);

  static constexpr size_t kMaxReportBytes = 64 * 1024;
  static constexpr size_t kMaxFrames = 128;

 private:
  std::string directory_;
  std::string path_;
};

}  // namespace platform
