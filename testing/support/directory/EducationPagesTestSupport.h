#pragma once
// Test support of the screens that show the education service's course pages: the launched application
// (its own delegate, models and navigation) against the loopback front end of the channel UI model's fixture,
// the course pages on its HTTP peer with the accounts' education tokens checked, a host screen for the
// screen under test, and screenshots under the build tree. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/device/Application.h"
#include "platform/foundation/Configuration.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ViewController.h"
#include "service/account/core/AuthModel.h"
#include "testing/peers/http/EducationHttp.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "utils/http/HttpUtils.h"

namespace directorytest {

class EducationPagesTest : public chanuitest::ChannelUiTest {
 protected:
  void SetUp() override {
    ChannelUiTest::SetUp();
    education = std::make_unique<kivotest::EducationHttp>(http);
    education->setTicketChecker([this](const std::string& ticket) {
      // Alice's ticket is sealed for her passport.
      auto checked = frontend->checkToken("alice_pp", ticket);
      return checked && checked->service == "5060";
    });
    platform::Value ports;
    for (uint16_t p : peer.ports()) ports.array().push_back(platform::Value(static_cast<int64_t>(p)));
    platform::Value root = platform::Configuration::sharedObject().root();
    root.set("frontend", platform::Value(platform::Value::Dictionary{{"host", platform::Value("127.0.0.1")},
                                                                     {"ports", ports}}));
    root.set("education",
             platform::Value(platform::Value::Dictionary{{"host", platform::Value(http.baseUrl())}}));
    // The stand-in phone has a push token, as under `make run`.
    root.set("device",
             platform::Value(platform::Value::Dictionary{{"pushToken", platform::Value("0a0b0c0d")}}));
    platform::Configuration::sharedObject().setRoot(root);
    platform::Application::setExitHook([](int) {});
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get());
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    host.reset();
    delegate.reset();
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    education.reset();
    ChannelUiTest::TearDown();
  }

  // Pushes a plain host screen on the application's navigation and shows `content` filling it.
  void showInHost(const std::shared_ptr<platform::ViewController>& content) {
    host = std::make_shared<platform::ViewController>();
    host->addChildViewController(content);
    content->view()->setFrame(host->view()->bounds());
    host->view()->addSubview(content->view());
    delegate->pushViewController(host, false);
    driver.settle();
  }
  // Waits until the web view has shown a page at the service's path.
  bool waitForPage(platform::WebView* web, const std::string& path) {
    return runUntil([&] {
      return web && !web->isLoading() && web->request().url.rfind(http.baseUrl() + path, 0) == 0 &&
             !web->html().empty();
    });
  }
  // The "ticket" value of an address, decoded.
  static std::string ticketOf(const std::string& url) {
    const size_t at = url.find("ticket=");
    if (at == std::string::npos) return "";
    const size_t end = url.find('&', at);
    return HttpUtils::urlDecode(
               url.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7))
        .value_or("");
  }
  // A token of the account's education ticket (each one made afresh).
  std::string educationToken() {
    return AuthModel::sharedObject().tokenForAppId("5060", std::nullopt).value_or("");
  }
  // No log line so far holds the text.
  bool logFree(const std::string& text) const {
    for (const auto& line : log->lines())
      if (line.find(text) != std::string::npos) return false;
    return true;
  }
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir =
        std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  std::unique_ptr<kivotest::EducationHttp> education;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  std::shared_ptr<platform::ViewController> host;
  kivotest::ScreenDriver driver;
};

}  // namespace directorytest
