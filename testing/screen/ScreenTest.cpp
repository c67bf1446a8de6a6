#include "testing/screen/ScreenTest.h"

#include "platform/core/RunLoop.h"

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
  driver.settle();
  window.reset();
  platform::RunLoop::main().runUntilIdle();
  platform::Logger::removeAllWriters();
  KivoTest::TearDown();
}

void ScreenTest::show(const std::shared_ptr<platform::ViewController>& controller) {
  window->setRootViewController(controller);
  driver.settle();
}

}  // namespace kivotest
