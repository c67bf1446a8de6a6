#include "utils/http/HttpTransfer.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/net/UrlTransfer.h"
#include "utils/http/HttpUtils.h"

namespace {

struct TransferState {
  HttpURLResponse response;
  bool sawHeaders = false;
  platform::Bytes body;
  size_t maximum = 0;
  bool tooLarge = false;
  double idleLimit = 30;
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  int64_t lastDown = 0;
  int64_t lastUp = 0;
  bool idleTimedOut = false;
};

bool onBody(TransferState* s, const char* data, size_t n) {
  if (s->body.size() + n > s->maximum) {
    s->tooLarge = true;
    return false;  // ends the transfer
  }
  s->body.insert(s->body.end(), data, data + n);
  s->lastActivity = std::chrono::steady_clock::now();
  return true;
}

std::string trim(std::string s) {
  const auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

void onHeader(TransferState* s, const char* data, size_t n) {
  const std::string line(data, n);
  s->lastActivity = std::chrono::steady_clock::now();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a redirect or a 100 Continue): the headers start over.
    s->response.headers.clear();
    const size_t space = line.find(' ');
    s->response.statusCode = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    s->sawHeaders = true;
    return;
  }
  const size_t colon = line.find(':');
  if (colon != std::string::npos && s->response.headers.size() < 1000)
    s->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
}

// False once nothing moved either way for longer than the idle limit.
bool onProgress(TransferState* s, int64_t down, int64_t up) {
  const auto now = std::chrono::steady_clock::now();
  if (down != s->lastDown || up != s->lastUp) {
    s->lastDown = down;
    s->lastUp = up;
    s->lastActivity = now;
    return true;
  }
  if (std::chrono::duration<double>(now - s->lastActivity).count() > s->idleLimit) {
    s->idleTimedOut = true;
    return false;  // aborts the transfer
  }
  return true;
}

int64_t urlErrorCode(platform::UrlTransferFailure failure) {
  using platform::UrlTransferFailure;
  switch (failure) {
    case UrlTransferFailure::TimedOut:
      return -1001;
    case UrlTransferFailure::BadUrl:
      return -1000;
    case UrlTransferFailure::UnsupportedUrl:
      return -1002;
    case UrlTransferFailure::CannotFindHost:
    case UrlTransferFailure::CannotFindProxy:
      return -1003;
    case UrlTransferFailure::CannotConnect:
      return -1004;
    case UrlTransferFailure::ConnectionLost:
      return -1005;
    case UrlTransferFailure::TooManyRedirects:
      return -1007;
    case UrlTransferFailure::ServerCertificateUntrusted:
      return -1202;
    case UrlTransferFailure::SecureConnectionFailed:
      return -1200;
    default:
      return -1;
  }
}

}  // namespace

std::string HttpURLResponse::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.c_str(), name.c_str(), key.size()) == 0) return value;
  return std::string();
}

std::string describeHttpError(const HttpErrorOpt& error) {
  if (!error) return "(null)";
  return "Error Domain=" + error->domain + " Code=" + std::to_string(error->code) + " \"" +
         error->description + "\"";
}

std::string loggableUrl(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

HttpTransferResult performHttpTransfer(const std::string& url, const char* method,
                                       const platform::Bytes* body, const std::vector<std::string>& headers,
                                       double timeoutSeconds) {
  HttpTransferResult result;
  platform::UrlTransfer transfer(url);
  TransferState state;
  state.maximum = HttpUtils::maximumResponseSize();
  state.idleLimit = timeoutSeconds > 0 ? timeoutSeconds : HttpUtils::requestTimeoutInterval();

  std::vector<std::string> lines = {"Expect:"};  // send bodies at once, as the phone did
  lines.insert(lines.end(), headers.begin(), headers.end());

  const long timeoutMs = static_cast<long>(state.idleLimit * 1000);
  // Proxies of the environment are used for every host, the loopback one included.
  transfer.setProxiesLoopback(true);
  transfer.setFollowsRedirects(16);
  transfer.setConnectTimeout(timeoutMs > 0 ? timeoutMs : 1L);
  transfer.setHeaderLines(lines);
  transfer.setBodyBlock([&state](const char* data, size_t length) { return onBody(&state, data, length); });
  transfer.setHeaderBlock([&state](const char* data, size_t length) { onHeader(&state, data, length); });
  transfer.setProgressBlock(
      [&state](int64_t, int64_t down, int64_t, int64_t up) { return onProgress(&state, down, up); });
  if (body) transfer.setBody(std::string(body->begin(), body->end()));
  if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "POST") != 0)
    transfer.setCustomMethod(method);

  transfer.perform();
  if (transfer.failure() == platform::UrlTransferFailure::NotSetUp) {
    result.error = platform::Error(kHttpURLErrorDomain, -1, "the transfer could not be set up");
    return result;
  }
  if (state.sawHeaders) {
    const std::string effective = transfer.effectiveUrl();
    state.response.url = effective.empty() ? url : effective;
    result.response = std::move(state.response);
  }
  if (transfer.failure() == platform::UrlTransferFailure::None) {
    result.data = std::move(state.body);
  } else if (state.idleTimedOut) {
    result.error = platform::Error(kHttpURLErrorDomain, -1001, "The request timed out.");
  } else if (state.tooLarge) {
    result.error = platform::Error(kHttpURLErrorDomain, -1103, "The answer is larger than allowed.");
  } else {
    const std::string& detail = transfer.failureDetail();
    result.error = platform::Error(kHttpURLErrorDomain, urlErrorCode(transfer.failure()),
                                   detail.empty() ? transfer.failureText() : detail);
  }
  return result;
}
