#pragma once
// One blocking HTTP transfer (a UrlTransfer) under the HTTP request objects and the shop, statistics and
// shell code, with the log-safe texts of its errors and addresses.
#include <string>
#include <vector>

#include "utils/http/HttpTypes.h"

// One blocking HTTP transfer (a platform::UrlTransfer) on the calling thread: no cached answers, redirects
// followed (HTTP and HTTPS only), the request time-out of HttpUtils (or `timeoutSeconds` when above 0) as the
// longest idle time and the connect time-out, answers longer than HttpUtils' maximum refused. Data is
// present exactly when the transfer succeeded, whatever the status.
struct HttpTransferResult {
  HttpResponseOpt response;
  HttpDataOpt data;
  HttpErrorOpt error;
};

HttpTransferResult performHttpTransfer(const std::string& url, const char* method,
                                       const platform::Bytes* body, const std::vector<std::string>& headers,
                                       double timeoutSeconds = 0);

// "Error Domain=<domain> Code=<code> \"<description>\"", for log lines.
std::string describeHttpError(const HttpErrorOpt& error);
// The address without its query and fragment, for log lines: queries may carry tokens.
std::string loggableUrl(const std::string& url);
