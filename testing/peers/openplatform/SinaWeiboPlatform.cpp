/*
 * Registers the routes of an authorisation-code login and a small API on an HTTP peer. The login
 * page mints a code, the token route trades it once for the account's token, and the API routes
 * demand that token. The API routes share one wrapper that records the call, applies the method's
 * delay and checks the token before the route's own body runs. All of them work on one
 * mutex-guarded state, which the setters change and the accessors copy out.
 */
#include "testing/peers/openplatform/SinaWeiboPlatform.h"

#include <nlohmann/json.hpp>
#include <set>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

// The handlers capture the shared_ptr to this, so it outlasts the platform object while routes
// remain. codes holds the codes not yet redeemed, statuses the texts already posted.
struct SinaWeiboPlatform::State {
  mutable platform::Mutex mutex;
  std::string uid GUARDED_BY(mutex) = "1900000001";
  std::string screenName GUARDED_BY(mutex) = "新浪用户";
  std::string token GUARDED_BY(mutex) = "sina-token";
  int expiresIn GUARDED_BY(mutex) = 157679999;
  int nextCode GUARDED_BY(mutex) = 1;
  std::set<std::string> codes GUARDED_BY(mutex);
  std::set<std::string> statuses GUARDED_BY(mutex);
  std::map<std::string, int> delays GUARDED_BY(mutex);
  std::vector<SinaWeiboCall> calls GUARDED_BY(mutex);
  std::vector<HttpRequest> authorizeRequests GUARDED_BY(mutex);
};

namespace {

// Merges the places a parameter can arrive in: the query first, then multipart parts or, without
// parts, an urlencoded body. A body field replaces a query parameter of the same name.
std::map<std::string, std::string> paramsOf(const HttpRequest& request) {
  std::map<std::string, std::string> out = request.queryParams;
  for (const auto& part : request.parts) out[part.name] = part.body;
  // A multipart body must not be split at '&' as well, since its picture bytes may contain that
  // character.
  if (request.parts.empty() && !request.body.empty()) {
    size_t start = 0;
    while (start <= request.body.size()) {
      auto end = request.body.find('&', start);
      if (end == std::string::npos) end = request.body.size();
      const auto pair = request.body.substr(start, end - start);
      const auto eq = pair.find('=');
      if (eq != std::string::npos)
        out[HttpPeer::urlDecode(pair.substr(0, eq))] = HttpPeer::urlDecode(pair.substr(eq + 1));
      start = end + 1;
    }
  }
  return out;
}

}  // namespace

SinaWeiboPlatform::SinaWeiboPlatform(HttpPeer& peer, std::string prefix)
    : state_(std::make_shared<State>()), peer_(peer), prefix_(std::move(prefix)) {
  auto s = state_;
  peer_.route("GET", prefix_ + "/oauth2/authorize", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    s->authorizeRequests.push_back(request);
    auto it = request.queryParams.find("redirect_uri");
    const std::string redirect = it == request.queryParams.end() ? "" : it->second;
    // Each page view gets its own code: sina-code-1, then sina-code-2. Earlier ones stay valid
    // until redeemed.
    const std::string code = "sina-code-" + std::to_string(s->nextCode++);
    s->codes.insert(code);
    const std::string html = "<html><body><h1>新浪微博登录</h1><a id=\"approve\" href=\"" + redirect + "?code=" + code +
                             "\">授权</a> <a id=\"refuse\" href=\"" + redirect + "?error_uri=%2Foauth2%2Fauthorize&amp;code=21330" +
                             "\">取消</a></body></html>";
    return HttpResponse::text(200, html, "text/html; charset=utf-8");
  });
  peer_.route("POST", prefix_ + "/oauth2/access_token", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    const auto params = paramsOf(request);
    auto code = params.find("code");
    // erase() answers the number removed, so it both checks and spends the code: 1 the first time,
    // 0 when the same code comes again.
    if (code == params.end() || !s->codes.erase(code->second))
      return HttpResponse::json(R"({"error":"invalid_grant","error_code":21325})", 400);
    nlohmann::json answer = {{"access_token", s->token}, {"expires_in", s->expiresIn}, {"uid", s->uid}};
    return HttpResponse::json(answer.dump());
  });
  // Wraps a route's body with what the API methods have in common. The bodies lock the mutex
  // themselves, so the wrapper must have released it before calling one; hence the two short lock
  // scopes.
  auto api = [s](const std::string& method, std::function<nlohmann::json(const std::map<std::string, std::string>&)> body) {
    return [s, method, body](const HttpRequest& request) {
      const auto params = paramsOf(request);
      nlohmann::json answer;
      int delay = 0;
      {
        platform::MutexLock lock(s->mutex);
        // Recorded before the token check, so calls() also shows requests refused for their token.
        s->calls.push_back({method, params});
        auto d = s->delays.find(method);
        if (d != s->delays.end()) delay = d->second;
      }
      auto token = params.find("access_token");
      bool authorized = false;
      {
        platform::MutexLock lock(s->mutex);
        authorized = token != params.end() && token->second == s->token;
      }
      answer = authorized ? body(params) : nlohmann::json{{"error", "expired_token"}, {"error_code", 21327}};
      // The status follows the answer's content: a body refuses by putting in error_code, so a
      // repeated text (20019) goes out as 400 just like a bad token.
      auto response = HttpResponse::json(answer.dump(), answer.contains("error_code") ? 400 : 200);
      response.delayMs = delay;
      return response;
    };
  };
  peer_.route("GET", prefix_ + "/2/users/show.json", api("users/show.json", [s](const auto&) {
                platform::MutexLock lock(s->mutex);
                nlohmann::json user = {{"id", s->uid}, {"name", s->screenName}};
                // With an empty screen name the field is absent, while "name" is still sent as an
                // empty string.
                if (!s->screenName.empty()) user["screen_name"] = s->screenName;
                return user;
              }));
  // Both methods share one set of texts: "hi" posted with a picture and then "hi" without one is
  // refused as repeated.
  for (const char* method : {"statuses/upload.json", "statuses/update.json"}) {
    peer_.route("POST", prefix_ + "/2/" + method, api(method, [s](const auto& params) {
                  platform::MutexLock lock(s->mutex);
                  auto status = params.find("status");
                  // A post without a status counts as the empty text, so a second such post is a
                  // repeat.
                  const std::string text = status == params.end() ? "" : status->second;
                  if (!s->statuses.insert(text).second)
                    return nlohmann::json{{"error", "repeated weibo text"}, {"error_code", 20019}};
                  // The id is the number of distinct texts so far: the first post gets 1, the next
                  // new text 2. A refused repeat uses up no id.
                  return nlohmann::json{{"id", static_cast<int>(s->statuses.size())}, {"text", text}};
                }));
  }
  // Needs no state: it echoes the uid, and the wrapper has already recorded the call.
  peer_.route("POST", prefix_ + "/2/friendships/create.json", api("friendships/create.json", [](const auto& params) {
                auto uid = params.find("uid");
                return nlohmann::json{{"id", uid == params.end() ? "" : uid->second}};
              }));
}

void SinaWeiboPlatform::setAccount(std::string uid, std::string screenName, std::string token, int expiresIn) {
  platform::MutexLock lock(state_->mutex);
  state_->uid = std::move(uid);
  state_->screenName = std::move(screenName);
  // A token granted earlier stops working once this differs from it. Codes are kept, and one
  // redeemed later yields the new account.
  state_->token = std::move(token);
  state_->expiresIn = expiresIn;
}
void SinaWeiboPlatform::setDelayMs(const std::string& method, int delayMs) {
  platform::MutexLock lock(state_->mutex);
  // The key must be the method name as the routes pass it, such as "users/show.json"; any other
  // name has no effect. 0 removes the delay.
  state_->delays[method] = delayMs;
}
std::string SinaWeiboPlatform::authorizeUrl() const { return peer_.baseUrl() + prefix_ + "/oauth2/authorize"; }
std::string SinaWeiboPlatform::tokenUrl() const { return peer_.baseUrl() + prefix_ + "/oauth2/access_token"; }
std::string SinaWeiboPlatform::apiBase() const { return peer_.baseUrl() + prefix_ + "/2"; }
std::vector<SinaWeiboCall> SinaWeiboPlatform::calls() const {
  platform::MutexLock lock(state_->mutex);
  return state_->calls;
}
std::vector<HttpRequest> SinaWeiboPlatform::authorizeRequests() const {
  platform::MutexLock lock(state_->mutex);
  return state_->authorizeRequests;
}

}  // namespace kivotest
