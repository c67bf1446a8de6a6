#pragma once
// The names of every file the client keeps: the cache directory tree by kind, database files, downloaded
// resources, portraits, temporary names and uploaded attachments' addresses.
#include <cstdint>
#include <string>

// Kinds of local directory under the cache root.
enum LocalDirectoryKind : int {
  kLocalDirectoryLogs = 1,
  kLocalDirectoryDbs = 2,
  kLocalDirectoryQunLogo = 3,
  kLocalDirectoryQunAttachments = 4,
  kLocalDirectoryUserPortraits = 5,
  kLocalDirectoryAlbums = 6,
  kLocalDirectoryAttachments = 7,
  kLocalDirectoryMusic = 8,
  kLocalDirectoryLyric = 9,
  kLocalDirectoryTemporary = 10,
  kLocalDirectorySingerPhotos = 11,
  kLocalDirectoryChannel = 12,
  kLocalDirectoryLiveThumb = 13,
  kLocalDirectoryRecommendChannelPics = 14,
  kLocalDirectoryStatisticReport = 15,
  kLocalDirectoryCommunityMsg = 16,
  kLocalDirectoryVipFace = 17,
  kLocalDirectorySessionCard = 18,
};

// The kinds that start-up creates, in creation order (after emptying the temporary directory), and the one
// named directory it creates last.
inline constexpr int kStartupDirectoryKinds[] = {1, 2, 5, 6, 7, 3, 4, 10, 11, 12, 15, 13, 16, 17, 18};
inline constexpr const char* kPluginDirectoryName = "plugin/";

// Names every file the client keeps outside the user defaults: the cache directory tree, the database files,
// downloaded resources, portraits, temporary names and the remote addresses of uploaded attachments.
// Directory paths end in "/". An empty answer means "no path". A kind's directory is created when it is
// asked for; nothing else here creates a directory.
class FileUtils {
 public:
  static std::string getCacheDirectory();
  // Empty for a kind outside 1 to 18. Creates the directory (and those above it) when it is missing.
  static std::string getLocalDirectory(int kind);
  // The cache root followed by `name` as given (the caller supplies the trailing "/").
  static std::string getLocalDirectoryWithName(const std::string& name);

  static std::string getPublicDatabaseName();
  static std::string getPrivateDatabaseName(uint32_t uid);
  static std::string getImDatabaseName(uint32_t uid);
  static std::string getCommunityDatabaseName();

  static bool isFileExists(const std::string& path);
  // Whether a name taken from an address may only name a file directly inside its directory: not empty, not
  // "." or "..", and neither it nor its percent-decoded form holds "/", "\\" or NUL.
  static bool isSafeFileName(const std::string& name);
  // The text after the last "/" (the whole text when there is none).
  static std::string parseFileNameFromUrl(const std::string& url);
  // A name ending in ".jpg" (any case) as it is, else the MD5 hex of the whole name plus ".jpg".
  static std::string getUserPortraitFileName(const std::string& name);
  // The local path of a downloaded resource; empty for the albums kind, an unknown kind, and a name that is
  // empty, "." or "..", or that holds (also once percent-decoded) "/", "\" or NUL.
  static std::string getLocalFileName(int kind, const std::string& url);
  // The value of a hex digit; any other character answers its own code.
  static int getIntFromChar(char16_t c);

  // The remote address of an uploaded attachment, from the MD5 of its contents; empty when it is unreadable.
  static std::string calculateRemoteUrlFromFile(const std::string& path, const std::string& mediaType);
  static std::string calculateRemoteImageUrlFromFile(const std::string& path);
  static std::string calculateRemoteAudioUrlFromFile(const std::string& path);
  // "http://host:port" of attachment server n (1 to 8) picked by the digest character c: the one address of
  // the attachment servers, for the remote addresses above and for the uploads of the HTTP service. Read from
  // the "http" section of the configuration file: "attachmentHost", where "{c}" and "{n}" stand for c and n
  // (default "127.0.0.1"), and "attachmentPort" (default 18080): the loopback HTTP peer of kivo-peers.
  static std::string attachmentServerURL(char digestCharacter, int server);

  // A path in the temporary directory where nothing exists yet; `extension` is appended as given (".jpg").
  static std::string getTempFileName(const std::string& extension = "");

  static bool moveFile(const std::string& from, const std::string& to);
  // True only when a plain file (or a link itself) inside one of the kind directories existed and was
  // removed; anything else, directories included, is left alone and answers false.
  static bool removeFile(const std::string& path);
  // Writes the zlib-compressed contents of `source` to `target`; the header flag is not consulted. True when
  // the target could be written, even if the source gave nothing to compress.
  static bool gzipCompressFile(const std::string& source, const std::string& target, bool withHeader);
  // Removes the temporary directory and everything in it; failures are ignored.
  static void clearTemporaryDirectory();
};
