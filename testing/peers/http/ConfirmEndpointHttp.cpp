#include "testing/peers/http/ConfirmEndpointHttp.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

namespace {

constexpr const char* kKey = "k7Rw#2mq-8Tz!pL4$vX9@nGe";
constexpr const char* kIv = "73920468";

std::string cipher(const std::string& in, bool encipher) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(kKey),
                                reinterpret_cast<const unsigned char*>(kIv), encipher) != 1)
    return {};
  std::string out(in.size() + 16, '\0');
  int n = 0, tail = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                       reinterpret_cast<const unsigned char*>(in.data()), int(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1)
    return {};
  out.resize(size_t(n + tail));
  return out;
}

HttpResponse failed(ConfirmEndpointHttp::Failure f) {
  HttpResponse r = HttpResponse::text(200, "<html>busy</html>", "text/html");
  if (f == ConfirmEndpointHttp::Failure::Drop) r.drop = true;
  if (f == ConfirmEndpointHttp::Failure::Stall) r.stall = true;
  return r;
}

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

struct ConfirmEndpointHttp::State {
  platform::Mutex mutex;
  bool asks GUARDED_BY(mutex) = true;
  int code GUARDED_BY(mutex) = 0;
  Failure dataFailure GUARDED_BY(mutex) = Failure::None;
  Failure callbackFailure GUARDED_BY(mutex) = Failure::None;
  std::vector<std::string> keys GUARDED_BY(mutex);
  std::vector<Choice> choices GUARDED_BY(mutex);
  std::string base;
};

std::string ConfirmEndpointHttp::encipher(const std::string& text) {
  const std::string bytes = cipher(text, true);
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()))));
  return out;
}

std::string ConfirmEndpointHttp::decipher(const std::string& base64) {
  if (base64.empty() || base64.size() % 4) return {};
  std::string bytes(base64.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(base64.data()), int(base64.size()));
  if (n < 0) return {};
  size_t pad = (base64.back() == '=') + (base64[base64.size() - 2] == '=');
  bytes.resize(size_t(n) - pad);
  return cipher(bytes, false);
}

ConfirmEndpointHttp::ConfirmEndpointHttp(HttpPeer& peer) : peer_(peer), state_(std::make_shared<State>()) {
  state_->base = peer.baseUrl();
  std::weak_ptr<State> weak = state_;
  peer.route("GET", "/paycfm/data", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    const auto key = request.queryParams.find("key");
    const auto t = request.queryParams.find("t");
    if (key == request.queryParams.end() || t == request.queryParams.end() || t->second != "7")
      return HttpResponse::text(400, "");
    platform::MutexLock lock(state->mutex);
    if (state->dataFailure != Failure::None) return failed(state->dataFailure);
    state->keys.push_back(key->second);
    const std::string json = "{\"urlKey\":" + jsonText(key->second) + ",\"urlType\":3,\"callbackAddr\":" +
                             jsonText(state->base + "/paycfm/callback") + ",\"success\":true,\"code\":" +
                             (state->asks ? "1" : "2") +
                             ",\"displayMessage\":\"扣除 10 Kv币？\",\"info\":\"余额不足\"}";
    return HttpResponse::text(200, encipher(json));
  });
  peer.route("GET", "/paycfm/callback", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    platform::MutexLock lock(state->mutex);
    if (state->callbackFailure != Failure::None) return failed(state->callbackFailure);
    // The query must be data, ver=1.2, t=7 in that order.
    const std::string& q = request.query;
    const size_t ver = q.find("&ver=1.2&t=7");
    if (q.rfind("data=", 0) != 0 || ver == std::string::npos || ver + 12 != q.size())
      return HttpResponse::json("{\"code\":-1}", 400);
    const std::string clear = decipher(HttpPeer::urlDecode(q.substr(5, ver - 5)));
    Choice c;
    c.clearText = clear;
    const std::string prefix[] = {"confirm=", "&deductSettings=", "&urlType=", "&urlKey="};
    std::string* fields[] = {&c.confirm, &c.deductSettings, &c.urlType, &c.urlKey};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      if (clear.compare(at, prefix[i].size(), prefix[i]) != 0) return HttpResponse::json("{\"code\":-1}", 400);
      at += prefix[i].size();
      const size_t end = i == 3 ? clear.size() : clear.find('&', at);
      if (end == std::string::npos) return HttpResponse::json("{\"code\":-1}", 400);
      *fields[i] = clear.substr(at, end - at);
      at = end;
    }
    bool known = false;
    for (const auto& k : state->keys) known |= k == c.urlKey;
    const bool valid = (c.confirm == "1" && (c.deductSettings == "0" || c.deductSettings == "1")) ||
                       (c.confirm == "0" && c.deductSettings == "0");
    if (!known || !valid || c.urlType != "3") return HttpResponse::json("{\"code\":-1}", 400);
    state->choices.push_back(c);
    return HttpResponse::json("{\"code\":" + std::to_string(state->code) + "}");
  });
}

ConfirmEndpointHttp::~ConfirmEndpointHttp() = default;

std::string ConfirmEndpointHttp::confirmUrl(const std::string& urlKey) const {
  return state_->base + "/paycfm/data?key=" + urlKey;
}

void ConfirmEndpointHttp::setAsksConsent(bool asks) {
  platform::MutexLock lock(state_->mutex);
  state_->asks = asks;
}

void ConfirmEndpointHttp::setResultCode(int code) {
  platform::MutexLock lock(state_->mutex);
  state_->code = code;
}

void ConfirmEndpointHttp::setDataFailure(Failure failure) {
  platform::MutexLock lock(state_->mutex);
  state_->dataFailure = failure;
}

void ConfirmEndpointHttp::setCallbackFailure(Failure failure) {
  platform::MutexLock lock(state_->mutex);
  state_->callbackFailure = failure;
}

std::vector<ConfirmEndpointHttp::Choice> ConfirmEndpointHttp::choices() const {
  platform::MutexLock lock(state_->mutex);
  return state_->choices;
}

}  // namespace kivotest
