/*
 * These helpers build the shop screens' bar items and route their navigation through the current
 * shell navigator. Every push, pop and waiting-view call looks the navigator up afresh and does
 * nothing when there is none, so callers need no check of their own. The remaining functions turn
 * keys, decimals and printf arguments into text or numbers for display.
 */
#include "ui/shop/ShopScreenKit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/WebViewController.h"

namespace shopui {

// The button comes back without a target; the calling screen attaches its own action and keeps it
// for enabling and disabling.
std::shared_ptr<platform::Button> makeBarButton(const std::string& title) {
  auto button = std::make_shared<platform::Button>(platform::Rect(0, 0, kBarButtonWidth, kBarButtonHeight));
  button->setBackgroundImage(platform::imageNamed(kButtonBackground), platform::ControlStateNormal);
  button->setTitle(title, platform::ControlStateNormal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  return button;
}

void setTitleView(platform::ViewController& screen, const std::string& title) {
  screen.navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(title);
  // The item is changed first and the bar refreshed after, so the refresh picks up the new title.
  // A screen outside a navigation controller just keeps the item.
  if (auto* nav = screen.navigationController()) nav->updateNavigationBar();
}

void setRightItem(platform::ViewController& screen, const std::shared_ptr<platform::View>& view) {
  // A null view clears the right item instead of wrapping nothing.
  screen.navigationItem().rightBarButtonItem =
      view ? Kivo2NavigationBarButtonItem::barButtonItemWithView(view) : nullptr;
  if (auto* nav = screen.navigationController()) nav->updateNavigationBar();
}

std::string localized(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

ShellNavigator* navigator() { return ShellNavigator::current(); }

void push(const std::shared_ptr<platform::ViewController>& screen) {
  if (auto* n = navigator()) n->pushViewController(screen, true);
}

void pop(platform::ViewController* screen, bool animated) {
  if (auto* n = navigator()) n->popViewController(screen, animated);
}

void showWaiting(const std::string& text) {
  if (auto* n = navigator()) n->switchToWaitingView(text);
}

void hideWaiting() {
  if (auto* n = navigator()) n->hideWaitingView();
}

void openPayPage(const std::string& payUrl) {
  auto browser = std::make_shared<WebViewController>(payUrl, localized("pay_title"));
  browser->setHideBottomToolBar(true);
  push(browser);
}

platform::Font rowFont() { return platform::Font::fontWithName("Arial", 14); }

// Goes through the decimal's text, so "12.50" becomes 12.5 and text with no leading number becomes
// 0. The result is a binary double, fit for display and statistics rather than exact sums.
double toDouble(const DecimalNumber& number) { return std::strtod(number.stringValue().c_str(), nullptr); }

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char buffer[512];
  // vsnprintf never writes past the buffer: output longer than 511 characters is cut and still
  // terminated.
  vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

}  // namespace shopui
