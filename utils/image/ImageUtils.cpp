#include "utils/image/ImageUtils.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Paths.h"
#include "utils/codec/HashUtils.h"
#include "utils/image/PhotoUidCipher.h"
#include "utils/image/TeaDecrypt.h"

namespace {

constexpr int kVipFaceCycles = 64;

platform::Mutex gKeyMutex;
platform::Bytes gPhotoUidKey GUARDED_BY(gKeyMutex);  // empty: the default

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

platform::Size ImageUtils::sizeForImageRestrictSize(platform::Size size, platform::Size maxSize) {
  const float fw = maxSize.width / size.width;
  const float fh = maxSize.height / size.height;
  float f = fw < fh ? fw : fh;
  f = 1.0f < f ? 1.0f : f;
  return {finiteOrZero(size.width * f), finiteOrZero(size.height * f)};
}

std::shared_ptr<platform::Image> ImageUtils::resizeImage(const std::shared_ptr<platform::Image>& image,
                                                         int maxWidth, int maxHeight) {
  if (!image) return nullptr;
  const platform::Size fitted =
      sizeForImageRestrictSize(image->size(), {static_cast<float>(maxWidth), static_cast<float>(maxHeight)});
  return image->imageByRedrawingAtSize(fitted);
}

std::optional<platform::Bytes> ImageUtils::getJPEGRepresentation(
    const std::shared_ptr<platform::Image>& image) {
  if (!image) return std::nullopt;
  return image->jpegRepresentation(0.5);
}

std::string ImageUtils::formatImageTag(const std::string& url) { return "[zqimg]" + url + "[/zqimg]"; }

std::shared_ptr<platform::Image> ImageUtils::grayImage(const std::shared_ptr<platform::Image>& image) {
  if (!image) return nullptr;
  return image->grayImage();
}

platform::Bytes ImageUtils::decodeTEA(const std::string& path, const std::string& key) {
  if (path.empty() || key.empty()) return {};
  // The key as a C text: its bytes up to the first zero byte.
  const std::string keyBytes = key.substr(0, key.find('\0'));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && static_cast<uint64_t>(info.st_size) > kMaxEncipheredFileSize) {
    std::fclose(file);
    return {};
  }
  platform::Bytes out;
  uint8_t piece[1024];
  while (true) {
    const size_t n = std::fread(piece, 1, sizeof piece, file);
    if (n == 0) break;
    if (out.size() + n > kMaxEncipheredFileSize) {
      out.clear();
      break;
    }
    TEADecryptBuffer(piece, n, keyBytes, out, kVipFaceCycles);
    if (std::feof(file)) break;
  }
  std::fclose(file);
  return out;
}

platform::Size ImageUtils::getImageSize(const platform::Bytes& data, int maxAllowedSize) {
  const auto image = platform::Image::imageWithData(data);
  if (!image) return {};
  const platform::Size points = image->size();
  int w = static_cast<int>(points.width);
  int h = static_cast<int>(points.height);
  const int maximum = maxAllowedSize < 0 ? 0 : maxAllowedSize;
  while (w > maximum || h > maximum) {
    w /= 2;
    h /= 2;
  }
  return {static_cast<float>(w), static_cast<float>(h)};
}

platform::Size ImageUtils::getImageSizeFromFile(const std::string& path, int maxAllowedSize) {
  std::string contents;
  if (!platform::readFile(path, &contents)) return {};
  return getImageSize(platform::Bytes(contents.begin(), contents.end()), maxAllowedSize);
}

platform::Size ImageUtils::pixelDimensionsForImageAtPath(const std::string& path) {
  const auto size = platform::Image::pixelSizeOfFile(path);
  if (!size) return {};
  return {static_cast<float>(size->width), static_cast<float>(size->height)};
}

std::optional<std::string> ImageUtils::getDownloadPhotoEncodedUids(const std::vector<int64_t>& uids) {
  if (uids.empty()) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < uids.size(); ++i) {
    if (i) text += ",=";
    text += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(uids[i])));
  }
  return HashUtils::base64Encoding(rc4EncipherPhotoUids(text, photoUidKey()));
}

platform::Bytes ImageUtils::defaultPhotoUidKey() {
  return {0x9f, 0x1c, 0x7d, 0x04, 0xe8, 0xb3, 0xa5, 0xf6, 0xc0, 0xd9, 0xe7, 0xb1, 0x8a, 0x4f, 0x2c, 0x5d};
}

platform::Bytes ImageUtils::photoUidKey() {
  platform::MutexLock lock(gKeyMutex);
  return gPhotoUidKey.empty() ? defaultPhotoUidKey() : gPhotoUidKey;
}

void ImageUtils::setPhotoUidKey(const platform::Bytes& key) {
  platform::MutexLock lock(gKeyMutex);
  gPhotoUidKey = key;
}
