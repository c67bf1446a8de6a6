/*
 * Builds the shop's gateway requests, checks the answers and hands the results to callbacks. The
 * product list is a plain URL query whose body productsWithBody reads; the balance, order and
 * order state requests pass JSON text to the inherited sendSigned, with a handler that reads
 * fields out of the answer. orderJson builds the order text for the three pay methods, and
 * placeOrder carries the two that share an answer format. Results read here are copied into a
 * block queued on the main loop, so a caller's callback does not run inside the answer handler.
 */
#include "service/shop/ShopModel.h"

#include <nlohmann/json.hpp>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/shop/ShopConfig.h"
#include "utils/http/HttpTransfer.h"
#include "utils/http/HttpUtils.h"
#include "utils/values/NSDictionaryUtils.h"

namespace {

constexpr const char* kBalancePath = "/ut/kvb/balance/query.do";
constexpr const char* kRechargePath = "/ut/wap/recharge.do";
constexpr const char* kOrderStatePath = "/ut/wap/query.do";
constexpr const char* kProductListPath = "/iap_list.php";
// Compared without regard to case, and only with balance answers; the SMS order answer is checked
// against kExpectedOrderState instead.
constexpr const char* kExpectedBalanceState = "CODE_SUCCESS";

// The format must take a %s and then a %u, in that order. A missing text prints as "(null)", so no
// product id and user 42 give "buy product:(null) for user:42". Output beyond 511 characters is
// cut off, still terminated.
std::string descriptionOf(const char* format, const std::optional<std::string>& text, uint32_t uid) {
  char buf[512];
  snprintf(buf, sizeof buf, format, text ? text->c_str() : "(null)", uid);
  return buf;
}

// Turns a value that is not a string into nullopt, so callers have one case for a field they
// cannot use.
std::optional<std::string> stringOf(const platform::Value& dict, const char* key) {
  const platform::Value v = NSDictionaryUtils::stringSafeGet(dict, key);
  if (!v.isString()) return std::nullopt;
  return v.asString();
}

}  // namespace

ShopModel& ShopModel::sharedObject() { return platform::SharedObject<ShopModel>::get("ShopModel"); }
void ShopModel::resetSharedObject() { platform::SharedObject<ShopModel>::reset(); }

// The quoted parts of kDateFormat are literal separators, so it reads dates such as "2014-05-01
// 12:30:00". The platform text is fetched once here and reused in each order's category.
ShopModel::ShopModel() : PayGatewayClient(true), dateFormatter_(kDateFormat), platformText_(platformText()) {}

// Must run on the main thread, also when called from an answer handler. A body that is not a JSON
// array gives an empty list; a bad element ends the reading early but keeps what was read.
std::vector<std::shared_ptr<ShopProductInfo>> ShopModel::productsWithBody(const std::string& body) const {
  platform::assertMainThread();
  std::vector<std::shared_ptr<ShopProductInfo>> products;
  const std::optional<platform::Value> list = platform::Value::fromJson(body);
  if (!list || !list->isArray()) {
    logError("-[ShopModel queryProductList:]", "parsing product list failed:%s", "the answer is not a JSON array");
    return products;
  }
  for (const platform::Value& element : list->asArray()) {
    if (!element.isDictionary()) {
      // Reading stops at the first element that is not an object; the products before it stay.
      logError("-[ShopModel queryProductList:]", "parsing product list failed:%s",
               ("element " + std::to_string(products.size()) + " is not an object").c_str());
      break;
    }
    // A product is added even when fields are missing: a field that is not a string, or a price
    // that does not parse, stays absent, so users of the list must test each optional.
    auto product = std::make_shared<ShopProductInfo>();
    product->setProductId(stringOf(element, "product_id"));
    product->setName(stringOf(element, "name"));
    if (auto date = stringOf(element, "date")) product->setCreateDate(dateFormatter_.dateFromString(*date));
    product->setStore(stringOf(element, "store"));
    if (auto price = stringOf(element, "price")) product->setPrice(DecimalNumber::fromString(*price));
    product->setCurrencyCode(stringOf(element, "currency_code"));
    products.push_back(std::move(product));
  }
  return products;
}

void ShopModel::queryProductList(ProductListBlock completion) {
  platform::assertMainThread();
  const std::string query = "app_id=" + HttpUtils::urlEncode(kProductSource) +
                            "&v=" + HttpUtils::urlEncode(kProductListVersion);
  const std::string url = ShopConfig::current().productListHost + kProductListPath + "?" + query;
  // The handler needs the formatter in this object, so it holds a shared reference that keeps the
  // model alive until the answer comes, even if resetSharedObject drops the shared one meanwhile.
  // This requires the model to be owned by a shared_ptr.
  auto self = std::static_pointer_cast<ShopModel>(shared_from_this());
  getForUrl(url, [self, completion](const HttpDataOpt& body, const HttpErrorOpt& error) {
    std::vector<std::shared_ptr<ShopProductInfo>> products;
    if (body)
      products = self->productsWithBody(std::string(body->begin(), body->end()));
    else
      logError("-[ShopModel queryProductList:]", "query product list for appId:%s of version:%s failed:%s",
               kProductSource, kProductListVersion, describeHttpError(error).c_str());
    // Runs on success and failure alike, so the completion cannot tell a failed request from an
    // empty product list.
    platform::dispatchAsyncMain([completion, products = std::move(products)] {
      if (completion) completion(products);
    });
  });
}

void ShopModel::queryBalanceForUser(uint32_t uid, BalanceBlock complete, ShopFailedBlock failed) {
  platform::assertMainThread();
  // Large enough for any uid: 23 characters of text, at most 10 digits and the terminator make 34.
  char buf[64];
  snprintf(buf, sizeof buf, "query balance for user:%u", uid);
  const std::string description = buf;
  // User 0 means nobody is signed in, so the call fails here and no request is sent.
  if (uid == 0) {
    callFailedBlockErrorCodeDescription(failed, kShopErrorNoUser, description);
    return;
  }
  const std::string json = compactJson({{"kivouid", std::to_string(uid)}});
  // The failure block is passed on to sendSigned and also captured, since the handler reports the
  // errors it finds in the answer itself. The handler does not capture the model, so it does not
  // depend on its lifetime.
  sendSigned(kBalancePath, kAppId, json, description, failed, [description, complete, failed](const platform::Value& data) {
    const std::optional<std::string> state = textField(data, "statusCode");
    if (!state || !sameIgnoringCase(*state, kExpectedBalanceState)) {
      logError("-[ShopModel queryBalanceForUser:]", "status code:%s", orNull(state).c_str());
      callFailedBlockErrorCodeDescription(failed, kShopErrorStatus, description);
      return;
    }
    // "kivouid" is a number or a numeric text; anything else reads as 0.
    int64_t answeredUid = 0;
    if (const std::optional<std::string> text = textField(data, "kivouid")) {
      // Accepts whole, non-negative numbers only. The limit of 18 digits keeps std::stoll from
      // throwing, because the largest int64_t has 19 digits. "42" reads as 42, while "-42" or a
      // 20-digit number leaves 0.
      if (auto number = DecimalNumber::fromString(*text); number && number->scale() == 0 && !number->isNegative() &&
                                                          number->digits().size() <= 18)
        answeredUid = std::stoll(number->digits());
    }
    std::optional<DecimalNumber> balance;
    if (const std::optional<std::string> text = textField(data, "balance")) balance = DecimalNumber::fromString(*text);
    // A uid of 0 marks an unreadable one, so it fails just like a missing or unparsable balance. A
    // balance of zero is a valid result, because only the optional is tested.
    if (answeredUid == 0 || !balance) {
      callFailedBlockErrorCodeDescription(failed, kShopErrorBalance, description);
      return;
    }
    // The callback gets the uid from the answer, not the one asked for. The notification is posted
    // even when no callback was given, and the balance is wrapped in a shared object because the
    // user info carries it as a platform::Object.
    platform::dispatchAsyncMain([complete, answeredUid, balance = *balance] {
      if (complete) complete(answeredUid, balance);
      platform::NotificationCenter::defaultCenter().post(
          kWapShopDidRefreshBalanceNotification, nullptr,
          platform::Value::Dictionary{
              {kWapShopBalanceKey, platform::Value(std::static_pointer_cast<platform::Object>(
                                       std::make_shared<DecimalNumber>(balance)))}});
    });
  });
}

void ShopModel::queryBalanceAfterPayment(uint32_t uid) {
  platform::assertMainThread();
  // The empty blocks drop both outcomes, leaving the notification as the only effect. After a
  // failure, or for user 0, nothing is posted and observers keep the balance they had.
  queryBalanceForUser(uid, [](int64_t, const DecimalNumber&) {}, [](const platform::Error&) {});
}

// Absent optional values are left out of the object rather than sent as null. nlohmann::json keeps
// object keys sorted by default, so the order of the assignments below does not affect the text.
std::string ShopModel::orderJson(PayMethod method, const ShopProductInfo& product, uint32_t count, uint32_t uid,
                                 const std::optional<std::string>& phoneNumber, const std::string& purchaseSource,
                                 const std::string& purchaseDesc, const std::optional<std::string>& returnUrl) const {
  nlohmann::json order = nlohmann::json::object();
  // There is no default branch: a new pay method needs its own case, or its order goes out without
  // "chId" and "payMethod".
  switch (method) {
    case PayMethod::Alipay:
      order["chId"] = "zfb";
      order["payMethod"] = "WapAlipay";
      break;
    case PayMethod::UnionPay:
      order["chId"] = "Unionpay";
      order["payMethod"] = "Wap";
      // "amount" is the number of units here, not money; the sum to pay goes into "payAmount"
      // below.
      order["amount"] = std::to_string(count);
      break;
    case PayMethod::Sms:
      order["chId"] = "Vpay";
      order["payMethod"] = "Sms";
      order["userContact"] = {{"tel", phoneNumber.value_or("")}};
      break;
  }
  // UnionPay names the order by its count alone, so 3 units give "SmsPay3". The other methods use
  // the product's name: "Coin" for one unit, "Coin X 3" for three, and no "prodName" at all
  // without a name.
  if (method == PayMethod::UnionPay) {
    order["prodName"] = "SmsPay" + std::to_string(count);
  } else if (product.name()) {
    order["prodName"] = count > 1 ? *product.name() + " X " + std::to_string(count) : *product.name();
  }
  // The total is multiplied as a decimal and sent as text, which avoids binary rounding: a unit
  // price of 6 and a count of 3 give a total of 18.
  if (product.price()) order["payAmount"] = product.price()->multiply(count).stringValue();
  order["source"] = kProductSource;
  if (product.currencyCode()) order["payUnit"] = *product.currencyCode();
  // Nested braces of key and value pairs make a JSON object, so the category is sent as an object
  // inside the order, unlike the VIP order's.
  order["category"] = {{"source", purchaseSource}, {"UserAgent", platformText_}, {"desc", purchaseDesc}};
  order["userId"] = {{"kivouid", std::to_string(uid)}};
  if (returnUrl) order["returnUrl"] = *returnUrl;
  return compactJson(order);
}

void ShopModel::buyProduct(const ShopProductInfo& product, uint32_t count, uint32_t uid,
                           const std::string& purchaseSource, const std::string& purchaseDesc,
                           const std::optional<std::string>& returnUrl, ShopOrderResultBlock result,
                           ShopFailedBlock failed) {
  platform::assertMainThread();
  placeOrder(PayMethod::Alipay, product, count, uid, purchaseSource, purchaseDesc, returnUrl, std::move(result),
             std::move(failed));
}

void ShopModel::buyWithUnionPayForProduct(const ShopProductInfo& product, uint32_t count, uint32_t uid,
                                          const std::string& purchaseSource, const std::string& purchaseDesc,
                                          const std::optional<std::string>& returnUrl, ShopOrderResultBlock result,
                                          ShopFailedBlock failed) {
  platform::assertMainThread();
  placeOrder(PayMethod::UnionPay, product, count, uid, purchaseSource, purchaseDesc, returnUrl, std::move(result),
             std::move(failed));
}

// The public callers have already asserted the main thread. The order passes no phone number,
// which only the SMS method uses, and the answer goes to the inherited handleOrderAnswer.
void ShopModel::placeOrder(PayMethod method, const ShopProductInfo& product, uint32_t count, uint32_t uid,
                           const std::string& purchaseSource, const std::string& purchaseDesc,
                           const std::optional<std::string>& returnUrl, ShopOrderResultBlock result,
                           ShopFailedBlock failed) {
  const std::string description = descriptionOf("buy product:%s for user:%u", product.productId(), uid);
  if (uid == 0) {
    callFailedBlockErrorCodeDescription(failed, kShopErrorNoUser, description);
    return;
  }
  const std::string json =
      orderJson(method, product, count, uid, std::nullopt, purchaseSource, purchaseDesc, returnUrl);
  sendSigned(kRechargePath, kAppId, json, description, failed, [description, result, failed](const platform::Value& data) {
    handleOrderAnswer(data, description, result, failed);
  });
}

// Uses the same path and order builder as placeOrder but reads the answer itself, because the
// result is an instruction to send a message rather than an ordinary order result.
void ShopModel::getChargeMessage(const ShopProductInfo& product, uint32_t count, uint32_t uid,
                                 const std::string& phoneNumber, const std::string& purchaseSource,
                                 const std::string& purchaseDesc, const std::optional<std::string>& returnUrl,
                                 ChargeMessageBlock result, ShopFailedBlock failed) {
  platform::assertMainThread();
  const std::string description =
      descriptionOf("buy product with short message :%s for user:%u", product.productId(), uid);
  if (uid == 0) {
    callFailedBlockErrorCodeDescription(failed, kShopErrorNoUser, description);
    return;
  }
  const std::string json =
      orderJson(PayMethod::Sms, product, count, uid, phoneNumber, purchaseSource, purchaseDesc, returnUrl);
  sendSigned(kRechargePath, kAppId, json, description, failed, [description, result, failed](const platform::Value& data) {
    const std::optional<std::string> state = textField(data, "statusCode");
    if (!state || !sameIgnoringCase(*state, kExpectedOrderState)) {
      logError("-[ShopModel getChargeMessage:]", "%s, status code:%s", description.c_str(), orNull(state).c_str());
      callFailedBlockErrorCodeDescription(failed, kShopErrorStatus, description);
      return;
    }
    // "payUrl" carries the SMS instruction object as percent-encoded JSON text.
    std::optional<std::string> instructionText;
    // For example, "%7B%22tel%22%3A%2210%22%7D" decodes to {"tel":"10"}.
    if (const std::optional<std::string> payUrl = textField(data, "payUrl")) instructionText = urlDecode(*payUrl);
    const std::optional<std::string> orderId = textField(data, "orderId");
    // Both parts are required: the callback hands the order id over together with the instruction.
    if (!instructionText || !orderId) {
      logError("-[ShopModel getChargeMessage:]", "%s, payUrl:%s, orderId:%s, information failed",
               description.c_str(), orNull(instructionText).c_str(), orNull(orderId).c_str());
      callFailedBlockErrorCodeDescription(failed, kShopErrorOrder, description);
      return;
    }
    // Text that does not parse is not treated as a failure: the result block still runs with the
    // order id and an empty value, so it must check the instruction before use.
    platform::Value instruction = platform::Value::fromJson(*instructionText).value_or(platform::Value());
    platform::dispatchAsyncMain([result, instruction = std::move(instruction), orderId = *orderId] {
      if (result) result(instruction, orderId);
    });
  });
}

void ShopModel::queryStatusForOrder(const std::string& orderId, OrderStatusBlock result, ShopFailedBlock failed) {
  platform::assertMainThread();
  const std::string description = "query status of order:" + orderId;
  const std::string json = compactJson({{"orderId", orderId}});
  sendSigned(kOrderStatePath, kAppId, json, description, failed, [description, result, failed](const platform::Value& data) {
    const std::optional<std::string> state = textField(data, "statusCode");
    const std::optional<std::string> answeredId = textField(data, "orderId");
    // Only the presence of both fields is checked. The state is passed on whatever it says, so an
    // unpaid or failed order also arrives through the result block and the caller must interpret
    // it.
    if (!state || !answeredId) {
      logError("-[ShopModel queryStatusForOrder:]", "%s, status code:%s, order id:%s", description.c_str(),
               orNull(state).c_str(), orNull(answeredId).c_str());
      callFailedBlockErrorCodeDescription(failed, kShopErrorOrderState, description);
      return;
    }
    platform::dispatchAsyncMain([result, answeredId = *answeredId, state = *state] {
      if (result) result(answeredId, state);
    });
  });
}
