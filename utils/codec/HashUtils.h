#pragma once
// The MD5 and SHA-1 digests and Base64 the account, shop, IM and plug-in code use: of texts, bytes and files,
// as lowercase hex text.
#include <string>

#include "platform/core/Types.h"

// MD5 and SHA-1 digests of texts, bytes and files as lowercase hex text, and Base64 text of bytes.
// Texts are digested as their UTF-8 bytes. An unreadable file answers an empty text.
class HashUtils {
 public:
  static std::string md5HexString(const std::string& text);
  static std::string sha1HexString(const std::string& text);
  static std::string dataMd5HexString(const platform::Bytes& data);
  static std::string fileMd5HexString(const std::string& path);
  static std::string fileSha1HexString(const std::string& path);
  // Standard alphabet, padded with "=", on one line.
  static std::string base64Encoding(const platform::Bytes& data);
};

// Digests as operations on texts, bytes and open files.
std::string stringForMD5(const std::string& text);
std::string stringForSHA1(const std::string& text);
platform::Bytes dataForMD5(const platform::Bytes& data);   // 16 bytes
platform::Bytes dataForSHA1(const platform::Bytes& data);  // 20 bytes
// Two lowercase hex digits per byte, no separator.
std::string hexString(const platform::Bytes& data);
std::string hexString(const uint8_t* data, size_t size);
// Digest of everything read from an open descriptor's position to its end, read in 1024-byte chunks.
// An invalid descriptor or a read error answers an empty text.
std::string fileMD5HexString(int fd);
std::string fileSHA1HexString(int fd);
