#pragma once
// Image operations of the models and screens: fitting and JPEG encoding before upload, the chat markup of a
// sent image, grey copies, the photo request's uid list and the VIP emotion files' decryption.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Image.h"

// Image operations shared by the models and screens: fitting sizes and images before upload, JPEG
// encoding, the chat markup of a sent image, grey copies, image sizes, the enciphered uid list of the
// photo request and the decryption of enciphered VIP emotion files.
class ImageUtils {
 public:
  // The size scaled down (never up) to fit into the maximum, keeping its proportions.
  static platform::Size sizeForImageRestrictSize(platform::Size size, platform::Size maxSize);
  // The image redrawn at its fitted size (even when it already fits); nullptr for nullptr.
  static std::shared_ptr<platform::Image> resizeImage(const std::shared_ptr<platform::Image>& image,
                                                      int maxWidth, int maxHeight);
  // JPEG bytes at quality 0.5; nullopt for nullptr or when encoding fails.
  static std::optional<platform::Bytes> getJPEGRepresentation(const std::shared_ptr<platform::Image>& image);
  // "[zqimg]" + address + "[/zqimg]".
  static std::string formatImageTag(const std::string& url);
  // An 8-bit grey copy without alpha; nullptr for nullptr or an image below one point.
  static std::shared_ptr<platform::Image> grayImage(const std::shared_ptr<platform::Image>& image);

  // The decrypted contents of a VIP emotion file (TEA, 64 cycles, the key's first 16 bytes); empty when
  // the path or key is empty, the file cannot be read or is larger than kMaxEncipheredFileSize.
  static platform::Bytes decodeTEA(const std::string& path, const std::string& key);
  static constexpr size_t kMaxEncipheredFileSize = 32u * 1024 * 1024;

  // The size in points of the decoded image, width and height halved together (rounding down) until
  // neither exceeds the maximum; zero when the bytes are no image.
  static platform::Size getImageSize(const platform::Bytes& data, int maxAllowedSize);
  static platform::Size getImageSizeFromFile(const std::string& path, int maxAllowedSize);
  // The stored pixel width and height read from the file's headers; zero when it is no readable image.
  static platform::Size pixelDimensionsForImageAtPath(const std::string& path);

  // The uids as signed 32-bit decimals joined by ",=", RC4-enciphered under the photo uid key and written
  // as Base64; nullopt for an empty list.
  static std::optional<std::string> getDownloadPhotoEncodedUids(const std::vector<int64_t>& uids);
  // The key of the photo request's uid list (a setting; the photo server's key by default). An empty key
  // restores the default.
  static platform::Bytes photoUidKey();
  static void setPhotoUidKey(const platform::Bytes& key);
  static platform::Bytes defaultPhotoUidKey();
};
