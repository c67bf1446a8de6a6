#include "testing/peers/payment/PaymentGateway.h"

#include <cctype>
#include <cstdio>
#include <regex>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/account/AccountFrontend.h"
#include "utils/codec/HashUtils.h"

namespace kivotest {
namespace {

using nlohmann::json;

constexpr const char* kShopAppId = "104";
constexpr const char* kVipAppId = "108";
constexpr const char* kSource = "com.kivo.iap.universal.wap-zhifubao";

// Form encoding of answer values: letters, digits and "-._~" stay, a blank is "+", every other byte "%XX".
std::string formEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Percent encoding without the "+" rule (the SMS instruction's text inside "payUrl").
std::string percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

bool isDigits(const json& v) {
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal text with at most two decimals, as money travels.
std::optional<int64_t> centsOf(const std::string& text) {
  static const std::regex kMoney("([0-9]{1,12})(?:\\.([0-9]{1,2}))?");
  std::smatch m;
  if (!std::regex_match(text, m, kMoney)) return std::nullopt;
  std::string fraction = m[2].str();
  while (fraction.size() < 2) fraction += '0';
  return std::stoll(m[1].str()) * 100 + std::stoll(fraction);
}

std::string coinsText(int64_t cents) {
  char buf[48];
  snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
  return buf;
}

uint32_t uidOf(const json& v) { return isDigits(v) ? static_cast<uint32_t>(std::stoul(v.get<std::string>())) : 0; }

struct Order {
  uint32_t uid = 0;
  int64_t payCents = 0;
  bool sms = false;
  bool vip = false;
  std::string productId;  // a VIP order's offer
  std::optional<std::string> returnUrl;
  std::string state = "CODE_PENDING";
};

// The fields an object must have, may have, and nothing else.
void checkKeys(const json& object, const std::vector<std::string>& required, const std::vector<std::string>& optional,
               const std::string& where, std::vector<std::string>& problems) {
  if (!object.is_object()) {
    problems.push_back(where + " is not an object");
    return;
  }
  for (const auto& key : required)
    if (!object.contains(key)) problems.push_back(where + " lacks \"" + key + "\"");
  for (const auto& [key, value] : object.items()) {
    const bool known = std::find(required.begin(), required.end(), key) != required.end() ||
                       std::find(optional.begin(), optional.end(), key) != optional.end();
    if (!known) problems.push_back(where + " has the unexpected \"" + key + "\"");
  }
}

void expectText(const json& object, const std::string& key, const std::string& where,
                std::vector<std::string>& problems, const std::optional<std::string>& value = std::nullopt) {
  if (!object.is_object() || !object.contains(key)) return;  // reported by checkKeys
  const json& v = object[key];
  if (!v.is_string())
    problems.push_back(where + "." + key + " is not a text");
  else if (value && v.get<std::string>() != *value)
    problems.push_back(where + "." + key + " is \"" + v.get<std::string>() + "\", not \"" + *value + "\"");
}

}  // namespace

struct PaymentGateway::State {
  mutable platform::Mutex mutex;
  SignChecker checker GUARDED_BY(mutex);
  VipPaidHandler vipPaid GUARDED_BY(mutex);
  std::map<uint32_t, int64_t> balances GUARDED_BY(mutex);  // in hundredths of a Kv coin
  std::map<std::string, Order> orders GUARDED_BY(mutex);
  uint64_t nextOrder GUARDED_BY(mutex) = 1;
  std::deque<PaymentFault> faults GUARDED_BY(mutex);
  int slowMs GUARDED_BY(mutex) = 3000;
  std::vector<PaymentGatewayRequest> requests GUARDED_BY(mutex);
  std::string pagesBase;  // set once at construction

  HttpResponse answer(const HttpRequest& request);
  void checkOrder(const std::string& path, const json& data, PaymentGatewayRequest& record) const;
};

void PaymentGateway::State::checkOrder(const std::string& path, const json& data, PaymentGatewayRequest& r) const {
  auto& p = r.problems;
  if (path == "/ut/kvb/balance/query.do") {
    checkKeys(data, {"kivouid"}, {}, "data", p);
    if (data.is_object() && data.contains("kivouid") && !isDigits(data["kivouid"]))
      p.push_back("data.kivouid is not a decimal text");
  } else if (path == "/ut/wap/query.do") {
    checkKeys(data, {"orderId"}, {}, "data", p);
    expectText(data, "orderId", "data", p);
  } else if (path == "/ut/wap/recharge.do") {
    const std::string chId = data.is_object() && data.contains("chId") && data["chId"].is_string()
                                 ? data["chId"].get<std::string>()
                                 : std::string();
    std::vector<std::string> required = {"chId", "payMethod", "prodName", "payAmount", "source",
                                         "payUnit", "category", "userId"};
    std::vector<std::string> optional = {"returnUrl"};
    if (chId == "Unionpay") required.push_back("amount");
    if (chId == "Vpay") {
      required.push_back("userContact");
      // An SMS charge is a count of yuan: the client's product for it has no name.
      required.erase(required.begin() + 2);
      optional.push_back("prodName");
    }
    checkKeys(data, required, optional, "data", p);
    if (!data.is_object()) return;
    if (chId == "zfb")
      expectText(data, "payMethod", "data", p, "WapAlipay");
    else if (chId == "Unionpay")
      expectText(data, "payMethod", "data", p, "Wap");
    else if (chId == "Vpay")
      expectText(data, "payMethod", "data", p, "Sms");
    else
      p.push_back("data.chId \"" + chId + "\" is no pay channel");
    for (const char* key : {"prodName", "payUnit", "returnUrl"}) expectText(data, key, "data", p);
    expectText(data, "source", "data", p, std::string(kSource));
    if (data.contains("payAmount") && !(data["payAmount"].is_string() && centsOf(data["payAmount"].get<std::string>())))
      p.push_back("data.payAmount is not a decimal text");
    if (chId == "Unionpay") {
      if (!isDigits(data.value("amount", json())))
        p.push_back("data.amount is not a decimal text");
      else
        expectText(data, "prodName", "data", p, "SmsPay" + data["amount"].get<std::string>());
    }
    if (chId == "Vpay" && data.contains("userContact")) {
      checkKeys(data["userContact"], {"tel"}, {}, "data.userContact", p);
      expectText(data["userContact"], "tel", "data.userContact", p);
    }
    if (data.contains("category")) {
      checkKeys(data["category"], {"source", "UserAgent", "desc"}, {}, "data.category", p);
      for (const char* key : {"source", "UserAgent", "desc"}) expectText(data["category"], key, "data.category", p);
    }
    if (data.contains("userId")) {
      checkKeys(data["userId"], {"kivouid"}, {}, "data.userId", p);
      if (data["userId"].is_object() && !isDigits(data["userId"].value("kivouid", json())))
        p.push_back("data.userId.kivouid is not a decimal text");
    }
  } else if (path == "/ut/pay.do") {
    checkKeys(data, {"chId", "payMethod", "prodName", "amount", "payUnit", "category", "prodDesc", "prodId", "userId"},
              {"returnUrl"}, "data", p);
    if (!data.is_object()) return;
    const std::string chId = data.value("chId", json()).is_string() ? data["chId"].get<std::string>() : "";
    if (chId == "zfb")
      expectText(data, "payMethod", "data", p, "WapAlipay");
    else if (chId == "Unionpay")
      expectText(data, "payMethod", "data", p, "Wap");
    else
      p.push_back("data.chId \"" + chId + "\" is no pay channel");
    expectText(data, "prodName", "data", p, "vip充值");
    for (const char* key : {"payUnit", "prodDesc", "prodId", "returnUrl"}) expectText(data, key, "data", p);
    if (data.contains("amount") && !(data["amount"].is_string() && centsOf(data["amount"].get<std::string>())))
      p.push_back("data.amount is not a decimal text");
    if (data.contains("userId") && !isDigits(data["userId"])) p.push_back("data.userId is not a decimal text");
    // The category is a JSON text holding an object, not an object.
    if (data.contains("category")) {
      if (!data["category"].is_string()) {
        p.push_back("data.category is not a text");
      } else {
        const json category = json::parse(data["category"].get<std::string>(), nullptr, false);
        checkKeys(category, {"UserAgent", "desc"}, {}, "data.category", p);
        for (const char* key : {"UserAgent", "desc"}) expectText(category, key, "data.category", p);
      }
    }
  }
}

HttpResponse PaymentGateway::State::answer(const HttpRequest& request) {
  PaymentGatewayRequest record;
  record.path = request.path;
  std::map<std::string, int> seen;
  // The pairs as sent, in their order.
  size_t start = 0;
  while (start <= request.query.size() && !request.query.empty()) {
    const size_t amp = request.query.find('&', start);
    const std::string piece = request.query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) {
      record.problems.push_back("a query piece without \"=\"");
    } else {
      const std::string key = piece.substr(0, eq);
      const std::string value = HttpPeer::urlDecode(piece.substr(eq + 1));
      record.pairs.emplace_back(key, value);
      if (++seen[key] > 1) record.problems.push_back("\"" + key + "\" twice");
      if (key == "appId") record.appId = value;
      if (key == "data") record.dataText = value;
      if (key == "sign") record.sign = value;
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  for (const char* key : {"appId", "data", "sign"})
    if (!seen.count(key)) record.problems.push_back(std::string("no \"") + key + "\" pair");
  if (seen.size() != 3) record.problems.push_back("pairs other than appId, data and sign");
  const bool vip = request.path == "/ut/pay.do";
  const bool known = vip || request.path == "/ut/kvb/balance/query.do" || request.path == "/ut/wap/recharge.do" ||
                     request.path == "/ut/wap/query.do";
  if (!known) record.problems.push_back("unknown path");
  if (record.appId != (vip ? kVipAppId : kShopAppId)) record.problems.push_back("appId \"" + record.appId + "\"");
  record.data = json::parse(record.dataText, nullptr, false);
  if (record.data.is_discarded()) {
    record.problems.push_back("data is not JSON");
    record.data = json();
  } else if (known) {
    checkOrder(request.path, record.data, record);
  }

  // Whose order it is.
  uint32_t uid = 0;
  if (record.data.is_object()) {
    if (request.path == "/ut/kvb/balance/query.do") uid = uidOf(record.data.value("kivouid", json()));
    if (request.path == "/ut/wap/recharge.do" && record.data.value("userId", json()).is_object())
      uid = uidOf(record.data["userId"].value("kivouid", json()));
    if (vip) uid = uidOf(record.data.value("userId", json()));
  }
  SignChecker checker;
  std::optional<PaymentFault> fault;
  int slowMs = 0;
  {
    platform::MutexLock lock(mutex);
    checker = this->checker;
    if (!faults.empty()) {
      fault = faults.front();
      faults.pop_front();
    }
    slowMs = this->slowMs;
    if (request.path == "/ut/wap/query.do" && record.data.is_object() && record.data.value("orderId", json()).is_string()) {
      auto found = orders.find(record.data["orderId"].get<std::string>());
      if (found != orders.end()) uid = found->second.uid;
    }
  }
  std::string why;
  const std::string digest = HashUtils::sha1HexString("data=" + record.dataText);
  record.signVerified = checker && !record.sign.empty() && checker(uid, record.sign, digest, &why);

  json out;
  if (!record.problems.empty()) {
    out = {{"statusCode", "CODE_PARAM_ERROR"}, {"message", record.problems.front()}};
  } else if (!record.signVerified) {
    out = {{"statusCode", "CODE_SIGN_ERROR"}, {"message", record.sign.empty() ? "no sign" : why}};
  } else {
    platform::MutexLock lock(mutex);
    const json& d = record.data;
    if (request.path == "/ut/kvb/balance/query.do") {
      out = {{"statusCode", "CODE_SUCCESS"}, {"kivouid", uid}, {"balance", coinsText(balances[uid])}};
    } else if (request.path == "/ut/wap/query.do") {
      const std::string id = d["orderId"].get<std::string>();
      auto found = orders.find(id);
      out = {{"statusCode", found == orders.end() ? "CODE_ORDER_NOT_EXIST" : found->second.state}, {"orderId", id}};
    } else {
      char id[32];
      snprintf(id, sizeof id, "KV%08llu", static_cast<unsigned long long>(nextOrder++));
      Order order;
      order.uid = uid;
      order.vip = vip;
      order.sms = d.value("chId", "") == "Vpay";
      if (vip) order.productId = d["prodId"].get<std::string>();
      order.payCents = centsOf(vip ? d["amount"].get<std::string>() : d["payAmount"].get<std::string>()).value_or(0);
      if (d.contains("returnUrl")) order.returnUrl = d["returnUrl"].get<std::string>();
      orders[id] = order;
      out = {{"statusCode", "CODE_PENDING"}, {"orderId", id}};
      if (order.sms) {
        // "des" is the service number the message goes to, "tel" the phone that must send it.
        const json instruction = {{"content", std::string("KV") + id}, {"des", kSmsServiceNumber},
                                  {"tel", d["userContact"].value("tel", "")}};
        out["payUrl"] = percentEncode(instruction.dump());
      } else {
        out["payUrl"] = pagesBase + "/wap/pay?orderId=" + id;
      }
    }
  }

  HttpResponse response;
  if (fault) {
    switch (*fault) {
      case PaymentFault::NoBody:
        response.drop = true;
        break;
      case PaymentFault::NoDataPair:
        response = HttpResponse::text(200, "resultCode=0&msg=ok");
        break;
      case PaymentFault::DataNotJson:
        response = HttpResponse::text(200, "resultCode=0&data=" + formEncode("{\"statusCode\":") + "&msg=ok");
        break;
      case PaymentFault::OtherStatus:
        out["statusCode"] = "CODE_FAILED";
        break;
      case PaymentFault::LowerCaseStatus: {
        std::string state = out.value("statusCode", "");
        for (auto& c : state) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out["statusCode"] = state;
        break;
      }
      case PaymentFault::SuccessStatus:
        out["statusCode"] = "CODE_SUCCESS";
        break;
      case PaymentFault::MissingFields:
        out = request.path == "/ut/wap/query.do" ? json::object() : json{{"statusCode", out.value("statusCode", "")}};
        break;
      case PaymentFault::ZeroUid:
        out["kivouid"] = 0;
        break;
      case PaymentFault::InstructionNotJson:
        out["payUrl"] = percentEncode("send KV to 10660000");
        break;
      case PaymentFault::PieceWithoutEquals:
      case PaymentFault::Slow:
      case PaymentFault::Held:
        break;
    }
  }
  if (!response.drop && response.body.empty()) {
    std::string body = "resultCode=0&data=" + formEncode(out.dump()) + "&msg=" + formEncode("ok");
    if (fault == PaymentFault::PieceWithoutEquals) body += "&trailer";
    response = HttpResponse::text(200, body);
    if (fault == PaymentFault::Slow) response.delayMs = slowMs;
    if (fault == PaymentFault::Held) response.gate = PaymentGateway::kHeldGate;
  }
  {
    platform::MutexLock lock(mutex);
    requests.push_back(std::move(record));
  }
  return response;
}

PaymentGateway::PaymentGateway(HttpPeer& gateway, HttpPeer& pages) : state_(std::make_shared<State>()) {
  state_->pagesBase = pages.baseUrl();
  std::weak_ptr<State> weak = state_;
  for (const char* path : {"/ut/kvb/balance/query.do", "/ut/wap/recharge.do", "/ut/wap/query.do", "/ut/pay.do"}) {
    gateway.route("GET", path, [weak](const HttpRequest& request) {
      auto state = weak.lock();
      return state ? state->answer(request) : HttpResponse::text(503, "");
    });
  }
  pages.route("GET", "/wap/pay", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    auto id = request.queryParams.find("orderId");
    platform::MutexLock lock(state->mutex);
    if (id == request.queryParams.end() || !state->orders.count(id->second))
      return HttpResponse::text(404, "<html><body>no such order</body></html>", "text/html");
    return HttpResponse::text(200,
                              "<html><head><title>Kivo pay</title></head><body><p>Order " + id->second +
                                  "</p><a href=\"/wap/pay/confirm?orderId=" + id->second + "\">确认支付</a></body></html>",
                              "text/html");
  });
  pages.route("GET", "/wap/pay/confirm", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    auto id = request.queryParams.find("orderId");
    std::optional<std::string> returnUrl;
    VipPaidHandler vipPaid;
    uint32_t uid = 0;
    std::string productId;
    {
      platform::MutexLock lock(state->mutex);
      auto found = id == request.queryParams.end() ? state->orders.end() : state->orders.find(id->second);
      if (found == state->orders.end())
        return HttpResponse::text(404, "<html><body>no such order</body></html>", "text/html");
      Order& order = found->second;
      if (order.state == "CODE_PENDING") {
        order.state = "CODE_SUCCESS";
        if (!order.vip) state->balances[order.uid] += order.sms ? order.payCents / 2 : order.payCents;
        if (order.vip) {
          vipPaid = state->vipPaid;
          uid = order.uid;
          productId = order.productId;
        }
      }
      returnUrl = order.returnUrl;
    }
    // The membership is granted before the page answers, so a client that goes on at once finds it.
    if (vipPaid) vipPaid(uid, productId);
    if (!returnUrl) return HttpResponse::text(200, "<html><body>支付成功</body></html>", "text/html");
    HttpResponse redirect;
    redirect.status = 302;
    redirect.headers.emplace_back("Location", *returnUrl);
    return redirect;
  });
}

PaymentGateway::~PaymentGateway() = default;

PaymentGateway::SignChecker PaymentGateway::accountSigns(AccountFrontend& accounts,
                                                         std::map<uint32_t, std::string> principals) {
  return [&accounts, principals](uint32_t uid, const std::string& sign, const std::string& digest, std::string* why) {
    for (const auto& [accountUid, principal] : principals) {
      if (uid != 0 && uid != accountUid) continue;
      std::string reason;
      auto checked = accounts.checkToken(principal, sign, &reason);
      if (!checked) {
        if (why) *why = reason;
        continue;
      }
      if (checked->service != "payplf") {
        if (why) *why = "a token for " + checked->service;
        continue;
      }
      const platform::Bytes bound(digest.begin(), digest.end());
      for (const auto& [type, bytes] : checked->authorizationData)
        if (type == 1 && bytes == bound) return true;
      if (why) *why = "the token is not bound to the data";
    }
    return false;
  };
}

void PaymentGateway::setSignChecker(SignChecker checker) {
  platform::MutexLock lock(state_->mutex);
  state_->checker = std::move(checker);
}

void PaymentGateway::setVipPaidHandler(VipPaidHandler handler) {
  platform::MutexLock lock(state_->mutex);
  state_->vipPaid = std::move(handler);
}

void PaymentGateway::setBalance(uint32_t uid, const std::string& coins) {
  platform::MutexLock lock(state_->mutex);
  state_->balances[uid] = centsOf(coins).value_or(0);
}

bool PaymentGateway::spend(uint32_t uid, const std::string& coins) {
  const auto cents = centsOf(coins);
  if (!cents) return false;
  platform::MutexLock lock(state_->mutex);
  auto& held = state_->balances[uid];
  if (held < *cents) return false;
  held -= *cents;
  return true;
}

std::string PaymentGateway::balance(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto found = state_->balances.find(uid);
  return coinsText(found == state_->balances.end() ? 0 : found->second);
}

std::optional<std::string> PaymentGateway::orderState(const std::string& orderId) const {
  platform::MutexLock lock(state_->mutex);
  auto found = state_->orders.find(orderId);
  if (found == state_->orders.end()) return std::nullopt;
  return found->second.state;
}

void PaymentGateway::queueFault(PaymentFault fault) {
  platform::MutexLock lock(state_->mutex);
  state_->faults.push_back(fault);
}

size_t PaymentGateway::clearFaults() {
  platform::MutexLock lock(state_->mutex);
  const size_t left = state_->faults.size();
  state_->faults.clear();
  return left;
}

void PaymentGateway::setSlowAnswerMs(int ms) {
  platform::MutexLock lock(state_->mutex);
  state_->slowMs = ms;
}

std::vector<PaymentGatewayRequest> PaymentGateway::requests() const {
  platform::MutexLock lock(state_->mutex);
  return state_->requests;
}

void PaymentGateway::clearRequests() {
  platform::MutexLock lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace kivotest
