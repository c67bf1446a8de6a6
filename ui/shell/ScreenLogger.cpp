#include "ui/shell/ScreenLogger.h"

#include "platform/core/Dispatch.h"
#include "ui/shell/LogWindow.h"

ScreenLogger::ScreenLogger() = default;
ScreenLogger::~ScreenLogger() = default;

void ScreenLogger::logMessage(const std::string& line, platform::LogLevel level) {
  std::weak_ptr<platform::Object> weak = weak_from_this();
  platform::dispatchAsyncMain([weak, line, level] {
    auto self = std::static_pointer_cast<ScreenLogger>(weak.lock());
    if (!self) return;
    if (!self->win_) self->win_ = std::make_shared<LogWindow>();
    self->win_->logMessage(line, level);
  });
}

void ScreenLogger::write(const platform::LogRecord& record, const std::string& line) {
  logMessage(line, record.level);
}
