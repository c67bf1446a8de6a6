#pragma once
// The coin shop's loopback product-list service: the coin products that the shop model lists for recharge.
#include <memory>
#include <string>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The coin shop's product-list service on a loopback HTTP peer, written from the server's side:
//   GET /iap_list.php?app_id=com.kivo.iap.universal.wap-zhifubao&v=1.0.0
// answers the product list, a JSON array of objects with the text fields "product_id", "name", "date"
// ("yyyy-MM-dd HH:mm:ss"), "store", "price" (decimal text) and "currency_code"; another application id or
// version gets 400. Tests may replace the body with anything (a body that is not an array, an element that
// is not an object).
class ProductListHttp {
 public:
  explicit ProductListHttp(HttpPeer& peer);
  ~ProductListHttp();
  ProductListHttp(const ProductListHttp&) = delete;
  ProductListHttp& operator=(const ProductListHttp&) = delete;

  static constexpr const char* kAppId = "com.kivo.iap.universal.wap-zhifubao";
  static constexpr const char* kVersion = "1.0.0";
  // The list served unless replaced: three coin products, in CNY.
  static std::string defaultBody();
  void setBody(std::string body);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
