#pragma once
// What a URL fetch sends (address, method, header fields, idle time-out) and what came back (status and
// header fields), with the URL-loading error domains fetches end with.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/UrlError.h"

// Errors of URL loading: the transport failures a fetch can end with (codes of the phone's URL-loading
// domain, which callers compare against). The domain and the codes the platform's loader also answers are
// its own; the rest are the fetch's alone.
inline constexpr const char* kURLErrorDomain = platform::kUrlErrorDomain;
enum URLErrorCode : int64_t {
  URLErrorUnknown = platform::kUrlErrorUnknown,
  URLErrorCancelled = platform::kUrlErrorCancelled,
  URLErrorBadURL = platform::kUrlErrorBadUrl,
  URLErrorTimedOut = platform::kUrlErrorTimedOut,
  URLErrorUnsupportedURL = platform::kUrlErrorUnsupportedUrl,
  URLErrorCannotFindHost = platform::kUrlErrorCannotFindHost,
  URLErrorCannotConnectToHost = platform::kUrlErrorCannotConnectToHost,
  URLErrorNetworkConnectionLost = platform::kUrlErrorNetworkConnectionLost,
  URLErrorTooManyRedirects = platform::kUrlErrorHttpTooManyRedirects,
  URLErrorBadServerResponse = -1011,
  URLErrorRequestBodyStreamExhausted = -1021,
  URLErrorSecureConnectionFailed = -1200,
  URLErrorCannotCreateFile = -3000,
  URLErrorCannotWriteToFile = -3003,
};

// A response status of 300 or more ends a fetch with an error of this domain whose code is the status.
inline constexpr const char* kURLFetcherStatusDomain = "URLFetcherHTTPStatus";

// Header fields in the order they were set; names compare without regard to case.
class HTTPHeaderFields {
 public:
  using List = std::vector<std::pair<std::string, std::string>>;

  std::optional<std::string> value(const std::string& name) const;
  // Replaces every field of that name (nullopt removes them).
  void setValue(const std::optional<std::string>& value, const std::string& name);
  // Appends to an existing field as "old, new", else adds the field.
  void addValue(const std::string& value, const std::string& name);
  void clear() { fields_.clear(); }
  const List& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  List fields_;
};

// What a fetch sends: the address, the method and the extra header fields.
struct URLRequest {
  URLRequest() = default;
  explicit URLRequest(std::string address, std::string method = "GET")
      : url(std::move(address)), httpMethod(std::move(method)) {}

  std::string url;
  std::string httpMethod = "GET";  // a fetch with a body is sent as POST
  HTTPHeaderFields headers;
  // Seconds a transfer may stay idle (nothing sent or received) before it fails as timed out; nullopt takes
  // the fetcher service's default.
  std::optional<double> timeoutInterval;

  std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const {
    return headers.value(name);
  }
  void setValue(const std::optional<std::string>& value, const std::string& name) {
    headers.setValue(value, name);
  }
  void addValue(const std::string& value, const std::string& name) { headers.addValue(value, name); }
};

// What came back: the final status line and header fields (after redirects).
struct URLResponse {
  long statusCode = 0;
  HTTPHeaderFields headers;
  // The announced body length; -1 when the response announced none.
  int64_t expectedContentLength = -1;
  std::string url;

  std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const {
    return headers.value(name);
  }
};
