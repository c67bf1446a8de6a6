#pragma once
// The encodings the HTTP transfer service builds requests with: Base64, MD5 hex of bytes or a file, URL and
// form encoding, and a file name's MIME type.
#include <optional>
#include <string>

#include "platform/core/Types.h"

// Encoding helpers used while HTTP requests are built: Base64, MD5 hex of bytes or of an open file, URL and
// form encoding, and the MIME type of a file name.

// Standard Base64 (RFC 4648) on one line, no line breaks.
std::string stringByBase64Encoding(const platform::Bytes& data);
// MD5 of the bytes as 32 hex digits, upper-case letters when `uppercase`.
std::string md5HexStringWithUppercase(const platform::Bytes& data, bool uppercase);
// MD5 of everything from the descriptor's position to its end (read in 1024-byte blocks; the descriptor is
// left at the end). Empty when the descriptor cannot be read.
std::string md5HexStringWithUppercase(int fileHandle, bool uppercase);
// Percent-encodes the UTF-8 bytes of every character of `escapeSet` and of every character that may not
// stand in a URL; everything else is kept. Hex digits are upper case.
std::string stringByURLEncodingWithEscapeSet(const std::string& text, const std::string& escapeSet);
// The same with the escape set ":/?#[]@!$&'()*+,;=".
std::string stringByURLEncoding(const std::string& text);
// The MIME type known for the file name's extension (case-insensitive); nullopt when none is known.
std::optional<std::string> MIMETypeAsFilePath(const std::string& path);

// The text as it is when it reads as a URL with a scheme ("scheme://..."), else with "http://" in front.
std::string URLStringWithDefaultScheme(const std::string& text);

// Class-level forms of the helpers above; the object comes last.
class NSDataHTTPCore {
 public:
  static std::string stringByBase64Encoding(const platform::Bytes& data);
  static std::string md5HexStringWithUppercase(bool uppercase, const platform::Bytes& data);
};

class NSFileHandleHTTPCore {
 public:
  static std::string md5HexStringWithUppercase(bool uppercase, int fileHandle);
};

class NSStringHTTPCore {
 public:
  static std::string stringByURLEncoding(const std::string& text);
  // application/x-www-form-urlencoded: blanks become "+", the text's own "+" and the reserved characters,
  // carriage return and line feed are percent-encoded.
  static std::string stringByFormURLEncoding(const std::string& text);
  static std::optional<std::string> MIMETypeAsFilePath(const std::string& path);
};
