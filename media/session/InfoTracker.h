#pragma once
// The scope log of a session job operation: "[FUNC] Enter" when it starts and "[FUNC] Leave" when it ends,
// with the operation's name and one parameter.
#include <cstdint>

#include "media/base/MediaLog.h"

class InfoTracker {
 public:
  InfoTracker(const char* name, int32_t parameter) : name_(name), parameter_(parameter) {
    MediaLog(kMediaLogTrace, kModule, "[FUNC] Enter %s para = %d", name_, parameter_);
  }
  ~InfoTracker() {
    if (name_) MediaLog(kMediaLogTrace, kModule, "[FUNC] Leave %s para = %d", name_, parameter_);
  }
  InfoTracker(const InfoTracker&) = delete;
  InfoTracker& operator=(const InfoTracker&) = delete;

 private:
  static constexpr int32_t kModule = 1000;
  const char* name_;
  int32_t parameter_;
};
