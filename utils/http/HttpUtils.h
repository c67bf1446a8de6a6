#pragma once
// URL encoding and decoding, atomic file writes and the time-out and size settings of the blocking HTTP
// requests, for the shop, live, share and directory code.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

// URL and file helpers of the blocking HTTP requests, and their settings.
class HttpUtils {
 public:
  // Percent-encodes a text's UTF-8 bytes: only ASCII letters, digits and "-", ".", "_", "~" stay as they
  // are. A present value that is not a text gives "" and the error line "urlString class is not NSString";
  // an absent value gives "" silently.
  static std::string urlEncode(const platform::Value& value);
  static std::string urlEncode(const std::string& text);
  static std::string urlEncode(const char* text) { return urlEncode(std::string(text ? text : "")); }
  // "+" becomes a space, then percent escapes are decoded as UTF-8; nullopt when they do not decode.
  static std::optional<std::string> urlDecode(const std::string& text);
  // Writes the data atomically on the low-priority global queue, creating missing directories; the block
  // gets nullopt or the error on the main queue.
  static void writeData(const platform::Bytes& data, const std::string& path,
                        std::function<void(const std::optional<platform::Error>&)> completeBlock);

  // The text form of a value as requests send it: texts as they are, numbers in decimal (booleans as 1/0).
  static std::string textForm(const platform::Value& value);

  // Longest idle time of a request, and the connect time-out (seconds; 30 unless set).
  static double requestTimeoutInterval();
  static void setRequestTimeoutInterval(double seconds);
  // Largest answer body accepted (bytes; 64 MiB unless set); a longer one fails the transfer.
  static size_t maximumResponseSize();
  static void setMaximumResponseSize(size_t bytes);
};
