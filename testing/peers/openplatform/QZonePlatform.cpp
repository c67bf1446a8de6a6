/*
 * Registers three routes on an HTTP peer that play the platform's login page, nickname query and
 * share post, answering from one mutex-guarded state. The setters change that state and later
 * requests see it; the accessors hand tests copies of what the routes recorded. A client takes the
 * token from the login page's approve link and presents it to the nickname query.
 */
#include "testing/peers/openplatform/QZonePlatform.h"

#include <nlohmann/json.hpp>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

// Held by shared_ptr and captured by the route handlers, so it lives as long as a handler can
// still run, even after the platform object is gone.
struct QZonePlatform::State {
  mutable platform::Mutex mutex;
  std::string token GUARDED_BY(mutex) = "qzone-token";
  std::string openid GUARDED_BY(mutex) = "qzone-openid";
  std::string nickname GUARDED_BY(mutex) = "空间主人";
  int shareRet GUARDED_BY(mutex) = 0;
  std::string shareGate GUARDED_BY(mutex);
  std::vector<std::map<std::string, std::string>> shares GUARDED_BY(mutex);
  std::vector<HttpRequest> authorizeRequests GUARDED_BY(mutex);
};

namespace {
// Splits an urlencoded body at '&' and each pair at its first '=', so "a=1=2" gives a -> "1=2".
// Pairs without '=' are skipped and a repeated name keeps its last value. Decoding comes after
// splitting, so an encoded %26 or %3D stays inside its value.
std::map<std::string, std::string> formOf(const std::string& body) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= body.size()) {
    auto end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const auto pair = body.substr(start, end - start);
    const auto eq = pair.find('=');
    if (eq != std::string::npos) out[HttpPeer::urlDecode(pair.substr(0, eq))] = HttpPeer::urlDecode(pair.substr(eq + 1));
    start = end + 1;
  }
  return out;
}
}  // namespace

QZonePlatform::QZonePlatform(HttpPeer& peer, std::string prefix)
    : state_(std::make_shared<State>()), peer_(peer), prefix_(std::move(prefix)) {
  auto s = state_;
  peer_.route("GET", prefix_ + "/oauth2.0/authorize", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    s->authorizeRequests.push_back(request);
    auto it = request.queryParams.find("redirect_uri");
    const std::string redirect = it == request.queryParams.end() ? "" : it->second;
    const std::string html = "<html><body><h1>QQ空间登录</h1><a id=\"approve\" href=\"" + redirect +
                             "#access_token=" + s->token + "&amp;expires_in=7776000&amp;openid=" + s->openid +
                             "\">授权</a> <a id=\"refuse\" href=\"" + redirect +
                             "#error=access_denied\">取消</a></body></html>";
    return HttpResponse::text(200, html, "text/html; charset=utf-8");
  });
  peer_.route("GET", prefix_ + "/user/get_user_info", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    auto token = request.queryParams.find("access_token");
    // An empty nickname takes the same answer as a missing or wrong token, which is how a test
    // scripts a user without a name.
    if (token == request.queryParams.end() || token->second != s->token || s->nickname.empty())
      return HttpResponse::json(R"({"ret":100030,"msg":"no user"})");
    return HttpResponse::json(nlohmann::json{{"ret", 0}, {"nickname", s->nickname}}.dump());
  });
  peer_.route("POST", prefix_ + "/share/add_share", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    // Recorded before the answer is built, so shares() shows a share that is refused or still held
    // at the gate.
    s->shares.push_back(formOf(request.body));
    auto response = HttpResponse::json(nlohmann::json{{"ret", s->shareRet}}.dump());
    // The gate name is copied into this response; a later holdShares() affects only later shares.
    response.gate = s->shareGate;
    return response;
  });
}

void QZonePlatform::setNickname(std::string nickname) {
  platform::MutexLock lock(state_->mutex);
  state_->nickname = std::move(nickname);
}
void QZonePlatform::holdShares(std::string gate) {
  platform::MutexLock lock(state_->mutex);
  state_->shareGate = std::move(gate);
}
void QZonePlatform::setShareRefusal(int ret) {
  platform::MutexLock lock(state_->mutex);
  state_->shareRet = ret;
}
// Built from the peer's base URL on each call, so the peer must outlive this object.
std::string QZonePlatform::authorizeUrl() const { return peer_.baseUrl() + prefix_ + "/oauth2.0/authorize"; }
std::string QZonePlatform::apiBase() const { return peer_.baseUrl() + prefix_; }
std::vector<std::map<std::string, std::string>> QZonePlatform::shares() const {
  platform::MutexLock lock(state_->mutex);
  return state_->shares;
}
std::vector<HttpRequest> QZonePlatform::authorizeRequests() const {
  platform::MutexLock lock(state_->mutex);
  return state_->authorizeRequests;
}

}  // namespace kivotest
