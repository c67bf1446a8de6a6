#pragma once
// What the process costs (CPU time and use, resident memory, threads) read from the kernel, for the media
// library's runtime reports; tests may fix the answers.
#include <cstdint>
#include <optional>

namespace platform {

// What the process costs: CPU time, resident memory and threads, read from the kernel (getrusage, /proc).
struct ProcessSample {
  double cpuSeconds = 0;      // user and system time of every thread so far
  int64_t residentBytes = 0;
  int threadCount = 0;
};

class ProcessStats {
 public:
  // nullopt when the kernel does not answer.
  static std::optional<ProcessSample> sample();
  // CPU use of all threads since the previous call, in percent of one core (above 100 with several busy
  // cores): CPU time used over clock time passed. 0 on the first call and when no clock time has passed.
  static int cpuUsagePercent();
  // Resident memory in KB (rounded down); 0 when it cannot be read.
  static int64_t residentKilobytes();

  // Fixed answers for tests; nullopt restores the measured ones.
  static void setOverride(std::optional<int> cpuPercent, std::optional<int64_t> residentKb);
  static void reset();
};

}  // namespace platform
