#include "service/share/TencentWeiboEngine.h"

#include <charconv>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "service/share/ShareConfig.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareModel.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpMultipartPost.h"
#include "utils/http/HttpQueue.h"
#include "utils/http/HttpUtils.h"

namespace {

constexpr const char* kLoginTitle = "绑定腾讯微博";
constexpr double kPostDelaySeconds = 0.4;

std::shared_ptr<TencentWeiboEngine>& engineSlot() {
  platform::assertMainThread();
  static std::shared_ptr<TencentWeiboEngine> slot;  // main thread only
  return slot;
}

// The OAuth object: the login page's delegate for one login. It holds the engine weakly and ends with the
// page.
class TencentWeiboOAuth : public UIWeiboWebViewDelegate {
 public:
  explicit TencentWeiboOAuth(std::weak_ptr<TencentWeiboEngine> engine) : engine_(std::move(engine)) {}
  bool shouldStartLoadWithRequest(WeiboLoginPage& page, const std::string& url, int) override {
    auto engine = engine_.lock();
    return engine ? engine->takeTokenFrom(page, url) : true;
  }
  void didFailLoadWithError(WeiboLoginPage&, const platform::Error& error) override {
    // An interrupted frame load is the page moving on, not a failure.
    if (error.domain == "WebKitErrorDomain" && error.code == 102) return;
    std::weak_ptr<TencentWeiboEngine> weak = engine_;
    platform::RunLoop::main().post([weak] {
      if (auto engine = weak.lock()) engine->logFailed();
    });
  }

 private:
  std::weak_ptr<TencentWeiboEngine> engine_;
};

std::optional<platform::Value> jsonOf(const HttpDataOpt& data) {
  if (!data) return std::nullopt;
  return platform::Value::fromJson(std::string(data->begin(), data->end()));
}

std::string oauthQuery(const TencentWeiboConfig& config, const TencentWeiboEngine& engine) {
  platform::Value::Dictionary params;
  params["oauth_consumer_key"] = platform::Value(config.appKey);
  params["access_token"] = platform::Value(engine.accessToken());
  params["openid"] = platform::Value(engine.openid());
  params["oauth_version"] = platform::Value("2.a");
  params["scope"] = platform::Value("all");
  params["format"] = platform::Value("json");
  return HttpGet::httpGetParamsWithDictionary(params);
}

}  // namespace

TencentWeiboEngine& TencentWeiboEngine::shareTecentEngine() {
  auto& slot = engineSlot();
  if (!slot) {
    slot = std::make_shared<TencentWeiboEngine>();
    platform::Singletons::add("TencentWeiboEngine", [] { engineSlot().reset(); });
  }
  return *slot;
}

void TencentWeiboEngine::releaseEngine() {
  auto& slot = engineSlot();
  if (slot) slot->setDelegate(nullptr);
  slot.reset();
}

TencentWeiboEngine::TencentWeiboEngine() {
  readBindInfo();
  if (!accessToken_.empty() && !isAuthorizeExpired()) makeOpenApi();
}

void TencentWeiboEngine::readBindInfo() {
  platform::assertMainThread();
  auto& storage = ShareStorage::shareInst();
  const auto priv = storage.getWeiboPrivateInfo(kWeiboAccountTencent);
  if (!priv || priv->empty()) return;
  const auto members = ShareStorage::parseText(*priv);
  accessToken_ = ShareStorage::member(members, kWeiboTextAccessToken);
  openid_ = ShareStorage::member(members, kWeiboTextOpenId);
  openkey_ = ShareStorage::member(members, kWeiboTextOpenKey);
  expirationDate_ = ShareStorage::expirySeconds(ShareStorage::member(members, kWeiboTextExpireTime));
  const auto pub = storage.getWeiboPublicInfo(kWeiboAccountTencent);
  nickName_ = pub ? ShareStorage::member(ShareStorage::parseText(*pub), kWeiboTextNickName) : std::string();
}

bool TencentWeiboEngine::isAuthorizeExpired() const {
  platform::assertMainThread();
  return expirationDate_ && platform::Clock::current().now() > static_cast<double>(*expirationDate_);
}

bool TencentWeiboEngine::isLogin() const {
  platform::assertMainThread();
  return !accessToken_.empty() && !openid_.empty() && !openkey_.empty() && !isAuthorizeExpired();
}

void TencentWeiboEngine::logIn() {
  platform::assertMainThread();
  const auto config = TencentWeiboConfig::current();
  platform::Value::Dictionary params;
  params["client_id"] = platform::Value(config.appKey);
  params["response_type"] = platform::Value("token");
  params["wap"] = platform::Value("2");
  params["redirect_uri"] = platform::Value(config.redirectUrl);
  params["appfrom"] = platform::Value("ios");
  WeiboLoginRequest request;
  request.url = HttpGet::combineUrl(config.authorizeUrl, params);
  ShareShell::openLoginPage(kLoginTitle, request, std::make_shared<TencentWeiboOAuth>(weakSelf()));
}

bool TencentWeiboEngine::takeTokenFrom(WeiboLoginPage& page, const std::string& url) {
  platform::assertMainThread();
  // Only the platform's own redirect hands over a token; any other page loads as it is.
  if (!isRedirectTo(url, TencentWeiboConfig::current().redirectUrl)) return true;
  bool hasToken = false;
  const auto token = urlParameter(url, "access_token", &hasToken);
  if (!hasToken) return true;  // a refusal: the page stays until the user goes back
  bool found = false;
  const auto openid = urlParameter(url, "openid", &found);
  const auto openkey = urlParameter(url, "openkey", &found);
  bool hasExpiry = false;
  const auto expiresIn = urlParameter(url, "expires_in", &hasExpiry);
  std::optional<int64_t> expiry;
  if (hasExpiry) {
    int64_t seconds = 0;
    std::from_chars(expiresIn.data(), expiresIn.data() + expiresIn.size(), seconds);
    expiry = seconds != 0 ? platform::Clock::current().nowSeconds() + seconds : kDistantFuture;
  }
  std::weak_ptr<TencentWeiboEngine> weak = weakSelf();
  if (!token.empty() && !openid.empty() && !openkey.empty()) {
    accessToken_ = token;
    openid_ = openid;
    openkey_ = openkey;
    expirationDate_ = expiry;
    platform::RunLoop::main().post([weak] {
      if (auto engine = weak.lock()) engine->logInSucceed();
    });
  } else {
    platform::RunLoop::main().post([weak] {
      if (auto engine = weak.lock()) engine->logFailed();
    });
  }
  page.onBackBtnClicked();
  return false;
}

void TencentWeiboEngine::logInSucceed() {
  platform::assertMainThread();
  if (!hasOpenApi_) makeOpenApi();
  if (delegate_) delegate_->loginSucceed();
}

void TencentWeiboEngine::logFailed() {
  platform::assertMainThread();
  if (delegate_) delegate_->loginFailed();
}

void TencentWeiboEngine::getNickName(platform::Block done) {
  platform::assertMainThread();
  const auto config = TencentWeiboConfig::current();
  const std::string url = config.apiBase + "/user/info?" + oauthQuery(config, *this);
  std::weak_ptr<TencentWeiboEngine> weak = weakSelf();
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [weak, done](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt&) {
        auto engine = weak.lock();
        if (!engine) return;
        engine->nickName_.clear();
        if (auto answer = jsonOf(data); answer && (*answer)["ret"].asInt(-1) == 0) {
          const auto& info = (*answer)["data"];
          engine->nickName_ = info["nick"].asString();
          engine->accountName_ = info["name"].asString();
        }
        if (done) done();
      });
}

void TencentWeiboEngine::saveUserInfo() {
  platform::assertMainThread();
  const auto priv = ShareStorage::formatText({{kWeiboTextAccessToken, accessToken_},
                                              {kWeiboTextOpenId, openid_},
                                              {kWeiboTextOpenKey, openkey_},
                                              {kWeiboTextExpireTime, ShareStorage::expiryText(expirationDate_)}});
  const auto pub = ShareStorage::formatText(
      {{kWeiboTextType, std::to_string(kWeiboAccountTencent)}, {kWeiboTextNickName, nickName_},
       {kWeiboTextUserId, accountName_}});
  if (auto* model = ShareShell::shareModel()) {
    model->bindWeibo(kWeiboAccountTencent, pub, priv);
  } else {
    logError(__func__, "No share model: the binding is not sent");
  }
  auto& storage = ShareStorage::shareInst();
  storage.saveWeiboPrivateInfo(kWeiboAccountTencent, priv);
  storage.saveWeiboPublicInfo(kWeiboAccountTencent, pub);
}

void TencentWeiboEngine::doLogOut() {
  platform::assertMainThread();
  accessToken_.clear();
  openid_.clear();
  openkey_.clear();
  nickName_.clear();
  expirationDate_.reset();
  hasOpenApi_ = false;
}

void TencentWeiboEngine::logOut() {
  platform::assertMainThread();
  doLogOut();
  if (auto* model = ShareShell::shareModel()) model->unbindWeibo(kWeiboAccountTencent);
  ShareStorage::shareInst().removeWeiboAccount(kWeiboAccountTencent);
}

void TencentWeiboEngine::sendWeibo(const std::optional<std::string>& text,
                                   const std::optional<platform::Bytes>& image) {
  platform::assertMainThread();
  std::weak_ptr<TencentWeiboEngine> weak = weakSelf();
  platform::RunLoop::main().postAfter(kPostDelaySeconds, [weak, text, image] {
    auto engine = weak.lock();
    if (!engine) return;
    if (!text || !image) {
      logError("sendWeibo", "tencentweibo sendweibo text with parameter not enough.");
      return;
    }
    engine->post(*text, image, std::nullopt);
  });
}

void TencentWeiboEngine::sendWeiboWithImageUrl(const std::optional<std::string>& text,
                                               const std::optional<std::string>& imageUrl) {
  platform::assertMainThread();
  std::weak_ptr<TencentWeiboEngine> weak = weakSelf();
  platform::RunLoop::main().postAfter(kPostDelaySeconds, [weak, text, imageUrl] {
    auto engine = weak.lock();
    if (!engine) return;
    if (!text || !imageUrl) {
      logError("sendWeibo", "tencentweibo sendweibo text with parameter not enough.");
      return;
    }
    engine->post(*text, std::nullopt, imageUrl);
  });
}

void TencentWeiboEngine::post(const std::string& text, const std::optional<platform::Bytes>& image,
                              const std::optional<std::string>& imageUrl) {
  if (!hasOpenApi_) makeOpenApi();
  const auto config = TencentWeiboConfig::current();
  const std::string url =
      config.apiBase + (image ? "/t/add_pic?" : "/t/add_pic_url?") + oauthQuery(config, *this);
  std::string picturePath;
  if (image) {
    platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryTemporary));
    picturePath = FileUtils::getTempFileName(".jpg");
    if (!platform::writeFileAtomically(picturePath, std::string(image->begin(), image->end()), 0600)) {
      logError(__func__, "Cannot write the picture to post");
      if (delegate_) delegate_->sendError();
      return;
    }
  }
  const std::string clientIp = image ? "0" : "";
  std::weak_ptr<TencentWeiboEngine> weak = weakSelf();
  HttpQueue::sharedObject().addMultipartPostTask(
      [=](const std::shared_ptr<HttpMultipartPost>& request) {
        request->addPart(platform::Value(text), "content");
        request->addPart(platform::Value(clientIp), "clientip");
        request->addPart(platform::Value("1"), "syncflag");
        request->addPart(platform::Value(""), "longitude");
        request->addPart(platform::Value(""), "latitude");
        if (imageUrl) request->addPart(platform::Value(*imageUrl), "pic_url");
        if (!picturePath.empty()) request->addFilePart(picturePath, "pic", std::string("image/jpeg"));
        request->postToUrl(url);
      },
      [weak, picturePath](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt&) {
        if (!picturePath.empty()) FileUtils::removeFile(picturePath);
        auto engine = weak.lock();
        if (!engine || !engine->delegate_) return;
        auto answer = jsonOf(data);
        if (answer && (*answer)["ret"].isInt() && (*answer)["ret"].asInt() == 0) {
          engine->delegate_->sendFinished();
        } else {
          engine->delegate_->sendError();
        }
      });
}
