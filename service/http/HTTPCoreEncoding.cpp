/*
 * Turns text, byte buffers and open files into the forms that HTTP requests carry. The free
 * functions do the work and the class-level forms forward to them, except form encoding, which
 * lives in its class and rewrites the output of the shared percent-encoder. Both URL encoders
 * differ only in the escape set they hand to that encoder. Digests and Base64 are delegated, and
 * no call depends on an earlier one.
 */
#include "service/http/HTTPCoreEncoding.h"

#include <cctype>
#include <cstring>
#include <map>

#include "utils/codec/HashUtils.h"

namespace {

constexpr const char* kURLEscapeSet = ":/?#[]@!$&'()*+,;=";
// CR and LF would be escaped even if they were not listed, since isLegalURLCharacter refuses them.
constexpr const char* kFormEscapeSet = ":/?#[]@!$&'()*,;=+\r\n";

// Characters that may stand in a URL as they are: the unreserved and reserved characters of RFC 2396 and the
// fragment mark.
bool isLegalURLCharacter(unsigned char c) {
  if (std::isalnum(c)) return true;
  // strchr also matches the terminating zero, so without the c != 0 test a NUL byte would count as
  // legal. '%' is not in the list, so text that is already encoded gets encoded again: "%20"
  // becomes "%2520".
  return c != 0 && std::strchr("-_.!~*'();/?:@&=+$,#", c) != nullptr;
}

std::string toUpperHex(std::string hex) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// Extension (lower case) to MIME type: the types the client sends and receives.
const std::map<std::string, std::string>& mimeTable() {
  // Built once, on the first call. Keys must be lower case, because the lookup lowers the
  // extension first.
  static const std::map<std::string, std::string> table = {
      {"aac", "audio/aac"},         {"amr", "audio/amr"},       {"bmp", "image/bmp"},
      {"css", "text/css"},          {"gif", "image/gif"},       {"gz", "application/gzip"},
      {"htm", "text/html"},         {"html", "text/html"},      {"jpe", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"jpg", "image/jpeg"},      {"js", "application/javascript"},
      {"json", "application/json"}, {"m4a", "audio/mp4"},       {"mov", "video/quicktime"},
      {"mp3", "audio/mpeg"},        {"mp4", "video/mp4"},       {"pdf", "application/pdf"},
      {"png", "image/png"},         {"svg", "image/svg+xml"},   {"tif", "image/tiff"},
      {"tiff", "image/tiff"},       {"txt", "text/plain"},      {"wav", "audio/wav"},
      {"webp", "image/webp"},       {"xml", "application/xml"}, {"zip", "application/zip"},
  };
  return table;
}

}  // namespace

std::string stringByBase64Encoding(const platform::Bytes& data) { return HashUtils::base64Encoding(data); }

std::string md5HexStringWithUppercase(const platform::Bytes& data, bool uppercase) {
  std::string hex = HashUtils::dataMd5HexString(data);
  return uppercase ? toUpperHex(std::move(hex)) : hex;
}

// Reads the descriptor onward and so moves its position. The empty string of an unreadable one
// passes through unchanged in either letter case.
std::string md5HexStringWithUppercase(int fileHandle, bool uppercase) {
  std::string hex = fileMD5HexString(fileHandle);
  return uppercase ? toUpperHex(std::move(hex)) : hex;
}

std::string stringByURLEncodingWithEscapeSet(const std::string& text, const std::string& escapeSet) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up give valid indexes into kHex below.
    const auto c = static_cast<unsigned char>(ch);
    const bool escape = !isLegalURLCharacter(c) || (c != 0 && escapeSet.find(ch) != std::string::npos);
    if (escape) {
      out += '%';
      // High half first: '/' is 0x2F, giving '2' and then 'F', so "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string stringByURLEncoding(const std::string& text) {
  return stringByURLEncodingWithEscapeSet(text, kURLEscapeSet);
}

std::optional<std::string> MIMETypeAsFilePath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "dir.jpg/noext" the dot is at 3 and the
  // slash at 7, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = mimeTable().find(ext);
  if (it == mimeTable().end()) return std::nullopt;
  return it->second;
}

std::string URLStringWithDefaultScheme(const std::string& text) {
  const size_t sep = text.find("://");
  bool hasScheme = sep != std::string::npos && sep > 0 && std::isalpha(static_cast<unsigned char>(text[0]));
  for (size_t i = 0; hasScheme && i < sep; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  return hasScheme ? text : "http://" + text;
}

std::string NSDataHTTPCore::stringByBase64Encoding(const platform::Bytes& data) {
  return ::stringByBase64Encoding(data);
}

std::string NSDataHTTPCore::md5HexStringWithUppercase(bool uppercase, const platform::Bytes& data) {
  return ::md5HexStringWithUppercase(data, uppercase);
}

std::string NSFileHandleHTTPCore::md5HexStringWithUppercase(bool uppercase, int fileHandle) {
  return ::md5HexStringWithUppercase(fileHandle, uppercase);
}

std::string NSStringHTTPCore::stringByURLEncoding(const std::string& text) {
  return ::stringByURLEncoding(text);
}

std::string NSStringHTTPCore::stringByFormURLEncoding(const std::string& text) {
  // Blanks are still "%20" at this point and a real '+' is already "%2B", so the two cannot be
  // confused: "a b+c" gives "a%20b%2Bc" and then "a+b%2Bc".
  std::string escaped = stringByURLEncodingWithEscapeSet(text, kFormEscapeSet);
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    // A "%20" typed in the text has become "%2520" and does not match here, so a match is an
    // encoded blank. Adding 2 plus the loop's own step passes its three characters.
    if (escaped.compare(i, 3, "%20") == 0) {
      out += '+';
      i += 2;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::optional<std::string> NSStringHTTPCore::MIMETypeAsFilePath(const std::string& path) {
  return ::MIMETypeAsFilePath(path);
}
