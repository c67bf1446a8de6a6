/*
 * Formats log lines and failed assertions in stack buffers and sends them to MediaLogWrite, which
 * hands them to the host, or to stderr while none is registered. The minimum level is tested in
 * MediaLog only, so a direct MediaLogWrite reaches the host at any level.
 */
#include "media/base/MediaLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "media/base/MediaPlatform.h"

void MediaLog(int32_t level, int32_t module, const char* format, ...) {
  if (level < kMediaLogMinimumLevel || !format) return;
  char buffer[512] = {};
  va_list args;
  va_start(args, format);
  // Cuts the text to 511 characters and ends it with a zero.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  MediaLogWrite(static_cast<uint32_t>(level), module, buffer);
}

void LibAssert(int condition, const char* path, const char* function, const char* format, ...) {
  // Only the lowest bit counts: 2 fails, 3 holds.
  if (condition & 1) return;
  char buffer[1024] = {};
  snprintf(buffer, sizeof buffer, "LibAssert : [%s] [%s], info: ", path ? path : "", function ? function : "");
  // Written out before the buffer is used again for the info text.
  MediaLogWrite(kMediaLogAssert, 0, buffer);
  buffer[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
  }
  buffer[sizeof buffer - 1] = 0;
  MediaLogWrite(kMediaLogAssert, 0, buffer);
}

std::string MediaLogConsoleLine(uint32_t level, int32_t module, const char* text) {
  const char* tag = nullptr;
  switch (level) {
    case 1: tag = "DBUG "; break;
    case 2: tag = "INFO "; break;
    case 3:
    case 4: tag = "ERRO "; break;
    case 5: tag = "ASRT "; break;
    default: return {};
  }
  std::string line = tag;
  line += "[Audio Module:" + std::to_string(module) + "] ";
  for (const char* p = text; p && *p; ++p)
    if (*p != '\n') line += *p;
  return line;
}

void MediaLogWrite(uint32_t level, int32_t module, const char* text) {
  if (!text) return;
  if (MediaHostCallback host = PlatGetHostCallback()) {
    // Points at the caller's text, often a stack buffer that is gone once the call returns.
    MediaLogRecord record{static_cast<int32_t>(level), module, text};
    host(kHostEventLog, &record);
    return;
  }
  std::string line = MediaLogConsoleLine(level, module, text);
  if (line.empty()) return;
  line += '\n';
  fputs(line.c_str(), stderr);  // one call, so concurrent lines do not interleave
}
