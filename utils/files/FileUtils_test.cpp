/*
 * Checks FileUtils against real files: tests build small trees under the cache root, call the
 * static functions, then compare the returned paths, what is left on disk and the captured log
 * lines. The fixture reads the cache root once per test, and most expected paths are joined from
 * it by hand. Such joined strings create nothing, so directories come from the write helper, from
 * explicit create calls or from asking FileUtils for a kind. Log counts matter as much as answers,
 * because they tell a refusal from a quiet "nothing to do".
 */
#include "utils/files/FileUtils.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "platform/core/Log.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

namespace fs = std::filesystem;

class FileUtilsTest : public kivotest::KivoTest {
 protected:
  // The base class goes first because the cache root follows the current home; root_ must be taken
  // once that home is in place.
  void SetUp() override {
    KivoTest::SetUp();
    root_ = FileUtils::getCacheDirectory();
  }
  // Makes the parent directories first, since a path joined from root_ may lie in a directory that
  // does not exist yet. It returns the path so that calls can be nested; a failed write marks the
  // test as failed but does not stop it.
  std::string write(const std::string& path, const std::string& contents) {
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(platform::writeFileAtomically(path, contents));
    return path;
  }
  // Sets the attachment server keys of the "http" section; a None value leaves the key out.
  void configureAttachmentServers(const platform::Value& host, const platform::Value& port) {
    // Leaving a key out is a different case from giving it an empty or wrongly typed value, which
    // the tests pass through here unchanged.
    platform::Value http;
    if (!host.isNone()) http.set("attachmentHost", host);
    if (!port.isNone()) http.set("attachmentPort", port);
    platform::Value root;
    root.set("http", http);
    platform::Configuration::sharedObject().setRoot(root);
  }
  kivotest::LogCapture log_;
  std::string root_;
};

TEST_F(FileUtilsTest, CacheRootIsTheCachesDirectoryWithASlash) {
  EXPECT_EQ(root_, home() + "/Library/Caches/");
  EXPECT_EQ(FileUtils::getLocalDirectoryWithName("plugin/"), root_ + "plugin/");
}

TEST_F(FileUtilsTest, EveryKindHasItsDirectoryName) {
  const char* names[] = {"logs/",          "dbs/",          "qunlogo/",      "qun_attachments/",
                         "user_portraits/", "albums/",       "attachments/",  "music/",
                         "lyric/",         "temporary/",    "singer_photoes/", "channel/",
                         "live_thumb/",    "recommendchannelpics/", "StatisticReport/", "community_msg/",
                         "vip_face/",      "session_card/"};
  // Kinds start at 1 and the array at 0, so kind 10 is checked against names[9], "temporary/".
  for (int kind = 1; kind <= 18; ++kind) EXPECT_EQ(FileUtils::getLocalDirectory(kind), root_ + names[kind - 1]) << kind;
  // 0 and 19 are the direct neighbours of the valid range, so an off-by-one in either bound shows
  // up here.
  for (int kind : {0, 19, -1, -100}) EXPECT_EQ(FileUtils::getLocalDirectory(kind), "") << kind;
}

TEST_F(FileUtilsTest, AskingForAKindsDirectoryCreatesItSoAFileCanBeWrittenThere) {
  // With the whole tree gone, a kind's directory can only appear if the missing cache root above
  // it is created too.
  kivotest::removeTree(root_);
  // Kinds that start-up does not create, and one it does, in a home without a cache tree yet.
  for (int kind : {kLocalDirectoryMusic, kLocalDirectoryRecommendChannelPics, kLocalDirectoryDbs}) {
    const std::string dir = FileUtils::getLocalDirectory(kind);
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_TRUE(platform::writeFileAtomically(dir + "f.bin", "data")) << dir;
  }
  // Naming a file or a directory by name creates nothing.
  EXPECT_FALSE(fs::exists(FileUtils::getLocalDirectoryWithName("plugin/")));
  // Lyric is a valid kind that nobody asked for: creating one kind must not create its siblings.
  EXPECT_FALSE(fs::exists(root_ + "lyric/"));
  // Where the tree cannot be made, the path is still answered.
  kivotest::removeTree(root_);
  // root_ ends in "/", so the first parent_path only drops that slash and the second drops
  // "Caches". Only the directory above the cache root is made, which leaves the name "Caches" free
  // for the next step.
  fs::create_directories(fs::path(root_).parent_path().parent_path());
  // Cutting the trailing slash gives a plain file the cache root's own name, so no directory can
  // be created below it.
  write(root_.substr(0, root_.size() - 1), "a file where the cache root should be");
  EXPECT_EQ(FileUtils::getLocalDirectory(kLocalDirectoryAlbums), root_ + "albums/");
}

TEST_F(FileUtilsTest, DatabaseFilesLiveInTheDatabaseDirectory) {
  EXPECT_EQ(FileUtils::getPublicDatabaseName(), root_ + "dbs/public_to_changename.db");
  // One uid has two databases, and only the "_Others" suffix keeps their names apart.
  EXPECT_EQ(FileUtils::getPrivateDatabaseName(12345), root_ + "dbs/12345_Others.db");
  EXPECT_EQ(FileUtils::getImDatabaseName(12345), root_ + "dbs/12345.db");
  // The largest uint32_t; formatting it as a signed number would give "-1.db".
  EXPECT_EQ(FileUtils::getImDatabaseName(4294967295u), root_ + "dbs/4294967295.db");
  EXPECT_EQ(FileUtils::getCommunityDatabaseName(), root_ + "dbs/Community.db");
}

TEST_F(FileUtilsTest, CacheRootFollowsTheAppHome) {
  std::string other = kivotest::makeTempDir();
  // The home changes while the process runs, so this fails if the cache root is computed once and
  // remembered. The original home is put back before the temporary one is deleted.
  platform::Paths::setHome(other);
  EXPECT_EQ(FileUtils::getCacheDirectory(), other + "/Library/Caches/");
  platform::Paths::setHome(home());
  EXPECT_EQ(FileUtils::getCacheDirectory(), root_);
  kivotest::removeTree(other);
}

TEST_F(FileUtilsTest, FileNameIsTheTextAfterTheLastSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/a/b/pic.png", "pic.png"},
      {"http://h/get?path=x/y.png", "y.png"},  // a slash inside the query still counts
      {"http://h/dir/", ""},
      {"plain.jpg", "plain.jpg"},
      {"", ""},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(FileUtils::parseFileNameFromUrl(url), name) << url;
}

TEST_F(FileUtilsTest, PortraitNamesKeepJpgAndHashEverythingElse) {
  EXPECT_EQ(FileUtils::getUserPortraitFileName("face.jpg"), "face.jpg");
  // The extension is matched without regard to case, but the name keeps the case it came with.
  EXPECT_EQ(FileUtils::getUserPortraitFileName("face.JPG"), "face.JPG");
  EXPECT_EQ(FileUtils::getUserPortraitFileName("avatar.png"), "4a301072dec6b6a49050e5b294cd7983.jpg");
  // ".jpeg" does not count as ".jpg", so the whole name, extension included, is hashed.
  EXPECT_EQ(FileUtils::getUserPortraitFileName("p.jpeg"), "8fa53345052cf60d6b5438e4dbe9a709.jpg");
  EXPECT_EQ(FileUtils::getUserPortraitFileName("face"), "d5ca322453f2986b752e58b11af83d96.jpg");
  // An empty name stays empty instead of becoming the digest of nothing plus ".jpg", which would
  // look like a real file.
  EXPECT_EQ(FileUtils::getUserPortraitFileName(""), "");
}

TEST_F(FileUtilsTest, LocalFileNamesOfDownloads) {
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryChannel, "http://h/logo/12.png"), root_ + "channel/12.png");
  // The portrait kind puts the name through getUserPortraitFileName, hence the same digest as for
  // "avatar.png" in the test above.
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, "http://h/p/avatar.png"),
            root_ + "user_portraits/4a301072dec6b6a49050e5b294cd7983.jpg");
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, "http://h/p/x.jpg"), root_ + "user_portraits/x.jpg");
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryAttachments, "bare"), root_ + "attachments/bare");
  // Albums is a valid kind with a directory of its own, yet it has no names for downloads.
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryAlbums, "http://h/a.jpg"), "");
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryChannel, "http://h/dir/"), "");
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, "http://h/dir/"), "");
  EXPECT_EQ(FileUtils::getLocalFileName(0, "http://h/a.jpg"), "");
}

TEST_F(FileUtilsTest, AddressesThatNameNoFileInsideTheDirectoryGiveNoPath) {
  // The third address yields ".." because the last slash is the one inside the query. The escaped
  // ones look harmless until decoded: "a%2f..%2fdbs" becomes "a/../dbs".
  const char* urls[] = {"http://h/a/..",         "http://h/a/.",          "http://h/b.png?next=/..",
                        "http://h/%2e%2e",       "http://h/%2E.",         "http://h/a%2f..%2fdbs",
                        "http://h/x%5C..%5Cdbs", "http://h/evil%00.jpg",  "..",
                        "http://h/a\\b.png"};
  for (const char* url : urls) {
    // Portraits are in the list because hashing would turn ".." into an ordinary file name; the
    // empty answer shows that the name is judged as it stood in the address.
    for (int kind : {kLocalDirectoryAttachments, kLocalDirectoryUserPortraits, kLocalDirectoryChannel})
      EXPECT_EQ(FileUtils::getLocalFileName(kind, url), "") << url << " kind " << kind;
  }
  // Dots and escapes that still name one file are kept as they are.
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryAttachments, "http://h/..a.png"), root_ + "attachments/..a.png");
  // Decoding serves the check alone: the stored name keeps "%20" and does not gain a space.
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryAttachments, "http://h/a%20b.png"),
            root_ + "attachments/a%20b.png");
}

TEST_F(FileUtilsTest, RemovingWhatAnAddressNamedNeverTakesTheCacheTree) {
  const std::string db = write(FileUtils::getImDatabaseName(12345), "db");
  const std::string picture = write(root_ + "attachments/keep.png", "p");
  // "attachments/.." is the cache root itself, which holds the databases as well as the picture.
  EXPECT_FALSE(FileUtils::removeFile(root_ + "attachments/.."));
  EXPECT_FALSE(FileUtils::removeFile(root_ + "attachments/."));
  EXPECT_FALSE(FileUtils::removeFile(root_));
  EXPECT_TRUE(FileUtils::isFileExists(db));
  EXPECT_TRUE(FileUtils::isFileExists(picture));
  EXPECT_EQ(log_->lines().size(), 3u);  // each refusal is one logged line
}

TEST_F(FileUtilsTest, RemoveFileLeavesFilesOutsideTheKindDirectoriesAlone) {
  const std::string outside = write(home() + "/Documents/notes.txt", "n");
  const std::string named = write(root_ + "plugin/p.db", "p");
  fs::create_directories(root_ + "attachments");
  // A link that sits inside a kind directory but leads out of the cache tree, for the two link
  // cases below.
  fs::create_symlink(home() + "/Documents", root_ + "attachments/docs");
  EXPECT_FALSE(FileUtils::removeFile(outside));
  // The three ".." climb from attachments to Caches, Library and then the home, so this names the
  // notes file although the text starts with a kind directory.
  EXPECT_FALSE(FileUtils::removeFile(root_ + "attachments/../../../Documents/notes.txt"));
  EXPECT_FALSE(FileUtils::removeFile(root_ + "attachments/docs/notes.txt"));  // through a link out of the tree
  // The plugin directory lies under the cache root but is not one of the numbered kinds, so its
  // files are refused too.
  EXPECT_FALSE(FileUtils::removeFile(named));
  EXPECT_TRUE(FileUtils::isFileExists(outside));
  EXPECT_TRUE(FileUtils::isFileExists(named));
  // The link itself is a plain entry of the kind directory; removing it leaves its target.
  EXPECT_TRUE(FileUtils::removeFile(root_ + "attachments/docs"));
  EXPECT_TRUE(FileUtils::isFileExists(outside));
}

TEST_F(FileUtilsTest, HexDigitValues) {
  // '/' comes just before '0' and 'g' just after 'f', so both test the edges of the digit ranges.
  // The last case shows that a wide character keeps its full code and is not cut to one byte.
  const std::pair<char16_t, int> cases[] = {{u'0', 0}, {u'9', 9}, {u'a', 10}, {u'f', 15},
                                            {u'A', 10}, {u'F', 15}, {u'g', 'g'}, {u'/', '/'},
                                            {u'\u4e2d', 0x4e2d}};
  for (const auto& [c, v] : cases) EXPECT_EQ(FileUtils::getIntFromChar(c), v) << static_cast<int>(c);
}

TEST_F(FileUtilsTest, RemoteAddressComesFromTheDigestOfTheContents) {
  // The service's own servers: the digest character as the first host label, port 80.
  configureAttachmentServers(platform::Value("{c}.img{n}.kivo.localhost"), platform::Value(80));
  // Contents chosen for the last digest digit: 0 and 8 map to server 1, 7 and f to server 8.
  struct Case {
    const char* contents;
    const char* name;
    bool image;
    const char* url;
  };
  // Worked from the last four digest bytes. For 3c e8 c3 18 the path takes the first three in
  // reverse, "c3/e8/3c", the host label is '1', the first digit of the last byte, and the server
  // comes from its second digit, 8. Images get the prefix "upl_" and audio "snd_".
  const Case cases[] = {
      {"voice-33", "a.aud", false, "http://e.img1.kivo.localhost:80/snd_09/83/e0/a.aud"},   // ...e08309e0
      {"voice-0", "b.jpg", true, "http://1.img1.kivo.localhost:80/upl_c3/e8/3c/b.jpg"},     // ...3ce8c318
      {"voice-1", "c.jpg", true, "http://2.img8.kivo.localhost:80/upl_62/42/5f/c.jpg"},     // ...5f426227
      {"voice-20", "d.aud", false, "http://0.img8.kivo.localhost:80/snd_77/c3/20/d.aud"},   // ...20c3770f
  };
  for (const auto& c : cases) {
    std::string path = write(root_ + "attachments/" + c.name, c.contents);
    EXPECT_EQ(c.image ? FileUtils::calculateRemoteImageUrlFromFile(path) : FileUtils::calculateRemoteAudioUrlFromFile(path),
              c.url);
  }
  // Without contents there is no digest, so the answer is empty and not an address built from a
  // default.
  EXPECT_EQ(FileUtils::calculateRemoteImageUrlFromFile(root_ + "attachments/missing.jpg"), "");
}

TEST_F(FileUtilsTest, AttachmentServerAddressIsConfiguration) {
  using platform::Value;
  // Nothing configured: the loopback HTTP peer, whatever the digest picks.
  std::string path = write(root_ + "attachments/b.jpg", "voice-0");  // ...3ce8c318: '1', server 1
  EXPECT_EQ(FileUtils::calculateRemoteImageUrlFromFile(path), "http://127.0.0.1:18080/upl_c3/e8/3c/b.jpg");
  EXPECT_EQ(FileUtils::attachmentServerURL('e', 8), "http://127.0.0.1:18080");

  struct Case {
    Value host;
    Value port;
    const char* url;  // of server 8 picked by 'e'
  };
  // Host and port fall back separately. An empty or non-text host gives the default host; a port
  // of 0, -1 or 65536, or one given as text, gives the default port. In the last case the host
  // "h{n}" is still used, as "h8", beside the default port.
  const Case cases[] = {
      {Value("{c}.img{n}.kivo.example"), Value(80), "http://e.img8.kivo.example:80"},
      {Value("files{n}.example.test"), Value(8080), "http://files8.example.test:8080"},  // no digest label
      {Value("{c}{c}.s{n}.x{n}"), Value(65535), "http://ee.s8.x8:65535"},              // every occurrence
      {Value(""), Value(0), "http://127.0.0.1:18080"},
      {Value(7), Value(65536), "http://127.0.0.1:18080"},
      {Value(), Value(-1), "http://127.0.0.1:18080"},
      {Value("h{n}"), Value("80"), "http://h8:18080"},
  };
  for (const auto& c : cases) {
    configureAttachmentServers(c.host, c.port);
    EXPECT_EQ(FileUtils::attachmentServerURL('e', 8), c.url) << c.url;
  }
  configureAttachmentServers(Value("files{n}.example.test"), Value(8080));
  // The configured template also reaches the full remote address: the digest of "voice-0" picks
  // server 1, so "{n}" becomes 1.
  EXPECT_EQ(FileUtils::calculateRemoteImageUrlFromFile(path), "http://files1.example.test:8080/upl_c3/e8/3c/b.jpg");
}

TEST_F(FileUtilsTest, TemporaryNamesAreFreshAndNeverCreated) {
  std::string a = FileUtils::getTempFileName(".jpg");
  std::string b = FileUtils::getTempFileName(".jpg");
  // Neither name exists on disk, so a check for existing files alone could not tell them apart;
  // the names must differ by themselves.
  EXPECT_NE(a, b);
  for (const auto& p : {a, b}) {
    EXPECT_EQ(p.rfind(root_ + "temporary/", 0), 0u) << p;
    EXPECT_EQ(p.substr(p.size() - 4), ".jpg");
    // "temporary/" has 10 characters and ".jpg" has 4, so this starts 10 past the root and drops
    // 14 from the length, leaving what lies between directory and extension.
    std::string digits = p.substr(root_.size() + 10, p.size() - root_.size() - 14);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << p;
    EXPECT_FALSE(fs::exists(p));
  }
  std::string bare = FileUtils::getTempFileName();
  EXPECT_EQ(bare.find_first_not_of("0123456789", root_.size() + 10), std::string::npos);
}

TEST_F(FileUtilsTest, ClearTemporaryDirectoryRemovesItButNamesAreStillGiven) {
  write(root_ + "temporary/x/old.bin", "old");
  FileUtils::clearTemporaryDirectory();
  // The directory itself goes, not just its contents.
  EXPECT_FALSE(fs::exists(root_ + "temporary/"));
  EXPECT_FALSE(FileUtils::getTempFileName(".aud").empty());
  FileUtils::clearTemporaryDirectory();  // nothing there: no failure
}

TEST_F(FileUtilsTest, MoveFileMovesOrLogsOneLine) {
  std::string from = write(root_ + "temporary/1.jpg", "data");
  std::string to = root_ + "attachments/1.jpg";
  // The target's directory has to exist beforehand, as moveFile does not create it.
  fs::create_directories(root_ + "attachments");
  EXPECT_TRUE(FileUtils::moveFile(from, to));
  EXPECT_FALSE(FileUtils::isFileExists(from));
  EXPECT_TRUE(FileUtils::isFileExists(to));
  EXPECT_TRUE(log_->lines().empty());

  // The first move took the source away, so this one fails for want of a file to move.
  EXPECT_FALSE(FileUtils::moveFile(from, root_ + "attachments/2.jpg"));
  auto lines = log_->lines();
  // Must be an ASSERT, because the next check reads lines[0].
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[ERROR] FileUtils::moveFile Failed to move file " + from + " to " + root_ +
                          "attachments/2.jpg, error:"),
            std::string::npos);
}

TEST_F(FileUtilsTest, MoveFileNeverReplacesAnExistingTarget) {
  std::string from = write(root_ + "a/new.txt", "new");
  std::string to = write(root_ + "a/old.txt", "old");
  // A plain POSIX rename would silently replace the target, so the refusal is a promise of
  // moveFile that callers can see.
  EXPECT_FALSE(FileUtils::moveFile(from, to));
  std::string kept;
  ASSERT_TRUE(platform::readFile(to, &kept));
  EXPECT_EQ(kept, "old");
  EXPECT_TRUE(FileUtils::isFileExists(from));
  EXPECT_EQ(log_->lines().size(), 1u);
}

TEST_F(FileUtilsTest, RemoveFileAnswersWhetherSomethingWasRemoved) {
  std::string file = write(root_ + "albums/x/y.jpg", "y");
  EXPECT_TRUE(FileUtils::removeFile(file));
  EXPECT_FALSE(FileUtils::isFileExists(file));
  // The parent directory stays even though its last file has just been removed.
  EXPECT_TRUE(FileUtils::isFileExists(root_ + "albums/x"));
  EXPECT_FALSE(FileUtils::removeFile(file));
  EXPECT_FALSE(FileUtils::removeFile(""));
  // A file already gone and an empty path answer false without a log line, unlike the refusals in
  // the tests above.
  EXPECT_TRUE(log_->lines().empty());
  // A directory is never removed, however it is named.
  write(root_ + "albums/x/z.jpg", "z");
  EXPECT_FALSE(FileUtils::removeFile(root_ + "albums/"));
  EXPECT_FALSE(FileUtils::removeFile(root_ + "albums/x"));
  EXPECT_TRUE(FileUtils::isFileExists(root_ + "albums/x/z.jpg"));
}

TEST_F(FileUtilsTest, CompressedFileIsZlibWrappedWhateverTheHeaderFlag) {
  std::string log(20000, 'x');
  std::string source = write(root_ + "logs/2026-01-01.log", log);
  std::string target = root_ + "logs/upload.zip";
  write(target, "previous contents that must go");
  EXPECT_TRUE(FileUtils::gzipCompressFile(source, target, true));
  std::string zipped;
  ASSERT_TRUE(platform::readFile(target, &zipped));
  ASSERT_GT(zipped.size(), 2u);
  // 0x78 opens a zlib stream with the usual 32 KB window, whereas a gzip file would start with
  // 0x1f, although the flag asked for a header.
  EXPECT_EQ(static_cast<uint8_t>(zipped[0]), 0x78);
  std::string back(log.size(), '\0');
  // Goes in as the room available and comes back as the number of bytes written, which is why the
  // final comparison cuts by it.
  uLongf backLen = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &backLen,
                       reinterpret_cast<const Bytef*>(zipped.data()), zipped.size()),
            Z_OK);
  EXPECT_EQ(back.substr(0, backLen), log);
}

TEST_F(FileUtilsTest, CompressingAnEmptyOrMissingSourceLeavesAnEmptyTarget) {
  std::string target = root_ + "logs/upload.zip";
  write(target, "stale");
  EXPECT_TRUE(FileUtils::gzipCompressFile(root_ + "logs/missing.log", target, false));
  // Starts non-empty so that the later comparison proves the read really replaced it.
  std::string contents = "x";
  ASSERT_TRUE(platform::readFile(target, &contents));
  EXPECT_EQ(contents, "");
  EXPECT_EQ(log_->lines().size(), 1u);  // the compressor's empty-input line

  // The source is readable here; the false comes from the target, whose directory does not exist
  // and is not created.
  EXPECT_FALSE(FileUtils::gzipCompressFile(write(root_ + "logs/a.log", "a"), root_ + "nowhere/upload.zip", false));
}

}  // namespace
