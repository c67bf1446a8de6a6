#pragma once
// A blocking HTTP GET request on the calling thread, as the HTTP queue's tasks run it for the share, channel,
// shop and shell code.
#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "utils/http/HttpTypes.h"

class HttpGetDelegate {
 public:
  virtual ~HttpGetDelegate() = default;
  virtual void onHttpGetResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                                 const HttpErrorOpt& error) = 0;
};

// Blocking HTTP GET requests on the calling thread. Each object serves one request at a time.
class HttpGet : public platform::Object {
 public:
  std::string className() const override { return "HttpGet"; }

  HttpGetDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(HttpGetDelegate* delegate) { delegate_ = delegate; }
  // The longest wait of this object's requests (seconds); 0, the default, uses HttpUtils' time-out.
  double timeoutInterval() const { return timeoutInterval_.load(); }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

  // The data, or nullopt when the transfer failed (then one error line); no delegate call.
  HttpDataOpt getForUrl(const std::string& url, HttpResponseOpt* response, HttpErrorOpt* error);
  // Tells the delegate of the outcome, success or failure.
  void getForUrl(const std::string& url);
  void getForUrl(const std::string& url, const platform::Value::Dictionary& params);
  // Tries each address in order and tells the delegate of the first that answers with data; when none
  // does, the delegate is not called.
  void getForAnyOneInUrlList(const std::vector<std::string>& urls);
  void getForAnyOneInUrlList(const std::vector<std::string>& urls, const platform::Value::Dictionary& params);

  // "<url>?<query>".
  static std::string combineUrl(const std::string& url, const platform::Value::Dictionary& params);
  // "k1=v1&k2=v2": texts percent-encoded, numbers in decimal, keys as they are; a value of another kind
  // is left out with the error line "value <v> of <k> is not a NSString object".
  static std::string httpGetParamsWithDictionary(const platform::Value::Dictionary& params);

 private:
  void report(const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt& error);
  std::atomic<HttpGetDelegate*> delegate_{nullptr};
  std::atomic<double> timeoutInterval_{0};
};

// The query or form text of a parameter map; `caller` names the operation in error lines.
std::string httpParamsText(const platform::Value::Dictionary& params, const char* caller);
