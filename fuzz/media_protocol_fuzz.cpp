// The media proxy's receive factory over a received byte stream. The first input byte picks how the stream
// arrives: whole, in pieces of a fixed size, or in pieces whose sizes come from a small generator, so that
// packets are split across reads and several packets arrive in one read. Every built message is written
// back (into a buffer of exactly the size it claims) and cloned.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/base/MediaLibrary.h"
#include "media/base/MediaPlatform.h"
#include "media/protocol/ProtocolBase.h"
#include "media/protocol/ProtocolFactory.h"

namespace {

void silentHost(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "1.0");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

void exercise(ProtocolBase* message) {
  ProtocolPtr<> hold(message);
  const uint32_t size = message->GetBufferSize();
  if (size > (1u << 20)) return;  // a count that only says how much it would write
  std::vector<uint8_t> out(size);
  const uint32_t written = message->Serialize(out.data(), size);
  if (written > size) __builtin_trap();
  ProtocolPtr<> copy(message->Clone());
}

// Takes every whole packet at the front of the buffer; false once the stream is broken. The bytes go to the
// factory in an allocation of exactly their size, so that a read past them is caught.
bool drain(std::vector<uint8_t>& buffer) {
  if (buffer.empty()) return true;
  std::unique_ptr<uint8_t[]> exact(new uint8_t[buffer.size()]);
  std::memcpy(exact.get(), buffer.data(), buffer.size());
  size_t used = 0;
  while (used < buffer.size()) {
    ProtocolBase* message = nullptr;
    const int32_t n = CreateProtocolFromPacket(exact.get() + used, int32_t(buffer.size() - used), &message);
    if (n < 0) return false;
    if (n == 0) {
      if (message) __builtin_trap();
      break;
    }
    if (size_t(n) > buffer.size() - used) __builtin_trap();
    if (message) exercise(message);
    used += size_t(n);
  }
  buffer.erase(buffer.begin(), buffer.begin() + long(used));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!IsLibraryInitialized()) LibraryInitialize(silentHost, 0, MediaPlatformStartup());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t mode = in.byte();
  const std::vector<uint8_t> stream = in.rest();
  uint32_t state = mode | 1u;
  auto nextPiece = [&]() -> size_t {
    switch (mode & 3) {
      case 0:
        return stream.size();
      case 1:
        return 1 + (mode >> 2);  // fixed pieces of 1 to 64 bytes
      default:
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % 97;
    }
  };
  std::vector<uint8_t> buffer;
  for (size_t at = 0; at < stream.size();) {
    const size_t piece = std::min(nextPiece(), stream.size() - at);
    buffer.insert(buffer.end(), stream.begin() + long(at), stream.begin() + long(at + piece));
    at += piece;
    if (!drain(buffer)) break;
  }
  return 0;
}
