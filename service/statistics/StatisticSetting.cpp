#include "service/statistics/StatisticSetting.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "utils/device/CoreUtils.h"

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

std::vector<std::string> splitDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// The value of a part's leading decimal digits; 0 when it has none.
long long partValue(const std::string& part) {
  long long v = 0;
  for (char c : part) {
    if (c < '0' || c > '9') break;
    if (v < 1000000000000LL) v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

StatisticSetting::StatisticSetting() : reportActiveDateFormatter_("yyyy-MM-dd") {}

bool StatisticSetting::isFirstInstall() const { return !defaults().hasKey(kFirstRunKey); }

void StatisticSetting::writeFirstInstallTag() {
  defaults().setString(kFirstRunKey, kFirstRunValue);
  defaults().synchronize();
}

std::string StatisticSetting::getReportActiveUserKey(uint32_t uid) {
  return "ReportActive_" + std::to_string(static_cast<int32_t>(uid));
}

std::string StatisticSetting::getReportActiveTimeKey(uint32_t uid) {
  return "ReportActiveTime_" + std::to_string(static_cast<int32_t>(uid));
}

bool StatisticSetting::needReportActive(uint32_t uid) const {
  const std::string stored = defaults().stringForKey(getReportActiveUserKey(uid));
  if (stored.empty()) return true;
  const std::string today = reportActiveDateFormatter_.stringFromDate(platform::Date::now());
  if (strcasecmp(stored.c_str(), today.c_str()) != 0) return true;
  const auto time = defaults().objectForKey(getReportActiveTimeKey(uid));
  if (!time || !time->isNumber()) return true;
  const int64_t now = static_cast<int32_t>(platform::Clock::current().nowSeconds());
  return now - time->asInt() > kReportActiveInterval;
}

void StatisticSetting::updateReportActive(uint32_t uid) {
  defaults().setString(getReportActiveUserKey(uid),
                       reportActiveDateFormatter_.stringFromDate(platform::Date::now()));
  defaults().setInteger(getReportActiveTimeKey(uid),
                        static_cast<int32_t>(platform::Clock::current().nowSeconds()));
  defaults().synchronize();
}

int StatisticSetting::compareVersions(const std::string& a, const std::string& b) {
  const auto pa = splitDots(a);
  const auto pb = splitDots(b);
  const size_t common = std::min(pa.size(), pb.size());
  for (size_t i = 0; i < common; ++i) {
    const long long va = partValue(pa[i]);
    const long long vb = partValue(pb[i]);
    if (va != vb) return va < vb ? -1 : 1;
  }
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

bool StatisticSetting::isUpdateFromPreviousVersion() {
  const auto stored = defaults().objectForKey(kVersionKey);
  if (!stored) {
    updatePreviousVersion();
    return false;
  }
  return compareVersions(stored->asString(), CoreUtils::getAppVersion()) < 0;
}

void StatisticSetting::updatePreviousVersion() {
  defaults().setString(kVersionKey, CoreUtils::getAppVersion());
  defaults().synchronize();
}
