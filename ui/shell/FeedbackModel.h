#pragma once
// Sends a user's feedback, or a crash notice, with device facts and the day's log to the feedback service, and
// announces the outcome, which the application delegate shows.
#include <string>

#include "platform/foundation/Object.h"

// Posted on the main queue when a feedback post that asked to be announced ended; its object is a
// FeedbackResult (YES when the post succeeded); no user info.
inline constexpr const char* kFeedbackNotificationName = "kFeedbackNotificationName";

// The outcome carried as the object of kFeedbackNotificationName.
class FeedbackResult : public platform::Object {
 public:
  explicit FeedbackResult(bool value) : value_(value) {}
  std::string className() const override { return "FeedbackResult"; }
  bool boolValue() const { return value_; }

 private:
  bool value_;
};

// Sends a user's feedback, or the notice of a crash, to the configured feedback service as one multipart
// POST with facts about the device and, when asked, the day's log compressed into "upload.zip" beside it.
// Each call is independent; callers call from the main thread.
class FeedbackModel : public platform::Object {
 public:
  std::string className() const override { return "FeedbackModel"; }

  // Queues the post on the simple HTTP task queue.
  void sendFeedback(const std::string& text, bool withLogFile, bool withNotification);
  void sendFeedback(const std::string& text, bool withLogFile) { sendFeedback(text, withLogFile, true); }
  // "crash_report" with the log, announced to nobody.
  void sendCrashReport() { sendFeedback("crash_report", true, false); }

  // "[<build version>](<OS version>)<text>".
  static std::string feedbackText(const std::string& text);
  // "upload.zip" in the log folder.
  static std::string uploadFilePath();
};
