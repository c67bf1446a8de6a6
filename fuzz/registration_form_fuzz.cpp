// The registration page's form bodies as the loopback account service reads them from a browser: any bytes
// decode to fields without fault, and every decoded field is a name and a value of the body's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/peers/http/RegistrationHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const auto& [name, value] : kivotest::RegistrationHttp::parseForm(body)) total += name.size() + value.size();
  if (total > body.size()) __builtin_trap();  // decoding only ever shortens
  return 0;
}
