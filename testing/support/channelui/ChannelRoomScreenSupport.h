#pragma once
// Screen tests of the room's widgets: the channel UI test (the loopback front end and the channel model)
// with a visible window, a host screen standing in for the room, the screen driver and pictures of the
// states under the build tree. Included by *_test.cpp only.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ViewController.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"

namespace chanuitest {

class ChannelRoomScreenTest : public ChannelUiTest {
 protected:
  void SetUp() override {
    ChannelUiTest::SetUp();
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->setBackgroundColor(platform::Color::whiteColor());
    window->makeKeyAndVisible();
    host = std::make_shared<platform::ViewController>();
    window->setRootViewController(host);
    host->view()->setBackgroundColor(platform::Color::white(0.9f));
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    host.reset();
    window.reset();
    ChannelUiTest::TearDown();
  }

  // Writes the screen as <name>.png into <build>/screens/Suite.Test.
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> host;  // where the room would host the widget
  kivotest::ScreenDriver driver;
};

}  // namespace chanuitest
