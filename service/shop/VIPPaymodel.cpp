/*
 * Turns a VIP purchase into one signed order request for the payment gateway. The two public
 * methods differ only in the channel and pay method texts they pass to placeOrder, which builds
 * the order and leaves signing and sending to the inherited sendSigned. The answer is read by the
 * inherited handleOrderAnswer, as for the coin shop's Alipay and UnionPay orders.
 */
#include "service/shop/VIPPaymodel.h"
#include "platform/core/MainThread.h"

#include <nlohmann/json.hpp>

VIPPaymodel::VIPPaymodel() : PayGatewayClient(false), platformText_(platformText()) {}

void VIPPaymodel::buyWithZFBForProduct(const ShopProductInfo& product, uint32_t uid, const std::string&,
                                       const std::string& purchaseDesc, const std::optional<std::string>& returnUrl,
                                       const std::string&, const std::string&, ShopOrderResultBlock result,
                                       ShopFailedBlock failed) {
  platform::assertMainThread();
  placeOrder("zfb", "WapAlipay", product, uid, purchaseDesc, returnUrl, std::move(result), std::move(failed));
}

void VIPPaymodel::buyWithUnionPayForProduct(const ShopProductInfo& product, uint32_t uid, const std::string&,
                                            const std::string& purchaseDesc,
                                            const std::optional<std::string>& returnUrl, const std::string&,
                                            const std::string&, ShopOrderResultBlock result, ShopFailedBlock failed) {
  platform::assertMainThread();
  placeOrder("Unionpay", "Wap", product, uid, purchaseDesc, returnUrl, std::move(result), std::move(failed));
}

// User 0 is refused before anything is built or sent. Product fields that are absent are left out
// of the order.
void VIPPaymodel::placeOrder(const char* chId, const char* payMethod, const ShopProductInfo& product, uint32_t uid,
                             const std::string& purchaseDesc, const std::optional<std::string>& returnUrl,
                             ShopOrderResultBlock result, ShopFailedBlock failed) {
  char buf[512];
  // The description goes with the error callbacks; a very long product id is cut to fit the
  // buffer.
  snprintf(buf, sizeof buf, "buy product:%s for user:%u",
           product.productId() ? product.productId()->c_str() : "(null)", uid);
  const std::string description = buf;
  if (uid == 0) {
    callFailedBlockErrorCodeDescription(failed, kShopErrorNoUser, description);
    return;
  }
  nlohmann::json order = nlohmann::json::object();
  order["chId"] = chId;
  order["payMethod"] = payMethod;
  // nlohmann::json expects UTF-8 strings, so this file must stay in that encoding. As the name is
  // fixed, the product's own name travels in "prodDesc".
  order["prodName"] = "vip充值";
  // "amount" is the price of the product as it stands, with no count to multiply by; in the coin
  // shop's UnionPay order the same key holds the number of units.
  if (product.price()) order["amount"] = product.price()->stringValue();
  if (product.currencyCode()) order["payUnit"] = *product.currencyCode();
  // The category travels as a JSON text inside the order, not as a nested object.
  order["category"] = compactJson({{"UserAgent", platformText_}, {"desc", purchaseDesc}});
  if (product.name()) order["prodDesc"] = *product.name();
  if (product.productId()) order["prodId"] = *product.productId();
  // The user id is plain text here, not the nested object that coin orders use.
  order["userId"] = std::to_string(uid);
  if (returnUrl) order["returnUrl"] = *returnUrl;
  sendSigned(kPath, kAppId, compactJson(order), description, failed,
             [description, result, failed](const platform::Value& data) {
               handleOrderAnswer(data, description, result, failed);
             });
}
