#pragma once
// The catalogue of statistics acts: each act's name, the statistics model operation that reports it and
// the roads (link, report host, spooled collector, uploader) it leaves the phone by.
#include <cstdint>
#include <string>

// The roads a statistics act leaves the phone by.
enum StatisticRoad : uint32_t {
  kStatisticRoadLink = 1u << 0,       // an "UploadStatistics" message over the front-end link
  kStatisticRoadReport = 1u << 1,     // a GET on the report host's "p.php"
  kStatisticRoadSpool = 1u << 2,      // spooled, then a GET on the collector's "c.gif" with fallbacks
  kStatisticRoadBehaviour = 1u << 3,  // a user action of the uploader's behaviour batch
  kStatisticRoadEvent = 1u << 4,      // an event of its own committed to the uploader
};

// One act of the catalogue: its name (a format with the plug-in id and source for the plug-in act), the
// operation that reports it and its roads.
struct StatisticAct {
  const char* act;
  const char* operation;
  uint32_t roads;
};

// The act catalogue, one entry per act.
const StatisticAct* statisticActs(size_t* count);
// The entry of an act; the link road for an act the catalogue does not name.
uint32_t statisticRoadsOf(const std::string& act);
