// The call statistics files as the SDK finds them at start: the saved record of the current call and the
// history of unsent packages. Any bytes must read as a record, a queue or nothing, without a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "mobilelink/client/CallStat.h"
#include "mobilelink/client/StatPackage.h"
#include "platform/foundation/KeyedArchiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (CallStat::registerForArchives(), true);
  (void)registered;
  const platform::Bytes input(data, data + size);
  const platform::Value root = platform::KeyedUnarchiver::unarchiveObjectWithData(input);
  if (auto stat = std::dynamic_pointer_cast<CallStat>(root.asObject())) {
    // A record that reads packs within its bound or is refused.
    auto packet = PClientCallStaticPkg::pack(*stat);
    if (packet && packet->data().size() < 10) __builtin_trap();
    (void)stat->description();
  }
  static const std::string path = kivofuzz::scratchFolder() + "/history";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (auto queue = HistoryQueue::loadFromFile(path, 5)) {
    if (queue->size() > 5) __builtin_trap();
  }
  return 0;
}
