#include "mobilelink/wire/ProtoUtil.h"

#include "mobilelink/util/SdkUtil.h"

std::optional<ByteBuffer> ProtoUtil::packProto(int32_t uri, const Marshallable& message) {
  const int64_t n = static_cast<int64_t>(message.size()) + kHeaderLength;
  if (n < kHeaderLength || n > INT32_MAX) return std::nullopt;
  ByteBuffer buf(static_cast<int32_t>(n));
  try {
    buf.putInt32(static_cast<int32_t>(n)).putInt32(uri).putInt16(kResOk);
    if (!message.marshall(buf)) return std::nullopt;
  } catch (const ByteBufferError& e) {
    Log::e("biz", "packProto uri=%X: %s", uri, e.what());  // a message wrote more than its size
    return std::nullopt;
  }
  return buf;
}

void ProtoUtil::marshallData(ByteBuffer& buf, const platform::Bytes& data) {
  // A longer string would read back with a negative length: refuse to write it.
  if (data.size() > 32767) throw ByteBufferError("marshallData: longer than the short form carries");
  buf.putInt16(static_cast<int16_t>(data.size()));
  if (!data.empty()) buf.putData(data);
}

std::optional<platform::Bytes> ProtoUtil::unmarshallData(ByteBuffer& buf) {
  const int32_t len = buf.getInt16();
  if (len < 1 || len > kMaxDataLength) {
    Log::e("biz", "unmarshallData invalid len=%d", len);
    return std::nullopt;
  }
  return buf.getData(len);
}

void ProtoUtil::marshallData2(ByteBuffer& buf, const platform::Bytes& data) {
  buf.putInt32(static_cast<int32_t>(data.size()));
  if (!data.empty()) buf.putData(data);
}

std::optional<platform::Bytes> ProtoUtil::unmarshallData2(ByteBuffer& buf) {
  const int32_t len = buf.getInt32();
  if (len < 1 || len > kMaxDataLength) {
    Log::e("biz", "unmarshallData2 invalid len=%d", len);
    return std::nullopt;
  }
  return buf.getData(len);
}

void ProtoUtil::marshallString(ByteBuffer& buf, const std::string& text) {
  marshallData(buf, platform::Bytes(text.begin(), text.end()));
}

std::string ProtoUtil::unmarshallString(ByteBuffer& buf) {
  auto d = unmarshallData(buf);
  return d ? std::string(d->begin(), d->end()) : std::string();
}

bool ProtoUtil::checkCount(int32_t count, const char* logFormat) {
  if (count < 1 || count > kMaxArrayCount) {
    Log::e("biz", logFormat, count);
    return false;
  }
  return true;
}

void ProtoUtil::putNumber(ByteBuffer& buf, int64_t v, int type) {
  switch (type) {
    case kInt16: buf.putInt16(static_cast<int16_t>(v)); break;
    case kInt32: buf.putInt32(static_cast<int32_t>(v)); break;
    case kInt64: buf.putInt64(v); break;
    default: break;
  }
}

int64_t ProtoUtil::getNumber(ByteBuffer& buf, int type) {
  switch (type) {
    case kInt16: return buf.getInt16();
    case kInt32: return buf.getInt32();
    default: return buf.getInt64();
  }
}

namespace {
int numberWidth(int type) {
  return type == ProtoUtil::kInt16 ? 2 : type == ProtoUtil::kInt32 ? 4 : type == ProtoUtil::kInt64 ? 8 : 0;
}
bool isNumberType(int type) { return numberWidth(type) != 0; }
bool isDataType(int type) { return type == ProtoUtil::kData || type == ProtoUtil::kData2; }
}  // namespace

void ProtoUtil::marshallArray(ByteBuffer& buf, const std::vector<int64_t>& values, int type) {
  buf.putInt32(static_cast<int32_t>(values.size()));
  for (int64_t v : values) putNumber(buf, v, type);
}

void ProtoUtil::marshallArray(ByteBuffer& buf, const std::vector<platform::Bytes>& values, int type) {
  buf.putInt32(static_cast<int32_t>(values.size()));
  for (const auto& v : values) type == kData2 ? marshallData2(buf, v) : marshallData(buf, v);
}

std::optional<std::vector<int64_t>> ProtoUtil::unmarshallNumberArray(ByteBuffer& buf, int type) {
  if (!isNumberType(type)) return std::nullopt;
  const int32_t count = buf.getInt32();
  if (!checkCount(count, "unmarshallArray invalid size=%d")) return std::nullopt;
  std::vector<int64_t> out;
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out.push_back(getNumber(buf, type));
  return out;
}

std::optional<std::vector<platform::Bytes>> ProtoUtil::unmarshallDataArray(ByteBuffer& buf, int type) {
  if (!isDataType(type)) return std::nullopt;
  const int32_t count = buf.getInt32();
  if (!checkCount(count, "unmarshallArray invalid size=%d")) return std::nullopt;
  std::vector<platform::Bytes> out;
  for (int32_t i = 0; i < count; ++i) {
    auto d = type == kData2 ? unmarshallData2(buf) : unmarshallData(buf);
    if (!d) throw ByteBufferError("unmarshallArray: invalid byte string element");
    out.push_back(std::move(*d));
  }
  return out;
}

int32_t ProtoUtil::sizeOfArray(const std::vector<int64_t>& values, int type) {
  if (!isNumberType(type)) return 0;
  return 4 + numberWidth(type) * static_cast<int32_t>(values.size());
}

int32_t ProtoUtil::sizeOfArray(const std::vector<platform::Bytes>& values, int type) {
  if (!isDataType(type)) return 0;
  int32_t n = 4;
  for (const auto& v : values) n += type == kData2 ? sizeOfData2(v) : sizeOfData(v);
  return n;
}

void ProtoUtil::marshallDictionary(ByteBuffer& buf, const std::map<int32_t, int64_t>& values, int type) {
  buf.putInt32(static_cast<int32_t>(values.size()));
  for (const auto& [k, v] : values) {
    buf.putInt32(k);
    putNumber(buf, v, type);
  }
}

void ProtoUtil::marshallDictionary(ByteBuffer& buf, const std::map<int32_t, platform::Bytes>& values, int type) {
  buf.putInt32(static_cast<int32_t>(values.size()));
  for (const auto& [k, v] : values) {
    buf.putInt32(k);
    type == kData2 ? marshallData2(buf, v) : marshallData(buf, v);
  }
}

std::optional<std::map<int32_t, int64_t>> ProtoUtil::unmarshallNumberDictionary(ByteBuffer& buf, int type) {
  if (!isNumberType(type)) return std::nullopt;
  const int32_t count = buf.getInt32();
  if (!checkCount(count, "unmarshallDictionary invalid size=%d")) return std::nullopt;
  std::map<int32_t, int64_t> out;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t key = buf.getInt32();
    out[key] = getNumber(buf, type);
  }
  return out;
}

std::optional<std::map<int32_t, platform::Bytes>> ProtoUtil::unmarshallDataDictionary(ByteBuffer& buf, int type) {
  if (!isDataType(type)) return std::nullopt;
  const int32_t count = buf.getInt32();
  if (!checkCount(count, "unmarshallDictionary invalid size=%d")) return std::nullopt;
  std::map<int32_t, platform::Bytes> out;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t key = buf.getInt32();
    auto d = type == kData2 ? unmarshallData2(buf) : unmarshallData(buf);
    if (d) out[key] = std::move(*d);  // a value that fails its length check is not stored
  }
  return out;
}

int32_t ProtoUtil::sizeOfDictionary(const std::map<int32_t, int64_t>& values, int type) {
  if (!isNumberType(type)) return 0;
  return 4 + (4 + numberWidth(type)) * static_cast<int32_t>(values.size());
}

int32_t ProtoUtil::sizeOfDictionary(const std::map<int32_t, platform::Bytes>& values, int type) {
  if (!isDataType(type)) return 0;
  int32_t n = 4;
  for (const auto& [k, v] : values) n += 4 + (type == kData2 ? sizeOfData2(v) : sizeOfData(v));
  return n;
}
