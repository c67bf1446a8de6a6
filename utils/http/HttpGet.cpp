/*
 * Performs GET requests on the calling thread and hands the outcome back through out-parameters or
 * through the delegate. The requests that answer the delegate run the three-argument getForUrl,
 * which does the transfer and logs failures, and then pass its results to report. The overloads
 * with parameters first build the full address and then continue as the plain ones.
 */
#include "utils/http/HttpGet.h"

#include "platform/core/Log.h"
#include "utils/http/HttpTransfer.h"
#include "utils/http/HttpUtils.h"

std::string httpParamsText(const platform::Value::Dictionary& params, const char* caller) {
  std::string text;
  for (const auto& [key, value] : params) {
    std::string pair;
    if (value.isString()) {
      pair = key + "=" + HttpUtils::urlEncode(value.asString());
    } else if (value.isNumber()) {
      pair = key + "=" + HttpUtils::textForm(value);
    } else {
      logError(caller, "value %s of %s is not a NSString object", value.debugDescription().c_str(),
               key.c_str());
      continue;  // left out with its separator
    }
    // Tests the text built so far, not the position, so a skipped first entry leaves no leading
    // "&": a bad value followed by n=5 gives "n=5".
    if (!text.empty()) text += "&";
    text += pair;
  }
  return text;
}

HttpDataOpt HttpGet::getForUrl(const std::string& url, HttpResponseOpt* response, HttpErrorOpt* error) {
  HttpTransferResult r = performHttpTransfer(url, "GET", nullptr, {}, timeoutInterval_.load());
  if (!r.data)
    logError("-[HttpGet getForUrl:response:error:]", "[%s]:[%s]", loggableUrl(url).c_str(),
             describeHttpError(r.error).c_str());
  // The moves empty r, so the error line above has to be written first. Either pointer may be null
  // when the caller does not want that part.
  if (response) *response = std::move(r.response);
  if (error) *error = std::move(r.error);
  return std::move(r.data);
}

void HttpGet::getForUrl(const std::string& url) {
  HttpResponseOpt response;
  HttpErrorOpt error;
  HttpDataOpt data = getForUrl(url, &response, &error);
  report(response, data, error);
}

void HttpGet::getForUrl(const std::string& url, const platform::Value::Dictionary& params) {
  getForUrl(combineUrl(url, params));
}

void HttpGet::getForAnyOneInUrlList(const std::vector<std::string>& urls) {
  // Failed addresses leave only their error lines; an empty list does nothing at all.
  for (const std::string& url : urls) {
    HttpResponseOpt response;
    HttpErrorOpt error;
    HttpDataOpt data = getForUrl(url, &response, &error);
    if (data) {
      report(response, data, error);
      return;
    }
  }
}

void HttpGet::getForAnyOneInUrlList(const std::vector<std::string>& urls,
                                    const platform::Value::Dictionary& params) {
  std::vector<std::string> combined;
  combined.reserve(urls.size());
  for (const auto& url : urls) combined.push_back(combineUrl(url, params));
  getForAnyOneInUrlList(combined);
}

std::string HttpGet::combineUrl(const std::string& url, const platform::Value::Dictionary& params) {
  // The "?" is added even when the parameters give no text.
  return url + "?" + httpGetParamsWithDictionary(params);
}

std::string HttpGet::httpGetParamsWithDictionary(const platform::Value::Dictionary& params) {
  return httpParamsText(params, "+[HttpGet httpGetParamsWithDictionary:]");
}

void HttpGet::report(const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt& error) {
  // Loads the pointer once, so the null check and the call use the same delegate even if another
  // thread sets a new one in between.
  if (HttpGetDelegate* d = delegate_.load()) d->onHttpGetResponse(response, data, error);
}
