#include "utils/files/FileUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "utils/codec/HashUtils.h"
#include "utils/codec/ZipUtils.h"

namespace fs = std::filesystem;

namespace {

const char* const kDirectoryNames[] = {
    "logs/",         "dbs/",         "qunlogo/",   "qun_attachments/", "user_portraits/",
    "albums/",       "attachments/", "music/",     "lyric/",           "temporary/",
    "singer_photoes/", "channel/",   "live_thumb/", "recommendchannelpics/", "StatisticReport/",
    "community_msg/", "vip_face/",   "session_card/",
};
constexpr int kKindCount = static_cast<int>(sizeof kDirectoryNames / sizeof kDirectoryNames[0]);

platform::Mutex g_mutex;
std::string g_cachedHome GUARDED_BY(g_mutex);  // the app home the cached root was derived from
std::string g_cachedRoot GUARDED_BY(g_mutex);

constexpr const char* kDefaultAttachmentHost = "127.0.0.1";
constexpr int64_t kDefaultAttachmentPort = 18080;

std::string withSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The path of a kind's directory, without creating it; empty for an unknown kind or without a cache root.
std::string localDirectoryPath(int kind) {
  if (kind < 1 || kind > kKindCount) return {};
  std::string root = FileUtils::getCacheDirectory();
  if (root.empty()) return {};
  return root + kDirectoryNames[kind - 1];
}

}  // namespace

bool FileUtils::isSafeFileName(const std::string& name) {
  if (name.empty()) return false;
  for (const std::string& form : {name, percentDecoded(name)}) {
    if (form == "." || form == "..") return false;
    if (form.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
  }
  return true;
}

namespace {

// Whether `path` lies strictly below one of the kind directories, judged on the real path of its parent.
bool isInsideAKindDirectory(const fs::path& path) {
  std::error_code ec;
  const fs::path parent = fs::canonical(path.parent_path(), ec);
  if (ec) return false;
  for (int kind = 1; kind <= kKindCount; ++kind) {
    const fs::path dir = fs::canonical(localDirectoryPath(kind), ec);
    if (ec) continue;
    auto [d, p] = std::mismatch(dir.begin(), dir.end(), parent.begin(), parent.end());
    if (d == dir.end()) return true;
  }
  return false;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
  size_t off = 0;
  while (off < size) {
    ssize_t n = ::write(fd, data + off, size - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FileUtils::getCacheDirectory() {
  // The root follows the app home, which tests point at a fresh directory; it is derived once per home.
  const std::string home = platform::Paths::home();
  platform::MutexLock lock(g_mutex);
  if (g_cachedRoot.empty() || g_cachedHome != home) {
    g_cachedRoot = withSlash(platform::Paths::cachesDirectory());
    g_cachedHome = home;
  }
  return g_cachedRoot;
}

std::string FileUtils::getLocalDirectory(int kind) {
  std::string dir = localDirectoryPath(kind);
  if (dir.empty()) return dir;
  // Made (with the directories above it) when asked for, so a file named inside it can be written. When it
  // cannot be made, the caller's own use of the path fails and says so.
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::string FileUtils::getLocalDirectoryWithName(const std::string& name) {
  std::string root = getCacheDirectory();
  if (root.empty()) return {};
  return root + name;
}

std::string FileUtils::getPublicDatabaseName() {
  std::string dir = getLocalDirectory(kLocalDirectoryDbs);
  return dir.empty() ? dir : dir + "public_to_changename.db";
}

std::string FileUtils::getPrivateDatabaseName(uint32_t uid) {
  std::string dir = getLocalDirectory(kLocalDirectoryDbs);
  return dir.empty() ? dir : dir + std::to_string(uid) + "_Others.db";
}

std::string FileUtils::getImDatabaseName(uint32_t uid) {
  std::string dir = getLocalDirectory(kLocalDirectoryDbs);
  return dir.empty() ? dir : dir + std::to_string(uid) + ".db";
}

std::string FileUtils::getCommunityDatabaseName() {
  std::string dir = getLocalDirectory(kLocalDirectoryDbs);
  return dir.empty() ? dir : dir + "Community.db";
}

bool FileUtils::isFileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string FileUtils::parseFileNameFromUrl(const std::string& url) {
  size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string FileUtils::getUserPortraitFileName(const std::string& name) {
  if (name.empty()) return {};
  // The extension is what follows the last "." of the last path component.
  std::string last = parseFileNameFromUrl(name);
  size_t dot = last.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : last.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpg") return name;
  return HashUtils::md5HexString(name) + ".jpg";
}

std::string FileUtils::getLocalFileName(int kind, const std::string& url) {
  if (kind == kLocalDirectoryAlbums) return {};
  std::string dir = getLocalDirectory(kind);
  if (dir.empty()) return {};
  std::string name = parseFileNameFromUrl(url);
  if (!FileUtils::isSafeFileName(name)) return {};
  if (kind == kLocalDirectoryUserPortraits) name = getUserPortraitFileName(name);
  if (name.empty()) return {};
  return dir + name;
}

int FileUtils::getIntFromChar(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return c;
}

std::string FileUtils::attachmentServerURL(char digestCharacter, int server) {
  const platform::Value settings = platform::Configuration::sharedObject().section("http");
  const platform::Value hostSetting = settings["attachmentHost"];
  std::string host = hostSetting.isString() && !hostSetting.asString().empty() ? hostSetting.asString()
                                                                               : kDefaultAttachmentHost;
  replaceAll(host, "{c}", std::string(1, digestCharacter));
  replaceAll(host, "{n}", std::to_string(server));
  const platform::Value portSetting = settings["attachmentPort"];
  int64_t port = portSetting.isNumber() ? portSetting.asInt() : 0;
  if (port <= 0 || port > 65535) port = kDefaultAttachmentPort;
  return "http://" + host + ":" + std::to_string(port);
}

std::string FileUtils::calculateRemoteUrlFromFile(const std::string& path, const std::string& mediaType) {
  const std::string m = HashUtils::fileMd5HexString(path);
  if (m.size() != 32) return {};
  // The last digest digit picks one of eight servers; the one before it also goes into the host name.
  const int server = getIntFromChar(static_cast<char16_t>(m[31])) % 8 + 1;
  return attachmentServerURL(m[30], server) + mediaType + "_" + m.substr(28, 2) + "/" + m.substr(26, 2) + "/" +
         m.substr(24, 2) + "/" + parseFileNameFromUrl(path);
}

std::string FileUtils::calculateRemoteImageUrlFromFile(const std::string& path) {
  return calculateRemoteUrlFromFile(path, "/upl");
}

std::string FileUtils::calculateRemoteAudioUrlFromFile(const std::string& path) {
  return calculateRemoteUrlFromFile(path, "/snd");
}

std::string FileUtils::getTempFileName(const std::string& extension) {
  std::string dir = getLocalDirectory(kLocalDirectoryTemporary);
  if (dir.empty()) return {};
  static platform::Mutex rngMutex;
  static std::mt19937 rng{std::random_device{}()};
  while (true) {
    uint32_t n;
    {
      platform::MutexLock lock(rngMutex);
      n = static_cast<uint32_t>(rng());
    }
    std::string path = dir + std::to_string(n) + extension;
    if (!isFileExists(path)) return path;
  }
}

bool FileUtils::moveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (isFileExists(to)) {
    // Moving never replaces what is already at the target.
    ec = std::make_error_code(std::errc::file_exists);
  } else {
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) {
      ec.clear();
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      if (!ec) fs::remove_all(from, ec);
    }
  }
  if (!ec) return true;
  logError("FileUtils::moveFile", "Failed to move file %s to %s, error:%s", from.c_str(), to.c_str(),
           ec.message().c_str());
  return false;
}

bool FileUtils::removeFile(const std::string& path) {
  if (path.empty() || !isFileExists(path)) return false;
  std::error_code ec;
  // Only plain files (or links themselves) inside the cache's kind directories; never a directory tree.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!ec && !fs::is_regular_file(status) && !fs::is_symlink(status))
    ec = std::make_error_code(std::errc::is_a_directory);
  else if (!ec && !isInsideAKindDirectory(fs::path(path)))
    ec = std::make_error_code(std::errc::permission_denied);
  else if (!ec)
    fs::remove(path, ec);
  if (!ec) return true;
  logError("FileUtils::removeFile", "failed to remove file:%s, error:%s", path.c_str(), ec.message().c_str());
  return false;
}

bool FileUtils::gzipCompressFile(const std::string& source, const std::string& target, bool /*withHeader*/) {
  std::string contents;
  platform::readFile(source, &contents);
  // An empty or unreadable source compresses to nothing (logged there) and leaves the target empty.
  platform::Bytes zipped = ZipUtils::gzipData(platform::Bytes(contents.begin(), contents.end()), false);
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, zipped.data(), zipped.size());
  ok = (::close(fd) == 0) && ok;
  return ok;
}

void FileUtils::clearTemporaryDirectory() {
  std::string dir = localDirectoryPath(kLocalDirectoryTemporary);
  if (dir.empty()) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
