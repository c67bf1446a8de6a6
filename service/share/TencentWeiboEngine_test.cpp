#include "service/share/TencentWeiboEngine.h"

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Configuration.h"
#include "service/share/ShareConfig.h"
#include "testing/support/service/share/OpenPlatformTestSupport.h"

namespace {

using KvSocProtos::KvSoc;

struct Heard : TencentWeiboDelegate {
  std::vector<std::string> calls;
  void loginSucceed() override { calls.push_back("loginSucceed"); }
  void loginFailed() override { calls.push_back("loginFailed"); }
  void sendFinished() override { calls.push_back("sendFinished"); }
  void sendError() override { calls.push_back("sendError"); }
};

class TencentWeiboEngineTest : public sharetest::PlatformLoginTest {
 protected:
  TencentWeiboEngine& engine() {
    auto& e = TencentWeiboEngine::shareTecentEngine();
    e.setDelegate(&heard);
    return e;
  }
  Heard heard;
};

TEST_F(TencentWeiboEngineTest, TheApproveLinkHandsOverTheTokenAndTheAccountIsBoundWithBothTexts) {
  loginAlice();
  shareModel = std::make_unique<WeiboShareModel>();
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
  auto& e = engine();
  e.logIn();
  EXPECT_EQ(openedTitle, "绑定腾讯微博");
  const auto html = loadFirstPage();
  ASSERT_EQ(tqq->authorizeRequests().size(), 1u);
  const auto asked = tqq->authorizeRequests()[0].queryParams;
  EXPECT_EQ(asked.at("response_type"), "token");
  EXPECT_EQ(asked.at("wap"), "2");
  EXPECT_EQ(asked.at("appfrom"), "ios");
  EXPECT_EQ(asked.at("redirect_uri"), http.baseUrl() + "/m/");

  EXPECT_FALSE(follow(kivotest::TencentWeiboPlatform::approveLinkOf(html)));
  EXPECT_TRUE(page.closed);
  EXPECT_TRUE(heard.calls.empty());  // on the next turn
  ASSERT_TRUE(runUntil([&] { return !heard.calls.empty(); }));
  EXPECT_EQ(heard.calls[0], "loginSucceed");
  EXPECT_TRUE(e.isLogin());
  EXPECT_TRUE(e.hasOpenApi());
  EXPECT_EQ(e.accessToken(), "tqq-token");
  ASSERT_TRUE(e.expirationDate());
  EXPECT_EQ(*e.expirationDate(), clock().nowSeconds() + 604800);

  bool named = false;
  e.getNickName([&] { named = true; });
  ASSERT_TRUE(runUntil([&] { return named; }));
  EXPECT_EQ(e.nickName(), "QQ友");
  e.saveUserInfo();
  ASSERT_TRUE(waitShare(kWeiboShareBindWeiboNotification));
  const auto held = social->accounts(kAliceUid);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].type, 2);
  EXPECT_EQ(held[0].publicContent, R"({"TYPE_V2":"2","NickName_V2":"QQ友","UserID_V2":"tqq_name"})");
  EXPECT_EQ(held[0].privateContent,
            R"({"AccessToken_V2":"tqq-token","OpenId_V2":"tqq-openid","Openkey_V2":"tqq-openkey","ExpireTime_V2":")" +
                std::to_string(clock().nowSeconds() + 604800) + R"(000"})");
  EXPECT_EQ(ShareStorage::shareInst().getWeiboPrivateInfo(2), held[0].privateContent);
  for (const auto& line : log->lines()) EXPECT_EQ(line.find("tqq-token"), std::string::npos) << line;
}

TEST_F(TencentWeiboEngineTest, ATokenWithoutLifetimeStaysValidAfterARestart) {
  kivotest::TencentWeiboPlatform::Grant grant;
  grant.expiresIn = "0";
  tqq->setGrant(grant);
  auto& e = engine();
  e.logIn();
  EXPECT_FALSE(follow(kivotest::TencentWeiboPlatform::approveLinkOf(loadFirstPage())));
  ASSERT_TRUE(runUntil([&] { return !heard.calls.empty(); }));
  EXPECT_EQ(*e.expirationDate(), TencentWeiboEngine::kDistantFuture);
  EXPECT_FALSE(e.isAuthorizeExpired());
  e.saveUserInfo();  // no model: nothing sent, the texts are kept

  TencentWeiboEngine::releaseEngine();
  auto& again = engine();
  EXPECT_TRUE(again.isLogin());
  EXPECT_EQ(*again.expirationDate(), TencentWeiboEngine::kDistantFuture);
}

TEST_F(TencentWeiboEngineTest, AddressesOutsideTheRedirectHandOverNothingAndARefusalLeavesThePageOpen) {
  auto& e = engine();
  e.logIn();
  const auto html = loadFirstPage();
  // Any page that merely carries the member names.
  EXPECT_TRUE(follow(http.baseUrl() + "/evil?access_token=x&openid=y&openkey=z"));
  EXPECT_TRUE(follow("http://other.example/m/#access_token=x&openid=y&openkey=z"));
  EXPECT_TRUE(follow(http.baseUrl() + "/m/x?access_token=x&openid=y&openkey=z"));
  // The refusal comes back to the redirect address with a code and no token.
  EXPECT_TRUE(follow(kivotest::TencentWeiboPlatform::refuseLinkOf(html)));
  runFor(0.05);
  EXPECT_FALSE(page.closed);
  EXPECT_TRUE(heard.calls.empty());
  EXPECT_TRUE(e.accessToken().empty());

  // A token without its open key fails the login and closes the page.
  EXPECT_FALSE(follow(http.baseUrl() + "/m/#access_token=x&openid=y&openkey="));
  EXPECT_TRUE(page.closed);
  ASSERT_TRUE(runUntil([&] { return !heard.calls.empty(); }));
  EXPECT_EQ(heard.calls, std::vector<std::string>{"loginFailed"});
  EXPECT_FALSE(e.isLogin());
}

TEST_F(TencentWeiboEngineTest, APageThatFailsToLoadFailsTheLoginButAnInterruptedFrameDoesNot) {
  engine().logIn();
  page.delegate->didFailLoadWithError(page, platform::Error("WebKitErrorDomain", 102, "interrupted"));
  runFor(0.05);
  EXPECT_TRUE(heard.calls.empty());
  page.delegate->didFailLoadWithError(page, platform::Error("NSURLErrorDomain", -1004, "refused"));
  ASSERT_TRUE(runUntil([&] { return !heard.calls.empty(); }));
  EXPECT_EQ(heard.calls, std::vector<std::string>{"loginFailed"});
  EXPECT_FALSE(page.closed);
}

TEST_F(TencentWeiboEngineTest, NoNicknameFromThePlatformLeavesItEmpty) {
  tqq->setAccount("", "");
  auto& e = engine();
  e.logIn();
  follow(kivotest::TencentWeiboPlatform::approveLinkOf(loadFirstPage()));
  bool named = false;
  e.getNickName([&] { named = true; });
  ASSERT_TRUE(runUntil([&] { return named; }));
  EXPECT_TRUE(e.nickName().empty());
}

TEST_F(TencentWeiboEngineTest, ThePostLeavesAfterPointFourSecondsWithTextAndPicture) {
  auto& e = engine();
  e.logIn();
  follow(kivotest::TencentWeiboPlatform::approveLinkOf(loadFirstPage()));
  ASSERT_TRUE(runUntil([&] { return !heard.calls.empty(); }));
  heard.calls.clear();

  e.sendWeibo(std::string("看直播"), platform::Bytes{0xFF, 0xD8, 0x01});
  runFor(0.39);
  EXPECT_TRUE(tqq->posts().empty());
  runFor(0.02);
  ASSERT_TRUE(runUntil([&] { return !heard.calls.empty(); }));
  EXPECT_EQ(heard.calls, std::vector<std::string>{"sendFinished"});
  const auto posts = tqq->posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/t/add_pic");
  EXPECT_EQ(posts[0].accessToken, "tqq-token");
  EXPECT_EQ(posts[0].fields.at("content"), "看直播");
  EXPECT_EQ(posts[0].fields.at("pic"), std::string("\xFF\xD8\x01", 3));
  EXPECT_EQ(posts[0].fields.at("clientip"), "0");
  EXPECT_EQ(posts[0].fields.at("syncflag"), "1");

  // A refusal (duplicate content) reports the error once.
  tqq->setPostRefusal(4, 67);
  e.sendWeiboWithImageUrl(std::string("again"), std::string("http://img/p.jpg"));
  runFor(0.4);
  ASSERT_TRUE(runUntil([&] { return heard.calls.size() >= 2; }));
  EXPECT_EQ(heard.calls[1], "sendError");
  EXPECT_EQ(tqq->posts().back().fields.at("pic_url"), "http://img/p.jpg");
}

TEST_F(TencentWeiboEngineTest, APostWithoutItsTextOrPictureIsOnlyLogged) {
  auto& e = engine();
  e.sendWeibo(std::string("text"), std::nullopt);
  e.sendWeibo(std::nullopt, platform::Bytes{1});
  e.sendWeiboWithImageUrl(std::string("text"), std::nullopt);
  runFor(1);
  EXPECT_TRUE(heard.calls.empty());
  size_t lines = 0;
  for (const auto& line : log->lines())
    lines += line.find("tencentweibo sendweibo text with parameter not enough.") != std::string::npos;
  EXPECT_EQ(lines, 3u);
  EXPECT_TRUE(tqq->posts().empty());
}

TEST_F(TencentWeiboEngineTest, WhileThePlatformAnswersSlowlyTheMainLoopKeepsRunning) {
  auto& e = engine();
  e.logIn();
  follow(kivotest::TencentWeiboPlatform::approveLinkOf(loadFirstPage()));
  ASSERT_TRUE(runUntil([&] { return !heard.calls.empty(); }));
  tqq->setDelayMs(400);
  bool named = false;
  e.getNickName([&] { named = true; });
  int turns = 0;
  platform::RunLoop::main().post([&] { ++turns; });
  runFor(0.0);
  EXPECT_EQ(turns, 1);  // ran while the request waits
  EXPECT_FALSE(named);
  ASSERT_TRUE(runUntil([&] { return named; }));
  EXPECT_EQ(e.nickName(), "QQ友");
}

TEST_F(TencentWeiboEngineTest, StoredTextsLoadAndAnExpiryOfZeroCountsAsExpired) {
  auto& storage = ShareStorage::shareInst();
  storage.saveWeiboPrivateInfo(2, std::string(R"({"AccessToken_V2":"a","OpenId_V2":"o","Openkey_V2":"k","ExpireTime_V2":"0000"})"));
  storage.saveWeiboPublicInfo(2, std::string(R"({"TYPE_V2":"2","NickName_V2":"N"})"));
  auto& e = engine();
  EXPECT_EQ(e.nickName(), "N");
  EXPECT_EQ(e.expirationDate(), 0);
  EXPECT_TRUE(e.isAuthorizeExpired());
  EXPECT_FALSE(e.isLogin());
  EXPECT_FALSE(e.hasOpenApi());
  // Expiry equal to now is not yet expired; later is.
  e.setExpirationDate(clock().nowSeconds());
  EXPECT_FALSE(e.isAuthorizeExpired());
  e.setOpenkey("");
  EXPECT_FALSE(e.isLogin());
  e.logOut();
  EXPECT_FALSE(storage.getWeiboPrivateInfo(2));
  EXPECT_TRUE(e.accessToken().empty());
}

}  // namespace
