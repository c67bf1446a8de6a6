#pragma once
// The packet header and the compound field forms of the mobile link: byte strings in a short (16-bit
// length) and a long (32-bit length) form, and arrays and integer-keyed maps of typed elements.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mobilelink/wire/ByteBuffer.h"

// What every message and record of the link adopts. size() is exact: the header's length comes from it.
// unmarshall may raise ByteBufferError on short input; receivers catch it.
class Marshallable {
 public:
  virtual ~Marshallable() = default;
  virtual int32_t size() const = 0;
  virtual bool marshall(ByteBuffer& buf) const = 0;
  virtual bool unmarshall(ByteBuffer& buf) = 0;
};

class ProtoUtil {
 public:
  static constexpr int32_t kHeaderLength = 10;
  static constexpr int16_t kResOk = 200;
  static constexpr int32_t kMaxDataLength = 0x40000;  // longest byte string a reader accepts
  static constexpr int32_t kMaxArrayCount = 512;     // largest array or map a reader accepts

  enum Type : int { kInt16 = 1, kInt32 = 2, kObject = 3, kInt64 = 4, kData2 = 5, kData = 6 };

  // The whole packet: header (length, uri, 200) and the message's fields; nullopt when it will not marshal.
  static std::optional<ByteBuffer> packProto(int32_t uri, const Marshallable& message);
  static int32_t peekLength(const ByteBuffer& buf) { return buf.getInt32At(0); }
  static int32_t peekUri(const ByteBuffer& buf) { return buf.getInt32At(4); }
  static int16_t peekRes(const ByteBuffer& buf) { return buf.getInt16At(8); }
  static void skipHead(ByteBuffer& buf) { buf.setPosition(kHeaderLength); }

  // Short form: 16-bit length then the bytes; empty written as the length 0 alone.
  static void marshallData(ByteBuffer& buf, const platform::Bytes& data);
  static std::optional<platform::Bytes> unmarshallData(ByteBuffer& buf);
  static int32_t sizeOfData(const platform::Bytes& data) { return 2 + static_cast<int32_t>(data.size()); }
  // Long form: 32-bit length.
  static void marshallData2(ByteBuffer& buf, const platform::Bytes& data);
  static std::optional<platform::Bytes> unmarshallData2(ByteBuffer& buf);
  static int32_t sizeOfData2(const platform::Bytes& data) { return 4 + static_cast<int32_t>(data.size()); }
  // Texts as UTF-8 in the short form; an absent text reads as empty.
  static void marshallString(ByteBuffer& buf, const std::string& text);
  static std::string unmarshallString(ByteBuffer& buf);
  static int32_t sizeOfString(const std::string& text) { return 2 + static_cast<int32_t>(text.size()); }

  // Arrays of numbers (types 1, 2, 4) and byte strings (types 5, 6).
  static void marshallArray(ByteBuffer& buf, const std::vector<int64_t>& values, int type);
  static void marshallArray(ByteBuffer& buf, const std::vector<platform::Bytes>& values, int type);
  static std::optional<std::vector<int64_t>> unmarshallNumberArray(ByteBuffer& buf, int type);
  // A byte-string element that fails its length check raises ByteBufferError.
  static std::optional<std::vector<platform::Bytes>> unmarshallDataArray(ByteBuffer& buf, int type);
  static int32_t sizeOfArray(const std::vector<int64_t>& values, int type);
  static int32_t sizeOfArray(const std::vector<platform::Bytes>& values, int type);

  // Arrays of records (type 3).
  template <class T>
  static void marshallArray(ByteBuffer& buf, const std::vector<T>& values) {
    buf.putInt32(static_cast<int32_t>(values.size()));
    for (const auto& v : values) v.marshall(buf);
  }
  template <class T>
  static std::optional<std::vector<T>> unmarshallArray(ByteBuffer& buf) {
    const int32_t count = buf.getInt32();
    if (!checkCount(count, "unmarshallArray invalid size=%d")) return std::nullopt;
    std::vector<T> out;
    for (int32_t i = 0; i < count; ++i) {
      T item;
      item.unmarshall(buf);
      out.push_back(std::move(item));
    }
    return out;
  }
  template <class T>
  static int32_t sizeOfArray(const std::vector<T>& values) {
    int32_t n = 4;
    for (const auto& v : values) n += v.size();
    return n;
  }

  // Maps with 32-bit number keys: numbers, byte strings and records.
  static void marshallDictionary(ByteBuffer& buf, const std::map<int32_t, int64_t>& values, int type);
  static void marshallDictionary(ByteBuffer& buf, const std::map<int32_t, platform::Bytes>& values, int type);
  static std::optional<std::map<int32_t, int64_t>> unmarshallNumberDictionary(ByteBuffer& buf, int type);
  static std::optional<std::map<int32_t, platform::Bytes>> unmarshallDataDictionary(ByteBuffer& buf, int type);
  static int32_t sizeOfDictionary(const std::map<int32_t, int64_t>& values, int type);
  static int32_t sizeOfDictionary(const std::map<int32_t, platform::Bytes>& values, int type);
  template <class T>
  static void marshallDictionary(ByteBuffer& buf, const std::map<int32_t, T>& values) {
    buf.putInt32(static_cast<int32_t>(values.size()));
    for (const auto& [k, v] : values) {
      buf.putInt32(k);
      v.marshall(buf);
    }
  }
  template <class T>
  static std::optional<std::map<int32_t, T>> unmarshallDictionary(ByteBuffer& buf) {
    const int32_t count = buf.getInt32();
    if (!checkCount(count, "unmarshallDictionary invalid size=%d")) return std::nullopt;
    std::map<int32_t, T> out;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t key = buf.getInt32();
      T item;
      item.unmarshall(buf);
      out[key] = std::move(item);
    }
    return out;
  }
  template <class T>
  static int32_t sizeOfDictionary(const std::map<int32_t, T>& values) {
    int32_t n = 4;
    for (const auto& [k, v] : values) n += 4 + v.size();
    return n;
  }

  // A count in 1..512, else logged with the given format and false.
  static bool checkCount(int32_t count, const char* logFormat);

 private:
  static void putNumber(ByteBuffer& buf, int64_t v, int type);
  static int64_t getNumber(ByteBuffer& buf, int type);
};
