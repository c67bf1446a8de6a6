#include "ui/profile/FeedbackViewController.h"

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

}  // namespace

FeedbackViewController::FeedbackViewController() {
  registerProfileLayouts();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, platform::kKeyboardWillShowNotification,
      [this](const platform::Notification& n) { onKeyboardWillShow(n.userInfo); });
}

FeedbackViewController::~FeedbackViewController() {
  if (textView) textView->resignFirstResponder();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void FeedbackViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("feedback"));
  if (submitButton) navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(submitButton);
  updateSelectLogButton();
  if (textView) textView->setPlaceholder(L("feedback_content_placeholder"));
}

void FeedbackViewController::viewDidAppear(bool) {
  // The editor takes the keyboard once the screen is in the window (it has none while loading).
  if (!keyboardRaised_ && textView) {
    keyboardRaised_ = true;
    textView->becomeFirstResponder();
  }
}

void FeedbackViewController::updateSelectLogButton() {
  if (selectLogButton)
    selectLogButton->setImage(platform::imageNamed(sendLog_ ? kLogSelectedImage : kLogNotSelectedImage),
                              platform::ControlStateNormal);
}

void FeedbackViewController::onSelectLogButtonClicked() {
  sendLog_ = !sendLog_;
  updateSelectLogButton();
}

void FeedbackViewController::onSubmitButtonPressed() {
  const std::string text = textView ? textView->text() : std::string();
  if (text.empty()) {
    MessageBox::error(L("input_not_empty"));
    return;
  }
  feedbackModel_->sendFeedback(text, sendLog_);
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void FeedbackViewController::onKeyboardWillShow(const platform::Value& userInfo) {
  if (!editView || !logSelectView) return;
  const double duration = userInfo[platform::kKeyboardAnimationDurationUserInfoKey].asDouble();
  const auto curve = static_cast<uint32_t>(userInfo[platform::kKeyboardAnimationCurveUserInfoKey].asInt());
  const float keyboardHeight = std::floor(platform::rectFromValue(userInfo[platform::kKeyboardFrameEndUserInfoKey]).height());
  const float screenHeight = std::floor(platform::Screen::mainScreen().bounds().height());
  const float height = screenHeight - kBarsHeight - logSelectView->frame().height() - keyboardHeight;
  auto edit = editView;
  auto log = logSelectView;
  // The platform's curve numbers sit in the option bits of the animation.
  platform::Animations::animateWithDuration(duration, 0, (curve <= 3 ? curve : 0u) << 16, [edit, log, height] {
    platform::Rect frame = edit->frame();
    frame.size.height = height;
    edit->setFrame(frame);
    platform::Rect below = log->frame();
    below.origin.y = frame.y() + height;
    log->setFrame(below);
  }, nullptr);
}
