/*
 * Small platform helpers for the link code: logging, network state, name lookup, clocks and the
 * device id. The tagged log calls all pass through one debug flag, which is off at the start, so
 * the messages of the other helpers appear only once it is set. The helpers answer failure with an
 * empty or zero value instead of throwing.
 */
#include "mobilelink/util/SdkUtil.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/audio/CallCenter.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Paths.h"
#include "utils/codec/HashUtils.h"

namespace {

std::atomic<bool> gDebug{false};

std::string vformat(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves the original
  // for the second pass.
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // The extra byte takes the terminator that vsnprintf() writes; the resize afterwards cuts it off
  // again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

enum class Level { V, D, I, W, E };

void emit(Level level, const char* tag, const char* format, va_list args) {
  if (!gDebug.load()) return;
  const std::string message = vformat(format, args);
  switch (level) {
    case Level::V:
    case Level::D:
      ::logDebug("mobilelink", "[%s] %s", tag, message.c_str());
      break;
    case Level::I:
    case Level::W:
      ::logInfo("mobilelink", "[%s] %s", tag, message.c_str());
      break;
    case Level::E:
      ::logError("mobilelink", "[%s] %s", tag, message.c_str());
      break;
  }
}

}  // namespace

void Debug::setDebug(bool on) { gDebug.store(on); }
bool Debug::isDebug() { return gDebug.load(); }

// Each member needs its own va_start, so the macro repeats the body and emit() takes the finished
// list.
#define KIVO_LOG_LEVEL(name, level)                     \
  void Log::name(const char* tag, const char* format, ...) { \
    va_list args;                                       \
    va_start(args, format);                             \
    emit(level, tag, format, args);                     \
    va_end(args);                                       \
  }
KIVO_LOG_LEVEL(v, Level::V)
KIVO_LOG_LEVEL(d, Level::D)
KIVO_LOG_LEVEL(i, Level::I)
KIVO_LOG_LEVEL(w, Level::W)
KIVO_LOG_LEVEL(e, Level::E)
#undef KIVO_LOG_LEVEL

void Log::lf(const char* tag, const char* format, ...) {
  if (!gDebug.load()) return;
  va_list args;
  va_start(args, format);
  const std::string message = vformat(format, args);
  va_end(args);
  const std::string dir = platform::Paths::documentsDirectory();
  platform::Paths::ensureDirectory(dir);
  FILE* f = fopen(platform::Paths::join(dir, "log.txt").c_str(), "a");
  if (!f) return;
  // Splits the time into seconds and six padded digits: 1234567 microseconds print as 1.234567.
  const int64_t micros = platform::Clock::current().wallMicros();
  fprintf(f, "%lld.%06lld [%s] %s\n", static_cast<long long>(micros / 1000000),
          static_cast<long long>(micros % 1000000), tag, message.c_str());
  fclose(f);
}

void NetUtil::startNotify() {}
void NetUtil::stopNotify() {}

bool NetUtil::isNetworkAvaiable() {
  return (platform::Reachability::networkFlags() & platform::kReachabilityReachable) != 0;
}

bool NetUtil::isWiFiAvaiable() {
  const uint32_t flags = platform::Reachability::networkFlags();
  // Reachable but not through the mobile network counts as Wi-Fi.
  return (flags & platform::kReachabilityReachable) && !(flags & platform::kReachabilityIsWWAN);
}

int NetUtil::getCurrntNetType() {
  const uint32_t flags = platform::Reachability::networkFlags();
  if (!(flags & platform::kReachabilityReachable)) return kNetNone;
  return (flags & platform::kReachabilityIsWWAN) ? kNetMobile : kNetWifi;
}

std::optional<std::vector<std::string>> NetUtil::resolveDNS(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo() from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
    Log::i("biz", "Not resolved: %s", host.c_str());
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    char text[INET_ADDRSTRLEN] = {0};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
    if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
    Log::i("biz", "Resolved %d->%s", static_cast<int>(out.size()), text);
    out.push_back(text);
  }
  freeaddrinfo(res);
  // A lookup that yields no printable address is reported as a failure, so a returned list has at
  // least one entry.
  if (out.empty()) {
    Log::i("biz", "Not resolved: %s", host.c_str());
    return std::nullopt;
  }
  return out;
}

ClockUtil::ClockUtil() : baseMs_(platform::Clock::current().monotonicMs()) {}

ClockUtil& ClockUtil::shareInstance() { return platform::SharedObject<ClockUtil>::get("ClockUtil"); }
void ClockUtil::resetSharedObject() { platform::SharedObject<ClockUtil>::reset(); }

uint32_t ClockUtil::elapseRealTime() const {
  // Counts from the creation of this object and wraps to zero after 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(platform::Clock::current().monotonicMs() - baseMs_);
}

int32_t ClockUtil::getUptimeInMilliseconds() {
  return static_cast<int32_t>(platform::Clock::current().monotonicMs());
}

float DeviceUtil::systemVersion() {
  try {
    // stof() reads the leading number only, so "17.4.1" gives 17.4; text without a number throws,
    // which gives 0.
    return std::stof(platform::DeviceInfo::currentDevice().systemVersion());
  } catch (...) {
    return 0.0f;
  }
}

bool DeviceUtil::isOnPhoneCall() {
  const bool on = !platform::audio::CallCenter::sharedObject().currentCalls().empty();
  Log::i("call", "isOnPhoneCall: %d", on ? 1 : 0);
  return on;
}

std::string DeviceId::get() {
  // The vendor identifier is stable per device (the platform keeps it under the app home); its SHA-1 gives
  // the 40 hexadecimal digits the link servers expect.
  const std::string vendor = platform::DeviceInfo::currentDevice().identifierForVendor();
  // An empty vendor identifier is not hashed, since the digest would look like a real id; the
  // caller gets an empty string and the error is logged.
  std::string id = vendor.empty() ? std::string() : HashUtils::sha1HexString(vendor);
  if (StringUtil::isBlankString(id)) Log::e("biz", "fail to generate deviceId");
  return id;
}

bool StringUtil::isBlankString(const std::optional<std::string>& text) {
  if (!text) return true;
  // The unsigned type matters: isspace() is undefined for negative values, which plain char can
  // give for non-ASCII bytes. Empty text never enters the loop and counts as blank.
  for (unsigned char c : *text)
    if (!std::isspace(c)) return false;
  return true;
}
