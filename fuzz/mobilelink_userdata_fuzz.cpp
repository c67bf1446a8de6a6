// The saved login record of the mobile link, as its loader reads the deciphered file: a record cut short
// raises the buffer's error (the loader then deletes the file); a record read whole saves to its size.
#include <cstdint>

#include "mobilelink/sdk/UserData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KivoConfig config("/nonexistent/kivouser.dat");
  SDKUserData& record = config.userData();
  try {
    ByteBuffer buf = ByteBuffer::wrap(data, size);
    record.unmarshall(buf);
  } catch (const ByteBufferError&) {
    return 0;
  }
  ByteBuffer out(record.size());
  try {
    record.marshall(out);
  } catch (const ByteBufferError&) {
    return 0;
  }
  if (out.position() != record.size()) __builtin_trap();
  return 0;
}
