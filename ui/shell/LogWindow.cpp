#include "ui/shell/LogWindow.h"

#include "platform/core/Dispatch.h"

LogWindow::LogWindow() : Window(platform::Screen::mainScreen().statusBarFrame()) {
  setWindowLevel(platform::kWindowLevelStatusBar + kLevelAboveStatusBar);
  setBackgroundColor(platform::Color::clear());
  // The panel is built for the 320 × 480 layout: open it fills the screen, closed only its handle shows.
  contentView_ = std::make_shared<LogContentView>(platform::Rect(0, 0, 320, 480), platform::Point{160, 240},
                                                  platform::Point{160, -220},
                                                  static_cast<LogContentViewlDelegate*>(this));
  addSubview(contentView_);
  // Shown over everything, without taking the keyboard from the application's window.
  platform::Window* previousKey = platform::Window::keyWindow();
  makeKeyAndVisible();
  if (previousKey) previousKey->makeKeyWindow();
}

LogWindow::~LogWindow() = default;

void LogWindow::logMessage(const std::string& line, platform::LogLevel) {
  std::weak_ptr<platform::Object> weak = weak_from_this();
  platform::dispatchAsyncMain([weak, line] {
    if (auto self = std::static_pointer_cast<LogWindow>(weak.lock())) self->contentView_->logMessage(line);
  });
}

void LogWindow::onLogContentVisible(bool opened) {
  setFrame(opened ? platform::Screen::mainScreen().bounds() : platform::Screen::mainScreen().statusBarFrame());
}
