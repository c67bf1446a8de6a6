#include "mobilelink/wire/ByteBuffer.h"

#include <cstring>
#include <limits>

ByteBuffer::ByteBuffer(int32_t capacity) : limit_(capacity < 0 ? 0 : capacity) {}

ByteBuffer ByteBuffer::wrap(const platform::Bytes& bytes) { return wrap(bytes.data(), bytes.size()); }

ByteBuffer ByteBuffer::wrap(const uint8_t* bytes, size_t length) {
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw ByteBufferError("wrap: too many bytes");
  ByteBuffer b(static_cast<int32_t>(length));
  if (length) b.data_.assign(bytes, bytes + length);
  return b;
}

void ByteBuffer::check(int64_t index, int64_t width, const char* what) const {
  if (index < 0 || width < 0 || index + width > limit_)
    throw ByteBufferError(std::string(what) + ": index " + std::to_string(index) + " + " + std::to_string(width) +
                          " beyond limit " + std::to_string(limit_));
}

ByteBuffer& ByteBuffer::setPosition(int32_t p) {
  check(p, 0, "position");
  position_ = p;
  if (mark_ > p) mark_ = 0;
  return *this;
}

ByteBuffer& ByteBuffer::setLimit(int32_t n) {
  if (n < 0) throw ByteBufferError("limit: negative");
  data_.resize(static_cast<size_t>(n), 0);
  limit_ = n;
  if (position_ > n) position_ = n;
  if (mark_ > n) mark_ = 0;
  return *this;
}

ByteBuffer& ByteBuffer::clear() {
  std::fill(data_.begin(), data_.end(), 0);
  position_ = 0;
  limit_ = static_cast<int32_t>(data_.size());
  mark_ = 0;
  return *this;
}

uint64_t ByteBuffer::readAt(int32_t i, int width) const {
  check(i, width, "read");
  uint64_t v = 0;
  for (int k = 0; k < width; ++k) {
    const size_t at = static_cast<size_t>(i) + k;
    const uint64_t byte = at < data_.size() ? data_[at] : 0;  // never written: zero
    v |= byte << (8 * k);
  }
  return v;
}

void ByteBuffer::writeAt(int32_t i, uint64_t v, int width) {
  check(i, width, "write");
  const size_t end = static_cast<size_t>(i) + width;
  if (data_.size() < end) data_.resize(end, 0);
  for (int k = 0; k < width; ++k) data_[static_cast<size_t>(i) + k] = static_cast<uint8_t>(v >> (8 * k));
}

uint64_t ByteBuffer::getRelative(int width) {
  const uint64_t v = readAt(position_, width);
  position_ += width;
  return v;
}

ByteBuffer& ByteBuffer::putRelative(uint64_t v, int width) {
  writeAt(position_, v, width);
  position_ += width;
  return *this;
}

float ByteBuffer::getFloat() {
  const uint32_t bits = static_cast<uint32_t>(getRelative(4));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

float ByteBuffer::getFloatAt(int32_t i) const {
  const uint32_t bits = static_cast<uint32_t>(readAt(i, 4));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

ByteBuffer& ByteBuffer::putFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return putRelative(bits, 4);
}

ByteBuffer& ByteBuffer::putFloatAt(float v, int32_t i) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  writeAt(i, bits, 4);
  return *this;
}

platform::Bytes ByteBuffer::getDataAt(int32_t i, int32_t n) const {
  check(i, n, "getData");
  platform::Bytes out(static_cast<size_t>(n), 0);
  const size_t have = data_.size() > static_cast<size_t>(i) ? data_.size() - i : 0;
  const size_t copy = std::min(have, static_cast<size_t>(n));
  if (copy) std::memcpy(out.data(), data_.data() + i, copy);
  return out;
}

platform::Bytes ByteBuffer::getData(int32_t n) {
  platform::Bytes out = getDataAt(position_, n);
  position_ += n;
  return out;
}

ByteBuffer& ByteBuffer::putDataAt(const platform::Bytes& bytes, int32_t i) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw ByteBufferError("putData");
  const int32_t n = static_cast<int32_t>(bytes.size());
  check(i, n, "putData");
  const size_t end = static_cast<size_t>(i) + n;
  if (data_.size() < end) data_.resize(end, 0);
  if (n) std::memcpy(data_.data() + i, bytes.data(), bytes.size());
  return *this;
}

ByteBuffer& ByteBuffer::putData(const platform::Bytes& bytes) {
  putDataAt(bytes, position_);
  position_ += static_cast<int32_t>(bytes.size());
  return *this;
}

std::string ByteBuffer::dumpData() const {
  std::string out;
  for (int32_t i = 0; i < limit_; ++i) {
    const int8_t v = static_cast<size_t>(i) < data_.size() ? static_cast<int8_t>(data_[i]) : 0;
    out += std::to_string(v);
    out += ' ';
  }
  return out;
}
