/*
 * Resolves the home directory once, caches it under a mutex, and builds the standard directories
 * below it, creating each when it is asked for. The file helpers are independent of the home: one
 * replaces a file by renaming a finished temporary over it, the other reads a file whole.
 */
#include "platform/foundation/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {
platform::Mutex g_mutex;
std::string g_home GUARDED_BY(g_mutex);
}  // namespace

std::string Paths::home() {
  platform::MutexLock lock(g_mutex);
  // An empty string stands for "not resolved yet", so setHome("") makes the next call read the
  // environment again.
  if (g_home.empty()) {
    if (const char* env = std::getenv("KIVO_HOME"); env && *env) {
      g_home = env;
    } else {
      const char* h = std::getenv("HOME");
      g_home = std::string(h && *h ? h : "/tmp") + "/.kivo";
    }
  }
  return g_home;
}

void Paths::setHome(const std::string& path) {
  platform::MutexLock lock(g_mutex);
  g_home = path;
}

std::string Paths::join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

bool Paths::ensureDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The answer comes from a second look because create_directories returns false when the
  // directory was already there.
  return std::filesystem::is_directory(path, ec);
}

std::string Paths::cachesDirectory() {
  auto p = join(home(), "Library/Caches");
  ensureDirectory(p);
  return p;
}

std::string Paths::documentsDirectory() {
  auto p = join(home(), "Documents");
  ensureDirectory(p);
  return p;
}

std::string Paths::preferencesDirectory() {
  auto p = join(home(), "Library/Preferences");
  ensureDirectory(p);
  return p;
}

std::string Paths::temporaryDirectory() {
  auto p = join(home(), "tmp");
  ensureDirectory(p);
  return p;
}

bool writeFileAtomically(const std::string& path, const std::string& contents, unsigned mode) {
  // A unique temporary name per call: two threads may write the same file at once.
  std::string tmp = path + ".tmp.XXXXXX";
  // mkstemp fills in the X's in place. The temporary sits beside the target, which keeps the
  // rename within one directory.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  ::fchmod(fd, static_cast<mode_t>(mode));
  size_t off = 0;
  while (off < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + off, contents.size() - off);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    // write may accept fewer bytes than asked, so the loop goes on from the new offset.
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool readFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  // On this failure *contents is left untouched; an empty file, by contrast, succeeds and yields
  // an empty string.
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *contents = ss.str();
  return true;
}

}  // namespace platform
