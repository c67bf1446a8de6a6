#include "platform/device/ProcessStats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Paths.h"

namespace platform {
namespace {

struct State {
  platform::Mutex mutex;
  std::optional<int> cpuOverride GUARDED_BY(mutex);
  std::optional<int64_t> residentOverride GUARDED_BY(mutex);
  bool havePrevious GUARDED_BY(mutex) = false;
  double previousCpu GUARDED_BY(mutex) = 0;
  int64_t previousMono GUARDED_BY(mutex) = 0;
};

State& state() { return SharedObject<State>::get("ProcessStats"); }

// Field 20 of /proc/self/stat, counted after the command name, which may itself hold spaces.
int threadsFromStat(const std::string& stat) {
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  const char* p = stat.c_str() + close + 1;
  // Fields after the name start at 3 (state); num_threads is field 20.
  int field = 2;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    ++field;
    if (field == 20) return std::atoi(p);
    while (*p && *p != ' ') ++p;
  }
  return 0;
}

}  // namespace

std::optional<ProcessSample> ProcessStats::sample() {
  ProcessSample s;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
  s.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::string statm;
  if (!readFile("/proc/self/statm", &statm)) return std::nullopt;
  long long size = 0, resident = 0;
  if (std::sscanf(statm.c_str(), "%lld %lld", &size, &resident) != 2) return std::nullopt;
  s.residentBytes = static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
  std::string stat;
  if (readFile("/proc/self/stat", &stat)) s.threadCount = threadsFromStat(stat);
  return s;
}

int ProcessStats::cpuUsagePercent() {
  auto& st = state();
  platform::MutexLock lock(st.mutex);
  if (st.cpuOverride) return *st.cpuOverride;
  auto s = sample();
  if (!s) return 0;
  const int64_t mono = Clock::current().monotonicMicros();
  int percent = 0;
  if (st.havePrevious && mono > st.previousMono) {
    double cpu = s->cpuSeconds - st.previousCpu;
    double elapsed = static_cast<double>(mono - st.previousMono) / 1e6;
    percent = cpu > 0 ? static_cast<int>(cpu / elapsed * 100) : 0;
  }
  st.havePrevious = true;
  st.previousCpu = s->cpuSeconds;
  st.previousMono = mono;
  return percent;
}

int64_t ProcessStats::residentKilobytes() {
  {
    auto& st = state();
    platform::MutexLock lock(st.mutex);
    if (st.residentOverride) return *st.residentOverride;
  }
  auto s = sample();
  return s ? s->residentBytes >> 10 : 0;
}

void ProcessStats::setOverride(std::optional<int> cpuPercent, std::optional<int64_t> residentKb) {
  auto& st = state();
  platform::MutexLock lock(st.mutex);
  st.cpuOverride = cpuPercent;
  st.residentOverride = residentKb;
}

void ProcessStats::reset() { SharedObject<State>::reset(); }

}  // namespace platform
