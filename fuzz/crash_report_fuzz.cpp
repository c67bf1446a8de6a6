// The stored crash report read at start: any bytes either parse into a report that formats as text, or are
// refused.
#include <cstdint>

#include "platform/device/CrashReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Bytes bytes(data, data + size);
  if (auto report = platform::CrashReporter::parse(bytes)) {
    if (report->returnAddresses.size() > platform::CrashReporter::kMaxFrames + 1) __builtin_trap();
    (void)platform::CrashReporter::formatText(*report);
  }
  return 0;
}
