#include "service/im/core/FileUtilsForIM.h"

#include "service/types/account/UserInfo.h"
#include "utils/files/FileUtils.h"

namespace {
constexpr int kAlbumsDirectoryKind = 6;
}

std::optional<std::string> FileUtilsForIM::getAlbumLocalFile(std::optional<int64_t> pictureId, uint32_t size,
                                                             const UserInfo* user) {
  if (!pictureId || !user || !user->uid()) return std::nullopt;
  const std::string directory = FileUtils::getLocalDirectory(kAlbumsDirectoryKind);
  if (directory.empty()) return std::nullopt;
  return directory + std::to_string(*user->uid()) + "_" + std::to_string(*pictureId) + "_" +
         std::to_string(size) + ".jpg";
}
