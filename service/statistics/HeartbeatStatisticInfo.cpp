#include "service/statistics/HeartbeatStatisticInfo.h"

#include <cstdlib>

HeartbeatStatisticInfo::HeartbeatStatisticInfo() {
  setStringParam(std::string("sjkivodo"), "act");
  setImei("");
  setNtm("");
  setMac("");
  setStringParam(std::string("0"), "s2");
  setStringParam(std::string("0"), "s3");
  setStringParam(std::string("0"), "s4");
  setRunapp("");
  setVer("");
}

double HeartbeatStatisticInfo::textNumber(const char* key) const {
  const std::string text = stringValueForKey(key);
  return static_cast<double>(std::strtoll(text.c_str(), nullptr, 10));
}
