#pragma once
// The process's system log on standard error, outside the levelled logger, for failures (a database that
// will not open) that must show even before logging is set up.
#include <functional>
#include <string>

// The process's system log: one line per call on standard error, outside the application's levelled logger.
// Used where a failure must be visible even before the application's logging is set up.
void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where system-log lines go instead of standard error (the application's log once it is set up, tests);
// nullptr restores standard error. Answers the sink that was installed before.
using SystemLogSink = std::function<void(const std::string& line)>;
SystemLogSink setSystemLogSink(SystemLogSink sink);
