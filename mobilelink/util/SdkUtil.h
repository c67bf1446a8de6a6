#pragma once
// Small class-level helpers of the mobile link: the debug switch, a tagged log that writes only while it is
// on, reachability and name resolution, two millisecond clocks, device facts and a blank-text test.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Debug {
 public:
  static void setDebug(bool on);
  static bool isDebug();
  static bool isReleaseVersion() { return false; }
};

// One line "[tag] message" per call while the debug flag is on; nothing otherwise. Tags: "net", "lbs",
// "linkd", "biz", "req", "call", ... Callers never pass a cookie, token, secret or key.
class Log {
 public:
  static void v(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void d(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void i(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void w(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void e(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Appends "<date> [tag] message" to "log.txt" in the documents directory while the debug flag is on.
  static void lf(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void setLevel(unsigned /*level*/) {}
};

class NetUtil {
 public:
  static constexpr int kNetWifi = 1;
  static constexpr int kNetNone = 5;
  static constexpr int kNetMobile = 6;

  static void startNotify();
  static void stopNotify();
  static bool isNetworkAvaiable();
  static bool isWiFiAvaiable();
  static int getCurrntNetType();
  // The IPv4 addresses of a host name as dotted texts, in the resolver's order; nullopt when unresolved.
  static std::optional<std::vector<std::string>> resolveDNS(const std::string& host);
};

class ClockUtil {
 public:
  static ClockUtil& shareInstance();
  static void resetSharedObject();
  // Milliseconds since the shared clock was made (wraps after about 49.7 days).
  uint32_t elapseRealTime() const;
  static int32_t getUptimeInMilliseconds();

 ClockUtil();  // through shareInstance

 private:
  int64_t baseMs_;
};

class DeviceUtil {
 public:
  static float systemVersion();
  static bool isOnPhoneCall();
};

class DeviceId {
 public:
  // 40 lower-case hexadecimal digits, the same on every call and every run on one device.
  static std::string get();
};

class StringUtil {
 public:
  static bool isBlankString(const std::optional<std::string>& text);
};
