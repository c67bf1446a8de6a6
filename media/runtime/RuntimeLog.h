#pragma once
// Log lines of the media runtime core, in the engines' own form "[E][file(line)]:text", handed to the process
// logger. Levels: 'E' error, 'I' information, 'D' and 'V' debug.

namespace kivomobile {

void runtimeLog(char level, const char* caller, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace kivomobile

#define KIVO_RT_LOG(level, ...) ::kivomobile::runtimeLog(level, __func__, __FILE__, __LINE__, __VA_ARGS__)
