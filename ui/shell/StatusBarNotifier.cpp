/*
 * Shows one text message at a time in its own window over the status bar, reusing a window, label
 * and tap recognizer built once in the constructor. The static entry points lead to
 * showInfoInternal on the shared object, which replaces the message and, for a positive duration,
 * starts a one-shot timer. The timer and a tap both end in disappear, which stops the timer, hides
 * the window and drops the message.
 */
#include "ui/shell/StatusBarNotifier.h"

#include <algorithm>

#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"

StatusBarNotifier::StatusBarNotifier() {
  const platform::Rect bar = platform::Screen::mainScreen().statusBarFrame();
  window_ = std::make_shared<platform::Window>(bar);
  window_->setWindowLevel(platform::kWindowLevelStatusBar + kWindowLevelOffset);
  // The clear window leaves the rest of the status bar visible; only the label's black box covers
  // it.
  window_->setBackgroundColor(platform::Color::clear());
  // Put on screen once so that later showing is only un-hiding; the key window stays where it was.
  platform::Window* key = platform::Window::keyWindow();
  window_->makeKeyAndVisible();
  if (key) key->makeKeyWindow();
  window_->setHidden(true);

  label_ = std::make_shared<platform::Label>();
  label_->setBackgroundColor(platform::Color::black());
  label_->setTextColor(platform::Color::whiteColor());
  label_->setFont(platform::Font::systemFontOfSize(kFontSize));
  label_->setTextAlignment(platform::TextAlignment::Right);
  window_->addSubview(label_);

  tapGesture_ = std::make_shared<platform::TapGestureRecognizer>();
  tapGesture_->addTarget(this, [this](platform::GestureRecognizer& r) { handleTap(r); });
  window_->addGestureRecognizer(tapGesture_);
}

StatusBarNotifier::~StatusBarNotifier() {
  // The timer's callback captures this, as the tap handler does, so both are cut off before the
  // object goes.
  stopTimer();
  tapGesture_->removeTarget(this);
}

StatusBarNotifier& StatusBarNotifier::sharedObject() {
  return platform::SharedObject<StatusBarNotifier>::get("StatusBarNotifier");
}

void StatusBarNotifier::resetSharedObject() { platform::SharedObject<StatusBarNotifier>::reset(); }

void StatusBarNotifier::showInfo(const std::shared_ptr<StatusBarMsgInfo>& info) {
  platform::assertMainThread();
  // When this check fails, the call ends before the shared object is touched.
  if (!platform::checkMainThread("StatusBarNotifier::showInfo")) return;
  if (!info) return;
  sharedObject().showInfoInternal(info);
}

void StatusBarNotifier::showPlainText(const std::string& text) {
  platform::assertMainThread();
  auto info = std::make_shared<StatusBarMsgInfo>();
  info->msg = text;
  showInfo(info);
}

void StatusBarNotifier::stopTimer() {
  if (disappearTimer_) disappearTimer_->invalidate();
  disappearTimer_.reset();
}

void StatusBarNotifier::showInfoInternal(const std::shared_ptr<StatusBarMsgInfo>& info) {
  stopTimer();
  // The message on show keeps the screen, now until it is tapped or replaced.
  if (info->doNotOverridePrevious && isShowing()) return;

  const int seconds = info->duration.value_or(kDefaultDurationSeconds);
  if (seconds > 0) {
    disappearTimer_ = platform::Timer::scheduled(static_cast<double>(seconds), false, [this] { disappear(); });
  }

  displayingInfo_ = info;
  label_->setText(info->msg);
  label_->sizeToFit();

  // The black box ends at the right edge of the bar, with free space before the right-aligned text.
  const platform::Rect bounds = window_->bounds();
  const int windowWidth = static_cast<int>(bounds.width());
  const int fitted = static_cast<int>(label_->frame().width());
  // With a 320-point bar, a text fitted to 72 gives 72 + 20 = 92, so the box starts at 228; one
  // fitted to 400 is capped at 320 and starts at 0.
  const int width = std::min(windowWidth, fitted + kTextMargin);
  label_->setFrame(platform::Rect(static_cast<float>(windowWidth - width), 0, static_cast<float>(width),
                                  bounds.height()));
  window_->setHidden(false);
}

void StatusBarNotifier::disappear() {
  // No earlier timer may fire later and hide a newer message.
  stopTimer();
  window_->setHidden(true);
  displayingInfo_.reset();
}

void StatusBarNotifier::handleTap(platform::GestureRecognizer& recognizer) {
  platform::assertMainThread();
  if (recognizer.state() == platform::GestureState::Ended) {
    // Read before disappear() resets displayingInfo_; with no message on show an empty value is
    // posted.
    platform::Value userInfo = displayingInfo_ ? displayingInfo_->userInfo : platform::Value();
    platform::NotificationCenter::defaultCenter().post(kStatusBarClickedNotification, weak_from_this().lock(),
                                                       std::move(userInfo));
  }
  // Outside the state test, so a call in any state but Ended still hides the message, though it
  // posts nothing.
  disappear();
}
