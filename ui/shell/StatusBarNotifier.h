#pragma once
// The short message shown over the status bar for a few seconds; a tap on it hides it and tells the application.
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/View.h"
#include "ui/shell/StatusBarMsgInfo.h"

inline constexpr const char* kStatusBarClickedNotification = "kStatusBarClickedNotification";

// A short message over the right end of the status bar, above everything else, for a few seconds. A tap
// hides it and posts kStatusBarClickedNotification (sender the notifier, user info the message's userInfo).
// Main thread only.
class StatusBarNotifier : public platform::Object {
 public:
  StatusBarNotifier();
  ~StatusBarNotifier() override;
  std::string className() const override { return "StatusBarNotifier"; }

  static StatusBarNotifier& sharedObject();
  static void resetSharedObject();

  // Shows the message (a missing one is ignored).
  static void showInfo(const std::shared_ptr<StatusBarMsgInfo>& info);
  // Shows the text for the default time, with no user info.
  static void showPlainText(const std::string& text);

  platform::Window* window() const { return window_.get(); }
  platform::Label* label() const { return label_.get(); }
  // The message on show, or nullptr.
  const std::shared_ptr<StatusBarMsgInfo>& displayingInfo() const { return displayingInfo_; }
  bool isShowing() const { return !window_->isHidden(); }

  // Above the status bar's own window level.
  static constexpr float kWindowLevelOffset = 10000000;
  static constexpr int kDefaultDurationSeconds = 3;
  static constexpr float kFontSize = 12;
  // Free space before the text inside the black box.
  static constexpr int kTextMargin = 20;

 private:
  void showInfoInternal(const std::shared_ptr<StatusBarMsgInfo>& info);
  void disappear();
  void handleTap(platform::GestureRecognizer& recognizer);
  void stopTimer();

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::TapGestureRecognizer> tapGesture_;
  std::shared_ptr<platform::Timer> disappearTimer_;
  std::shared_ptr<StatusBarMsgInfo> displayingInfo_;
};
