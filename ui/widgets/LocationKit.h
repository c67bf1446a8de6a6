#pragma once
// The built-in table of provinces and cities from the bundle, which the location picker and profile rows read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The built-in table of provinces and their cities (ids and names), read from the bundle's
// "LocationTable.json": {"provinces": [{"id", "name", "cities": [{"id", "name"}]}]}. Entries without a
// whole id and a text name are skipped.
struct LocationCity {
  int64_t id = 0;
  std::string name;
};

struct LocationProvince {
  int64_t id = 0;
  std::string name;
  std::vector<LocationCity> cities;
};

class LocationKit {
 public:
  LocationKit();
  static LocationKit& sharedObject();
  static void resetSharedObject();

  // The city's name; none when the province or the city in it is unknown.
  std::optional<std::string> getCityNameById(int64_t cityId, int64_t provinceId) const;
  std::optional<std::string> provinceName(int64_t provinceId) const;
  const std::vector<LocationProvince>& provinces() const { return provinces_; }
  const LocationProvince* province(int64_t provinceId) const;

  // The table in a text of the file's form; empty when it is no such text.
  static std::vector<LocationProvince> parseTable(const std::string& json);
  static constexpr const char* kTableResource = "LocationTable";

 private:
  std::vector<LocationProvince> provinces_;
};
