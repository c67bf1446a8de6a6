#pragma once
// The payment gateway client of the VIP purchase, one per VIP recharge confirmation screen: VIP orders by
// Alipay WAP and UnionPay WAP.
#include <cstdint>
#include <optional>
#include <string>

#include "service/shop/PayGatewayClient.h"
#include "service/shop/ShopProductInfo.h"

// The payment gateway client of the VIP purchase: one per confirmation screen, not shared. It follows the
// coin shop's request conventions (signing, query text, answer parsing, error codes, callbacks on a later
// turn of the main loop) with its own application id, path and order object, and does not log the
// addresses it sends. Main thread only.
class VIPPaymodel : public PayGatewayClient {
 public:
  VIPPaymodel();
  std::string className() const override { return "VIPPaymodel"; }

  // VIP orders by Alipay WAP and by UnionPay WAP. The purchase source, channel id and pay method given do
  // not reach the request: "chId" and "payMethod" are always those of the pay method.
  void buyWithZFBForProduct(const ShopProductInfo& product, uint32_t uid, const std::string& purchaseSource,
                            const std::string& purchaseDesc, const std::optional<std::string>& returnUrl,
                            const std::string& chId, const std::string& payMethod, ShopOrderResultBlock result,
                            ShopFailedBlock failed);
  void buyWithUnionPayForProduct(const ShopProductInfo& product, uint32_t uid, const std::string& purchaseSource,
                                 const std::string& purchaseDesc, const std::optional<std::string>& returnUrl,
                                 const std::string& chId, const std::string& payMethod, ShopOrderResultBlock result,
                                 ShopFailedBlock failed);

  static constexpr const char* kAppId = "108";
  static constexpr const char* kPath = "/ut/pay.do";

 private:
  void placeOrder(const char* chId, const char* payMethod, const ShopProductInfo& product, uint32_t uid,
                  const std::string& purchaseDesc, const std::optional<std::string>& returnUrl,
                  ShopOrderResultBlock result, ShopFailedBlock failed);

  std::string platformText_;
};
