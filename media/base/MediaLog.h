#pragma once
// The media library's log: a levelled printf-style call tagged with a module id, a non-fatal assertion, and
// the one sink both end in (the host's event callback, or the console before the host has registered).
#include <cstdint>
#include <string>

// Levels: 0 verbose tracing (never written), 1 debug, 2 information, 3 error, 4 error of a platform call,
// 5 assertion.
enum MediaLogLevel : int32_t {
  kMediaLogTrace = 0,
  kMediaLogDebug = 1,
  kMediaLogInfo = 2,
  kMediaLogError = 3,
  kMediaLogPlatformError = 4,
  kMediaLogAssert = 5,
};

// Calls below this level are dropped by MediaLog.
inline constexpr int32_t kMediaLogMinimumLevel = 1;

// What the host receives with a log line (host event 6). The text is valid only during the call.
struct MediaLogRecord {
  int32_t level;
  int32_t module;
  const char* text;
};

void MediaLog(int32_t level, int32_t module, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Logs "LibAssert : [path] [function], info: " and then the info text, both at level 5 and module 0, when
// the condition's lowest bit is clear; then returns so the caller goes on.
void LibAssert(int condition, const char* path, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void MediaLogWrite(uint32_t level, int32_t module, const char* text);

// The console form of a line written before the host has registered: the level tag, then
// "[Audio Module:<module>] <text>" with every line break removed. Empty for levels that are not written.
std::string MediaLogConsoleLine(uint32_t level, int32_t module, const char* text);
