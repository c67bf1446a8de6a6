/*
 * Builds a message box in code and hands its text to a delegate, either from the send button or
 * when a line break is typed. loadView creates the views and stores them in the public fields;
 * viewDidLoad depends on those fields to fill the navigation bar and to make the controller the
 * text view's delegate. From then on shouldChangeTextInRange decides about an edit and
 * textViewDidChange keeps the placeholder in step with the result.
 */
#include "ui/im/AddGroupViewController.h"

#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

using platform::Color;
using platform::Rect;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

}  // namespace

AddGroupViewController::~AddGroupViewController() {
  // The text view is shared and may outlive the controller, so it must not keep a pointer back to
  // it.
  if (memoTextField) memoTextField->setDelegate(nullptr);
}

void AddGroupViewController::loadView() {
  platform::assertMainThread();
  // The height comes to 416; the flexible mask lets the root follow the size of its container.
  auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 480 - 20 - 44));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));
  auto heading = std::make_shared<platform::Label>(Rect(10, 10, 300, 22));
  heading->setText(L("add_group_verify_info"));
  heading->setFont(platform::Font::systemFontOfSize(14));
  heading->setTextColor(Color::white(0.3f));
  heading->setBackgroundColor(Color::clear());
  auto hint = std::make_shared<platform::Label>(Rect(18, 44, 284, 20));
  hint->setText(L("add_group_verify_info_placeholder"));
  hint->setFont(platform::Font::systemFontOfSize(14));
  hint->setTextColor(Color::lightGray());
  hint->setBackgroundColor(Color::clear());
  auto memo = std::make_shared<platform::TextView>(Rect(10, 36, 300, 100));
  memo->font = platform::Font::systemFontOfSize(14);
  memo->setBackgroundColor(Color::clear());
  root->addSubview(heading);
  root->addSubview(hint);
  // Added after the hint and with a clear background, so the hint shows through the empty text
  // view.
  root->addSubview(memo);
  auto submit = Kivo2NavigationBarButtonItem::textButton(L("send"), 56);
  submit->addTarget(this, platform::Selector("onSubmitButtonPressed", [this] { onSubmitButtonPressed(); }),
                    platform::ControlEventTouchUpInside);
  memoTextField = memo;
  memoTextPlaceholderLabel = hint;
  submitButton = submit;
  setView(root);
}

void AddGroupViewController::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("verifications_required"));
  if (submitButton) navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(submitButton);
  if (!memoTextField) return;
  memoTextField->setDelegate(this);
  memoTextField->layer().borderColor = Color::gray();
  memoTextField->layer().borderWidth = 1;
  memoTextField->layer().cornerRadius = 5;
  memoTextField->setContentInset({0, 0, 0, 0});
  memoTextField->setScrollEnabled(false);
  memoTextField->pagingEnabled = false;
  memoTextField->bounces = false;
  memoTextField->editable = true;
  memoTextField->setContentSize({300, memoTextField->contentSize().height});
}

void AddGroupViewController::viewDidAppear(bool) {
  platform::assertMainThread();
  // The text view takes the keyboard once the screen is in the window (it has none while loading).
  if (!keyboardRaised_ && memoTextField) {
    // Set once, so coming back to the screen does not raise the keyboard again.
    keyboardRaised_ = true;
    memoTextField->becomeFirstResponder();
  }
}

void AddGroupViewController::onSubmitButtonPressed() {
  platform::assertMainThread();
  doSubmitAndGoback();
}

void AddGroupViewController::doSubmitAndGoback() {
  platform::assertMainThread();
  if (delegate_) delegate_->addGroupViewController(*this, memoTextField ? memoTextField->text() : std::string());
}

bool AddGroupViewController::shouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                     const std::string& replacement) {
  platform::assertMainThread();
  if (&view != memoTextField.get()) return true;
  // Only a replacement that is exactly one line break submits; a longer text containing one goes
  // on to the size check.
  if (replacement == "\n") {
    doSubmitAndGoback();
    return false;
  }
  if (replacement.empty()) return true;
  // Measures the text as it would be after the edit, in bytes. 26 characters of three bytes plus
  // one letter make 79 and pass; one more letter makes 80 and is refused.
  return platform::replaceRange(view.text(), range, replacement).size() < kMaxTextBytes;
}

void AddGroupViewController::textViewDidChange(platform::TextView& view) {
  platform::assertMainThread();
  if (&view == memoTextField.get() && memoTextPlaceholderLabel) memoTextPlaceholderLabel->setHidden(!view.text().empty());
}
