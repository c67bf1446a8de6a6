#pragma once
// A cursor over a byte array with typed little-endian reads and writes, checked against a limit. Every
// packet of the mobile link is built and read through one.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/core/Types.h"

// Raised by a read or write at or beyond the limit (and by a position outside 0..limit). The one exception
// of the mobile link's wire: receivers catch it around their reads and drop the packet.
class ByteBufferError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class ByteBuffer {
 public:
  static constexpr int32_t kLittleEndian = 1234;

  // An empty buffer whose limit is the capacity; writes from position 0 fill its data.
  explicit ByteBuffer(int32_t capacity = 0);
  static ByteBuffer allocate(int32_t capacity) { return ByteBuffer(capacity); }
  // A buffer over a copy of the bytes, limit = their length (at most the largest signed 32-bit value).
  static ByteBuffer wrap(const platform::Bytes& bytes);
  static ByteBuffer wrap(const uint8_t* bytes, size_t length);

  // The bytes written or wrapped.
  const platform::Bytes& data() const { return data_; }

  int32_t position() const { return position_; }
  int32_t limit() const { return limit_; }
  int32_t order() const { return byteOrder_; }
  bool hasRemaining() const { return position_ < limit_; }
  int32_t remaining() const { return limit_ - position_; }

  ByteBuffer& setPosition(int32_t p);
  ByteBuffer& setLimit(int32_t n);
  ByteBuffer& mark() { mark_ = position_; return *this; }
  ByteBuffer& reset() { position_ = mark_; return *this; }
  ByteBuffer& rewind() { position_ = 0; mark_ = 0; return *this; }
  ByteBuffer& flip() { limit_ = position_; position_ = 0; mark_ = 0; return *this; }
  ByteBuffer& clear();
  ByteBuffer& setOrder(int32_t tag) { byteOrder_ = tag; return *this; }

  int8_t getInt8() { return static_cast<int8_t>(getRelative(1)); }
  int16_t getInt16() { return static_cast<int16_t>(getRelative(2)); }
  int32_t getInt32() { return static_cast<int32_t>(getRelative(4)); }
  int64_t getInt64() { return static_cast<int64_t>(getRelative(8)); }
  float getFloat();
  platform::Bytes getData(int32_t n);

  int8_t getInt8At(int32_t i) const { return static_cast<int8_t>(readAt(i, 1)); }
  int16_t getInt16At(int32_t i) const { return static_cast<int16_t>(readAt(i, 2)); }
  int32_t getInt32At(int32_t i) const { return static_cast<int32_t>(readAt(i, 4)); }
  int64_t getInt64At(int32_t i) const { return static_cast<int64_t>(readAt(i, 8)); }
  float getFloatAt(int32_t i) const;
  platform::Bytes getDataAt(int32_t i, int32_t n) const;

  ByteBuffer& putInt8(int8_t v) { return putRelative(static_cast<uint8_t>(v), 1); }
  ByteBuffer& putInt16(int16_t v) { return putRelative(static_cast<uint16_t>(v), 2); }
  ByteBuffer& putInt32(int32_t v) { return putRelative(static_cast<uint32_t>(v), 4); }
  ByteBuffer& putInt64(int64_t v) { return putRelative(static_cast<uint64_t>(v), 8); }
  ByteBuffer& putFloat(float v);
  ByteBuffer& putData(const platform::Bytes& bytes);

  ByteBuffer& putInt8At(int8_t v, int32_t i) { writeAt(i, static_cast<uint8_t>(v), 1); return *this; }
  ByteBuffer& putInt16At(int16_t v, int32_t i) { writeAt(i, static_cast<uint16_t>(v), 2); return *this; }
  ByteBuffer& putInt32At(int32_t v, int32_t i) { writeAt(i, static_cast<uint32_t>(v), 4); return *this; }
  ByteBuffer& putInt64At(int64_t v, int32_t i) { writeAt(i, static_cast<uint64_t>(v), 8); return *this; }
  ByteBuffer& putFloatAt(float v, int32_t i);
  ByteBuffer& putDataAt(const platform::Bytes& bytes, int32_t i);

  // Every byte up to the limit as "%d " of its signed value (logs only).
  std::string dumpData() const;

 private:
  void check(int64_t index, int64_t width, const char* what) const;
  uint64_t readAt(int32_t i, int width) const;
  void writeAt(int32_t i, uint64_t v, int width);
  uint64_t getRelative(int width);
  ByteBuffer& putRelative(uint64_t v, int width);

  platform::Bytes data_;
  int32_t position_ = 0;
  int32_t limit_ = 0;
  int32_t mark_ = 0;
  int32_t byteOrder_ = kLittleEndian;
};
