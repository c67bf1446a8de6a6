/*
 * Registers a login page, a user query and two picture-post routes on an HTTP peer, all answering
 * from one mutex-guarded state. The page writes the grant into its approve link in HTML-escaped
 * form; approveLinkOf() and refuseLinkOf() take such a page and give back the plain link, as a
 * browser would follow it. Setters script later answers, delays and the page's gate, and the
 * accessors return copies of the recorded posts and page requests.
 */
#include "testing/peers/openplatform/TencentWeiboPlatform.h"

#include <nlohmann/json.hpp>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

// Shared with the route handlers through a captured shared_ptr, so a request served after the
// platform object is gone still finds it.
struct TencentWeiboPlatform::State {
  mutable platform::Mutex mutex;
  Grant grant GUARDED_BY(mutex);
  std::string nick GUARDED_BY(mutex) = "QQ友";
  std::string name GUARDED_BY(mutex) = "tqq_name";
  int postRet GUARDED_BY(mutex) = 0;
  int postErrcode GUARDED_BY(mutex) = 0;
  int delayMs GUARDED_BY(mutex) = 0;
  std::string pageGate GUARDED_BY(mutex);
  std::vector<TencentWeiboPost> posts GUARDED_BY(mutex);
  std::vector<HttpRequest> authorizeRequests GUARDED_BY(mutex);
};

namespace {

// Finds the anchor by its exact text, so the page must write id directly before href with one
// space between. Answers the still escaped link, or an empty string when the id is absent. The
// next quote ends the link because escapeHtml() leaves no bare quote inside it.
std::string linkOf(const std::string& html, const std::string& id) {
  const std::string marker = "id=\"" + id + "\" href=\"";
  auto at = html.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  return html.substr(at, html.find('"', at) - at);
}

// Covers the two characters that matter inside a double-quoted attribute. Going character by
// character keeps the '&' of an entity just written from being escaped again.
std::string escapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescapeHtml(std::string s) {
  // &amp; must come last. The text &quot; is escaped to &amp;quot; and has to come back as &quot;;
  // with &amp; first, the second pass would turn it into a bare quote.
  for (auto [from, to] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&amp;", "&"}}) {
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
      s.replace(at, from.size(), to);
      // Steps past the replacement, so &amp;amp; becomes &amp; and is not reduced again to &.
      at += to.size();
    }
  }
  return s;
}

}  // namespace

TencentWeiboPlatform::TencentWeiboPlatform(HttpPeer& peer, std::string prefix)
    : state_(std::make_shared<State>()), peer_(peer), prefix_(std::move(prefix)) {
  auto s = state_;
  peer_.route("GET", prefix_ + "/cgi-bin/oauth2/authorize", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    s->authorizeRequests.push_back(request);
    auto it = request.queryParams.find("redirect_uri");
    const std::string redirect = it == request.queryParams.end() ? "" : it->second;
    std::string fragment = "#access_token=" + s->grant.accessToken;
    // An empty expiresIn leaves the parameter out altogether, which lets a test grant a token
    // without a lifetime.
    if (!s->grant.expiresIn.empty()) fragment += "&expires_in=" + s->grant.expiresIn;
    fragment += "&openid=" + s->grant.openid + "&openkey=" + s->grant.openkey;
    // The joined link is escaped as a whole, so separators such as "&openid=" stand in the page as
    // "&amp;openid=".
    const std::string html = "<html><body><h1>腾讯微博登录</h1><a id=\"approve\" href=\"" +
                             escapeHtml(redirect + fragment) + "\">授权</a> <a id=\"refuse\" href=\"" +
                             escapeHtml(redirect + "?code=100&error=access_denied") + "\">拒绝</a></body></html>";
    auto response = HttpResponse::text(200, html, "text/html; charset=utf-8");
    // Copied per response: the request is already recorded while its page waits, and a later
    // holdLoginPage() changes only later pages.
    response.gate = s->pageGate;
    return response;
  });
  peer_.route("GET", prefix_ + "/api/user/info", [s](const HttpRequest& request) {
    platform::MutexLock lock(s->mutex);
    auto token = request.queryParams.find("access_token");
    nlohmann::json answer;
    // An empty nick is answered like a wrong token, so setAccount() with an empty nick scripts a
    // missing user.
    if (token == request.queryParams.end() || token->second != s->grant.accessToken || s->nick.empty()) {
      answer = {{"ret", 3}, {"errcode", 1}, {"msg", "no user"}};
    } else {
      answer = {{"ret", 0}, {"data", {{"nick", s->nick}, {"name", s->name}}}};
    }
    auto response = HttpResponse::json(answer.dump());
    // The same delay serves this route and the posts; the login page is held by its gate instead.
    response.delayMs = s->delayMs;
    return response;
  });
  for (const char* path : {"/t/add_pic", "/t/add_pic_url"}) {
    // path is captured as a pointer, which stays valid because it points at a string literal.
    peer_.route("POST", prefix_ + "/api" + path, [s, path](const HttpRequest& request) {
      platform::MutexLock lock(s->mutex);
      TencentWeiboPost post;
      post.path = path;
      auto token = request.queryParams.find("access_token");
      // The token is recorded, not compared, so a test checks it through posts(). It is read from
      // the query, while the fields come from the multipart parts.
      if (token != request.queryParams.end()) post.accessToken = token->second;
      for (const auto& part : request.parts) post.fields[part.name] = part.body;
      // Refused posts are recorded too, since the scripted result is applied only afterwards.
      s->posts.push_back(post);
      // The message follows ret alone: ret 0 with a nonzero errcode still says "ok".
      nlohmann::json answer = {{"ret", s->postRet}, {"errcode", s->postErrcode}, {"msg", s->postRet ? "refused" : "ok"}};
      auto response = HttpResponse::json(answer.dump());
      response.delayMs = s->delayMs;
      return response;
    });
  }
}

void TencentWeiboPlatform::setGrant(Grant grant) {
  platform::MutexLock lock(state_->mutex);
  state_->grant = std::move(grant);
}
void TencentWeiboPlatform::setAccount(std::string nick, std::string name) {
  platform::MutexLock lock(state_->mutex);
  state_->nick = std::move(nick);
  state_->name = std::move(name);
}
// Stays in force for later posts until set again; 0 and 0 accept them once more.
void TencentWeiboPlatform::setPostRefusal(int ret, int errcode) {
  platform::MutexLock lock(state_->mutex);
  state_->postRet = ret;
  state_->postErrcode = errcode;
}
void TencentWeiboPlatform::setDelayMs(int delayMs) {
  platform::MutexLock lock(state_->mutex);
  state_->delayMs = delayMs;
}
void TencentWeiboPlatform::holdLoginPage(std::string gate) {
  platform::MutexLock lock(state_->mutex);
  state_->pageGate = std::move(gate);
}
std::string TencentWeiboPlatform::authorizeUrl() const { return peer_.baseUrl() + prefix_ + "/cgi-bin/oauth2/authorize"; }
std::string TencentWeiboPlatform::apiBase() const { return peer_.baseUrl() + prefix_ + "/api"; }
// The link is cut out before it is unescaped; the other way round, a quote inside the link would
// end it early.
std::string TencentWeiboPlatform::approveLinkOf(const std::string& html) { return unescapeHtml(linkOf(html, "approve")); }
std::string TencentWeiboPlatform::refuseLinkOf(const std::string& html) { return unescapeHtml(linkOf(html, "refuse")); }
std::vector<TencentWeiboPost> TencentWeiboPlatform::posts() const {
  platform::MutexLock lock(state_->mutex);
  return state_->posts;
}
std::vector<HttpRequest> TencentWeiboPlatform::authorizeRequests() const {
  platform::MutexLock lock(state_->mutex);
  return state_->authorizeRequests;
}

}  // namespace kivotest
