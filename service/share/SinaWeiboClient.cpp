#include "service/share/SinaWeiboClient.h"

#include <charconv>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/share/ShareConfig.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareModel.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpMultipartPost.h"
#include "utils/http/HttpPost.h"
#include "utils/http/HttpQueue.h"

namespace {

constexpr const char* kLoginTitle = "绑定新浪微博";
constexpr const char* kRefusedCode = "21330";

class SinaWeiboAuthorize : public UIWeiboWebViewDelegate {
 public:
  explicit SinaWeiboAuthorize(std::weak_ptr<SinaWeiboClient> client) : client_(std::move(client)) {}
  bool shouldStartLoadWithRequest(WeiboLoginPage& page, const std::string& url, int) override {
    if (auto client = client_.lock()) return client->pageWillLoad(page, url);
    return true;
  }
  void switchWebView() override {
    if (auto client = client_.lock()) client->pageGone();
  }

 private:
  std::weak_ptr<SinaWeiboClient> client_;
};

std::optional<platform::Value> jsonOf(const HttpDataOpt& data) {
  if (!data) return std::nullopt;
  return platform::Value::fromJson(std::string(data->begin(), data->end()));
}

// The platform's refusal inside an answer, or the transfer's error.
std::optional<platform::Error> errorOf(const std::optional<platform::Value>& answer, const HttpErrorOpt& error) {
  if (error) return *error;
  if (!answer || !answer->isDictionary()) return platform::Error(kWeiBoSDKErrorDomain, 100, "bad answer");
  if (answer->has("error_code"))
    return platform::Error(kWeiBoSDKErrorDomain, (*answer)["error_code"].asInt(), (*answer)["error"].asString());
  return std::nullopt;
}

int64_t toInt(const platform::Value& v) {
  if (v.isNumber()) return v.asInt();
  int64_t n = 0;
  const auto& s = v.asString();
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

std::string textOf(const platform::Value& v) { return v.isString() ? v.asString() : v.isNumber() ? std::to_string(v.asInt()) : ""; }

}  // namespace

SinaWeiboClient::SinaWeiboClient() { readAuthorizeDataFromKeychain(); }

void SinaWeiboClient::readAuthorizeDataFromKeychain() {
  platform::assertMainThread();
  const auto text = ShareStorage::shareInst().getWeiboPrivateInfo(kWeiboAccountSina);
  if (!text || text->empty()) return;
  const auto members = ShareStorage::parseText(*text);
  userID_ = ShareStorage::member(members, kWeiboTextUserId);
  accessToken_ = ShareStorage::member(members, kWeiboTextAccessToken);
  expireTime_ = ShareStorage::expirySeconds(ShareStorage::member(members, kWeiboTextExpireTime));
}

void SinaWeiboClient::deleteAuthorizeDataInKeychain() {
  platform::assertMainThread();
  userID_.clear();
  accessToken_.clear();
  expireTime_ = 0;
}

bool SinaWeiboClient::isAuthorizeExpired() const {
  platform::assertMainThread();
  return expireTime_ > 0 && static_cast<double>(expireTime_) < platform::Clock::current().now();
}

void SinaWeiboClient::logIn() {
  platform::assertMainThread();
  if (isLoggedIn() && delegate_) delegate_->engineAlreadyLoggedIn();
  const auto config = SinaWeiboConfig::current();
  platform::Value::Dictionary params;
  params["client_id"] = platform::Value(config.appKey);
  params["response_type"] = platform::Value("code");
  params["redirect_uri"] = platform::Value(config.redirectUrl);
  params["display"] = platform::Value("mobile");
  params["with_offical_account"] = platform::Value("1");
  WeiboLoginRequest request;
  request.url = HttpGet::combineUrl(config.authorizeUrl, params);
  request.timeoutSeconds = 60;
  ShareShell::openLoginPage(kLoginTitle, request, std::make_shared<SinaWeiboAuthorize>(weak_from_this()));
}

bool SinaWeiboClient::pageWillLoad(WeiboLoginPage& page, const std::string& url) {
  platform::assertMainThread();
  // Only the platform's own redirect hands over a code.
  if (!isRedirectTo(url, SinaWeiboConfig::current().redirectUrl)) return true;
  bool found = false;
  const auto code = urlParameter(url, "code", &found);
  if (!found) return true;
  if (code == kRefusedCode) {
    page.onBackBtnClicked();
    return true;
  }
  page_ = &page;
  requestToken(code);
  return true;
}

void SinaWeiboClient::closePage() {
  if (auto* page = page_) {
    page_ = nullptr;
    page->onBackBtnClicked();
  }
}

void SinaWeiboClient::requestToken(const std::string& code) {
  const auto config = SinaWeiboConfig::current();
  platform::Value::Dictionary params;
  params["client_id"] = platform::Value(config.appKey);
  params["client_secret"] = platform::Value(config.appSecret);
  params["grant_type"] = platform::Value("authorization_code");
  params["code"] = platform::Value(code);
  params["redirect_uri"] = platform::Value(config.redirectUrl);
  const auto url = config.tokenUrl;
  std::weak_ptr<SinaWeiboClient> weak = weak_from_this();
  HttpQueue::sharedObject().addPostTask(
      [url, params](const std::shared_ptr<HttpPost>& post) { post->postToUrlParams(url, params); },
      [weak](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt& error) {
        auto client = weak.lock();
        if (!client) return;
        client->closePage();
        const auto answer = jsonOf(data);
        if (error) {
          if (client->delegate_) client->delegate_->didFailToLogInWithError(*error);
          return;
        }
        if (answer && answer->isDictionary() && !textOf((*answer)["access_token"]).empty() &&
            !textOf((*answer)["uid"]).empty()) {
          client->accessToken_ = textOf((*answer)["access_token"]);
          client->userID_ = textOf((*answer)["uid"]);
          client->expireTime_ = platform::Clock::current().nowSeconds() + toInt((*answer)["expires_in"]);
          if (client->delegate_) client->delegate_->engineDidLogIn();
          return;
        }
        platform::Error failure(kWeiBoSDKErrorDomain, 101, "203");
        if (client->delegate_) client->delegate_->didFailToLogInWithError(failure);
      });
}

void SinaWeiboClient::logOut() {
  platform::assertMainThread();
  deleteAuthorizeDataInKeychain();
  if (auto* model = ShareShell::shareModel()) model->unbindWeibo(kWeiboAccountSina);
  ShareStorage::shareInst().removeWeiboAccount(kWeiboAccountSina);
  if (delegate_) delegate_->engineDidLogOut();
}

void SinaWeiboClient::loadRequest(const std::string& methodName, const std::string& httpMethod,
                                  const platform::Value::Dictionary& given, int tag) {
  platform::assertMainThread();
  auto params = given;
  params["access_token"] = platform::Value(accessToken_);
  const auto url = SinaWeiboConfig::current().apiBase + "/" + methodName;
  std::weak_ptr<SinaWeiboClient> weak = weak_from_this();
  auto finish = [weak, tag](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt& error) {
    auto client = weak.lock();
    if (!client || !client->delegate_) return;
    const auto answer = jsonOf(data);
    if (auto failure = errorOf(answer, error)) {
      client->delegate_->requestDidFailWithError(tag, *failure);
    } else {
      client->delegate_->requestDidSucceedWithResult(tag, *answer);
    }
  };
  if (httpMethod == "POST") {
    HttpQueue::sharedObject().addPostTask(
        [url, params](const std::shared_ptr<HttpPost>& post) { post->postToUrlParams(url, params); }, finish);
  } else {
    const auto full = HttpGet::combineUrl(url, params);
    HttpQueue::sharedObject().addGetTask([full](const std::shared_ptr<HttpGet>& get) { get->getForUrl(full); },
                                         finish);
  }
}

void SinaWeiboClient::sendWeiBoWithText(const std::string& text, const std::optional<platform::Bytes>& image,
                                        int tag) {
  platform::assertMainThread();
  if (!image) {
    loadRequest("statuses/update.json", "POST", {{"status", platform::Value(text)}}, tag);
    return;
  }
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryTemporary));
  const auto picturePath = FileUtils::getTempFileName(".jpg");
  std::weak_ptr<SinaWeiboClient> weak = weak_from_this();
  if (!platform::writeFileAtomically(picturePath, std::string(image->begin(), image->end()), 0600)) {
    if (delegate_) delegate_->requestDidFailWithError(tag, platform::Error(kWeiBoSDKErrorDomain, 100, "no picture"));
    return;
  }
  const auto url = SinaWeiboConfig::current().apiBase + "/statuses/upload.json";
  const auto token = accessToken_;
  HttpQueue::sharedObject().addMultipartPostTask(
      [url, token, text, picturePath](const std::shared_ptr<HttpMultipartPost>& post) {
        post->addPart(platform::Value(token), "access_token");
        post->addPart(platform::Value(text), "status");
        post->addFilePart(picturePath, "pic", std::string("image/jpeg"));
        post->postToUrl(url);
      },
      [weak, tag, picturePath](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt& error) {
        FileUtils::removeFile(picturePath);
        auto client = weak.lock();
        if (!client || !client->delegate_) return;
        const auto answer = jsonOf(data);
        if (auto failure = errorOf(answer, error)) {
          client->delegate_->requestDidFailWithError(tag, *failure);
        } else {
          client->delegate_->requestDidSucceedWithResult(tag, *answer);
        }
      });
}
