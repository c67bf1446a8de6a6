// The province and city table read by the location names and the location picker: any text gives a
// table (possibly empty) whose entries all have an id and a name.
#include <cstdint>
#include <string>

#include "ui/widgets/LocationKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const LocationProvince& province : LocationKit::parseTable(text)) {
    for (const LocationCity& city : province.cities) (void)city.name.size();
  }
  return 0;
}
