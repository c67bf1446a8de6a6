#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/Pasteboard.h"
#include "platform/display/WebDisplay.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScreenRenderer.h"
#include "testing/pagefollow/PageFollower.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/account/core/FrontendConfiguration.h"
#include "testing/support/service/share/OpenPlatformTestSupport.h"
#include "ui/share/BindingSocialNetworksViewController.h"
#include "ui/share/BondingWeiboController.h"
#include "ui/share/WeiboShareViewController.h"
#include "ui/share/WeiboWebViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "utils/files/FileUtils.h"

namespace {

using KvSocProtos::KvSoc;
using platform::Value;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The launched application signed in as alice against the loopback front end with its social service and
// the loopback open platforms; its share model is the composition root's.
class ShareScreensTest : public sharetest::PlatformLoginTest {
 protected:
  void SetUp() override {
    PlatformLoginTest::SetUp();
    accounttest::pointConfigurationAt(peer);
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get());
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    driver.settle();
    model().login("alice", "password");
    ASSERT_TRUE(waitFor(kLoginSucceededNotification));
    ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
    ASSERT_NE(ShareShell::shareModel(), nullptr);
    EXPECT_EQ(ShareShell::shareModel(), AppModel::sharedObject().weiboShareModel().get());
    driver.settle();
    clearToasts();
  }
  void TearDown() override {
    driver.settle();
    share.reset();
    delegate.reset();
    AppModel::releaseSharedObjects();
    PlatformLoginTest::TearDown();
  }

  WeiboShareEngine& engine() { return WeiboShareEngine::shareEngine(); }
  platform::ViewController* top() { return delegate->navigationController()->topViewController(); }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  // Lets the shown toasts go.
  void clearToasts() { runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.1); }
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  // The login page on top, loaded; approving there completes the binding at the service.
  WeiboWebViewController* loginPage() {
    driver.settle();
    auto* page = dynamic_cast<WeiboWebViewController*>(top());
    if (!page) return nullptr;
    if (!runUntil([&] { return !page->webView()->isLoading() && !page->webView()->html().empty(); })) return nullptr;
    return page;
  }
  // Approves on the login page on top, with a tap on the page's approve link, and waits until the engine
  // says the target is bound.
  void approve(int target) {
    auto* page = loginPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(driver.tapInPage(page->webView(), "授权")) << driver.lastError();
    ASSERT_TRUE(runUntil([&] { return engine().isBonding(target); }));
    driver.settle();
  }
  // Binds a network from outside the screens under test (a delegate of the test's own).
  void bindBefore(int target) {
    WeiboShareDelegate quiet;
    engine().Bonding(target, &quiet);
    approve(target);
    runUntil([&] { return engine().delegateOf(target) == nullptr; });
    engine().clearDelegate(&quiet);
    clearToasts();
  }

  // The share screen with a text, title, link and picture, pushed from the bottom as the room does.
  WeiboShareViewController& openShare(const std::string& text, const std::string& image = "") {
    share = std::make_shared<WeiboShareViewController>();
    share->setInputTextString(text);
    share->setTitleText("Kivo hall");
    share->setSharedUrl("http://127.0.0.1:18080/go.html#1001/1001");
    share->setSharedImage(image);
    delegate->pushViewControllerFromBottom(share);
    driver.settle();
    return *share;
  }
  // A picture file of known size (the default share picture, scaled).
  std::string pictureFile(int width, int height) {
    auto image = platform::imageNamed(WeiboShareViewController::kDefaultShareImage)
                     ->imageByRedrawingAtSize(platform::Size{static_cast<float>(width), static_cast<float>(height)});
    const std::string path = home() + "/picture.png";
    auto png = image->pngRepresentation();
    platform::writeFileAtomically(path, std::string(png->begin(), png->end()), 0600);
    return path;
  }
  std::shared_ptr<platform::Image> normalBackground(int target) {
    return share->targetButton(target)->backgroundImageForState(platform::ControlStateNormal);
  }
  static bool sameImage(const std::shared_ptr<platform::Image>& a, const std::shared_ptr<platform::Image>& b) {
    return a && b && a->pixelWidth() == b->pixelWidth() && a->pixelHeight() == b->pixelHeight() &&
           a->pixels() == b->pixels();
  }
  bool showsOff(int target) {
    return normalBackground(target) == share->targetButton(target)->backgroundImageForState(platform::ControlStateSelected);
  }

  std::shared_ptr<Kivo2AppDelegate> delegate;
  std::shared_ptr<WeiboShareViewController> share;
  kivotest::ScreenDriver driver;
};

// The fixture's front end answers what the signed-in application asks at its login.
TEST_F(ShareScreensTest, EveryRequestOfTheLoginIsAnswered) {
  EXPECT_EQ(unansweredAfter({KvProtos::KvProto::GET_ONLINE_STATUS_REQ, KvProtos::KvProto::IM_QUERY_USER_CHANNEL_REQ,
                             KvProtos::KvProto::TRANSMIT_DATA_SEND}),
            "");
}

TEST_F(ShareScreensTest, TheShareScreenComesUpWithKeyboardCounterAndTargetsAndBindsAnUnboundTarget) {
  bindBefore(kShareTargetSinaWeibo);
  const std::string picture = pictureFile(60, 40);
  auto& screen = openShare("看Kivo直播", picture);
  EXPECT_EQ(top(), &screen);
  EXPECT_TRUE(platform::Keyboard::shared().isVisible());
  EXPECT_TRUE(screen.inputText->isFirstResponder());
  EXPECT_EQ(screen.inputText->selectedRange(), (platform::Range{0, 0}));
  EXPECT_EQ(screen.remainTextNum->text(), "你还可以输入133个字");
  EXPECT_EQ(screen.myImage()->pixelWidth(), platform::Image::imageWithContentsOfFile(picture)->pixelWidth());
  EXPECT_EQ(screen.photoImage->image(), screen.myImage());
  // The bar's buttons, left to right, 28 wide and 8 apart, centred on the counter.
  const int order[4] = {kShareTargetSinaWeibo, kShareTargetTencentWeibo, kShareTargetRenren, kShareTargetQZone};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(screen.targetButton(order[i])->frame(), platform::Rect(36.0f * i, 0, 28, 28)) << i;
    EXPECT_EQ(screen.targetButton(order[i])->tag(), order[i]);
  }
  EXPECT_EQ(screen.weiboBtnContainer->contentSize().width, 136);
  const auto counter = screen.remainTextNum->frame();
  EXPECT_EQ(screen.weiboBtnContainer->frame().y(),
            std::floor(counter.y() + counter.height() / 2) - screen.weiboBtnContainer->frame().height() / 2);
  // The keyboard moved the bar above it and shortened the text panel.
  const float keyboardTop = screen.view()->convertPointFromScreen(platform::Keyboard::shared().frame().origin).y;
  EXPECT_EQ(screen.shareSelectionBar->frame().y(), keyboardTop - 40 - 40);
  EXPECT_EQ(screen.shareTextContainer->frame().y() + screen.shareTextContainer->frame().height(),
            screen.shareSelectionBar->frame().y() - 8);
  for (platform::View* v : {static_cast<platform::View*>(screen.targetButton(kShareTargetSinaWeibo)),
                            static_cast<platform::View*>(screen.targetButton(kShareTargetQZone)),
                            static_cast<platform::View*>(screen.copyButton.get()),
                            static_cast<platform::View*>(screen.bindingListButton.get())})
    EXPECT_EQ(driver.whyUnreachable(v), "");
  EXPECT_TRUE(screen.isSelected(kShareTargetSinaWeibo));
  EXPECT_FALSE(showsOff(kShareTargetSinaWeibo));
  for (int t : {kShareTargetTencentWeibo, kShareTargetQZone, kShareTargetRenren}) {
    EXPECT_TRUE(screen.isUnbound(t));
    EXPECT_FALSE(screen.isSelected(t));
    EXPECT_TRUE(showsOff(t));
  }
  shot("keyboard-up-targets-off");

  // A bound target toggles.
  ASSERT_TRUE(driver.tap(screen.targetButton(kShareTargetSinaWeibo)));
  EXPECT_FALSE(screen.isSelected(kShareTargetSinaWeibo));
  EXPECT_TRUE(showsOff(kShareTargetSinaWeibo));
  ASSERT_TRUE(driver.tap(screen.targetButton(kShareTargetSinaWeibo)));
  EXPECT_TRUE(screen.isSelected(kShareTargetSinaWeibo));
  EXPECT_FALSE(showsOff(kShareTargetSinaWeibo));

  // An unbound one opens its login page with the keyboard down; approving binds it.
  screen.inputText->setSelectedRange(platform::Range{2, 1});
  ASSERT_TRUE(driver.tap(screen.targetButton(kShareTargetTencentWeibo)));
  EXPECT_FALSE(screen.inputText->isFirstResponder());
  auto* page = loginPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->titleLabel()->text(), "绑定腾讯微博");
  ASSERT_TRUE(page->webView()->clickLink("授权"));
  ASSERT_TRUE(runUntil([&] { return screen.isSelected(kShareTargetTencentWeibo); }));
  EXPECT_TRUE(toastShown("绑定成功"));
  EXPECT_TRUE(screen.isUnbound(kShareTargetTencentWeibo));
  runFor(WeiboShareViewController::kBoundNoticeDelay);
  EXPECT_FALSE(screen.isUnbound(kShareTargetTencentWeibo));
  EXPECT_FALSE(showsOff(kShareTargetTencentWeibo));
  driver.settle();
  // The page went: the editor has its selection and the keyboard back.
  EXPECT_EQ(top(), &screen);
  EXPECT_TRUE(screen.inputText->isFirstResponder());
  EXPECT_EQ(screen.inputText->selectedRange(), (platform::Range{2, 1}));
}

// On the display's page, the network bound from the share screen gets its coloured icon with the bound
// notice, as the screen draws it.
TEST_F(ShareScreensTest, ThePageShowsTheBoundNetworksIconColouredAfterTheBoundNotice) {
  auto& screen = openShare("看Kivo直播");
  platform::WebDisplay display;
  ASSERT_TRUE(display.start(0));
  kivotest::PageFollower page(display.port(), display.token());
  // The pixels of the page that differ from the screen drawn whole, once the page has what was marked.
  auto difference = [&]() -> int64_t {
    driver.settle();
    if (!runUntil([&] {
          return platform::ScreenDamage::isEmpty() && page.composed() && page.shown() == display.generation();
        }))
      return -1;
    return kivotest::differingPixels(*page.composed(),
                                     *platform::renderShownScreen(platform::InterfaceOrientation::Portrait));
  };
  EXPECT_TRUE(showsOff(kShareTargetTencentWeibo));
  EXPECT_EQ(difference(), 0);
  ASSERT_TRUE(driver.tap(screen.targetButton(kShareTargetTencentWeibo)));
  auto* login = loginPage();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(login->webView()->clickLink("授权"));
  ASSERT_TRUE(runUntil([&] { return screen.isSelected(kShareTargetTencentWeibo); }));
  runFor(WeiboShareViewController::kBoundNoticeDelay);
  EXPECT_FALSE(showsOff(kShareTargetTencentWeibo));
  EXPECT_EQ(difference(), 0);
  display.stop();
}

TEST_F(ShareScreensTest, AFailedBindingFromTheShareScreenKeepsTheTargetUnbound) {
  auto& screen = openShare("看直播");
  social->refuse(KvSoc::SOC_SHARING_BIND_WEIBO_REQ, 2);
  ASSERT_TRUE(driver.tap(screen.targetButton(kShareTargetTencentWeibo)));
  auto* page = loginPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->webView()->clickLink("授权"));
  ASSERT_TRUE(runUntil([&] { return toastShown("绑定失败"); }));
  runFor(WeiboShareViewController::kBoundNoticeDelay);
  EXPECT_TRUE(screen.isUnbound(kShareTargetTencentWeibo));
  EXPECT_FALSE(screen.isSelected(kShareTargetTencentWeibo));
  EXPECT_TRUE(showsOff(kShareTargetTencentWeibo));
}

TEST_F(ShareScreensTest, PublishingReachesEachPlatformAndAllSuccessesCloseTheScreen) {
  bindBefore(kShareTargetSinaWeibo);
  bindBefore(kShareTargetTencentWeibo);
  bindBefore(kShareTargetQZone);
  const std::string picture = pictureFile(60, 40);
  auto& screen = openShare("看Kivo直播", picture);
  ASSERT_TRUE(runUntil([&] { return screen.obtainedPublicStr(); }));
  ASSERT_TRUE(driver.type(screen.inputText.get(), "!"));
  ASSERT_TRUE(driver.tap(screen.shareButton.get()));
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  EXPECT_EQ(delegate->waitingView()->labelText(), "发布中...");
  // The Tencent Weibo engine posts 0.4 s later.
  runFor(0.5);
  ASSERT_TRUE(runUntil([&] { return toastShown("分享成功"); }, std::chrono::seconds(10)));
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  EXPECT_EQ(screen.inputTextString(), "!看Kivo直播");

  const kivotest::SinaWeiboCall* upload = nullptr;
  const auto calls = sina->calls();
  for (const auto& c : calls)
    if (c.method == "statuses/upload.json") upload = &c;
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->params.at("status"), "!看Kivo直播");
  auto sent = platform::Image::imageWithData(platform::Bytes(upload->params.at("pic").begin(), upload->params.at("pic").end()));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->pixelWidth(), platform::Image::imageWithContentsOfFile(picture)->pixelWidth());
  ASSERT_EQ(tqq->posts().size(), 1u);
  EXPECT_EQ(tqq->posts()[0].fields.at("content"), "!看Kivo直播");
  ASSERT_EQ(qzone->shares().size(), 1u);
  EXPECT_EQ(qzone->shares()[0].at("comment"), "!看Kivo直播");
  EXPECT_EQ(qzone->shares()[0].at("title"), "Kivo hall");

  EXPECT_EQ(top(), &screen);
  runFor(WeiboShareViewController::kCloseDelay);
  driver.settle();
  EXPECT_NE(top(), &screen);
}

TEST_F(ShareScreensTest, APublishToARenrenAccountTheServiceHandedBackEndsWithItsToastAndFreesTheScreen) {
  // The Renren account comes with the user's bound accounts, as after a sign-in: no binding in this run.
  social->setAccounts(kAliceUid, {{3,
                                   R"({"AccessToken_V2":"renren-token","ExpireTime_V2":"64092211200000",)"
                                   R"("Session_Key_V2":"rr-session","Secret_Key_V2":"rr-secret"})",
                                   R"({"TYPE_V2":"3","NickName_V2":"rr","UserID_V2":"3"})"}});
  const size_t lists = shareCount(kWeiboShareGetInfoNotification);
  ASSERT_TRUE(ShareShell::shareModel()->queryWeiboAccount());
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification, lists + 1));
  ASSERT_TRUE(engine().isBonding(kShareTargetRenren));
  auto& screen = openShare("看Kivo直播");
  ASSERT_TRUE(runUntil([&] { return screen.obtainedPublicStr(); }));
  ASSERT_TRUE(driver.tap(screen.shareButton.get()));
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  ASSERT_TRUE(runUntil([&] { return toastShown("分享成功"); }, std::chrono::seconds(10)));
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  ASSERT_EQ(renren->photos().size(), 1u);
  EXPECT_EQ(renren->photos()[0].at("caption"), "看Kivo直播");
}

TEST_F(ShareScreensTest, FailuresGiveOneWarningInTheOrderOfTheirReportsAndTheScreenStays) {
  bindBefore(kShareTargetSinaWeibo);
  bindBefore(kShareTargetTencentWeibo);
  bindBefore(kShareTargetQZone);
  // Sina Weibo has the text already; QZone answers at once, Tencent Weibo refuses after its delay.
  sina->setDelayMs("statuses/upload.json", 0);
  {
    WeiboShareDelegate quiet;
    engine().SetText(std::string("看直播"), std::nullopt, platform::Bytes{1}, kShareTargetSinaWeibo, &quiet,
                     std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return engine().delegateOf(kShareTargetSinaWeibo) == nullptr; }));
  }
  tqq->setPostRefusal(4, 67);
  auto& screen = openShare("看直播");
  ASSERT_TRUE(runUntil([&] { return screen.obtainedPublicStr(); }));
  ASSERT_TRUE(driver.tap(screen.shareButton.get()));
  // Sina Weibo and QZone report before the Tencent Weibo engine even posts.
  ASSERT_TRUE(runUntil([&] { return !sina->calls().empty() && qzone->shares().size() == 1 &&
                                    engine().delegateOf(kShareTargetSinaWeibo) == nullptr &&
                                    engine().delegateOf(kShareTargetQZone) == nullptr; }));
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  runFor(0.5);
  ASSERT_TRUE(runUntil([&] { return !toasts().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(toasts(), std::vector<std::string>{"分享新浪(重复内容)、腾讯失败"});
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  runFor(WeiboShareViewController::kCloseDelay);
  driver.settle();
  EXPECT_EQ(top(), &screen);
  shot("after-failure-summary");
}

TEST_F(ShareScreensTest, ATapBeforeThePublicInformationPublishesTwoSecondsLaterAndNoTargetOnlyPrompts) {
  auto& empty = openShare("看直播");
  ASSERT_TRUE(driver.tap(empty.shareButton.get()));
  EXPECT_EQ(toasts(), std::vector<std::string>{"请选择要分享的社交网络"});
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  delegate->popViewController(&empty, false);
  driver.settle();
  clearToasts();

  bindBefore(kShareTargetQZone);
  social->silence(KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ);
  // The share's answer is held until the test has seen the share under way.
  qzone->holdShares("qzone-share");
  auto& screen = openShare("看直播");
  ASSERT_TRUE(waitSocial(KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ));
  const auto query = social->requestsOfType(KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ);
  EXPECT_FALSE(screen.obtainedPublicStr());
  ASSERT_TRUE(driver.tap(screen.shareButton.get()));
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  runFor(1.9);
  EXPECT_TRUE(qzone->shares().empty());
  EXPECT_EQ(engine().delegateOf(kShareTargetQZone), nullptr);
  runFor(0.1);
  EXPECT_EQ(engine().delegateOf(kShareTargetQZone), &screen);
  ASSERT_TRUE(runUntil([&] { return qzone->shares().size() == 1; }));
  http.openGate("qzone-share");
  ASSERT_TRUE(runUntil([&] { return engine().delegateOf(kShareTargetQZone) == nullptr; }));
}

TEST_F(ShareScreensTest, TheEditorKeepsTheLimitInUtf16UnitsAndTheCopyGoesToThePasteboard) {
  auto& screen = openShare(std::string(150, 'a'));
  EXPECT_EQ(screen.remainTextNum->text(), "你还可以输入-10个字");
  auto* input = screen.inputText.get();
  // Deleting one character still leaves too many; deleting eleven at once leaves 139.
  input->setSelectedRange(platform::Range{150, 0});
  EXPECT_FALSE(input->deleteBackward());
  EXPECT_EQ(input->text().size(), 150u);
  input->setSelectedRange(platform::Range{0, 10});
  EXPECT_TRUE(input->insertText(""));
  EXPECT_EQ(input->text().size(), 140u);
  EXPECT_EQ(screen.remainTextNum->text(), "你还可以输入0个字");
  EXPECT_FALSE(input->insertText("b"));
  input->setSelectedRange(platform::Range{0, 2});
  // Two units out, a character outside the Basic Multilingual Plane (two units) in: 140.
  EXPECT_TRUE(input->insertText("\xF0\x9F\x98\x80"));
  EXPECT_EQ(screen.remainTextNum->text(), "你还可以输入0个字");
  input->setSelectedRange(platform::Range{0, 1});
  // A paste that would end at 141 is refused whole.
  EXPECT_FALSE(input->insertText("cc"));
  EXPECT_EQ(utf16Length(input->text()), 140u);

  ASSERT_TRUE(driver.tap(screen.copyButton.get()));
  EXPECT_EQ(platform::Pasteboard::generalPasteboard().string(), input->text());
  EXPECT_TRUE(toastShown("复制成功，你可以粘贴给你的Kv友／Kv群"));

  ASSERT_TRUE(driver.tap(screen.closeButton.get()));
  driver.settle();
  EXPECT_NE(top(), &screen);
}

TEST_F(ShareScreensTest, ThePictureComesFromTheCacheOrAfterItsDownloadWithThePlaceholderMeanwhile) {
  const std::string url = http.baseUrl() + "/thumbs/live-1.png";
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Argb32, 30, 20,
                                                platform::Bytes(30 * 20 * 4, 0x40));
  auto png = *image->pngRepresentation();
  kivotest::HttpResponse answer;
  answer.body.assign(png.begin(), png.end());
  answer.headers.emplace_back("Content-Type", "image/png");
  answer.gate = "thumb";
  http.respond("/thumbs/live-1.png", answer);
  auto& first = openShare("看直播", url);
  EXPECT_TRUE(sameImage(first.myImage(), platform::imageNamed(WeiboShareViewController::kPlaceholderImage)));
  EXPECT_TRUE(sameImage(first.photoImage->image(), first.myImage()));
  http.openGate("thumb");
  ASSERT_TRUE(runUntil([&] { return first.myImage() && first.myImage()->pixelWidth() == 30; }));
  EXPECT_EQ(first.photoImage->image(), first.myImage());
  delegate->popViewController(&first, false);
  driver.settle();

  // The next screen finds the copy without a download.
  const size_t downloads = http.requests().size();
  auto& second = openShare("看直播", url);
  EXPECT_EQ(second.myImage()->pixelWidth(), 30);
  runFor(0.1);
  EXPECT_EQ(http.requests().size(), downloads);
  delegate->popViewController(&second, false);
  driver.settle();

  // An address without a safe file name stores nothing and shows the placeholder.
  auto& hostile = openShare("看直播", http.baseUrl() + "/thumbs/..");
  EXPECT_TRUE(sameImage(hostile.myImage(), platform::imageNamed(WeiboShareViewController::kPlaceholderImage)));
  runFor(0.1);
  EXPECT_EQ(http.requests().size(), downloads);
}

TEST_F(ShareScreensTest, TheAccountsButtonOpensTheBindingListWhichGoesBackAfterASinaWeiboBinding) {
  auto& screen = openShare("看直播");
  ASSERT_TRUE(driver.tap(screen.bindingListButton.get()));
  driver.settle();
  auto* list = dynamic_cast<BondingWeiboController*>(top());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->autoBack());
  ASSERT_TRUE(driver.tap(list->sinaWeibo.bondButton.get()));
  approve(kShareTargetSinaWeibo);
  ASSERT_TRUE(runUntil([&] { return toastShown("绑定成功"); }));
  EXPECT_EQ(top(), list);
  runFor(BondingWeiboController::kAutoBackDelay);
  driver.settle();
  EXPECT_EQ(top(), &screen);
}

// ---------------------------------------------------------------------------------------------------------
// The binding list.

class BindingListTest : public ShareScreensTest {
 protected:
  BondingWeiboController& openList(bool autoBack) {
    delegate->switchToBondWeiboController(autoBack);
    driver.settle();
    auto* list = dynamic_cast<BondingWeiboController*>(top());
    EXPECT_NE(list, nullptr);
    return *list;
  }
};

TEST_F(BindingListTest, RowsFollowTheEngineAndEachBindingAndUnbindingHasItsToast) {
  bindBefore(kShareTargetTencentWeibo);
  auto& list = openList(false);
  EXPECT_TRUE(list.tencentWeb.bound);
  EXPECT_EQ(list.tencentWeb.textLabel->text(), "解绑");
  EXPECT_EQ(list.tencentWeb.nickname->text(), "（QQ友）");
  EXPECT_FALSE(list.tencentWeb.nickname->isHidden());
  EXPECT_EQ(list.tencentWeb.nickname->textColor(), BondingWeiboController::boundNicknameColor());
  EXPECT_TRUE(sameImage(list.tencentWeb.bondButton->backgroundImageForState(platform::ControlStateNormal),
                        platform::imageNamed(BondingWeiboController::kUnbindImage)));
  for (auto* row : {&list.sinaWeibo, &list.renrenWeb, &list.qqZone}) {
    EXPECT_FALSE(row->bound);
    EXPECT_EQ(row->textLabel->text(), "绑定");
    EXPECT_TRUE(row->nickname->isHidden());
  }
  shot("one-bound");

  // QZone binds without going back (only Sina Weibo does, and only with autoBack).
  ASSERT_TRUE(driver.tap(list.qqZone.bondButton.get()));
  approve(kShareTargetQZone);
  ASSERT_TRUE(runUntil([&] { return toastShown("绑定成功"); }));
  EXPECT_TRUE(list.qqZone.bound);
  EXPECT_EQ(list.qqZone.textLabel->text(), "解绑");
  runFor(BondingWeiboController::kAutoBackDelay);
  driver.settle();
  EXPECT_EQ(top(), &list);
  clearToasts();

  // One toast per unbinding, on the service's answer.
  ASSERT_TRUE(driver.tap(list.tencentWeb.bondButton.get()));
  ASSERT_TRUE(runUntil([&] { return !list.tencentWeb.bound; }));
  runFor(0.2);
  EXPECT_EQ(toasts(), std::vector<std::string>{"解绑成功"});
  EXPECT_EQ(list.tencentWeb.textLabel->text(), "绑定");
  EXPECT_TRUE(list.tencentWeb.nickname->isHidden());
  EXPECT_EQ(social->requestsOfType(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ).size(), 1u);
  clearToasts();

  // A refused unbinding warns.
  social->refuse(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ, 1);
  ASSERT_TRUE(driver.tap(list.qqZone.bondButton.get()));
  ASSERT_TRUE(runUntil([&] { return !toasts().empty(); }));
  EXPECT_EQ(toasts(), std::vector<std::string>{"解绑失败"});
}

TEST_F(BindingListTest, AFailedBindingWarnsAndAnExpiredAuthorizationIsMarkedInRed) {
  kivotest::TencentWeiboPlatform::Grant grant;
  grant.expiresIn = "60";
  tqq->setGrant(grant);
  bindBefore(kShareTargetTencentWeibo);
  clock().advanceSeconds(120);
  auto& list = openList(false);
  EXPECT_TRUE(engine().isAuthorizeExpired(kShareTargetTencentWeibo));
  EXPECT_EQ(list.tencentWeb.nickname->text(), "（授权已过期）");
  EXPECT_EQ(list.tencentWeb.nickname->textColor(), BondingWeiboController::expiredColor());
  EXPECT_FALSE(list.tencentWeb.nickname->isHidden());

  social->refuse(KvSoc::SOC_SHARING_BIND_WEIBO_REQ, 2);
  ASSERT_TRUE(driver.tap(list.sinaWeibo.bondButton.get()));
  auto* page = loginPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->webView()->clickLink("授权"));
  ASSERT_TRUE(runUntil([&] { return toastShown("绑定失败"); }));
  EXPECT_FALSE(list.sinaWeibo.bound);
}

// ---------------------------------------------------------------------------------------------------------
// The binding screen.

class BindingScreenTest : public ShareScreensTest {
 protected:
  BindingSocialNetworksViewController& openPage() {
    page = std::make_shared<BindingSocialNetworksViewController>();
    delegate->pushViewController(page, true);
    driver.settle();
    return *page;
  }
  struct Row {
    platform::Button* bind;
    platform::Button* unbind;
    platform::Label* status;
  };
  std::vector<Row> rows() {
    return {{page->sinaMicrobloggingBindButton.get(), page->sinaMicrobloggingUnbindButton.get(),
             page->sinaMicrobloggingStatusLabel.get()},
            {page->tencentMicrobloggingBindButton.get(), page->tencentMicrobloggingUnbindButton.get(),
             page->tencentMicroblogginStatusLabel.get()},
            {page->renrenNetworkBindButton.get(), page->renrenNetworkUnbindButton.get(),
             page->renrenNetworkStatusLabel.get()},
            {page->qZoneBindButton.get(), page->qZoneUnbindButton.get(), page->qZoneStatusLabel.get()}};
  }
  // Which rows show as bound, in the page's order (Sina Weibo, Tencent Weibo, Renren, QZone).
  std::vector<bool> bound() {
    std::vector<bool> out;
    for (const auto& r : rows()) {
      EXPECT_NE(r.bind->isHidden(), r.unbind->isHidden());
      out.push_back(!r.unbind->isHidden());
    }
    return out;
  }
  std::shared_ptr<BindingSocialNetworksViewController> page;
};

TEST_F(BindingScreenTest, OneBoundNetworkShowsItsUnbindButtonAndNicknameAndEveryResultRefreshesAllRows) {
  bindBefore(kShareTargetSinaWeibo);
  auto& screen = openPage();
  const auto* title = dynamic_cast<Kivo2NavigationTitleView*>(screen.navigationItem().titleView.get());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->title(), L("binding_social_networks"));
  EXPECT_EQ(bound(), (std::vector<bool>{true, false, false, false}));
  const auto nick = engine().getNickName(kShareTargetSinaWeibo);
  ASSERT_TRUE(nick);
  EXPECT_EQ(rows()[0].status->text(), "(" + *nick + ")");
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(rows()[i].status->text(), "");
  shot("sina-bound");

  ASSERT_TRUE(driver.tap(rows()[1].bind));
  approve(kShareTargetTencentWeibo);
  ASSERT_TRUE(runUntil([&] { return toastShown(L("bind_succeed")); }));
  EXPECT_EQ(bound(), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(rows()[1].status->text(), "(QQ友)");
  clearToasts();

  ASSERT_TRUE(driver.tap(rows()[1].unbind));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("unbind_succeed")); }));
  EXPECT_EQ(bound(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(rows()[1].status->text(), "");
  clearToasts();

  social->refuse(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ, 1);
  ASSERT_TRUE(driver.tap(rows()[0].unbind));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("unbind_failure")); }));
}

TEST_F(BindingScreenTest, AFailedBindingChangesNothingAndLeavingThePageDropsALateResult) {
  auto& screen = openPage();
  social->refuse(KvSoc::SOC_SHARING_BIND_WEIBO_REQ, 2);
  ASSERT_TRUE(driver.tap(rows()[1].bind));
  auto* login = loginPage();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(login->webView()->clickLink("授权"));
  ASSERT_TRUE(waitSocial(KvSoc::SOC_SHARING_BIND_WEIBO_REQ));
  ASSERT_TRUE(runUntil([&] { return engine().delegateOf(kShareTargetTencentWeibo) == nullptr; }));
  runFor(0.2);
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(bound(), (std::vector<bool>{false, false, false, false}));
  shot("none-bound");

  // The page goes while a binding waits for the service; its answer reaches no one.
  social->refuse(KvSoc::SOC_SHARING_BIND_WEIBO_REQ, 0);
  social->silence(KvSoc::SOC_SHARING_BIND_WEIBO_REQ);
  ASSERT_TRUE(driver.tap(rows()[1].bind));
  login = loginPage();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(login->webView()->clickLink("授权"));
  ASSERT_TRUE(waitSocial(KvSoc::SOC_SHARING_BIND_WEIBO_REQ, 2));
  EXPECT_EQ(engine().delegateOf(kShareTargetTencentWeibo), &screen);
  delegate->popViewController(&screen, false);
  driver.settle();
  page.reset();
  EXPECT_EQ(engine().delegateOf(kShareTargetTencentWeibo), nullptr);
}

}  // namespace
