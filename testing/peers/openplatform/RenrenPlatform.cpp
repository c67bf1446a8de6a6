/*
 * Registers two POST routes on an HTTP peer: a login dialog, and one API address that picks its
 * action from the form's "method" field. Both read their input through formOf() and work on one
 * mutex-guarded state, which the setter and accessors share. The dialog's approve link carries the
 * token that the API route then demands.
 */
#include "testing/peers/openplatform/RenrenPlatform.h"

#include <nlohmann/json.hpp>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

// Owned jointly with the route handlers, which capture the shared_ptr and may run after the
// platform object is destroyed.
struct RenrenPlatform::State {
  mutable platform::Mutex mutex;
  std::string token GUARDED_BY(mutex) = "renren-token";
  std::vector<RenrenUser> users GUARDED_BY(mutex) = {{"880001", "人人用户"}};
  std::vector<std::map<std::string, std::string>> dialogForms GUARDED_BY(mutex);
  std::vector<std::map<std::string, std::string>> photos GUARDED_BY(mutex);
};

namespace {
// Reads either kind of form into one map, where a repeated name keeps its last value.
std::map<std::string, std::string> formOf(const HttpRequest& request) {
  std::map<std::string, std::string> out;
  for (const auto& part : request.parts) out[part.name] = part.body;
  // A multipart request is complete here; its raw body must not also be split at '&', since
  // picture bytes may contain that character.
  if (!request.parts.empty()) return out;
  const auto& body = request.body;
  size_t start = 0;
  while (start <= body.size()) {
    auto end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const auto pair = body.substr(start, end - start);
    const auto eq = pair.find('=');
    // Decoded only after the split, so an encoded '&' or '=' stays part of its name or value.
    if (eq != std::string::npos) out[HttpPeer::urlDecode(pair.substr(0, eq))] = HttpPeer::urlDecode(pair.substr(eq + 1));
    start = end + 1;
  }
  return out;
}
}  // namespace

RenrenPlatform::RenrenPlatform(HttpPeer& peer, std::string prefix)
    : state_(std::make_shared<State>()), peer_(peer), prefix_(std::move(prefix)) {
  auto s = state_;
  peer_.route("POST", prefix_ + "/oauth/authorize", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    const auto form = formOf(request);
    // Recorded before redirect_uri is looked up, so a dialog request without one still shows in
    // dialogForms().
    s->dialogForms.push_back(form);
    auto it = form.find("redirect_uri");
    const std::string redirect = it == form.end() ? "" : it->second;
    const std::string html = "<html><body><h1>人人网登录</h1><a id=\"approve\" href=\"" + redirect +
                             "#access_token=" + s->token +
                             "&amp;expires_in=2592000&amp;session_key=rr-session&amp;session_secret=rr-secret\">授权</a>"
                             " <a id=\"refuse\" href=\"" + redirect + "#error=login_denied\">取消</a></body></html>";
    auto response = HttpResponse::text(200, html, "text/html; charset=utf-8");
    response.headers.emplace_back("Set-Cookie", "rr_session=abc; Path=/");
    return response;
  });
  peer_.route("POST", prefix_ + "/restserver.do", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    const auto form = formOf(request);
    auto token = form.find("access_token");
    // The token is checked before the method, so a wrong token with an unknown method answers
    // 2000, not 3.
    if (token == form.end() || token->second != s->token)
      return HttpResponse::json(R"({"error_code":2000,"error_msg":"bad token"})");
    const auto method = form.count("method") ? form.at("method") : "";
    if (method == "users.getInfo") {
      // Made an array explicitly: with no users it is written as [], where a default json value
      // would be written as null.
      nlohmann::json list = nlohmann::json::array();
      for (const auto& u : s->users) {
        nlohmann::json record = {{"uid", u.uid}};
        if (!u.name.empty()) record["name"] = u.name;
        list.push_back(record);
      }
      return HttpResponse::json(list.dump());
    }
    if (method == "photos.upload") {
      // Keeps the whole form, with the token and method beside the uploaded fields. Uploads
      // refused for their token never get here.
      s->photos.push_back(form);
      return HttpResponse::json(R"({"pid":1})");
    }
    return HttpResponse::json(R"({"error_code":3,"error_msg":"no such method"})");
  });
}

void RenrenPlatform::setUsers(std::vector<RenrenUser> users) {
  platform::MutexLock lock(state_->mutex);
  // Replaces the whole list, the default user included.
  state_->users = std::move(users);
}
std::string RenrenPlatform::dialogUrl() const { return peer_.baseUrl() + prefix_ + "/oauth/authorize"; }
std::string RenrenPlatform::apiUrl() const { return peer_.baseUrl() + prefix_ + "/restserver.do"; }
std::vector<std::map<std::string, std::string>> RenrenPlatform::dialogForms() const {
  platform::MutexLock lock(state_->mutex);
  return state_->dialogForms;
}
std::vector<std::map<std::string, std::string>> RenrenPlatform::photos() const {
  platform::MutexLock lock(state_->mutex);
  return state_->photos;
}

}  // namespace kivotest
