/*
 * Delivers pictures by URL, from a folder of cached files or else over HTTP, and deletes cached
 * files that have grown old. A load tries the file first; on a miss the caller joins the waiters
 * for that URL, and the first of them starts the download. When it ends, downloaded stores the
 * picture and answers all the waiters. The list of waiters has no lock, so loading and delivery
 * stay on the main thread.
 */
#include "ui/widgets/ResourceLoader.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Paths.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpQueue.h"

ResourceLoader::ResourceLoader() = default;

ResourceLoader& ResourceLoader::sharedObject() {
  return platform::SharedObject<ResourceLoader>::get("ResourceLoader");
}

void ResourceLoader::resetSharedObject() { platform::SharedObject<ResourceLoader>::reset(); }

// The file name is what follows the last slash: "pics/a.png" gives "a.png". No slash, or nothing
// after it, gives no path; "." and ".." would name folders, and a zero byte would cut the path
// short in C calls.
std::optional<std::string> ResourceLoader::getResourceCachePathByURL(const std::string& url) {
  auto slash = url.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string name = url.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
    return std::nullopt;
  return FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics) + name;
}

void ResourceLoader::cleanCache() {
  platform::assertMainThread();
  sharedObject().clean();
}

void ResourceLoader::clean() {
  // The interval is measured on the monotonic clock, so a change of the wall clock cannot stretch
  // or skip it. File ages need the wall clock, as file times are kept in it.
  const int64_t nowMono = platform::Clock::current().monotonicMicros();
  if (lastCleanMonotonicMicros_ &&
      nowMono - *lastCleanMonotonicMicros_ < static_cast<int64_t>(kCleanIntervalSeconds * 1e6))
    return;
  lastCleanMonotonicMicros_ = nowMono;
  const double now = platform::Clock::current().now();
  const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics);
  std::error_code ec;
  // With an error code given, a folder that cannot be opened yields an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    struct stat st {};
    // Only plain files; the folder holds nothing else of ours.
    if (lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The age counts from the last modification, so a file written again starts afresh.
    double created = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    if (now - created > kCacheLifetimeSeconds) std::filesystem::remove(entry.path(), ec);
  }
}

void ResourceLoader::loadResourceWithURL(const std::string& url, bool cacheOnly, Completion completion) {
  platform::assertMainThread();
  sharedObject().load(url, cacheOnly, std::move(completion));
}

void ResourceLoader::load(const std::string& url, bool cacheOnly, Completion completion) {
  if (!completion) completion = [](std::shared_ptr<platform::Image>, bool) {};
  if (auto path = getResourceCachePathByURL(url)) {
    if (auto cached = platform::Image::imageWithContentsOfFile(*path)) {
      // Posted, not called directly, so the completion runs after load has returned. The false
      // says that the picture was not downloaded now.
      platform::RunLoop::main().post([completion, cached] { completion(cached, false); });
      return;
    }
  }
  if (cacheOnly) {
    platform::RunLoop::main().post([completion] { completion(nullptr, false); });
    return;
  }
  // Two loads of one URL in a row make a list of 1, which starts the download, and then of 2,
  // which only waits.
  auto& waiting = waiting_[url];
  waiting.push_back(std::move(completion));
  if (waiting.size() > 1) return;  // joins the download already running
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [url](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt&) {
        // The loader may have been replaced meanwhile; its successor has no
        // waiters for this download.
        if (!platform::SharedObject<ResourceLoader>::exists()) return;
        // Without a response the status is 0, which downloaded treats like any other failure.
        sharedObject().downloaded(url, response ? response->statusCode : 0, data);
      });
}

void ResourceLoader::downloaded(const std::string& url, int status,
                                const std::optional<std::vector<uint8_t>>& data) {
  platform::assertMainThread();
  auto it = waiting_.find(url);
  if (it == waiting_.end()) return;
  // The list is taken out before any completion runs: one that loads the same URL again then
  // starts a new list and does not change the one being walked.
  std::vector<Completion> completions = std::move(it->second);
  waiting_.erase(it);
  std::shared_ptr<platform::Image> image;
  if (status == 200 && data) image = platform::Image::imageWithData(*data);
  // Only data that decodes as a picture is written, so an error page sent with status 200 never
  // enters the cache. A failed write is logged and the waiters still get the picture.
  if (image) {
    if (auto path = getResourceCachePathByURL(url)) {
      platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics));
      if (!platform::writeFileAtomically(*path, std::string(data->begin(), data->end())))
        logError("ResourceLoader", "cannot write the cached picture %s", path->c_str());
    }
  }
  for (auto& completion : completions) completion(image, image != nullptr);
}
