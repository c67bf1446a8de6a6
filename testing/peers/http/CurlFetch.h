#pragma once
// libcurl as an independent client of the loopback HTTP peers, for their tests.
#include <curl/curl.h>

#include <functional>
#include <string>

namespace kivotest {

struct CurlResult {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// A request of `url` (a GET unless `setup` changes it), with no proxy and a 3 s time-out.
inline CurlResult curlFetch(const std::string& url, const std::function<void(CURL*)>& setup = {}) {
  CURL* c = curl_easy_init();
  CurlResult r;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 3000L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  if (setup) setup(c);
  r.code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(c);
  return r;
}

}  // namespace kivotest
