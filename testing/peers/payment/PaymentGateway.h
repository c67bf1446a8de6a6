#pragma once
// The loopback payment gateway that the coin and VIP recharge screens pay through: balance, coin and VIP
// orders and their states over HTTPS with signed requests, and the pay pages that complete an order.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

class AccountFrontend;

// What the gateway answers instead of its own answer, once, for the next request: the faults a client
// must tell apart.
enum class PaymentFault {
  NoBody,              // the connection is closed without an answer
  NoDataPair,          // pairs, but no "data"
  DataNotJson,         // a "data" pair that is not JSON
  OtherStatus,         // "statusCode" "CODE_FAILED"
  LowerCaseStatus,     // the expected state in lower case ("code_pending", "code_success")
  SuccessStatus,       // "CODE_SUCCESS" whatever the operation
  MissingFields,       // "data" holds only "statusCode" (the order state: nothing at all)
  ZeroUid,             // a balance answer naming user 0
  PieceWithoutEquals,  // the answer as usual, then a piece without "="
  InstructionNotJson,  // an SMS order whose instruction text is not JSON
  Slow,                // the answer as usual after slowAnswerMs
  Held,                // the answer as usual once the gateway's peer opens the gate kHeldGate
};

// One request the gateway received, with what it found.
struct PaymentGatewayRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> pairs;  // the query's pairs as sent, values decoded
  std::string appId;
  std::string dataText;  // the "data" JSON text as received
  nlohmann::json data;   // parsed (null when it is not JSON)
  std::string sign;      // decoded
  bool signVerified = false;
  std::vector<std::string> problems;  // every rule of the request it broke; empty for a good request
};

// The payment gateway, written from the gateway's side, as a handler set over a loopback HTTPS peer, with
// its pay pages on the loopback HTTP peer:
//   /ut/kvb/balance/query.do  appId "104", data {"kivouid"}                  the balance of a user
//   /ut/wap/recharge.do       appId "104", data an order (Alipay, UnionPay, SMS) a new pending order
//   /ut/wap/query.do          appId "104", data {"orderId"}                   an order's state
//   /ut/pay.do                appId "108", data a VIP order (Alipay, UnionPay) a new pending order
// Each request must carry exactly "appId", "data" and "sign" (any order, values percent-encoded); "data"
// must hold the fields and value forms of its operation, and "sign" the account's "payplf" token bound to
// the SHA-1 of "data=" and the data text. A broken rule answers "CODE_PARAM_ERROR", a bad sign
// "CODE_SIGN_ERROR". Answers are "key=value" pairs joined by "&", values form-encoded, "data" a JSON object.
// A pay page (/wap/pay?orderId=..) links to /wap/pay/confirm, which credits the order (coin orders one Kv
// coin per yuan, SMS half a coin per yuan), marks it paid and goes on to the order's return address; a paid
// VIP order is handed to the VIP handler, which makes its user a member.
// Handlers run on the peers' threads; every operation here is safe from the test's thread.
class PaymentGateway {
 public:
  // Answers whether `sign` is the token of user `uid` (0: of any account) bound to `digest`; says why not.
  using SignChecker = std::function<bool(uint32_t uid, const std::string& sign, const std::string& digest, std::string* why)>;

  PaymentGateway(HttpPeer& gateway, HttpPeer& pages);
  // The number an SMS order's message goes to ("des" of its instruction; "tel" is the ordering phone).
  static constexpr const char* kSmsServiceNumber = "10660000";
  // The gate a held answer waits for (HttpPeer::openGate on the gateway's peer).
  static constexpr const char* kHeldGate = "held-answer";
  ~PaymentGateway();
  PaymentGateway(const PaymentGateway&) = delete;
  PaymentGateway& operator=(const PaymentGateway&) = delete;

  // Signs checked against the account service's tickets: `principals` names the account of each uid.
  static SignChecker accountSigns(AccountFrontend& accounts, std::map<uint32_t, std::string> principals);
  void setSignChecker(SignChecker checker);
  // Called once for each VIP order when it is paid, with its user and the offer's product id ("prodId"),
  // on the pages' thread and outside the gateway's lock.
  using VipPaidHandler = std::function<void(uint32_t uid, const std::string& productId)>;
  void setVipPaidHandler(VipPaidHandler handler);

  // Balances in Kv coins as decimal texts with at most two decimals ("0" for users never seen).
  void setBalance(uint32_t uid, const std::string& coins);
  // Takes coins (decimal text) from the balance when it holds that many; false, taking nothing, otherwise.
  bool spend(uint32_t uid, const std::string& coins);
  std::string balance(uint32_t uid) const;
  // An order's state: "CODE_PENDING" until paid, then "CODE_SUCCESS"; nullopt for an unknown order.
  std::optional<std::string> orderState(const std::string& orderId) const;

  void queueFault(PaymentFault fault);
  // Drops the faults no request has met yet; answers how many there were.
  size_t clearFaults();
  void setSlowAnswerMs(int ms);

  std::vector<PaymentGatewayRequest> requests() const;
  void clearRequests();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
