#include "service/share/WeiboShareEngine.h"

#include <gtest/gtest.h>

#include "platform/ui/WebView.h"
#include "service/link/NetworkInfo.h"
#include "service/share/ShareConfig.h"
#include "testing/support/service/share/OpenPlatformTestSupport.h"

namespace {

using KvSocProtos::KvSoc;

struct Screen : WeiboShareDelegate {
  std::vector<std::string> calls;
  void LoginErrWithReuslt(const std::optional<platform::Error>&, int t) override { add("LoginErr", t); }
  void LogInFinished(int t) override { add("LogInFinished", t); }
  void LogOutFinished(int t) override { add("LogOutFinished", t); }
  void LogOutErrWithResult(const std::optional<platform::Error>&, int t) override { add("LogOutErr", t); }
  void SendWeiboWithResult(const std::optional<platform::Error>&, int t) override { add("SendErr", t); }
  void SendWeibFinished(int t) override { add("SendFinished", t); }
  void add(const char* what, int t) { calls.push_back(std::string(what) + " " + std::to_string(t)); }
};

class WeiboShareEngineTest : public sharetest::PlatformLoginTest {
 protected:
  void SetUp() override {
    PlatformLoginTest::SetUp();
    loginAlice();
    shareModel = std::make_unique<WeiboShareModel>();
    ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
  }
  WeiboShareEngine& engine() { return WeiboShareEngine::shareEngine(); }
  // Binds Tencent Weibo through the login page's approve link, up to the bind request.
  void approveTencentLogin() {
    engine().Bonding(kShareTargetTencentWeibo, &screen);
    ASSERT_EQ(openedTitle, "绑定腾讯微博");
    ASSERT_FALSE(follow(kivotest::TencentWeiboPlatform::approveLinkOf(loadFirstPage())));
  }
  Screen screen;
};

TEST_F(WeiboShareEngineTest, BindingTencentWeiboCompletesOnTheServicesAcceptance) {
  approveTencentLogin();
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogInFinished 1"});
  ASSERT_EQ(social->accounts(kAliceUid).size(), 1u);
  EXPECT_EQ(social->accounts(kAliceUid)[0].type, 2);
  EXPECT_TRUE(engine().isBonding(kShareTargetTencentWeibo));
  EXPECT_EQ(engine().getNickName(kShareTargetTencentWeibo), "QQ友");
  EXPECT_EQ(engine().delegateOf(kShareTargetTencentWeibo), nullptr);
}

TEST_F(WeiboShareEngineTest, ARefusalByTheServiceUnbindsRemovesTheTextsAndReportsTheFailure) {
  social->refuse(KvSoc::SOC_SHARING_BIND_WEIBO_REQ, 2);
  approveTencentLogin();
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LoginErr 1"});
  ASSERT_TRUE(waitSocial(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ));
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPrivateInfo(2));
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPublicInfo(2));
  EXPECT_FALSE(engine().isBonding(kShareTargetTencentWeibo));
  runFor(0.05);
  EXPECT_EQ(screen.calls.size(), 1u);  // the unbinding's answer reports nothing more
}

TEST_F(WeiboShareEngineTest, APlatformWithoutNicknameFailsTheBindingAndSendsNothing) {
  tqq->setAccount("", "");
  approveTencentLogin();
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LoginErr 1"});
  EXPECT_TRUE(social->requestsOfType(KvSoc::SOC_SHARING_BIND_WEIBO_REQ).empty());
  EXPECT_FALSE(engine().isBonding(kShareTargetTencentWeibo));
}

TEST_F(WeiboShareEngineTest, TheBackButtonEndsTheLoginWithoutAReport) {
  engine().Bonding(kShareTargetTencentWeibo, &screen);
  page.onBackBtnClicked();
  runFor(0.1);
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_EQ(engine().delegateOf(kShareTargetTencentWeibo), &screen);  // until the next operation
  EXPECT_TRUE(engine().clearDelegate(&screen));
  EXPECT_FALSE(engine().clearDelegate(&screen));
}

TEST_F(WeiboShareEngineTest, UnbindingIsReportedOnceOnTheServicesAnswer) {
  approveTencentLogin();
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  screen.calls.clear();

  social->refuse(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ, 1);
  engine().UnBonding(kShareTargetTencentWeibo, &screen);
  EXPECT_TRUE(screen.calls.empty());
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogOutErr 1"});

  social->refuse(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ, 0);
  screen.calls.clear();
  engine().UnBonding(kShareTargetTencentWeibo, &screen);
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  runFor(0.05);
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogOutFinished 1"});
  EXPECT_TRUE(social->accounts(kAliceUid).empty());
}

TEST_F(WeiboShareEngineTest, SharingReachesThePlatformAndEachFailureIsReportedOnce) {
  approveTencentLogin();
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  screen.calls.clear();
  engine().SetText(std::string("hello"), std::nullopt, platform::Bytes{1, 2, 3}, kShareTargetTencentWeibo, &screen,
                   std::nullopt, std::nullopt);
  runFor(0.4);
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"SendFinished 1"});
  EXPECT_EQ(tqq->posts().back().fields.at("content"), "hello");

  tqq->setPostRefusal(4, 67);
  engine().SetText(std::string("hello"), std::nullopt, platform::Bytes{1}, kShareTargetTencentWeibo, &screen,
                   std::nullopt, std::nullopt);
  runFor(0.4);
  ASSERT_TRUE(runUntil([&] { return screen.calls.size() >= 2; }));
  runFor(0.05);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"SendFinished 1", "SendErr 1"}));
}

TEST_F(WeiboShareEngineTest, UnknownTargetsDoNothingAndTheParseHelpersFollowTheStoredTexts) {
  engine().Bonding(4, &screen);
  EXPECT_EQ(engine().delegateOf(4), nullptr);
  EXPECT_FALSE(engine().isBonding(4));
  EXPECT_FALSE(engine().isBonding(-1));
  EXPECT_FALSE(engine().getNickName(4));
  EXPECT_EQ(WeiboShareEngine::parseNickNameType(""), 1);
  EXPECT_EQ(WeiboShareEngine::parseNickNameType(R"({"TYPE_V2":"3"})"), 3);
  EXPECT_EQ(WeiboShareEngine::parseNickName("not json"), "");
  EXPECT_FALSE(WeiboShareEngine::parseNickName(""));
  EXPECT_FALSE(WeiboShareEngine::parseUserId(R"({"TYPE_V2":"3","NickName_V2":"a"})"));
  EXPECT_EQ(WeiboShareEngine::parseUserId(R"({"UserID_V2":"9"})"), "9");
  ShareStorage::shareInst().saveWeiboPublicInfo(4, std::string(R"({"TYPE_V2":"4","NickName_V2":"Ann"})"));
  EXPECT_EQ(engine().getNickName(kShareTargetQZone), "Ann");
}

TEST_F(WeiboShareEngineTest, TheAccountListReloadsTheClientsThroughTheEngine) {
  social->setAccounts(kAliceUid, {{2, R"({"AccessToken_V2":"a","OpenId_V2":"o","Openkey_V2":"k","ExpireTime_V2":"64092211200000"})",
                                   R"({"TYPE_V2":"2","NickName_V2":"N","UserID_V2":"n"})"}});
  engine();
  ASSERT_TRUE(shareModel->queryWeiboAccount());
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification, 2));
  EXPECT_TRUE(engine().isBonding(kShareTargetTencentWeibo));
  EXPECT_EQ(engine().getNickName(kShareTargetTencentWeibo), "N");
  social->setAccounts(kAliceUid, {});
  ASSERT_TRUE(shareModel->queryWeiboAccount());
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification, 3));
  EXPECT_FALSE(engine().isBonding(kShareTargetTencentWeibo));
}

}  // namespace

namespace {

using kivotest::TencentWeiboPlatform;

class SinaWeiboBindingTest : public WeiboShareEngineTest {
 protected:
  void approveSinaLogin() {
    engine().Bonding(kShareTargetSinaWeibo, &screen);
    ASSERT_EQ(openedTitle, "绑定新浪微博");
    follow(TencentWeiboPlatform::approveLinkOf(loadFirstPage()));
  }
  void bindSina() {
    approveSinaLogin();
    ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
    ASSERT_EQ(screen.calls, std::vector<std::string>{"LogInFinished 0"});
    screen.calls.clear();
  }
};

TEST_F(SinaWeiboBindingTest, TheApproveLinkLeadsThroughTokenAndNicknameToTheBindingAtTheService) {
  approveSinaLogin();
  const auto params = sina->authorizeRequests().at(0).queryParams;
  EXPECT_EQ(params.at("response_type"), "code");
  EXPECT_EQ(params.at("display"), "mobile");
  EXPECT_EQ(params.at("with_offical_account"), "1");
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogInFinished 0"});
  EXPECT_TRUE(page.closed);
  const auto held = social->accounts(kAliceUid);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].publicContent, R"({"TYPE_V2":"1","NickName_V2":"新浪用户"})");
  EXPECT_EQ(held[0].privateContent, R"({"UserID_V2":"1900000001","AccessToken_V2":"sina-token","ExpireTime_V2":")" +
                                        std::to_string(clock().nowSeconds() + 157679999) + R"(000"})");
  EXPECT_TRUE(engine().isBonding(kShareTargetSinaWeibo));
  EXPECT_EQ(engine().getNickName(kShareTargetSinaWeibo), "新浪用户");
}

TEST_F(SinaWeiboBindingTest, TheRefusalClosesThePageAndOtherPagesHandOverNothing) {
  engine().Bonding(kShareTargetSinaWeibo, &screen);
  const auto html = loadFirstPage();
  EXPECT_TRUE(follow(http.baseUrl() + "/elsewhere?code=sina-code-1"));
  EXPECT_TRUE(follow("http://other.example/m/sina?code=sina-code-1"));
  runFor(0.1);
  EXPECT_FALSE(page.closed);
  follow(TencentWeiboPlatform::refuseLinkOf(html));
  EXPECT_TRUE(page.closed);
  runFor(0.1);
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_FALSE(engine().isBonding(kShareTargetSinaWeibo));
}

TEST_F(SinaWeiboBindingTest, AUserRecordWithoutScreenNameFailsAndSendsNothing) {
  sina->setAccount("1900000001", "");
  approveSinaLogin();
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LoginErr 0"});
  EXPECT_FALSE(engine().isBonding(kShareTargetSinaWeibo));
  EXPECT_TRUE(social->requestsOfType(KvSoc::SOC_SHARING_BIND_WEIBO_REQ).empty());
}

TEST_F(SinaWeiboBindingTest, UnbindingReportsOnceOnTheServicesAnswer) {
  bindSina();
  engine().UnBonding(kShareTargetSinaWeibo, &screen);
  EXPECT_TRUE(screen.calls.empty());  // the client's own logout is not passed on
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  runFor(0.05);
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogOutFinished 0"});
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPrivateInfo(1));
  EXPECT_TRUE(social->accounts(kAliceUid).empty());
}

TEST_F(SinaWeiboBindingTest, SharingReachesThePlatformADuplicateCarriesItsCodeAndAFollowDisturbsNothing) {
  bindSina();
  struct Errors : Screen {
    std::vector<int64_t> codes;
    void SendWeiboWithResult(const std::optional<platform::Error>& e, int t) override {
      codes.push_back(e ? e->code : -1);
      Screen::SendWeiboWithResult(e, t);
    }
  } errors;
  sina->setDelayMs("statuses/upload.json", 200);
  engine().SetText(std::string("看直播"), std::nullopt, platform::Bytes{9, 8}, kShareTargetSinaWeibo, &errors,
                   std::nullopt, std::nullopt);
  engine().listenOfficialWeibo(false);  // answered first, while the share is in flight
  ASSERT_TRUE(runUntil([&] { return !errors.calls.empty(); }));
  runFor(0.05);
  EXPECT_EQ(errors.calls, std::vector<std::string>{"SendFinished 0"});
  const auto calls = sina->calls();
  bool followed = false;
  for (const auto& c : calls) followed |= c.method == "friendships/create.json" && c.params.at("uid") == "2012345678";
  EXPECT_TRUE(followed);
  const kivotest::SinaWeiboCall* upload = nullptr;
  for (const auto& c : calls)
    if (c.method == "statuses/upload.json") upload = &c;
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->params.at("status"), "看直播");
  EXPECT_EQ(upload->params.at("pic"), std::string("\x09\x08", 2));

  engine().SetText(std::string("看直播"), std::nullopt, platform::Bytes{9, 8}, kShareTargetSinaWeibo, &errors,
                   std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return errors.calls.size() >= 2; }));
  runFor(0.05);
  EXPECT_EQ(errors.calls.back(), "SendErr 0");
  EXPECT_EQ(errors.codes, std::vector<int64_t>{20019});
}

}  // namespace

namespace {

class QZoneBindingTest : public WeiboShareEngineTest {
 protected:
  void SetUp() override {
    WeiboShareEngineTest::SetUp();
    platform::NotificationCenter::defaultCenter().addObserver(
        &gone, kSinaWeiboUIDispearedNotification, [this](const platform::Notification&) { ++gone; });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&gone);
    WeiboShareEngineTest::TearDown();
  }
  void bindQZone() {
    engine().Bonding(kShareTargetQZone, &screen);
    ASSERT_EQ(openedTitle, "绑定QQ空间");
    follow(kivotest::TencentWeiboPlatform::approveLinkOf(loadFirstPage()));
    ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  }
  int gone = 0;
};

TEST_F(QZoneBindingTest, TheApproveLinkBindsWithTheNicknameAndTheServiceCompletesIt) {
  bindQZone();
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogInFinished 2"});
  EXPECT_GE(gone, 1);
  EXPECT_EQ(qzone->authorizeRequests().at(0).queryParams.at("scope").rfind("get_user_info,add_share,", 0), 0u);
  const auto held = social->accounts(kAliceUid);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].publicContent, R"({"TYPE_V2":"4","NickName_V2":"空间主人"})");
  EXPECT_NE(held[0].privateContent.find(R"("OpenId_V2":"qzone-openid")"), std::string::npos);
  EXPECT_TRUE(engine().isBonding(kShareTargetQZone));
  EXPECT_EQ(engine().getNickName(kShareTargetQZone), "空间主人");
}

TEST_F(QZoneBindingTest, TheRefuseLinkEndsWithoutReportAndNoNicknameFails) {
  engine().Bonding(kShareTargetQZone, &screen);
  follow(kivotest::TencentWeiboPlatform::refuseLinkOf(loadFirstPage()));
  EXPECT_TRUE(page.closed);
  runFor(0.1);
  EXPECT_TRUE(screen.calls.empty());  // the user cancelled
  EXPECT_GE(gone, 1);

  qzone->setNickname("");
  page.closed = false;
  bindQZone();
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LoginErr 2"});
  EXPECT_FALSE(engine().isBonding(kShareTargetQZone));
  EXPECT_TRUE(social->requestsOfType(KvSoc::SOC_SHARING_BIND_WEIBO_REQ).empty());
}

TEST_F(QZoneBindingTest, WithoutNetworkTheAlertShowsAndTheDelegateHearsNothing) {
  std::vector<std::string> alerts;
  ShareShell::setAlertPresenter([&](const std::string& t, const std::string& m, const std::string& b) {
    alerts.push_back(t + "|" + m + "|" + b);
  });
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  ASSERT_TRUE(runUntil([] { return NetworkInfo::sharedObject().networkState() == 0; }));
  engine().Bonding(kShareTargetQZone, &screen);
  EXPECT_EQ(alerts, std::vector<std::string>{"标题|无网络连接，请设置网络|确定"});
  EXPECT_EQ(gone, 1);
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_TRUE(openedTitle.empty());
}

TEST_F(QZoneBindingTest, SharingSendsTheShareParametersAndFailuresAreReportedOnce) {
  bindQZone();
  screen.calls.clear();
  engine().SetText(std::string("好看"), std::string("ftp://img/p.jpg"), std::nullopt, kShareTargetQZone, &screen,
                   std::string(""), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"SendFinished 2"});
  auto shared = qzone->shares().back();
  EXPECT_EQ(shared.at("comment"), "好看");
  EXPECT_EQ(shared.at("images"), "");
  EXPECT_EQ(shared.at("title"), "#Kivo直播#");
  EXPECT_EQ(shared.at("nswb"), "1");
  EXPECT_EQ(shared.at("source"), "4");
  EXPECT_EQ(shared.at("site"), http.baseUrl() + "/m/");
  EXPECT_EQ(shared.at("url"), http.baseUrl() + "/m/");

  qzone->setShareRefusal(3);
  engine().SetText(std::string("x"), std::string("http://img/p.jpg"), std::nullopt, kShareTargetQZone, &screen,
                   std::string("标题"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return screen.calls.size() >= 2; }));
  runFor(0.05);
  EXPECT_EQ(screen.calls.back(), "SendErr 2");
  EXPECT_EQ(screen.calls.size(), 2u);
  shared = qzone->shares().back();
  EXPECT_EQ(shared.at("images"), "http://img/p.jpg");
  EXPECT_EQ(shared.at("title"), "标题");
}

TEST_F(QZoneBindingTest, UnbindingReportsOnceOnTheServicesAnswer) {
  bindQZone();
  screen.calls.clear();
  engine().UnBonding(kShareTargetQZone, &screen);
  EXPECT_TRUE(screen.calls.empty());
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogOutFinished 2"});
  EXPECT_FALSE(engine().isBonding(kShareTargetQZone));
}

}  // namespace

namespace {

class RenrenBindingTest : public WeiboShareEngineTest {
 protected:
  void bindRenren() {
    engine().Bonding(kShareTargetRenren, &screen);
    ASSERT_EQ(openedTitle, "绑定人人网");
    follow(kivotest::TencentWeiboPlatform::approveLinkOf(loadFirstPage()));
    ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  }
  // A Renren account the service hands back with the bound accounts, with the given token, loaded into the
  // clients as after a sign-in: no binding in this run.
  void loadStoredRenren(const std::string& token) {
    social->setAccounts(kAliceUid, {{3,
                                     R"({"AccessToken_V2":")" + token +
                                         R"(","ExpireTime_V2":"64092211200000","Session_Key_V2":"rr-session",)"
                                         R"("Secret_Key_V2":"rr-secret"})",
                                     R"({"TYPE_V2":"3","NickName_V2":"rr","UserID_V2":"3"})"}});
    engine();
    const size_t before = shareCount(kWeiboShareGetInfoNotification);
    ASSERT_TRUE(shareModel->queryWeiboAccount());
    ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification, before + 1));
  }
};

TEST_F(RenrenBindingTest, TheLastNamedUserRecordIsBoundAndTheServiceCompletesIt) {
  renren->setUsers({{"1", "first"}, {"2", ""}, {"3", "second"}, {"4", ""}});
  bindRenren();
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogInFinished 3"});
  const auto form = renren->dialogForms().at(0);
  EXPECT_EQ(form.at("ua"), RenrenConfig::defaults().ua);
  EXPECT_EQ(form.at("scope"), "publish_blog publish_feed photo_upload publish_share status_update operate_like");
  const auto held = social->accounts(kAliceUid);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].publicContent, R"({"TYPE_V2":"3","NickName_V2":"second","UserID_V2":"3"})");
  EXPECT_NE(held[0].privateContent.find(R"("Session_Key_V2":"rr-session","Secret_Key_V2":"rr-secret")"),
            std::string::npos);
  EXPECT_TRUE(engine().isBonding(kShareTargetRenren));
  EXPECT_EQ(engine().getNickName(kShareTargetRenren), "second");
}

TEST_F(RenrenBindingTest, NoNamedRecordFailsAndTheRefuseLinkEndsWithoutReport) {
  renren->setUsers({{"1", ""}});
  bindRenren();
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LoginErr 3"});
  EXPECT_TRUE(social->requestsOfType(KvSoc::SOC_SHARING_BIND_WEIBO_REQ).empty());
  screen.calls.clear();
  page.closed = false;
  engine().Bonding(kShareTargetRenren, &screen);
  follow(kivotest::TencentWeiboPlatform::refuseLinkOf(loadFirstPage()));
  EXPECT_TRUE(page.closed);
  runFor(0.1);
  EXPECT_TRUE(screen.calls.empty());
}

TEST_F(RenrenBindingTest, UnbindingReportsOnceAndTheCookiesOfTheRenrenHostsAreGone) {
  bindRenren();
  screen.calls.clear();
  auto& cookies = platform::CookieStore::shared();
  for (const char* host : {"127.0.0.1", "localhost", "other.example"}) {
    platform::Cookie c;
    c.domain = host;
    c.name = "rr";
    c.value = "v";
    cookies.setCookie(c);
  }
  engine().UnBonding(kShareTargetRenren, &screen);
  EXPECT_TRUE(screen.calls.empty());
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  runFor(0.05);
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogOutFinished 3"});
  EXPECT_TRUE(cookies.cookiesForHost("127.0.0.1").empty());
  EXPECT_TRUE(cookies.cookiesForHost("localhost").empty());
  EXPECT_EQ(cookies.cookiesForHost("other.example").size(), 1u);
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPrivateInfo(3));
}

TEST_F(RenrenBindingTest, APhotoShareReachesThePlatformWithItsCaption) {
  bindRenren();
  screen.calls.clear();
  engine().SetText(std::string("直播截图"), std::nullopt, platform::Bytes{7, 7}, kShareTargetRenren, &screen,
                   std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"SendFinished 3"});
  const auto photo = renren->photos().at(0);
  EXPECT_EQ(photo.at("caption"), "直播截图");
  EXPECT_EQ(photo.at("upload"), std::string("\x07\x07", 2));
}

TEST_F(RenrenBindingTest, AShareWithAStoredAccountIsReportedOnceWhetherItSucceedsOrFails) {
  loadStoredRenren("renren-token");
  ASSERT_TRUE(engine().isBonding(kShareTargetRenren));
  engine().SetText(std::string("stored"), std::nullopt, platform::Bytes{1}, kShareTargetRenren, &screen,
                   std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(renren->photos().at(0).at("caption"), "stored");

  loadStoredRenren("stale-token");
  engine().SetText(std::string("refused"), std::nullopt, platform::Bytes{1}, kShareTargetRenren, &screen,
                   std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return screen.calls.size() >= 2; }));
  runFor(0.05);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"SendFinished 3", "SendErr 3"}));
  EXPECT_EQ(engine().delegateOf(kShareTargetRenren), nullptr);
}

}  // namespace
