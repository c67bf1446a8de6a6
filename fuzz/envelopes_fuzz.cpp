// The generated envelopes of the client-server and social schemas, read as the link reads them (a partial
// parse, then the required-field check); a complete envelope must serialise and read back.
#include <cstdint>
#include <string>

#include "kivo_cs.pb.h"
#include "kivo_soc.pb.h"

namespace {

template <class Envelope>
void readEnvelope(const uint8_t* data, size_t size) {
  Envelope envelope;
  if (!envelope.ParsePartialFromArray(data, int(size)) || !envelope.IsInitialized()) return;
  std::string bytes;
  if (!envelope.SerializeToString(&bytes)) __builtin_trap();
  Envelope again;
  if (!again.ParseFromString(bytes)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    readEnvelope<KvSocProtos::KvSoc>(data + 1, size - 1);
  } else {
    readEnvelope<KvProtos::KvProto>(data + 1, size - 1);
  }
  return 0;
}
