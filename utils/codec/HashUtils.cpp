#include "utils/codec/HashUtils.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

platform::Bytes digest(const EVP_MD* md, const void* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data, size, out, &len, md, nullptr) != 1) return {};
  return platform::Bytes(out, out + len);
}

std::string digestHex(const EVP_MD* md, const void* data, size_t size) {
  auto d = digest(md, data, size);
  return hexString(d);
}

// Feeds the descriptor's remaining contents to the digest in 1024-byte reads; never holds the whole file.
std::string fdDigestHex(const EVP_MD* md, int fd) {
  if (fd < 0) return {};
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return {};
  unsigned char buf[1024];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n)) != 1) return {};
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) return {};
  return hexString(out, len);
}

std::string fileDigestHex(const EVP_MD* md, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string hex = fdDigestHex(md, fd);
  ::close(fd);
  return hex;
}

}  // namespace

std::string hexString(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0F];
  }
  return out;
}

std::string hexString(const platform::Bytes& data) { return hexString(data.data(), data.size()); }

std::string stringForMD5(const std::string& text) { return digestHex(EVP_md5(), text.data(), text.size()); }
std::string stringForSHA1(const std::string& text) { return digestHex(EVP_sha1(), text.data(), text.size()); }
platform::Bytes dataForMD5(const platform::Bytes& data) { return digest(EVP_md5(), data.data(), data.size()); }
platform::Bytes dataForSHA1(const platform::Bytes& data) { return digest(EVP_sha1(), data.data(), data.size()); }
std::string fileMD5HexString(int fd) { return fdDigestHex(EVP_md5(), fd); }
std::string fileSHA1HexString(int fd) { return fdDigestHex(EVP_sha1(), fd); }

std::string HashUtils::md5HexString(const std::string& text) { return stringForMD5(text); }
std::string HashUtils::sha1HexString(const std::string& text) { return stringForSHA1(text); }
std::string HashUtils::dataMd5HexString(const platform::Bytes& data) { return hexString(dataForMD5(data)); }
std::string HashUtils::fileMd5HexString(const std::string& path) { return fileDigestHex(EVP_md5(), path); }
std::string HashUtils::fileSha1HexString(const std::string& path) { return fileDigestHex(EVP_sha1(), path); }

std::string HashUtils::base64Encoding(const platform::Bytes& data) {
  // EVP_EncodeBlock writes one line without breaks; it takes an int length, so large inputs go in chunks
  // of a multiple of three bytes, whose texts join without padding in between.
  constexpr size_t kChunk = 3 * (1u << 20);
  const size_t total = 4 * ((data.size() + 2) / 3);
  std::string out(total + 1, '\0');  // room for the NUL that each chunk writes after its text
  size_t pos = 0;
  for (size_t off = 0; off < data.size(); off += kChunk) {
    size_t n = std::min(kChunk, data.size() - off);
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + pos), data.data() + off,
                                  static_cast<int>(n));
    if (written > 0) pos += static_cast<size_t>(written);
  }
  out.resize(pos);
  return out;
}
