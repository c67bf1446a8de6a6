/*
 * Formats the message into a fixed buffer, adds level, file name and line, and passes the result
 * to the process logger; levels below the logger's minimum return before any formatting.
 */
#include "media/runtime/RuntimeLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/core/Log.h"

namespace kivomobile {

void runtimeLog(char level, const char* caller, const char* file, int line, const char* format, ...) {
  const platform::LogLevel wanted = level == 'E'   ? platform::LogLevel::Error
                                    : level == 'I' ? platform::LogLevel::Info
                                                   : platform::LogLevel::Debug;
  if (wanted < platform::Logger::minimumLevel()) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // The size bound cuts longer messages to 1023 characters and the terminating zero, so text is
  // always a complete string.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);

  const char* slash = std::strrchr(file, '/');
  const char* base = slash ? slash + 1 : file;
  switch (level) {
    case 'E':
      ::logError(caller, "[E][%.20s(%03d)]:%s", base, line, text);
      break;
    case 'I':
      ::logInfo(caller, "[I][%.20s(%03d)]:%s", base, line, text);
      break;
    default:
      ::logDebug(caller, "[%c][%.20s(%03d)]:%s", level, base, line, text);
      break;
  }
}

}  // namespace kivomobile
