#include "ui/shell/LogExt.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Paths.h"
#include "ui/shell/DailyLogFormatter.h"
#include "ui/shell/DailyLogWriter.h"
#include "utils/database/SystemLog.h"

namespace {

platform::Mutex g_pathMutex;
std::string g_loggingFilePath GUARDED_BY(g_pathMutex);

}  // namespace

std::string LogExt::logFolder() {
  std::string folder = DailyLogWriter::logDirectory();
  if (!folder.empty()) platform::Paths::ensureDirectory(folder);  // a failure shows when the file is opened
  return folder;
}

std::string LogExt::logFileName() {
  platform::DateFormatter formatter("yyyy-MM-dd");
  return formatter.stringFromDate(platform::Date::now()) + ".log";
}

std::string LogExt::loggingFilePath() {
  platform::MutexLock hold(g_pathMutex);
  return g_loggingFilePath;
}

void LogExt::prepareForLogging() {
  auto formatter = std::make_shared<DailyLogFormatter>();
  platform::Logger::setFormatter([formatter](const platform::LogRecord& r) { return formatter->stringForFunc(r); });
  std::string path = logFolder() + logFileName();
  {
    platform::MutexLock hold(g_pathMutex);
    g_loggingFilePath = path;
  }
  platform::Logger::removeAllWriters();
  platform::Logger::addWriter(std::make_shared<platform::ConsoleLogWriter>());
  platform::Logger::addWriter(std::make_shared<DailyLogWriter>(path));
  platform::Logger::setMinimumLevel(platform::LogLevel::Info);
  // From here on the system log's lines are the application's own: they go where its log goes (the day's
  // file), not to standard error, which the terminal of a run shows.
  setSystemLogSink([](const std::string& line) { logInfo("systemLog", "%s", line.c_str()); });
  platform::dispatchAsyncMain([] { LogExt::cleanLogFiles(); });
  logInfo("+[LogExt prepareForLogging]", "-------application start-------");
}

std::optional<platform::Date> LogExt::creationDate(const std::string& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0)
    return std::nullopt;
  if (!(sx.stx_mask & (STATX_BTIME | STATX_MTIME))) return std::nullopt;
  // Not every Linux file system records a birth time; the last modification stands in for it there.
  const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  return platform::Date::fromMicros(t.tv_sec * 1000000 + t.tv_nsec / 1000);
}

void LogExt::cleanLogFiles() {
  const std::string folder = DailyLogWriter::logDirectory();
  std::vector<std::string> names;
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) {
    int err = folder.empty() ? ENOENT : errno;
    logError("+[LogExt cleanLogFiles]", "error happened when clearnLogFiles:%s", std::strerror(err));
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(dir);

  const platform::Date limit = platform::Date::now().dateByAddingTimeInterval(-kLogFileMaxAgeSeconds);
  for (const auto& name : names) {
    const std::string path = folder + name;
    auto created = creationDate(path);
    if (!created || !(*created < limit)) continue;
    // A failed removal is ignored; the walk goes on.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
}
