/*
 * Serves one replaceable product-list body on a loopback route once the application id and version
 * match. The constructor stores the default list before adding the route, and setBody swaps the
 * text under the mutex that the route also takes.
 */
#include "testing/peers/http/ProductListHttp.h"

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

struct ProductListHttp::State {
  platform::Mutex mutex;
  std::string body GUARDED_BY(mutex);
};

ProductListHttp::ProductListHttp(HttpPeer& peer) : state_(std::make_shared<State>()) {
  setBody(defaultBody());
  // The route may outlast this object; it then fails to lock the state and answers 503.
  std::weak_ptr<State> weak = state_;
  peer.route("GET", "/iap_list.php", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    const auto param = [&](const char* key) {
      auto found = request.queryParams.find(key);
      // A missing parameter reads as empty text, which matches neither constant and so gets 400.
      return found == request.queryParams.end() ? std::string() : found->second;
    };
    if (param("app_id") != kAppId || param("v") != kVersion) return HttpResponse::text(400, "unknown application");
    platform::MutexLock lock(state->mutex);
    return HttpResponse::json(state->body);
  });
}

ProductListHttp::~ProductListHttp() = default;

std::string ProductListHttp::defaultBody() {
  // The prices differ in form on purpose of coverage: "10.00", "30" and "0.1" give two, no and one
  // decimal places.
  return R"([{"product_id":"kvb_10","name":"10 Kv coins","date":"2013-05-01 10:00:00","store":"wap","price":"10.00","currency_code":"CNY"},)"
         R"({"product_id":"kvb_30","name":"30 Kv coins","date":"2013-05-01 10:00:00","store":"wap","price":"30","currency_code":"CNY"},)"
         R"({"product_id":"kvb_0.1","name":"Trial coin","date":"2013-06-15 08:30:05","store":"wap","price":"0.1","currency_code":"CNY"}])";
}

void ProductListHttp::setBody(std::string body) {
  platform::MutexLock lock(state_->mutex);
  // Stored without any check, so malformed JSON reaches the client unchanged.
  state_->body = std::move(body);
}

}  // namespace kivotest
