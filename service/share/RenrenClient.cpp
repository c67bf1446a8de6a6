#include "service/share/RenrenClient.h"

#include <charconv>

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/WebView.h"
#include "service/share/ShareConfig.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareModel.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpMultipartPost.h"
#include "utils/http/HttpQueue.h"

namespace {

constexpr const char* kLoginTitle = "绑定人人网";

class RenrenDialog : public UIWeiboWebViewDelegate {
 public:
  explicit RenrenDialog(std::weak_ptr<RenrenClient> client) : client_(std::move(client)) {}
  bool shouldStartLoadWithRequest(WeiboLoginPage& page, const std::string& url, int) override {
    if (auto client = client_.lock()) return client->pageWillLoad(page, url);
    return true;
  }

 private:
  std::weak_ptr<RenrenClient> client_;
};

}  // namespace

RenrenClient::RenrenClient() { readBindingInfo(); }

void RenrenClient::readBindingInfo() {
  platform::assertMainThread();
  const auto text = ShareStorage::shareInst().getWeiboPrivateInfo(kWeiboAccountRenren);
  if (!text || text->empty()) return;
  const auto members = ShareStorage::parseText(*text);
  accessToken_ = ShareStorage::member(members, kWeiboTextAccessToken);
  expirationDate_ = ShareStorage::expirySeconds(ShareStorage::member(members, kWeiboTextExpireTime));
  sessionKey_ = ShareStorage::member(members, kWeiboTextSessionKey);
  secret_ = ShareStorage::member(members, kWeiboTextSecretKey);
}

bool RenrenClient::isAuthorizeExpired() const {
  platform::assertMainThread();
  return expirationDate_ && static_cast<double>(*expirationDate_) <= platform::Clock::current().now();
}

bool RenrenClient::isSessionValid() const {
  platform::assertMainThread();
  return !accessToken_.empty() && expirationDate_ && !sessionKey_.empty() && !isAuthorizeExpired();
}

void RenrenClient::authorizationWithPermisson(const std::vector<std::string>& permissions, RenrenDelegate* delegate) {
  platform::assertMainThread();
  delegate_ = delegate;
  const auto config = RenrenConfig::current();
  std::string scope;
  for (const auto& p : permissions) scope += (scope.empty() ? "" : " ") + p;
  platform::Value::Dictionary params;
  params["client_id"] = platform::Value(config.apiKey);
  params["redirect_uri"] = platform::Value(config.redirectUrl);
  params["response_type"] = platform::Value("token");
  params["display"] = platform::Value("touch");
  params["scope"] = platform::Value(scope);
  params["ua"] = platform::Value(config.ua);
  WeiboLoginRequest request;
  request.method = "POST";
  request.url = config.dialogUrl;
  request.body = HttpGet::httpGetParamsWithDictionary(params);
  ShareShell::openLoginPage(kLoginTitle, request, std::make_shared<RenrenDialog>(weak_from_this()));
}

bool RenrenClient::pageWillLoad(WeiboLoginPage& page, const std::string& url) {
  platform::assertMainThread();
  if (!isRedirectTo(url, RenrenConfig::current().redirectUrl)) return true;
  bool hasToken = false;
  const auto token = urlParameter(url, "access_token", &hasToken);
  bool found = false;
  const auto expiresIn = urlParameter(url, "expires_in", &found);
  const auto sessionKey = urlParameter(url, "session_key", &found);
  const auto secret = urlParameter(url, "session_secret", &found);
  page.onBackBtnClicked();
  if (!hasToken) {
    if (delegate_) delegate_->renrenDialogDidCancel();
    return false;
  }
  if (token.empty() || sessionKey.empty()) {
    if (delegate_) delegate_->renrenLoginFailWithError(platform::Error("RenrenErrorDomain", 1, "no session"));
    return false;
  }
  int64_t seconds = 0;
  std::from_chars(expiresIn.data(), expiresIn.data() + expiresIn.size(), seconds);
  accessToken_ = token;
  sessionKey_ = sessionKey;
  secret_ = secret;
  expirationDate_ = platform::Clock::current().nowSeconds() + seconds;
  if (delegate_) delegate_->renrenDidLogin();
  return false;
}

void RenrenClient::call(const std::string& method, platform::Value::Dictionary params,
                        const std::optional<platform::Bytes>& photo, int tag) {
  const auto config = RenrenConfig::current();
  params["method"] = platform::Value(method);
  params["access_token"] = platform::Value(accessToken_);
  params["session_key"] = platform::Value(sessionKey_);
  params["format"] = platform::Value("JSON");
  params["v"] = platform::Value("1.0");
  std::string picturePath;
  if (photo) {
    platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryTemporary));
    picturePath = FileUtils::getTempFileName(".jpg");
    platform::writeFileAtomically(picturePath, std::string(photo->begin(), photo->end()), 0600);
  }
  const auto url = config.apiUrl;
  std::weak_ptr<RenrenClient> weak = weak_from_this();
  HttpQueue::sharedObject().addMultipartPostTask(
      [url, params, picturePath](const std::shared_ptr<HttpMultipartPost>& post) {
        for (const auto& [name, value] : params) post->addPart(value, name);
        if (!picturePath.empty()) post->addFilePart(picturePath, "upload", std::string("image/jpeg"));
        post->postToUrl(url);
      },
      [weak, tag, picturePath](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt& error) {
        if (!picturePath.empty()) FileUtils::removeFile(picturePath);
        auto client = weak.lock();
        if (!client || !client->delegate_) return;
        std::optional<platform::Value> root;
        if (data) root = platform::Value::fromJson(std::string(data->begin(), data->end()));
        if (error) {
          client->delegate_->renrenRequestFailWithError(tag, *error);
        } else if (!root || (root->isDictionary() && root->has("error_code"))) {
          client->delegate_->renrenRequestFailWithError(
              tag, platform::Error("RenrenErrorDomain", root ? (*root)["error_code"].asInt() : 0,
                                   root ? (*root)["error_msg"].asString() : "bad answer"));
        } else {
          client->delegate_->renrenRequestDidReturnResponse(tag, *root);
        }
      });
}

void RenrenClient::getUsersInfo(const std::string& fields, int tag, RenrenDelegate* delegate) {
  platform::assertMainThread();
  delegate_ = delegate;
  call("users.getInfo", {{"fields", platform::Value(fields)}}, std::nullopt, tag);
}

void RenrenClient::publishPhoto(const platform::Bytes& photo, const std::string& caption, int tag,
                                RenrenDelegate* delegate) {
  platform::assertMainThread();
  delegate_ = delegate;
  call("photos.upload", {{"caption", platform::Value(caption)}}, photo, tag);
}

void RenrenClient::delUserSessionInfo() {
  platform::assertMainThread();
  const auto config = RenrenConfig::current();
  auto& cookies = platform::CookieStore::shared();
  cookies.deleteCookiesForHost(config.graphHost);
  cookies.deleteCookiesForHost(config.widgetHost);
  ShareStorage::shareInst().removeWeiboAccount(kWeiboAccountRenren);
}

void RenrenClient::doLogOut() {
  platform::assertMainThread();
  accessToken_.clear();
  expirationDate_.reset();
  sessionKey_.clear();
  secret_.clear();
  delUserSessionInfo();
}

void RenrenClient::logOut(RenrenDelegate* delegate) {
  platform::assertMainThread();
  doLogOut();
  if (auto* model = ShareShell::shareModel()) model->unbindWeibo(kWeiboAccountRenren);
  delegate_ = delegate;
  if (delegate_) delegate_->renrenDidLogout();
}
