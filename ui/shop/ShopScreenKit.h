#pragma once
// Small helpers the recharge and VIP screens share: the orange bar button, the title view, localized texts,
// the hub's navigation helpers and the row font.
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "service/shop/DecimalNumber.h"

class ShellNavigator;

namespace shopui {

inline constexpr const char* kButtonBackground = "vip_recharge_background.png";
inline constexpr const char* kReturnUrl = "kivobridge://channel";
inline constexpr float kBarButtonWidth = 45;
inline constexpr float kBarButtonHeight = 30;

// A 45 x 30 button with the orange background and a white 14-point title.
std::shared_ptr<platform::Button> makeBarButton(const std::string& title);
// The screen's title view and its right bar item around `view`.
void setTitleView(platform::ViewController& screen, const std::string& title);
void setRightItem(platform::ViewController& screen, const std::shared_ptr<platform::View>& view);
// The localized text of a key, "" when the table has none.
std::string localized(const std::string& key);
// The hub, or nullptr when none is installed.
ShellNavigator* navigator();
void push(const std::shared_ptr<platform::ViewController>& screen);
void pop(platform::ViewController* screen, bool animated);
void showWaiting(const std::string& text);
void hideWaiting();
// Opens a pay page in the in-app browser titled "pay_title", without its bottom tool bar.
void openPayPage(const std::string& payUrl);
// Rows of the recharge screens are written in Arial 14.
platform::Font rowFont();
double toDouble(const DecimalNumber& number);
// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace shopui
