// JSON values and the property lists kept as JSON (plain, and tagged where bytes travel as
// {"$bytes": "<base64>"}). The first input byte picks the form; the rest is the text. A parsed value must
// write JSON that parses again in the same form.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool tagged = (data[0] & 1) != 0;
  const bool pretty = (data[0] & 2) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::optional<platform::Value> value = platform::Value::fromJson(text, tagged);
  if (!value) return 0;
  (void)value->debugDescription();
  const std::string written = value->toJson(pretty, tagged);
  if (!platform::Value::fromJson(written, tagged)) __builtin_trap();
  return 0;
}
