#include "service/share/QQConnectClient.h"

#include <charconv>

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "service/link/NetworkInfo.h"
#include "service/share/ShareConfig.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareModel.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpPost.h"
#include "utils/http/HttpQueue.h"

namespace {

constexpr const char* kLoginTitle = "绑定QQ空间";

class QQConnectLoginView : public UIWeiboWebViewDelegate {
 public:
  explicit QQConnectLoginView(std::weak_ptr<QQConnectClient> client) : client_(std::move(client)) {}
  bool shouldStartLoadWithRequest(WeiboLoginPage& page, const std::string& url, int) override {
    if (auto client = client_.lock()) return client->pageWillLoad(page, url);
    return true;
  }
  void didFailLoadWithError(WeiboLoginPage& page, const platform::Error& error) override {
    if (error.domain == "WebKitErrorDomain" && error.code == 102) return;
    if (auto client = client_.lock()) client->pageFailed(page);
  }

 private:
  std::weak_ptr<QQConnectClient> client_;
};

}  // namespace

QQConnectClient::QQConnectClient() { readKeyChain(); }

void QQConnectClient::readKeyChain() {
  platform::assertMainThread();
  const auto text = ShareStorage::shareInst().getWeiboPrivateInfo(kWeiboAccountQZone);
  if (!text || text->empty()) return;
  const auto members = ShareStorage::parseText(*text);
  accessToken_ = ShareStorage::member(members, kWeiboTextAccessToken);
  openId_ = ShareStorage::member(members, kWeiboTextOpenId);
  expirationDate_ = ShareStorage::expirySeconds(ShareStorage::member(members, kWeiboTextExpireTime));
}

void QQConnectClient::deleteTokens() {
  platform::assertMainThread();
  accessToken_.clear();
  expirationDate_.reset();
}

void QQConnectClient::authorize(const std::vector<std::string>& permissions, bool) {
  platform::assertMainThread();
  if (NetworkInfo::sharedObject().networkState() == 0) {
    if (delegate_) delegate_->tencentDidNotNetWork();
    return;
  }
  const auto config = QQConnectConfig::current();
  std::string scope;
  for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
  platform::Value::Dictionary params;
  params["client_id"] = platform::Value(config.appId);
  params["response_type"] = platform::Value("token");
  params["redirect_uri"] = platform::Value(config.redirectUrl);
  params["scope"] = platform::Value(scope);
  params["display"] = platform::Value("mobile");
  WeiboLoginRequest request;
  request.url = HttpGet::combineUrl(config.authorizeUrl, params);
  ShareShell::openLoginPage(kLoginTitle, request, std::make_shared<QQConnectLoginView>(weak_from_this()));
}

bool QQConnectClient::pageWillLoad(WeiboLoginPage& page, const std::string& url) {
  platform::assertMainThread();
  if (!isRedirectTo(url, QQConnectConfig::current().redirectUrl)) return true;
  bool hasToken = false;
  const auto token = urlParameter(url, "access_token", &hasToken);
  bool found = false;
  const auto openid = urlParameter(url, "openid", &found);
  bool hasExpiry = false;
  const auto expiresIn = urlParameter(url, "expires_in", &hasExpiry);
  page.onBackBtnClicked();
  if (!hasToken || token.empty() || openid.empty()) {
    if (delegate_) delegate_->tencentDidNotLogin(!hasToken);  // no token at all: the user cancelled
    return false;
  }
  int64_t seconds = 0;
  std::from_chars(expiresIn.data(), expiresIn.data() + expiresIn.size(), seconds);
  accessToken_ = token;
  openId_ = openid;
  expirationDate_ = platform::Clock::current().nowSeconds() + seconds;
  if (delegate_) delegate_->tencentDidLogin();
  return false;
}

void QQConnectClient::pageFailed(WeiboLoginPage& page) {
  platform::assertMainThread();
  page.onBackBtnClicked();
  if (delegate_) delegate_->tencentDidNotLogin(false);
}

void QQConnectClient::call(const std::string& method, bool post, platform::Value::Dictionary params, bool share) {
  const auto config = QQConnectConfig::current();
  params["access_token"] = platform::Value(accessToken_);
  params["oauth_consumer_key"] = platform::Value(config.appId);
  params["openid"] = platform::Value(openId_);
  params["format"] = platform::Value("json");
  const auto url = config.apiBase + "/" + method;
  std::weak_ptr<QQConnectClient> weak = weak_from_this();
  auto finish = [weak, share](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt& error) {
    auto client = weak.lock();
    if (!client || !client->delegate_) return;
    platform::Value answer;
    if (data) answer = platform::Value::fromJson(std::string(data->begin(), data->end())).value_or(platform::Value());
    const int retCode = error ? static_cast<int>(error->code ? error->code : -1) : (answer.isDictionary() ? 0 : -1);
    if (share) {
      client->delegate_->addShareResponse(retCode, answer);
    } else {
      client->delegate_->getUserInfoResponse(retCode != 0 ? retCode : static_cast<int>(answer["ret"].asInt(-1)),
                                             answer);
    }
  };
  if (post) {
    HttpQueue::sharedObject().addPostTask(
        [url, params](const std::shared_ptr<HttpPost>& request) { request->postToUrlParams(url, params); }, finish);
  } else {
    const auto full = HttpGet::combineUrl(url, params);
    HttpQueue::sharedObject().addGetTask([full](const std::shared_ptr<HttpGet>& get) { get->getForUrl(full); },
                                         finish);
  }
}

void QQConnectClient::getUserInfo() { call("user/get_user_info", false, {}, false); }

void QQConnectClient::addShareWithParams(const platform::Value::Dictionary& params) {
  platform::assertMainThread();
  call("share/add_share", true, params, true);
}

void QQConnectClient::logOut() {
  platform::assertMainThread();
  if (auto* model = ShareShell::shareModel()) model->unbindWeibo(kWeiboAccountQZone);
  deleteTokens();
  ShareStorage::shareInst().removeWeiboAccount(kWeiboAccountQZone);
}
