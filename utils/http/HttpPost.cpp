#include "utils/http/HttpPost.h"

#include "platform/core/Log.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpTransfer.h"

HttpDataOpt HttpPost::postToUrl(const std::string& url, const platform::Bytes& body,
                                HttpResponseOpt* response, HttpErrorOpt* error) {
  HttpTransferResult r = performHttpTransfer(url, "POST", &body, {});
  if (!r.data)
    logError("-[HttpPost postToUrl:postData:response:error:]", "[%s]:[%s]", loggableUrl(url).c_str(),
             describeHttpError(r.error).c_str());
  if (response) *response = std::move(r.response);
  if (error) *error = std::move(r.error);
  return std::move(r.data);
}

void HttpPost::postToUrlPostData(const std::string& url, const platform::Bytes& body) {
  HttpResponseOpt response;
  HttpErrorOpt error;
  HttpDataOpt data = postToUrl(url, body, &response, &error);
  if (HttpPostDelegate* d = delegate_.load()) d->onHttpPostResponse(response, data, error);
}

void HttpPost::postToUrlParams(const std::string& url, const platform::Value::Dictionary& params) {
  const std::string form = httpParamsText(params, "-[HttpPost postToUrl:params:]");
  postToUrlPostData(url, platform::Bytes(form.begin(), form.end()));
}
