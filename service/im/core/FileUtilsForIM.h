#pragma once
// The local file names of the album pictures the IM side caches, one per user, picture and size, for the IM
// and user-information models and the profile screens' albums.
#include <cstdint>
#include <optional>
#include <string>

class UserInfo;

// Names of the locally cached album pictures of the IM side.
class FileUtilsForIM {
 public:
  // "<albums directory><uid>_<picture id>_<size>.jpg"; nullopt without a picture id, a user or its uid, or
  // when there is no albums directory. One picture may be cached once per size.
  static std::optional<std::string> getAlbumLocalFile(std::optional<int64_t> pictureId, uint32_t size,
                                                      const UserInfo* user);
};
