#pragma once
// Test support of the platform logins: the loopback open platforms (Tencent Weibo, Sina Weibo, QZone, Renren) on an HTTP peer with the
// configuration pointed at it, the login page's opener filled with a page the test drives, and the share
// model the shell hands out. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Configuration.h"
#include "service/share/TencentWeiboEngine.h"
#include "service/share/WeiboShareEngine.h"
#include "testing/peers/openplatform/QZonePlatform.h"
#include "testing/peers/openplatform/RenrenPlatform.h"
#include "testing/peers/openplatform/SinaWeiboPlatform.h"
#include "testing/peers/openplatform/TencentWeiboPlatform.h"
#include "testing/support/service/share/ShareTestSupport.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpPost.h"

namespace sharetest {

// The login page as the login object sees it: going back tells the object and closes the page.
struct Page : WeiboLoginPage {
  std::shared_ptr<UIWeiboWebViewDelegate> delegate;
  bool closed = false;
  void onBackBtnClicked() override {
    auto keep = delegate;
    if (keep) keep->switchWebView();
    delegate.reset();
    closed = true;
  }
};

class PlatformLoginTest : public sharetest::ShareTest {
 protected:
  void SetUp() override {
    ShareTest::SetUp();
    ASSERT_TRUE(http.start());
    tqq = std::make_unique<kivotest::TencentWeiboPlatform>(http);
    platform::Value settings;
    settings.set("authorizeUrl", tqq->authorizeUrl());
    settings.set("apiBase", tqq->apiBase());
    settings.set("redirectUrl", http.baseUrl() + "/m/");
    platform::Value share;
    share.set("tencentWeibo", settings);
    sina = std::make_unique<kivotest::SinaWeiboPlatform>(http);
    platform::Value sinaSettings;
    sinaSettings.set("authorizeUrl", sina->authorizeUrl());
    sinaSettings.set("tokenUrl", sina->tokenUrl());
    sinaSettings.set("apiBase", sina->apiBase());
    sinaSettings.set("redirectUrl", http.baseUrl() + "/m/sina");
    share.set("sinaWeibo", sinaSettings);
    qzone = std::make_unique<kivotest::QZonePlatform>(http);
    platform::Value qzoneSettings;
    qzoneSettings.set("authorizeUrl", qzone->authorizeUrl());
    qzoneSettings.set("apiBase", qzone->apiBase());
    qzoneSettings.set("redirectUrl", http.baseUrl() + "/m/qzone");
    qzoneSettings.set("siteUrl", http.baseUrl() + "/m/");
    share.set("qzone", qzoneSettings);
    renren = std::make_unique<kivotest::RenrenPlatform>(http);
    platform::Value renrenSettings;
    renrenSettings.set("dialogUrl", renren->dialogUrl());
    renrenSettings.set("apiUrl", renren->apiUrl());
    renrenSettings.set("redirectUrl", http.baseUrl() + "/m/renren");
    share.set("renren", renrenSettings);
    platform::Value root = platform::Configuration::sharedObject().root();
    root.set("share", share);
    platform::Configuration::sharedObject().setRoot(root);
    ShareShell::setLoginPageOpener([this](const std::string& title, const WeiboLoginRequest& request,
                                          std::shared_ptr<UIWeiboWebViewDelegate> delegate) {
      openedTitle = title;
      openedRequest = request;
      page.delegate = std::move(delegate);
    });
    ShareShell::setShareModelSource([this] { return shareModel.get(); });
  }
  void TearDown() override {
    TencentWeiboEngine::releaseEngine();
    WeiboShareEngine::releaseEngine();
    ShareShell::reset();
    shareModel.reset();
    tqq.reset();
    sina.reset();
    qzone.reset();
    renren.reset();
    http.stop();
    ShareTest::TearDown();
  }

  // What the page shows for its first request.
  std::string loadFirstPage() {
    HttpResponseOpt response;
    HttpErrorOpt error;
    auto data = openedRequest.method == "POST"
                    ? std::make_shared<HttpPost>()->postToUrl(
                          openedRequest.url, platform::Bytes(openedRequest.body.begin(), openedRequest.body.end()),
                          &response, &error)
                    : std::make_shared<HttpGet>()->getForUrl(openedRequest.url, &response, &error);
    return data ? std::string(data->begin(), data->end()) : std::string();
  }
  // The user follows a link: the page asks its delegate first.
  bool follow(const std::string& url) { return page.delegate->shouldStartLoadWithRequest(page, url, 0); }

  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::TencentWeiboPlatform> tqq;
  std::unique_ptr<kivotest::SinaWeiboPlatform> sina;
  std::unique_ptr<kivotest::QZonePlatform> qzone;
  std::unique_ptr<kivotest::RenrenPlatform> renren;
  std::unique_ptr<WeiboShareModel> shareModel;
  Page page;
  std::string openedTitle;
  WeiboLoginRequest openedRequest;
};

}  // namespace sharetest
