#include "ui/widgets/LocationKit.h"

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"

namespace {

bool readEntry(const platform::Value& entry, int64_t* id, std::string* name) {
  const platform::Value& idValue = entry["id"];
  const platform::Value& nameValue = entry["name"];
  if (!idValue.isInt() || !nameValue.isString()) return false;
  *id = idValue.asInt();
  *name = nameValue.asString();
  return true;
}

}  // namespace

LocationKit::LocationKit() {
  const std::string path = platform::Bundle::mainBundle().pathForResource(kTableResource, "json");
  std::string text;
  if (path.empty() || !platform::readFile(path, &text)) {
    logError("LocationKit", "no location table in the bundle");
    return;
  }
  provinces_ = parseTable(text);
}

LocationKit& LocationKit::sharedObject() { return platform::SharedObject<LocationKit>::get("LocationKit"); }

void LocationKit::resetSharedObject() { platform::SharedObject<LocationKit>::reset(); }

std::vector<LocationProvince> LocationKit::parseTable(const std::string& json) {
  std::vector<LocationProvince> out;
  auto root = platform::Value::fromJson(json);
  if (!root || !root->isDictionary()) return out;
  for (const platform::Value& p : (*root)["provinces"].asArray()) {
    LocationProvince province;
    if (!readEntry(p, &province.id, &province.name)) continue;
    for (const platform::Value& c : p["cities"].asArray()) {
      LocationCity city;
      if (readEntry(c, &city.id, &city.name)) province.cities.push_back(std::move(city));
    }
    out.push_back(std::move(province));
  }
  return out;
}

const LocationProvince* LocationKit::province(int64_t provinceId) const {
  for (const auto& p : provinces_)
    if (p.id == provinceId) return &p;
  return nullptr;
}

std::optional<std::string> LocationKit::provinceName(int64_t provinceId) const {
  const LocationProvince* p = province(provinceId);
  if (!p) return std::nullopt;
  return p->name;
}

std::optional<std::string> LocationKit::getCityNameById(int64_t cityId, int64_t provinceId) const {
  const LocationProvince* p = province(provinceId);
  if (!p) return std::nullopt;
  for (const auto& c : p->cities)
    if (c.id == cityId) return c.name;
  return std::nullopt;
}
