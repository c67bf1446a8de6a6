#include "platform/ui/Keyboard.h"

#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

Keyboard& Keyboard::shared() { return SharedObject<Keyboard>::get("platform.Keyboard"); }
void Keyboard::resetSharedObject() { SharedObject<Keyboard>::reset(); }

Keyboard::Keyboard() = default;

Keyboard::~Keyboard() {
  if (didTimer_) RunLoop::main().cancel(didTimer_);
}

Rect Keyboard::frameForHeight(float height, bool up) const {
  Rect screen = Screen::mainScreen().bounds();
  return Rect(0, up ? screen.height() - height : screen.height(), screen.width(), height);
}

Rect Keyboard::frame() const { return frameForHeight(height_, visible_); }

void Keyboard::post(const char* name, const Rect& begin, const Rect& end) {
  Value info;
  info.set(kKeyboardFrameBeginUserInfoKey, valueWithRect(begin));
  info.set(kKeyboardFrameEndUserInfoKey, valueWithRect(end));
  info.set(kKeyboardAnimationDurationUserInfoKey, kAnimationDuration);
  info.set(kKeyboardAnimationCurveUserInfoKey, kAnimationCurve);
  NotificationCenter::defaultCenter().post(name, nullptr, info);
}

void Keyboard::show(View* input, std::shared_ptr<View> inputView, std::shared_ptr<View> accessoryView) {
  hidePending_ = false;
  input_ = input;
  float keys = inputView ? inputView->frame().height() : kPortraitHeight;
  float height = keys + (accessoryView ? accessoryView->frame().height() : 0);
  const bool changed = !visible_ || height != height_ || inputView != inputView_ || accessoryView != accessoryView_;
  if (!changed) return;
  Rect begin = visible_ ? frame() : frameForHeight(height, false);
  Rect end = frameForHeight(height, true);
  const bool sizeChanged = !visible_ || height != height_;
  // The window shows the input view (or the keys) under the accessory view.
  if (!window_) {
    window_ = std::make_shared<Window>(Screen::mainScreen().bounds());
    window_->setWindowLevel(kWindowLevelStatusBar - 1);
    window_->passesTouchesThrough = true;
  }
  if (inputView_) inputView_->removeFromSuperview();
  if (accessoryView_) accessoryView_->removeFromSuperview();
  for (auto& sub : std::vector<std::shared_ptr<View>>(window_->subviews())) sub->removeFromSuperview();
  inputView_ = inputView;
  accessoryView_ = accessoryView;
  auto keysView = inputView;
  if (!keysView) {
    keysView = std::make_shared<View>();
    keysView->setBackgroundColor(Color::white(0.8f));
    keysView->setAccessibilityLabel("keyboard");
  }
  keysView->setFrame(Rect(0, end.y() + (height - keys), end.width(), keys));
  window_->addSubview(keysView);
  if (accessoryView_) {
    float ah = accessoryView_->frame().height();
    accessoryView_->setFrame(Rect(0, end.y(), end.width(), ah));
    window_->addSubview(accessoryView_);
  }
  // The window itself lets touches through outside the keyboard.
  window_->setBackgroundColor(Color::clear());
  height_ = height;
  visible_ = true;
  if (window_->isHidden()) window_->makeKeyAndVisible();
  if (Window* key = input ? input->window() : nullptr) key->makeKeyWindow();
  if (!sizeChanged) return;
  post(kKeyboardWillShowNotification, begin, end);
  if (didTimer_) RunLoop::main().cancel(didTimer_);
  didTimer_ = RunLoop::main().postAfter(kAnimationDuration, [begin, end] {
    auto& kb = Keyboard::shared();
    kb.didTimer_ = 0;
    kb.post(kKeyboardDidShowNotification, begin, end);
  });
}

void Keyboard::hide(View* input) {
  if (input != input_) return;
  if (switching_ > 0) {
    hidePending_ = true;
    return;
  }
  input_ = nullptr;
  if (!visible_) return;
  Rect begin = frame();
  Rect end = frameForHeight(height_, false);
  visible_ = false;
  if (window_) {
    Window* key = nullptr;
    for (Window* w : Window::windows())
      if (w != window_.get()) key = w;
    window_->setHidden(true);
    if (key && Window::keyWindow() == window_.get()) key->makeKeyWindow();
  }
  if (inputView_) inputView_->removeFromSuperview();
  if (accessoryView_) accessoryView_->removeFromSuperview();
  inputView_.reset();
  accessoryView_.reset();
  post(kKeyboardWillHideNotification, begin, end);
  if (didTimer_) RunLoop::main().cancel(didTimer_);
  didTimer_ = RunLoop::main().postAfter(kAnimationDuration, [begin, end] {
    auto& kb = Keyboard::shared();
    kb.didTimer_ = 0;
    kb.post(kKeyboardDidHideNotification, begin, end);
  });
}

void Keyboard::endSwitch() {
  if (--switching_ > 0) return;
  switching_ = 0;
  if (hidePending_) {
    hidePending_ = false;
    View* input = input_;
    hide(input);
  }
}

}  // namespace platform
