#pragma once
// Test helper of the audio engine's media side: lets the engine's debug and warning lines through to a
// log capture while it lives.
#include "platform/core/Log.h"

namespace audiosdk {

class DebugLogScope {
 public:
  DebugLogScope() : saved_(platform::Logger::minimumLevel()) {
    platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
  }
  ~DebugLogScope() { platform::Logger::setMinimumLevel(saved_); }
  DebugLogScope(const DebugLogScope&) = delete;
  DebugLogScope& operator=(const DebugLogScope&) = delete;

 private:
  platform::LogLevel saved_;
};

}  // namespace audiosdk
