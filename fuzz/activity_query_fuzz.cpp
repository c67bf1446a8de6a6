// The activity queries of the room as the loopback entertainment service reads them: any bytes read as a
// bounded map of numbers without fault, and every name read is made of the query's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/peers/frontend/EntertainmentService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string query(reinterpret_cast<const char*>(data), size);
  size_t names = 0;
  for (const auto& entry : kivotest::EntertainmentService::readActivityQuery(query)) names += entry.first.size();
  if (names > query.size()) __builtin_trap();  // reading never makes bytes up
  return 0;
}
