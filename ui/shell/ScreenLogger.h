#pragma once
// A log writer that shows every log line in the on-screen log window, for a developer following the log on the phone.
#include <memory>
#include <string>

#include "platform/core/Log.h"
#include "platform/foundation/Object.h"

class LogWindow;

// A log writer that shows every line in the on-screen log window, made with the first line. Attach it to
// the logger's writers to use it; start-up does not.
// It stays as the on-screen console a developer attaches to follow the log on the phone itself.
class ScreenLogger : public platform::Object, public platform::LogWriter {
 public:
  ScreenLogger();
  ~ScreenLogger() override;
  std::string className() const override { return "ScreenLogger"; }

  // Any thread: moves the line to the main queue.
  void logMessage(const std::string& line, platform::LogLevel level);
  void write(const platform::LogRecord& record, const std::string& line) override;
  // The window, once a line has arrived on the main thread.
  const std::shared_ptr<LogWindow>& window() const { return win_; }

 private:
  std::shared_ptr<LogWindow> win_;
};
