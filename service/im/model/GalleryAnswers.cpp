/*
 * Turns the gallery service's JSON bodies into plain records. Each parser reads the root object,
 * takes code and message through readHead and walks down with small lookup helpers. A missing or
 * wrongly typed part becomes an empty value instead of an error, so lookups can be chained without
 * checks; only a body that is no object gives nullopt. The helpers return references into the
 * root, which must outlive them.
 */
#include "service/im/model/GalleryAnswers.h"

#include <charconv>

#include "platform/foundation/Value.h"

namespace {

using platform::Value;

std::optional<Value> readObject(const platform::Bytes& body) {
  auto json = Value::fromJson(std::string(body.begin(), body.end()));
  if (!json || !json->isDictionary()) return std::nullopt;
  return json;
}

// A whole number, or a decimal text holding one.
std::optional<int64_t> integer(const Value& object, const std::string& key) {
  if (!object.isDictionary() || !object.has(key)) return std::nullopt;
  const Value& v = object[key];
  if (v.isInt() || v.isBool()) return v.asInt();
  if (v.isDouble()) {
    const double d = v.asDouble();
    // Slightly inside the int64_t range, so the cast below is always defined. Written as a
    // negation because NaN fails both comparisons and is refused too. Fractions are cut: 12.7
    // gives 12.
    if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (v.isString()) {
    const std::string& s = v.asString();
    int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be used up: "12" gives 12, but "12px" and " 12" give nothing.
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return out;
  }
  return std::nullopt;
}

std::string text(const Value& object, const std::string& key) {
  if (!object.isDictionary() || !object.has(key)) return {};
  const Value& v = object[key];
  return v.isString() ? v.asString() : std::string();
}

const Value& member(const Value& object, const std::string& key) {
  // Stands in for any missing member, so a reference can be returned and looked up further.
  static const Value none;
  if (!object.isDictionary() || !object.has(key)) return none;
  return object[key];
}

const Value::Array& array(const Value& object, const std::string& key) {
  static const Value::Array empty;
  const Value& v = member(object, key);
  return v.isArray() ? v.asArray() : empty;
}

template <class Answer>
void readHead(const Value& root, Answer& out) {
  // A missing or unreadable code becomes 0, which equals neither the success nor the refused code.
  out.code = integer(root, "code").value_or(0);
  out.message = text(root, "message");
}

}  // namespace

std::optional<GalleryListAnswer> parseGalleryListAnswer(const platform::Bytes& body) {
  auto root = readObject(body);
  if (!root) return std::nullopt;
  GalleryListAnswer out;
  readHead(*root, out);
  const Value& data = member(*root, "data");
  out.hasData = data.isDictionary();
  const auto& picInfo = array(data, "picInfo");
  out.hasPicInfo = !picInfo.empty();
  for (const Value& info : picInfo) {
    for (const Value& list : array(info, "picList")) {
      // The type stands on the list and is copied into each of its pictures. Unreadable numbers
      // become 0 here and the entry is kept.
      const int64_t picType = integer(list, "picType").value_or(0);
      for (const Value& entry : array(list, "urlList"))
        out.entries.push_back({integer(entry, "picid").value_or(0), picType, text(entry, "url")});
    }
  }
  return out;
}

std::optional<GalleryUploadAnswer> parseGalleryUploadAnswer(const platform::Bytes& body) {
  auto root = readObject(body);
  if (!root) return std::nullopt;
  GalleryUploadAnswer out;
  readHead(*root, out);
  const Value& data = member(*root, "data");
  out.hasData = data.isDictionary();
  // Left optional, unlike in the picture list, so an absent id can be told from an id of 0.
  out.picType = integer(data, "picType");
  out.picId = integer(data, "picid");
  const auto& urls = array(data, "urlList");
  out.hasUrlList = !urls.empty();
  for (const Value& entry : urls) {
    auto size = integer(entry, "size");
    std::string url = text(entry, "url");
    // Tests whether a size was given, not its value: 0 is a valid size, the full picture.
    if (!size || url.empty()) {
      out.badEntry = true;
      break;
    }
    out.entries.push_back({*size, std::move(url)});
  }
  return out;
}

std::optional<GalleryCodeAnswer> parseGalleryCodeAnswer(const platform::Bytes& body) {
  auto root = readObject(body);
  if (!root) return std::nullopt;
  GalleryCodeAnswer out;
  readHead(*root, out);
  return out;
}
