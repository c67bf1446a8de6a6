// The receive simulator's packet trace reader over any text.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ReceiveTrace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<receivesim::TraceEntry> trace;
  receivesim::ParseTrace(in, &trace);
  if (trace.size() > size) __builtin_trap();  // every entry needs a line of its own
  return 0;
}
