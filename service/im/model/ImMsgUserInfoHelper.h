#pragma once
// The user-information model's re-check of message senders' presence: a sender who looked offline shows
// online at once and his status is asked for again about two minutes after his latest message.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Date.h"

// Re-checks the status of message senders: a buddy who looked offline but just sent a message is shown
// online at once, and about two minutes after his latest message his status is asked for again, so that a
// hidden buddy goes back to hidden. A repeating 5 s tick runs while senders wait and stops at the first tick
// that finds none. Main thread only.
class ImMsgUserInfoHelper {
 public:
  // Asks the service for one user's status (the owning model's queryUserStatus).
  using StatusQuery = std::function<void(uint32_t uid)>;

  static constexpr double kTickSeconds = 5.0;
  static constexpr double kRecheckDelaySeconds = 120.0;

  explicit ImMsgUserInfoHelper(StatusQuery query);
  ~ImMsgUserInfoHelper();
  ImMsgUserInfoHelper(const ImMsgUserInfoHelper&) = delete;
  ImMsgUserInfoHelper& operator=(const ImMsgUserInfoHelper&) = delete;

  static platform::Date getCurrentTimestamp();
  // Records the uid with the current time, replacing an earlier time for it.
  void setImMsgWithUid(uint32_t uid);
  // Starts the repeating tick unless it runs already.
  void startTimer();
  void stopTimer();
  void handleUserStatusShowTimer();

  bool isTimerRunning() const { return timer_ && timer_->isValid(); }
  size_t waitingCount() const { return userMsgDict_.size(); }

 private:
  StatusQuery query_;
  std::map<uint32_t, platform::Date> userMsgDict_;
  std::shared_ptr<platform::Timer> timer_;
};
