#pragma once
// A blocking HTTP POST request on the calling thread, as the HTTP queue's tasks run it.
#include <atomic>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "utils/http/HttpTypes.h"

class HttpPostDelegate {
 public:
  virtual ~HttpPostDelegate() = default;
  virtual void onHttpPostResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                                  const HttpErrorOpt& error) = 0;
};

// Blocking HTTP POST requests on the calling thread; the body goes as given, with no content type of its
// own (form bodies are sent as application/x-www-form-urlencoded).
class HttpPost : public platform::Object {
 public:
  std::string className() const override { return "HttpPost"; }

  HttpPostDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(HttpPostDelegate* delegate) { delegate_ = delegate; }

  // The data, or nullopt when the transfer failed (then one error line); no delegate call.
  HttpDataOpt postToUrl(const std::string& url, const platform::Bytes& body, HttpResponseOpt* response,
                        HttpErrorOpt* error);
  // Tell the delegate of the outcome, success or failure.
  void postToUrlPostData(const std::string& url, const platform::Bytes& body);
  // The form text of the map (as HttpGet::httpGetParamsWithDictionary builds it) as the body.
  void postToUrlParams(const std::string& url, const platform::Value::Dictionary& params);

 private:
  std::atomic<HttpPostDelegate*> delegate_{nullptr};
};
