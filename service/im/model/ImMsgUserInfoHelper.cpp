#include "service/im/model/ImMsgUserInfoHelper.h"

#include <vector>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

ImMsgUserInfoHelper::ImMsgUserInfoHelper(StatusQuery query) : query_(std::move(query)) {}

ImMsgUserInfoHelper::~ImMsgUserInfoHelper() { stopTimer(); }

platform::Date ImMsgUserInfoHelper::getCurrentTimestamp() { return platform::Date::now(); }

void ImMsgUserInfoHelper::setImMsgWithUid(uint32_t uid) {
  platform::assertMainThread();
  userMsgDict_[uid] = getCurrentTimestamp();
}

void ImMsgUserInfoHelper::startTimer() {
  platform::assertMainThread();
  if (isTimerRunning()) return;
  timer_ = platform::Timer::scheduled(kTickSeconds, true, [this] { handleUserStatusShowTimer(); });
}

void ImMsgUserInfoHelper::stopTimer() {
  platform::assertMainThread();
  if (isTimerRunning()) timer_->invalidate();
}

void ImMsgUserInfoHelper::handleUserStatusShowTimer() {
  platform::assertMainThread();
  logInfo("ImMsgUserInfoHelper", "Handle user Status show timer");
  if (userMsgDict_.empty()) {
    stopTimer();
    return;
  }
  const platform::Date now = getCurrentTimestamp();
  std::vector<uint32_t> due;
  for (const auto& [uid, handedOver] : userMsgDict_)
    if (now.timeIntervalSinceDate(handedOver) >= kRecheckDelaySeconds) due.push_back(uid);
  for (uint32_t uid : due) {
    userMsgDict_.erase(uid);
    if (query_) query_(uid);
  }
}
