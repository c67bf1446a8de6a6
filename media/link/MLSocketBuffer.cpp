/*
 * Turns a byte stream into messages, whatever way the stream was cut on arrival. With nothing
 * waiting, messages are parsed straight from the caller's bytes and only an unfinished tail is
 * copied into the buffer; otherwise the new bytes are appended first and the whole is parsed.
 * Broken input or a size beyond the bound empties the buffer and sets broken, while messages
 * parsed before that stay in the list.
 */
#include "media/link/MLSocketBuffer.h"

#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"
#include "media/protocol/ProtocolFactory.h"

namespace {

constexpr const char* kPath = "media/link/MLSocketBuffer";

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An unfinished packet that can never fit: its header claims more than the bound, or more than the bound
// is already waiting.
bool tailBeyondBound(const uint8_t* tail, uint32_t length) {
  if (length > kMLSocketBufferMaxSize) return true;
  if (length < 4) return false;
  const uint32_t word = le32(tail);
  // Only a word with its top bit clear is judged as a length.
  return (word & 0x80000000u) == 0 && word > kMLSocketBufferMaxSize;
}

}  // namespace

MLSocketBuffer::~MLSocketBuffer() {
  FreeBuffer(data);
  data = nullptr;
  capacity = 0;
  filled = 0;
}

ParseOutcome ParseProtocolsOnFly(const uint8_t* data, uint32_t length, ProtocolList& out) {
  ParseOutcome outcome;
  LibAssert(data != nullptr && length > 0, kPath, "ParseProtocolsOnFly", "data");
  if (!data) return outcome;
  while (outcome.parsed < length) {
    const uint32_t remaining = length - outcome.parsed;
    ProtocolBase* message = nullptr;
    const int32_t n = CreateProtocolFromPacket(data + outcome.parsed, int32_t(remaining), &message);
    if (n == kProtocolBroken) {
      outcome.broken = true;
      break;
    }
    // Not broken, just unfinished: the caller keeps what lies after parsed for the next call.
    if (n <= 0) break;
    LibAssert(uint32_t(n) <= remaining, kPath, "ParseProtocolsOnFly", "length");
    // Bytes can be consumed without yielding a message, so a null one is skipped and parsing goes
    // on.
    if (message) out.emplace_back(message);
    if (uint32_t(n) > remaining) {
      outcome.broken = true;
      break;
    }
    outcome.parsed += uint32_t(n);
  }
  return outcome;
}

bool EnsureBufferSize(MLSocketBuffer& buffer, uint32_t needed) {
  if (needed == 0) return true;
  LibAssert(buffer.filled <= buffer.capacity, kPath, "EnsureBufferSize", "filledlength");
  if (needed > kMLSocketBufferMaxSize) return false;
  if (!buffer.data) {
    const uint32_t size = needed > kMLSocketBufferFirstSize ? needed : kMLSocketBufferFirstSize;
    buffer.data = static_cast<uint8_t*>(AllocBuffer(size, false, 0));
    if (!buffer.data) return false;
    buffer.capacity = size;
    buffer.filled = 0;
    return true;
  }
  if (buffer.capacity >= needed) return true;
  // The old block is freed only after the copy, so a failed allocation leaves the buffer as it
  // was.
  auto* grown = static_cast<uint8_t*>(AllocBuffer(needed, false, 0));
  if (!grown) return false;
  if (buffer.filled) std::memcpy(grown, buffer.data, buffer.filled);
  FreeBuffer(buffer.data);
  buffer.data = grown;
  buffer.capacity = needed;
  return true;
}

ParseOutcome ParseProtocols(MLSocketBuffer& buffer, const uint8_t* data, uint32_t length, ProtocolList& out) {
  ParseOutcome outcome;
  LibAssert(data != nullptr && length > 0, kPath, "ParseProtocols", "data");
  if (!data || length == 0) return outcome;
  if (buffer.filled == 0) {
    outcome = ParseProtocolsOnFly(data, length, out);
    if (outcome.broken || outcome.parsed >= length) return outcome;
    const uint32_t tail = length - outcome.parsed;
    if (tailBeyondBound(data + outcome.parsed, tail) || !EnsureBufferSize(buffer, tail)) {
      outcome.broken = true;
      return outcome;
    }
    std::memcpy(buffer.data, data + outcome.parsed, tail);
    buffer.filled = tail;
    return outcome;
  }
  // Added in 64 bits so that a huge length cannot wrap and slip under the bound.
  const uint64_t total = uint64_t(buffer.filled) + length;
  if (total > kMLSocketBufferMaxSize || !EnsureBufferSize(buffer, uint32_t(total))) {
    buffer.filled = 0;
    outcome.broken = true;
    return outcome;
  }
  std::memcpy(buffer.data + buffer.filled, data, length);
  buffer.filled = uint32_t(total);
  outcome = ParseProtocolsOnFly(buffer.data, buffer.filled, out);
  if (outcome.broken) {
    buffer.filled = 0;
    return outcome;
  }
  if (outcome.parsed != 0) {
    LibAssert(outcome.parsed <= buffer.filled, "media/link/MLSocketBuffer", "ParseProtocols", "parsedlen");
    if (outcome.parsed < buffer.filled) {
      // The ranges may overlap: with 30 of 100 bytes parsed, 70 move down by 30, which memcpy must
      // not do.
      std::memmove(buffer.data, buffer.data + outcome.parsed, buffer.filled - outcome.parsed);
      buffer.filled -= outcome.parsed;
    } else {
      buffer.filled = 0;
    }
  }
  // Checked after the move, when the unfinished packet's header is at the front. Waiting for a
  // packet that cannot fit would be useless.
  if (buffer.filled && tailBeyondBound(buffer.data, buffer.filled)) {
    buffer.filled = 0;
    outcome.broken = true;
  }
  return outcome;
}
