/*
 * Tests how the picture cache names its files and cleans itself once an hour, using real files in
 * the cache folder and no download. Ages are reckoned from the fixture's clock: cachedFile
 * backdates a file against it, and the tests advance it instead of waiting. The order of steps
 * matters in the cleaning test, because a clean that has run blocks the next one for an hour.
 */
#include "ui/widgets/ResourceLoader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "utils/files/FileUtils.h"

namespace {

class ResourceLoaderTest : public kivotest::KivoTest {
 protected:
  std::string folder() { return FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics); }
  // A cached file whose modification time lies `age` seconds before the clock's now.
  std::string cachedFile(const std::string& name, double age) {
    platform::Paths::ensureDirectory(folder());
    std::string path = folder() + name;
    EXPECT_TRUE(platform::writeFileAtomically(path, "x"));
    double when = platform::Clock::current().now() - age;
    struct timespec times[2];
    // The cast drops the fraction of a second, so a file can be almost a second older than asked.
    // An age of 3599 still stays below 3600, and 3601 stays above it.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }
};

TEST_F(ResourceLoaderTest, CachePathIsTheLastPathComponentInsideTheFolder) {
  // The folder name with its closing slash is 21 characters, and that slash lets a file name be
  // appended directly.
  EXPECT_EQ(folder().substr(folder().size() - 21), "recommendchannelpics/");
  struct Case {
    std::string url;
    std::optional<std::string> name;
  };
  // A query stays part of the name. The NUL case passes its length of 16, since a plain literal
  // would end at the NUL and leave the usable name "a".
  const Case cases[] = {
      {"http://h/a/b.png", "b.png"},   {"http://h/a/b.png?size=2", "b.png?size=2"},
      {"http://h/%2e%2e", "%2e%2e"},  // a name with percent signs, not a parent folder
      {"abc", std::nullopt},           {"", std::nullopt},
      {"http://h/a/", std::nullopt},   {"http://h/a/.", std::nullopt},
      {"http://h/a/..", std::nullopt}, {std::string("http://h/a\0b.png", 16), std::nullopt},
  };
  for (const Case& c : cases) {
    auto path = ResourceLoader::getResourceCachePathByURL(c.url);
    if (c.name) {
      EXPECT_EQ(path, folder() + *c.name) << c.url;
    } else {
      EXPECT_EQ(path, std::nullopt) << c.url;
    }
  }
}

TEST_F(ResourceLoaderTest, CleanCacheDeletesFilesOlderThanAnHourAtMostOnceAnHour) {
  // The two files lie one second to either side of the 3600-second lifetime.
  std::string old = cachedFile("old.png", 3601);
  std::string fresh = cachedFile("fresh.png", 3599);
  ResourceLoader::cleanCache();
  EXPECT_FALSE(FileUtils::isFileExists(old));
  EXPECT_TRUE(FileUtils::isFileExists(fresh));

  // Within the hour a second clean does nothing, even for a file that has aged past the limit.
  clock().advanceSeconds(3599);
  std::string later = cachedFile("later.png", 4000);
  ResourceLoader::cleanCache();
  EXPECT_TRUE(FileUtils::isFileExists(later));
  EXPECT_TRUE(FileUtils::isFileExists(fresh));

  // Now 3600 seconds have passed since the first clean, so another may run. By then fresh.png is
  // about 7199 seconds old and goes as well.
  clock().advanceSeconds(1);
  ResourceLoader::cleanCache();
  EXPECT_FALSE(FileUtils::isFileExists(later));
  EXPECT_FALSE(FileUtils::isFileExists(fresh));
}

TEST_F(ResourceLoaderTest, CleanCacheWithoutAFolderFindsNothingToRemove) {
  ResourceLoader::cleanCache();
  // Asking for the folder makes it: it is there, empty.
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

}  // namespace
