#pragma once
// The types the blocking HTTP requests answer with: the response, data and error options, the transfer error
// domain and the finish block.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Error.h"

// The HTTP response of a finished transfer: the final address (after redirects), status code and headers.
struct HttpURLResponse {
  std::string url;
  int statusCode = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, names as sent

  // The value of a header (case-insensitive name); empty when absent.
  std::string header(const std::string& name) const;
};

using HttpResponseOpt = std::optional<HttpURLResponse>;
using HttpDataOpt = std::optional<platform::Bytes>;
using HttpErrorOpt = std::optional<platform::Error>;

// The domain of transfer failures (codes as the phone's URL loading used them: -1001 timed out, -1003
// host not found, -1004 cannot connect, ...).
inline constexpr const char* kHttpURLErrorDomain = "NSURLErrorDomain";

// Given, on the main queue, the HTTP response or none, the data or none, and the error or none.
using HttpFinishBlock = std::function<void(const HttpResponseOpt&, const HttpDataOpt&, const HttpErrorOpt&)>;
