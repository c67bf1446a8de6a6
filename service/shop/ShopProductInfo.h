#pragma once
// One product of the coin shop (id, name, exact price, currency, dates) from the product list, or made by a
// recharge screen for a custom amount, an SMS recharge or a VIP duration.
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "service/shop/DecimalNumber.h"

// One product of the coin shop, as the product list names it or as a screen makes it (a custom amount, an
// SMS recharge, a VIP duration). Every field may be absent.
class ShopProductInfo : public platform::Object {
 public:
  std::string className() const override { return "ShopProductInfo"; }

  const std::optional<std::string>& productId() const { return productId_; }
  void setProductId(std::optional<std::string> v) { productId_ = std::move(v); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  // The price of one unit, exact.
  const std::optional<DecimalNumber>& price() const { return price_; }
  void setPrice(std::optional<DecimalNumber> v) { price_ = std::move(v); }
  const std::optional<std::string>& currencyCode() const { return currencyCode_; }
  void setCurrencyCode(std::optional<std::string> v) { currencyCode_ = std::move(v); }
  const std::optional<platform::Date>& createDate() const { return createDate_; }
  void setCreateDate(std::optional<platform::Date> v) { createDate_ = v; }
  const std::optional<std::string>& store() const { return store_; }
  void setStore(std::optional<std::string> v) { store_ = std::move(v); }

 private:
  std::optional<std::string> productId_;
  std::optional<std::string> name_;
  std::optional<DecimalNumber> price_;
  std::optional<std::string> currencyCode_;
  std::optional<platform::Date> createDate_;
  std::optional<std::string> store_;
};
