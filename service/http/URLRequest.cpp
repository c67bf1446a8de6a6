/*
 * Keeps header fields in a plain list that is searched from the front without regard to case, so
 * the first field of a name is the one that value() returns and addValue() extends.
 */
#include "service/http/URLRequest.h"

#include <strings.h>

#include <algorithm>

namespace {
bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

std::optional<std::string> HTTPHeaderFields::value(const std::string& name) const {
  for (const auto& [k, v] : fields_)
    if (sameName(k, name)) return v;
  return std::nullopt;
}

void HTTPHeaderFields::setValue(const std::optional<std::string>& value, const std::string& name) {
  auto it =
      std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return sameName(f.first, name); });
  if (!value) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const auto& f) { return sameName(f.first, name); }),
                  fields_.end());
    return;
  }
  if (it == fields_.end()) {
    fields_.emplace_back(name, *value);
    return;
  }
  // The first match keeps its place and its spelling, and later duplicates go. Setting "etag" to
  // "z" where "ETag: a" exists leaves "ETag: z".
  it->second = *value;
  fields_.erase(
      std::remove_if(std::next(it), fields_.end(), [&](const auto& f) { return sameName(f.first, name); }),
      fields_.end());
}

void HTTPHeaderFields::addValue(const std::string& value, const std::string& name) {
  for (auto& [k, v] : fields_) {
    if (sameName(k, name)) {
      v += ", " + value;
      return;
    }
  }
  fields_.emplace_back(name, value);
}
