#pragma once
// The coin shop model behind the recharge screens: the product list, the balance, the Alipay, UnionPay and
// SMS-charge orders and the order state on the payment gateway.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Value.h"
#include "service/shop/DecimalNumber.h"
#include "service/shop/PayGatewayClient.h"
#include "service/shop/ShopProductInfo.h"

// Posted (no sender) right after a successful balance answer's complete callback; user info
// kWapShopBalanceKey = the balance (a DecimalNumber object).
inline constexpr const char* kWapShopDidRefreshBalanceNotification = "kWapShopDidRefreshBalanceNotification";
inline constexpr const char* kWapShopBalanceKey = "kWapShopBalanceKey";

// The client of the payment gateway through which a user buys the Kv coin: the product list (plain HTTP),
// the balance, the Alipay, UnionPay and SMS-charge orders and the order state (HTTPS, each order's JSON
// text signed with the account's pay-platform token). It keeps no state between requests; each request
// completes once, through exactly one of its callbacks, on a later turn of the main loop. Main thread only.
class ShopModel : public PayGatewayClient {
 public:
  using ProductListBlock = std::function<void(const std::vector<std::shared_ptr<ShopProductInfo>>& products)>;
  using BalanceBlock = std::function<void(int64_t uid, const DecimalNumber& balance)>;
  // The SMS instruction object ("content", "des", "tel"), None when the answer's text was not JSON.
  using ChargeMessageBlock = std::function<void(const platform::Value& instruction, const std::string& orderId)>;
  using OrderStatusBlock = std::function<void(const std::string& orderId, const std::string& status)>;

  static ShopModel& sharedObject();
  static void resetSharedObject();

  ShopModel();
  std::string className() const override { return "ShopModel"; }

  // The coin products, in the list's order; an empty list when the request or the reading failed.
  void queryProductList(ProductListBlock completion);
  void queryBalanceForUser(uint32_t uid, BalanceBlock complete, ShopFailedBlock failed);
  // Starts a balance query whose answer only refreshes the observers of
  // kWapShopDidRefreshBalanceNotification: the in-app browser's end of a payment runs it for the signed-in
  // user.
  void queryBalanceAfterPayment(uint32_t uid);
  // Alipay WAP order of `count` units.
  void buyProduct(const ShopProductInfo& product, uint32_t count, uint32_t uid, const std::string& purchaseSource,
                  const std::string& purchaseDesc, const std::optional<std::string>& returnUrl,
                  ShopOrderResultBlock result, ShopFailedBlock failed);
  void buyWithUnionPayForProduct(const ShopProductInfo& product, uint32_t count, uint32_t uid,
                                 const std::string& purchaseSource, const std::string& purchaseDesc,
                                 const std::optional<std::string>& returnUrl, ShopOrderResultBlock result,
                                 ShopFailedBlock failed);
  // SMS-charge order sent from `phoneNumber`.
  void getChargeMessage(const ShopProductInfo& product, uint32_t count, uint32_t uid, const std::string& phoneNumber,
                        const std::string& purchaseSource, const std::string& purchaseDesc,
                        const std::optional<std::string>& returnUrl, ChargeMessageBlock result,
                        ShopFailedBlock failed);
  // The state of an order, as answered.
  void queryStatusForOrder(const std::string& orderId, OrderStatusBlock result, ShopFailedBlock failed);

  static constexpr const char* kAppId = "104";
  static constexpr const char* kProductSource = "com.kivo.iap.universal.wap-zhifubao";
  static constexpr const char* kProductListVersion = "1.0.0";
  static constexpr const char* kDateFormat = "yyyy'-'MM'-'dd' 'HH':'mm':'ss";

  // The products of a product-list body (outside input); exposed for the fuzz target.
  std::vector<std::shared_ptr<ShopProductInfo>> productsWithBody(const std::string& body) const;

 private:
  enum class PayMethod { Alipay, UnionPay, Sms };
  // The order object's JSON text of one pay method.
  std::string orderJson(PayMethod method, const ShopProductInfo& product, uint32_t count, uint32_t uid,
                        const std::optional<std::string>& phoneNumber, const std::string& purchaseSource,
                        const std::string& purchaseDesc, const std::optional<std::string>& returnUrl) const;
  // An Alipay or UnionPay order: the same request, checks and answer.
  void placeOrder(PayMethod method, const ShopProductInfo& product, uint32_t count, uint32_t uid,
                  const std::string& purchaseSource, const std::string& purchaseDesc,
                  const std::optional<std::string>& returnUrl, ShopOrderResultBlock result, ShopFailedBlock failed);

  platform::DateFormatter dateFormatter_;
  std::string platformText_;
};
