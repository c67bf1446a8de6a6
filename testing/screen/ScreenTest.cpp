/*
 * Gives each screen test a fresh window and in-memory log, and puts its pictures in a folder named
 * after the running test. Showing a controller needs the window that SetUp makes.
 */
#include "testing/screen/ScreenTest.h"

#include <filesystem>

#include "platform/core/RunLoop.h"
#include "platform/ui/ScreenRenderer.h"

namespace kivotest {

void ScreenTest::SetUp() {
  KivoTest::SetUp();
  log_ = std::make_shared<platform::MemoryLogWriter>();
  platform::Logger::addWriter(log_);
  window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(platform::Color::whiteColor());
  window->makeKeyAndVisible();
}

void ScreenTest::TearDown() {
  // Settling comes first, while the window still exists; the later loop run handles what releasing
  // the recorder and window may have posted, with the log still attached.
  driver.settle();
  recorder_.reset();
  window.reset();
  platform::RunLoop::main().runUntilIdle();
  platform::Logger::removeAllWriters();
  KivoTest::TearDown();
}

void ScreenTest::show(const std::shared_ptr<platform::ViewController>& controller) {
  window->setRootViewController(controller);
  driver.settle();
}

std::string ScreenTest::screensDirectory() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // With no test running, info is null and the folder is "screens".
  std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + (info ? std::string(info->test_suite_name()) + "." +
                                                                      info->name()
                                                                : std::string("screens"));
  for (char& c : dir)
    if (c == '*') c = '_';
  // With the error code, a failed creation does not throw and the path is returned anyway.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::string ScreenTest::screenshot(const std::string& name) {
  const std::string path = screensDirectory() + "/" + name + ".png";
  return platform::writeScreenPng(path) ? path : "";
}

platform::ScreenRecorder& ScreenTest::recordScreens() {
  // Later calls return the same recorder, valid until TearDown resets it.
  if (!recorder_) {
    recorder_ = std::make_unique<platform::ScreenRecorder>(screensDirectory());
    recorder_->start();
  }
  return *recorder_;
}

}  // namespace kivotest
