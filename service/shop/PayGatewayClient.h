#pragma once
// The steps the payment gateway clients (coin shop and VIP purchase) share: signing an order with the
// pay-platform token, the GET request, the answer's parsing and checks, and the shop error codes.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "utils/http/HttpTypes.h"

// Error codes of the payment gateway clients, in the empty error domain; transport failures pass the HTTP
// layer's own error unchanged.
inline constexpr const char* kShopErrorDomain = "";
enum ShopErrorCode : int64_t {
  kShopErrorNoUser = 10000,         // the user id given is 0; nothing is sent
  kShopErrorNoData = 10001,         // the answer has no "data" pair
  kShopErrorDataNotJson = 10002,    // the "data" value is not JSON
  kShopErrorStatus = 10003,         // "statusCode" missing or not the expected state
  kShopErrorBalance = 10004,        // no "kivouid" or no decimal "balance"
  kShopErrorOrder = 10005,          // no "payUrl" (or no decoded SMS instruction) or no "orderId"
  kShopErrorOrderState = 10006,     // the order state lacks "statusCode" or "orderId"
};

// The pay platform's application name for the signing token.
inline constexpr const char* kPayPlatformAppId = "payplf";

using ShopFailedBlock = std::function<void(const platform::Error& error)>;
using ShopOrderResultBlock = std::function<void(const std::string& payUrl, const std::string& orderId)>;

// The steps every payment gateway client shares: signing an order's JSON text with the account's
// pay-platform token, the query text, one GET on the HTTP task queue, the splitting of an answer into its
// pairs and its "data" object, the order answer's checks and the failure callbacks. Main thread only; every
// callback runs later on the main queue, never inside the call.
class PayGatewayClient : public platform::Object {
 public:
  using Params = std::map<std::string, std::string>;
  using GetComplete = std::function<void(const HttpDataOpt& data, const HttpErrorOpt& error)>;

  // The sign of a JSON text: the account facade's "payplf" token for the SHA-1 of "data=" and the text;
  // without a token, the error line "ticket is nil when getting for product id:<digest>" and "".
  static std::string signWithJsonString(const std::string& json);
  // One query value percent-encoded as UTF-8 (letters, digits and "-._~" stay); absent in, absent out.
  static std::optional<std::string> urlEncode(const std::optional<std::string>& text);
  // "+" to blank, then percent escapes as UTF-8; nullopt when they do not decode.
  static std::optional<std::string> urlDecode(const std::string& text);
  // "k1=v1&k2=v2" in map order, values percent-encoded, keys as they are.
  static std::string queryStringWithDictionary(const Params& params);
  // "<base>?<query>".
  static std::string urlStringWithUrlPath(const std::string& base, const Params& params);
  // The pairs of an answer body ("k=v" joined by "&", values form-decoded; a later key replaces an earlier
  // one). A piece that does not split into exactly two parts at "=" is skipped with an error line.
  static std::map<std::string, std::string> dictionaryWithResponseString(const std::string& body);
  // The answer's "data" object, or None with the error 10001 (no "data" pair) or 10002 (not JSON).
  static platform::Value dataDictionaryWithString(const std::string& body, std::optional<platform::Error>* error);

  // Queues one GET on the HTTP task queue; `complete` gets the body and the error on the main queue. A
  // client that logs addresses writes "urlString:<address>" with the "sign" value masked first.
  void getForUrl(const std::string& url, GetComplete complete) const;

  // Logs "<description>, failed:<error>" at error level and hands the error to the block on a later turn
  // of the main queue.
  static void callFailedBlockErrorCodeDescription(const ShopFailedBlock& block, int64_t code,
                                                  const std::string& description);
  static void callFailedBlockErrorDescription(const ShopFailedBlock& block, const platform::Error& error,
                                              const std::string& description);

  // The address as the log shows it: the "sign" value of its query masked.
  static std::string maskedAddress(const std::string& url);

 protected:
  explicit PayGatewayClient(bool logsAddresses) : logsAddresses_(logsAddresses) {}

  // The state every order answer must carry.
  static constexpr const char* kExpectedOrderState = "CODE_PENDING";

  // Sends the signed request "<gateway><path>?appId=..&data=<json>&sign=.." and hands its "data" object to
  // `handle` on the main queue; a transport failure, a missing "data" pair or a "data" that is not JSON
  // ends in `failed` with the description instead.
  void sendSigned(const std::string& path, const std::string& appId, const std::string& json,
                  const std::string& description, const ShopFailedBlock& failed,
                  std::function<void(const platform::Value& data)> handle) const;
  // The order answer: "statusCode" must be "CODE_PENDING" in any letter case (else 10003), "payUrl" and
  // "orderId" must be present (else 10005); then `result` gets both on a later turn.
  static void handleOrderAnswer(const platform::Value& data, const std::string& description,
                                const ShopOrderResultBlock& result, const ShopFailedBlock& failed);

  // A text field of an answer: texts as they are, numbers in decimal; nullopt when absent or of another kind.
  static std::optional<std::string> textField(const platform::Value& data, const std::string& key);
  static bool sameIgnoringCase(const std::string& a, const std::string& b);
  // "(null)" for an absent text, as log lines show it.
  static std::string orNull(const std::optional<std::string>& text) { return text ? *text : "(null)"; }

  // The JSON writer's compact text, which is what is sent and signed; texts that are not UTF-8 are written
  // with replacement characters.
  static std::string compactJson(const nlohmann::json& object);

  // The platform text sent as "UserAgent": the device's system name, one blank, its version.
  static std::string platformText();

 private:
  bool logsAddresses_;
};
