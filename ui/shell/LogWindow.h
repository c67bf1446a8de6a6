#pragma once
// The translucent window above the status bar that holds the on-screen log panel.
#include <memory>
#include <string>

#include "platform/core/Log.h"
#include "platform/ui/View.h"
#include "ui/shell/LogContentView.h"

// A translucent window above the status bar holding the log panel. While the panel is folded the window
// is only the status bar's size, so touches elsewhere reach the application below.
class LogWindow : public platform::Window, private LogContentViewlDelegate {
 public:
  static constexpr float kLevelAboveStatusBar = 10000000;

  LogWindow();
  ~LogWindow() override;
  std::string className() const override { return "LogWindow"; }

  // Hands the line to the panel on the main queue.
  void logMessage(const std::string& line, platform::LogLevel level);
  LogContentView* contentView() const { return contentView_.get(); }

 private:
  void onLogContentVisible(bool opened) override;
  std::shared_ptr<LogContentView> contentView_;
};
