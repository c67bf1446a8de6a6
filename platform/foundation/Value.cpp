/*
 * Implements the dynamic value over a variant, with lenient reads that answer a default instead of
 * failing, and its conversion to and from JSON. Writing goes through toJ and then the library's
 * dump; reading goes through a depth scan, the library's parse and then fromJ. Both converters
 * recurse through arrays and dictionaries and carry the tagged flag down, so bytes survive at any
 * level when both sides use it.
 */
#include "platform/foundation/Value.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/foundation/Object.h"

namespace platform {
namespace {

// The accessors return references, so a read of the wrong kind needs something that outlives the
// call to refer to.
const std::string kEmptyString;
const Bytes kEmptyBytes;
const Value::Array kEmptyArray;
const Value::Dictionary kEmptyDictionary;
const Value kNone;

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters, and a remainder of one or two is padded with =. A single
// byte 0xFF gives v = 0xFF0000, indexes 63 and 48, hence "/w==".
std::string base64(const Bytes& in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t v = in[i] << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<Bytes> unbase64(const std::string& in) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    const char* p = std::strchr(kB64, c);
    // strchr also finds the terminating zero, so a NUL character in the input has to be refused
    // separately.
    if (!p || !c) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Only the lowest bits of acc are still wanted; older ones shift out harmlessly. "TWE="
      // yields 77 and 97, and the two bits left over are dropped.
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

nlohmann::json toJ(const Value& v, bool tagged) {
  switch (v.kind()) {
    case Value::Kind::None:
    case Value::Kind::Null:
    case Value::Kind::Object: return nullptr;
    case Value::Kind::Bool: return v.asBool();
    case Value::Kind::Int: return v.asInt();
    case Value::Kind::Double: return v.asDouble();
    case Value::Kind::String: return v.asString();
    case Value::Kind::Bytes:
      // The nested braces make an object with one key, not an array.
      if (tagged) return nlohmann::json{{"$bytes", base64(v.asBytes())}};
      return base64(v.asBytes());
    case Value::Kind::Array: {
      auto a = nlohmann::json::array();
      for (auto& e : v.asArray()) a.push_back(toJ(e, tagged));
      return a;
    }
    case Value::Kind::Dictionary: {
      auto o = nlohmann::json::object();
      for (auto& [k, e] : v.asDictionary()) o[k] = toJ(e, tagged);
      return o;
    }
  }
  return nullptr;
}

Value fromJ(const nlohmann::json& j, bool tagged) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value::null();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      // Such numbers don't fit int64_t, so 9223372036854775808 becomes a double and may lose its
      // low digits rather than turn negative.
      if (u > static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<double>(u));
      return Value(static_cast<int64_t>(u));
    }
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      Value::Array a;
      for (auto& e : j) a.push_back(fromJ(e, tagged));
      return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      if (tagged && j.size() == 1 && j.contains("$bytes") && j["$bytes"].is_string()) {
        // If the text is not Base64, control falls through and the object is kept as an ordinary
        // dictionary.
        if (auto b = unbase64(j["$bytes"].get<std::string>())) return Value(std::move(*b));
      }
      Value::Dictionary d;
      for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = fromJ(it.value(), tagged);
      return Value(std::move(d));
    }
    default: return Value::null();
  }
}

}  // namespace

Value Value::null() {
  Value v;
  v.data_ = NullMarker{};
  return v;
}

// The enumerators of Kind must stay in the same order as the variant's alternatives, because the
// index is cast directly.
Value::Kind Value::kind() const { return static_cast<Kind>(data_.index()); }

bool Value::asBool(bool def) const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(data_);
    case Kind::Int: return std::get<int64_t>(data_) != 0;
    case Kind::Double: return std::get<double>(data_) != 0;
    default: return def;
  }
}

int64_t Value::asInt(int64_t def) const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(data_) ? 1 : 0;
    case Kind::Int: return std::get<int64_t>(data_);
    case Kind::Double: {
      double d = std::get<double>(data_);
      // Only NaN differs from itself. The limits that follow lie just inside the int64_t range,
      // because casting a double outside it is undefined; 1e19 gives INT64_MAX.
      if (d != d) return def;
      if (d >= 9.2e18) return INT64_MAX;
      if (d <= -9.2e18) return INT64_MIN;
      return static_cast<int64_t>(d);
    }
    default: return def;
  }
}

double Value::asDouble(double def) const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(data_) ? 1 : 0;
    case Kind::Int: return static_cast<double>(std::get<int64_t>(data_));
    case Kind::Double: return std::get<double>(data_);
    default: return def;
  }
}

const std::string& Value::asString() const {
  return isString() ? std::get<std::string>(data_) : kEmptyString;
}
const Bytes& Value::asBytes() const { return isBytes() ? std::get<Bytes>(data_) : kEmptyBytes; }
const Value::Array& Value::asArray() const { return isArray() ? std::get<Array>(data_) : kEmptyArray; }
const Value::Dictionary& Value::asDictionary() const {
  return isDictionary() ? std::get<Dictionary>(data_) : kEmptyDictionary;
}
std::shared_ptr<Object> Value::asObject() const {
  return isObject() ? std::get<std::shared_ptr<Object>>(data_) : nullptr;
}

// Any other kind, not only None, is replaced by an empty array and its content lost. The same
// holds for dictionary() and so for push and set.
Value::Array& Value::array() {
  if (!isArray()) data_ = Array{};
  return std::get<Array>(data_);
}

Value::Dictionary& Value::dictionary() {
  if (!isDictionary()) data_ = Dictionary{};
  return std::get<Dictionary>(data_);
}

// Missing keys and wrong kinds answer the shared None, so lookups can be chained: v["a"]["b"] is
// None when "a" is absent. Unlike the map's own operator, this never inserts.
const Value& Value::operator[](const std::string& key) const {
  if (!isDictionary()) return kNone;
  auto& d = std::get<Dictionary>(data_);
  auto it = d.find(key);
  return it == d.end() ? kNone : it->second;
}

bool Value::has(const std::string& key) const { return isDictionary() && asDictionary().count(key) > 0; }

const Value& Value::at(size_t index) const {
  if (!isArray()) return kNone;
  auto& a = std::get<Array>(data_);
  return index < a.size() ? a[index] : kNone;
}

size_t Value::size() const {
  if (isArray()) return asArray().size();
  if (isDictionary()) return asDictionary().size();
  return 0;
}

bool Value::operator==(const Value& other) const {
  // Numbers compare by value across kinds, as number objects do.
  if (isNumber() && other.isNumber() && kind() != other.kind()) {
    // Bools and integers compare as integers, which is exact; doubles are used only when one side
    // is a double. So true equals 1, and 1 equals 1.0.
    if ((isInt() || isBool()) && (other.isInt() || other.isBool())) return asInt() == other.asInt();
    return asDouble() == other.asDouble();
  }
  // Objects compare by pointer here, and None differs from Null.
  return data_ == other.data_;
}

std::string Value::toJson(bool pretty, bool tagged) const {
  // An indent of -1 gives a single line. Invalid UTF-8 is replaced while writing, where the
  // library's default would throw.
  return toJ(*this, tagged).dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Value> Value::fromJson(const std::string& text, bool tagged) {
  // Values are converted recursively: text nested deeper than any real document is refused before it can
  // exhaust the stack. The depth is measured by a scan of its own, so the parse needs no per-value callback
  // (whose clean-up of discarded values costs time quadratic in the length of an array).
  constexpr int kMaxDepth = 256;
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Brackets inside strings don't nest, and a backslash skips the next character so that an
    // escaped quote doesn't end the string. "[{" repeated 128 times is just accepted at depth 256;
    // one more bracket is refused.
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return std::nullopt;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  // The false turns exceptions off, so malformed text, including brackets the scan let pass
  // unbalanced, comes back as a discarded value.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return fromJ(j, tagged);
}

std::string Value::debugDescription() const {
  if (isNone()) return "(none)";
  // An Object value may hold a null pointer, which prints as <null>.
  if (isObject()) return "<" + (asObject() ? asObject()->className() : std::string("null")) + ">";
  return toJson();
}

}  // namespace platform
