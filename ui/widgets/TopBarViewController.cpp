#include "ui/widgets/TopBarViewController.h"

#include "platform/ui/TextMetrics.h"
#include "ui/widgets/ButtonBackground.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/WidgetText.h"

namespace {
constexpr float kButtonWidth = 56;
constexpr float kButtonHeight = 30;
constexpr float kButtonMargin = 5;
}  // namespace

void TopBarDelegate::onLeftButtonPressed() { TopBarViewController::popTopScreen(); }

TopBarViewController::TopBarViewController() : TopBarViewController("", nullptr) {}

TopBarViewController::TopBarViewController(const std::string&, const platform::Bundle*) {}

platform::NavigationController* TopBarViewController::rootNavigationController() {
  platform::Window* window = MessageBox::applicationWindow();
  if (!window || !window->rootViewController()) return nullptr;
  return dynamic_cast<platform::NavigationController*>(window->rootViewController().get());
}

void TopBarViewController::popTopScreen() {
  if (auto* nav = rootNavigationController()) nav->popViewControllerAnimated(true);
}

void TopBarViewController::loadView() {
  platform::Rect frame(0, 0, platform::Screen::mainScreen().bounds().width(), kHeight);
  auto bar = std::make_shared<platform::View>(frame);
  bar->setBackgroundColor(platform::Color::rgba(0.17f, 0.42f, 0.72f));
  bar->setAutoresizingMask(platform::FlexibleWidth);

  auto makeButton = [&](float x, const char* accessibility) {
    auto button = std::make_shared<platform::Button>(
        platform::Rect(x, (kHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight));
    button->setBackgroundImage(platform::imageNamed(kButtonBackground), platform::ControlStateNormal);
    button->setBackgroundImage(platform::imageNamed(kButtonBackgroundPressed),
                               platform::ControlStateHighlighted);
    strengthBackgroundImage(*button);
    button->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(14));
    button->setAccessibilityLabel(accessibility);
    bar->addSubview(button);
    return button;
  };
  left_ = makeButton(kButtonMargin, "top bar left");
  left_->setTitle(widgetTextOr("topbar_back", "Back"), platform::ControlStateNormal);
  right_ = makeButton(frame.width() - kButtonMargin - kButtonWidth, "top bar right");
  right_->setAutoresizingMask(platform::FlexibleLeftMargin);

  float leftEdge = kButtonMargin * 2 + kButtonWidth;
  leftLine_ = std::make_shared<platform::View>(platform::Rect(leftEdge, 0, 1, kHeight));
  rightLine_ = std::make_shared<platform::View>(platform::Rect(frame.width() - leftEdge - 1, 0, 1, kHeight));
  rightLine_->setAutoresizingMask(platform::FlexibleLeftMargin);
  for (auto& line : {leftLine_, rightLine_}) {
    line->setBackgroundColor(platform::Color::white(1, 0.3f));
    bar->addSubview(line);
  }
  // A label draws from its top: the title is one line high, centred in the bar.
  const auto titleFont = platform::Font::boldSystemFontOfSize(18);
  const float titleHeight = platform::TextMetrics::current().lineHeight(titleFont);
  title_ = std::make_shared<platform::Label>(platform::Rect(leftEdge + 1, (kHeight - titleHeight) / 2,
                                                            frame.width() - 2 * leftEdge - 2, titleHeight));
  title_->setTextAlignment(platform::TextAlignment::Center);
  title_->setTextColor(platform::Color::whiteColor());
  title_->setFont(titleFont);
  title_->setAutoresizingMask(platform::FlexibleWidth);
  bar->addSubview(title_);

  left_->addTarget(this, platform::Selector("onLeftButtonPressed", [this] { leftPressed(); }),
                   platform::ControlEventTouchUpInside);
  right_->addTarget(this, platform::Selector("onRightButtonPressed", [this] { rightPressed(); }),
                    platform::ControlEventTouchUpInside);
  left_->setHidden(hideLeft_);
  right_->setHidden(hideRight_);
  setView(bar);
}

void TopBarViewController::viewDidLoad() {
  if (delegate_) delegate_->onTopBarViewLoaded();
}

void TopBarViewController::leftPressed() {
  if (delegate_)
    delegate_->onLeftButtonPressed();
  else
    popTopScreen();
}

void TopBarViewController::rightPressed() {
  if (delegate_) delegate_->onRightButtonPressed();
}

void TopBarViewController::setHideLeftButton(bool hide) {
  hideLeft_ = hide;
  if (left_) left_->setHidden(hide);
}

void TopBarViewController::setHideRightButton(bool hide) {
  hideRight_ = hide;
  if (right_) right_->setHidden(hide);
}

platform::Label* TopBarViewController::titleLabel() {
  view();
  return title_.get();
}

platform::View* TopBarViewController::leftDivideLine() {
  view();
  return leftLine_.get();
}

platform::View* TopBarViewController::rightDevideLine() {
  view();
  return rightLine_.get();
}

platform::Button* TopBarViewController::leftButton() {
  view();
  return left_.get();
}

platform::Button* TopBarViewController::rightButton() {
  view();
  return right_.get();
}
