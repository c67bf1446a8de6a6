#pragma once
// The stored flags in the user defaults that say whether the install, update and daily active-user
// statistics reports are due.
#include <cstdint>
#include <string>

#include "platform/foundation/DateFormatter.h"

// The stored flags that say whether the install, update and daily active-user reports are due, in the
// standard user defaults. Used on the statistics queue only.
class StatisticSetting {
 public:
  static constexpr const char* kFirstRunKey = "firstRun_statistic";
  static constexpr const char* kFirstRunValue = "not first install";
  static constexpr const char* kVersionKey = "versionKey";
  static constexpr int64_t kReportActiveInterval = 7200;  // seconds

  // Dates as "yyyy-MM-dd" in the current time zone and locale.
  StatisticSetting();

  bool isFirstInstall() const;
  void writeFirstInstallTag();

  // Whether today's daily active report of the uid is due: never delivered, delivered on another day, or
  // more than two hours ago.
  bool needReportActive(uint32_t uid) const;
  static std::string getReportActiveUserKey(uint32_t uid);
  static std::string getReportActiveTimeKey(uint32_t uid);
  // Records a delivery now.
  void updateReportActive(uint32_t uid);

  // Whether the running version is higher than the stored one; the first check stores it and answers false.
  bool isUpdateFromPreviousVersion();
  void updatePreviousVersion();
  // -1, 0 or 1 as version a is lower than, equal to or higher than b (dot-separated integer parts; with
  // equal common parts the shorter is lower).
  static int compareVersions(const std::string& a, const std::string& b);

  const platform::DateFormatter& reportActiveDateFormatter() const { return reportActiveDateFormatter_; }

 private:
  platform::DateFormatter reportActiveDateFormatter_;
};
