#pragma once
// The cache of pictures named by address that the live lists and address picture views load from.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

// Pictures named by address, kept in the cache folder "recommendchannelpics/" under their address's last
// path component. Main thread only.
class ResourceLoader {
 public:
  ResourceLoader();
  static ResourceLoader& sharedObject();
  static void resetSharedObject();

  // At most once an hour: deletes the cached files created more than an hour earlier.
  static void cleanCache();
  // The cache folder plus the address's last path component; none when the address has no "/" or the
  // component could name something outside the folder (empty, ".", "..", or holding a NUL).
  static std::optional<std::string> getResourceCachePathByURL(const std::string& url);

  // Given the picture (nullptr when there is none) and whether it came from the network.
  using Completion = std::function<void(std::shared_ptr<platform::Image> image, bool fromNetwork)>;
  // The cached picture, else (unless cacheOnly) a download through the HTTP task queue, written to the
  // cache. Requests for one address while it downloads share the download. Completes on the main queue,
  // never inside the call. An answer other than 200, or one that is no picture, completes with nullptr
  // and writes nothing.
  static void loadResourceWithURL(const std::string& url, bool cacheOnly, Completion completion);

  static constexpr double kCacheLifetimeSeconds = 3600;
  static constexpr double kCleanIntervalSeconds = 3600;

 private:
  void load(const std::string& url, bool cacheOnly, Completion completion);
  void downloaded(const std::string& url, int status, const std::optional<std::vector<uint8_t>>& data);
  void clean();
  std::map<std::string, std::vector<Completion>> waiting_;
  std::optional<int64_t> lastCleanMonotonicMicros_;
};
