#include "utils/http/HttpTransfer.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/net/TrustedRoots.h"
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
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  bool idleTimedOut = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<TransferState*>(user);
  const size_t n = size * count;
  if (s->body.size() + n > s->maximum) {
    s->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  s->body.insert(s->body.end(), data, data + n);
  s->lastActivity = std::chrono::steady_clock::now();
  return n;
}

std::string trim(std::string s) {
  const auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<TransferState*>(user);
  const size_t n = size * count;
  const std::string line(data, n);
  s->lastActivity = std::chrono::steady_clock::now();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a redirect or a 100 Continue): the headers start over.
    s->response.headers.clear();
    const size_t space = line.find(' ');
    s->response.statusCode = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    s->sawHeaders = true;
    return n;
  }
  const size_t colon = line.find(':');
  if (colon != std::string::npos && s->response.headers.size() < 1000)
    s->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* s = static_cast<TransferState*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (down != s->lastDown || up != s->lastUp) {
    s->lastDown = down;
    s->lastUp = up;
    s->lastActivity = now;
    return 0;
  }
  if (std::chrono::duration<double>(now - s->lastActivity).count() > s->idleLimit) {
    s->idleTimedOut = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

int64_t urlErrorCode(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return -1001;
    case CURLE_URL_MALFORMAT:
      return -1000;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return -1002;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return -1003;
    case CURLE_COULDNT_CONNECT:
      return -1004;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return -1005;
    case CURLE_TOO_MANY_REDIRECTS:
      return -1007;
    case CURLE_PEER_FAILED_VERIFICATION:
      return -1202;
    case CURLE_SSL_CONNECT_ERROR:
      return -1200;
    default:
      return -1;
  }
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
  globalInit();
  HttpTransferResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = platform::Error(kHttpURLErrorDomain, -1, "the transfer could not be set up");
    return result;
  }
  TransferState state;
  state.maximum = HttpUtils::maximumResponseSize();
  state.idleLimit = timeoutSeconds > 0 ? timeoutSeconds : HttpUtils::requestTimeoutInterval();
  char errorText[CURL_ERROR_SIZE] = {};

  curl_slist* list = nullptr;
  list = curl_slist_append(list, "Expect:");  // send bodies at once, as the phone did
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());

  const long timeoutMs = static_cast<long>(state.idleLimit * 1000);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  platform::TrustedRoots::applyTo(curl);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                     body->empty() ? "" : reinterpret_cast<const char*>(body->data()));
  }
  if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "POST") != 0)
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);

  const CURLcode code = curl_easy_perform(curl);
  if (state.sawHeaders) {
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    state.response.url = effective ? effective : url;
    result.response = std::move(state.response);
  }
  if (code == CURLE_OK) {
    result.data = std::move(state.body);
  } else if (state.idleTimedOut) {
    result.error = platform::Error(kHttpURLErrorDomain, -1001, "The request timed out.");
  } else if (state.tooLarge) {
    result.error = platform::Error(kHttpURLErrorDomain, -1103, "The answer is larger than allowed.");
  } else {
    result.error = platform::Error(kHttpURLErrorDomain, urlErrorCode(code),
                                   errorText[0] ? errorText : curl_easy_strerror(code));
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}
