#include "service/shop/PayGatewayClient.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/DeviceInfo.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/ShopConfig.h"
#include "utils/codec/HashUtils.h"
#include "utils/http/HttpQueue.h"
#include "utils/http/HttpTransfer.h"
#include "utils/http/HttpUtils.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::string PayGatewayClient::signWithJsonString(const std::string& json) {
  const std::string digest = HashUtils::sha1HexString("data=" + json);
  std::optional<std::string> token = AuthModel::sharedObject().tokenForAppId(kPayPlatformAppId, digest);
  if (!token) {
    logError("-[ShopModel signWithJsonString:]", "ticket is nil when getting for product id:%s", digest.c_str());
    return std::string();
  }
  return *token;
}

std::optional<std::string> PayGatewayClient::urlEncode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return HttpUtils::urlEncode(*text);
}

std::optional<std::string> PayGatewayClient::urlDecode(const std::string& text) { return HttpUtils::urlDecode(text); }

std::string PayGatewayClient::queryStringWithDictionary(const Params& params) {
  std::string query;
  for (const auto& [key, value] : params) {
    if (!query.empty()) query += "&";
    if (std::optional<std::string> encoded = urlEncode(value)) query += key + "=" + *encoded;
  }
  return query;
}

std::string PayGatewayClient::urlStringWithUrlPath(const std::string& base, const Params& params) {
  return base + "?" + queryStringWithDictionary(params);
}

std::map<std::string, std::string> PayGatewayClient::dictionaryWithResponseString(const std::string& body) {
  std::map<std::string, std::string> pairs;
  for (const std::string& piece : split(body, '&')) {
    const std::vector<std::string> parts = split(piece, '=');
    if (parts.size() != 2) {
      logError("+[ShopModel dictionaryWithResponseString:]",
               "parsing key-value pair failed, because separatedByString() returns %d elements",
               static_cast<int>(parts.size()));
      continue;
    }
    // A value whose escapes do not decode stands as absent, as the phone's decoding gave nothing for it.
    if (std::optional<std::string> value = urlDecode(parts[1]))
      pairs[parts[0]] = *value;
    else
      pairs.erase(parts[0]);
  }
  return pairs;
}

platform::Value PayGatewayClient::dataDictionaryWithString(const std::string& body,
                                                           std::optional<platform::Error>* error) {
  const auto pairs = dictionaryWithResponseString(body);
  const auto data = pairs.find("data");
  if (data == pairs.end()) {
    if (error) *error = platform::Error(kShopErrorDomain, kShopErrorNoData, "");
    return platform::Value();
  }
  std::optional<platform::Value> parsed = platform::Value::fromJson(data->second);
  if (!parsed) {
    if (error) *error = platform::Error(kShopErrorDomain, kShopErrorDataNotJson, "");
    return platform::Value();
  }
  return *parsed;
}

std::string PayGatewayClient::maskedAddress(const std::string& url) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string out = url.substr(0, query + 1);
  bool first = true;
  for (const std::string& pair : split(url.substr(query + 1), '&')) {
    if (!first) out += "&";
    first = false;
    if (pair.rfind("sign=", 0) == 0 && pair.size() > 5)
      out += "sign=***";
    else
      out += pair;
  }
  return out;
}

void PayGatewayClient::getForUrl(const std::string& url, GetComplete complete) const {
  platform::assertMainThread();
  if (logsAddresses_) logInfo("-[ShopModel getForUrl:complete:]", "urlString:%s", maskedAddress(url).c_str());
  HttpQueue::sharedObject().addGetTask([url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
                                       [complete](const HttpResponseOpt&, const HttpDataOpt& data,
                                                  const HttpErrorOpt& error) { complete(data, error); });
}

void PayGatewayClient::callFailedBlockErrorCodeDescription(const ShopFailedBlock& block, int64_t code,
                                                           const std::string& description) {
  callFailedBlockErrorDescription(block, platform::Error(kShopErrorDomain, code, ""), description);
}

void PayGatewayClient::callFailedBlockErrorDescription(const ShopFailedBlock& block, const platform::Error& error,
                                                       const std::string& description) {
  logError("-[ShopModel callFailedBlock:error:description:]", "%s, failed:%s", description.c_str(),
           describeHttpError(error).c_str());
  platform::dispatchAsyncMain([block, error] {
    if (block) block(error);
  });
}

void PayGatewayClient::sendSigned(const std::string& path, const std::string& appId, const std::string& json,
                                  const std::string& description, const ShopFailedBlock& failed,
                                  std::function<void(const platform::Value& data)> handle) const {
  const Params params = {{"appId", appId}, {"data", json}, {"sign", signWithJsonString(json)}};
  const std::string url = urlStringWithUrlPath(ShopConfig::current().gatewayHost + path, params);
  getForUrl(url, [description, failed, handle](const HttpDataOpt& body, const HttpErrorOpt& error) {
    if (!body) {
      callFailedBlockErrorDescription(
          failed, error.value_or(platform::Error(kHttpURLErrorDomain, -1, "no answer")), description);
      return;
    }
    std::optional<platform::Error> dataError;
    const platform::Value data = dataDictionaryWithString(std::string(body->begin(), body->end()), &dataError);
    if (dataError) {
      callFailedBlockErrorDescription(failed, *dataError, description);
      return;
    }
    handle(data);
  });
}

void PayGatewayClient::handleOrderAnswer(const platform::Value& data, const std::string& description,
                                         const ShopOrderResultBlock& result, const ShopFailedBlock& failed) {
  const std::optional<std::string> state = textField(data, "statusCode");
  if (!state || !sameIgnoringCase(*state, kExpectedOrderState)) {
    logError("-[ShopModel buyProduct:]", "%s, status code:%s", description.c_str(), orNull(state).c_str());
    callFailedBlockErrorCodeDescription(failed, kShopErrorStatus, description);
    return;
  }
  const std::optional<std::string> payUrl = textField(data, "payUrl");
  const std::optional<std::string> orderId = textField(data, "orderId");
  if (!payUrl || !orderId) {
    logError("-[ShopModel buyProduct:]", "%s, payUrl:%s, orderId:%s, information failed", description.c_str(),
             orNull(payUrl).c_str(), orNull(orderId).c_str());
    callFailedBlockErrorCodeDescription(failed, kShopErrorOrder, description);
    return;
  }
  platform::dispatchAsyncMain([result, payUrl = *payUrl, orderId = *orderId] {
    if (result) result(payUrl, orderId);
  });
}

std::optional<std::string> PayGatewayClient::textField(const platform::Value& data, const std::string& key) {
  if (!data.isDictionary()) return std::nullopt;
  const platform::Value& v = data[key];
  if (v.isString()) return v.asString();
  if (v.isNumber()) return HttpUtils::textForm(v);
  return std::nullopt;
}

bool PayGatewayClient::sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string PayGatewayClient::compactJson(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string PayGatewayClient::platformText() {
  const auto& device = platform::DeviceInfo::currentDevice();
  return device.systemName() + " " + device.systemVersion();
}
