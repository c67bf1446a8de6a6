#pragma once
// The bar across the top of a screen with a left and a right button and the title, as the photo viewer shows it.
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

// What a screen hears from its top bar. Every operation is optional; a left button whose delegate does not
// take it pops the top screen of the root navigation controller.
class TopBarDelegate {
 public:
  virtual ~TopBarDelegate() = default;
  virtual void onTopBarViewLoaded() {}
  virtual void onLeftButtonPressed();
  virtual void onRightButtonPressed() {}
};

// The bar across the top of a screen: a left and a right button with stretched backgrounds, a divider
// beside each, and the title in between. Made in code (no layout resource).
class TopBarViewController : public platform::ViewController {
 public:
  TopBarViewController();
  // The layout name and bundle are accepted for the callers that pass them; the bar has no resource.
  TopBarViewController(const std::string& nibName, const platform::Bundle* bundle);
  std::string className() const override { return "TopBarViewController"; }

  TopBarDelegate* delegate() const { return delegate_; }
  void setDelegate(TopBarDelegate* delegate) { delegate_ = delegate; }
  void setHideLeftButton(bool hide);
  void setHideRightButton(bool hide);

  platform::Label* titleLabel();
  platform::View* leftDivideLine();
  platform::View* rightDevideLine();
  platform::Button* leftButton();
  platform::Button* rightButton();

  void loadView() override;
  void viewDidLoad() override;

  static constexpr float kHeight = 44;
  static constexpr const char* kButtonBackground = "topbar_button_bg.png";
  static constexpr const char* kButtonBackgroundPressed = "topbar_button_bg_pressed.png";

  // The navigation controller at the root of the application window, or nullptr.
  static platform::NavigationController* rootNavigationController();
  // The left button's default: pops the root navigation controller's top screen (animated).
  static void popTopScreen();

 private:
  void leftPressed();
  void rightPressed();
  TopBarDelegate* delegate_ = nullptr;
  bool hideLeft_ = false;
  bool hideRight_ = false;
  std::shared_ptr<platform::Button> left_;
  std::shared_ptr<platform::Button> right_;
  std::shared_ptr<platform::View> leftLine_;
  std::shared_ptr<platform::View> rightLine_;
  std::shared_ptr<platform::Label> title_;
};
