/*
 * Serves as the current ShellNavigator over a navigation controller that it makes the window's
 * root. Pushes and pops go to that controller; the waiting view is one progress HUD, made at first
 * use and then reused.
 */
#include "testing/fakes/navigator/FakeShellNavigator.h"

namespace kivotest {

FakeShellNavigator::FakeShellNavigator(platform::Window& window, std::shared_ptr<platform::ViewController> root)
    : window_(window), nav_(std::make_shared<Kivo2NavigationController>(std::move(root))) {
  window_.setRootViewController(nav_);
  ShellNavigator::setCurrent(this);
}

FakeShellNavigator::~FakeShellNavigator() {
  // Another navigator may have become current since; that one is left in place.
  if (ShellNavigator::current() == this) ShellNavigator::setCurrent(nullptr);
  if (hud_) hud_->removeFromSuperview();
}

void FakeShellNavigator::pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated) {
  if (screen) nav_->pushViewController(screen, animated);
}

// As the delegate does: a screen below the top goes with those above it.
void FakeShellNavigator::popViewController(platform::ViewController* screen, bool animated) {
  if (screen && screen != nav_->topViewController()) {
    bool inStack = false;
    for (auto& c : nav_->viewControllers()) inStack = inStack || c.get() == screen;
    if (!inStack) return;
    // With A, B, C on the stack and B to go, the first call takes C off without animation and the
    // second takes B.
    if (!nav_->popToViewController(screen, false).empty()) nav_->popViewControllerAnimated(animated);
    return;
  }
  nav_->popViewControllerAnimated(animated);
}

void FakeShellNavigator::switchToWaitingView(const std::string& text, int yOffset) {
  if (!hud_) hud_ = std::make_shared<platform::ProgressHud>(window_.bounds());
  // Adding it afresh puts it above the window's other views.
  hud_->removeFromSuperview();
  hud_->removeFromSuperViewOnHide = false;
  hud_->setYOffset(static_cast<float>(yOffset));
  window_.addSubview(hud_);
  hud_->setLabelText(text);
  hud_->dimBackground = true;
  hud_->show(true);
}

void FakeShellNavigator::hideWaitingView() {
  if (hud_) hud_->hide(true);
}

platform::ProgressHud* FakeShellNavigator::waitingView() const {
  // A hidden HUD stays in the window, because removal on hide is off, so its alpha tells whether
  // it shows.
  return hud_ && hud_->superview() && hud_->alpha() > 0.5f ? hud_.get() : nullptr;
}

}  // namespace kivotest
