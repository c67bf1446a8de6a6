#pragma once
// The phone's modal alerts (buttons, text fields such as login and password), action sheets and the edit
// menu, which screens show for confirmations, choices and copy; delegates are held weakly.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"

namespace platform {

class AlertView;
class ActionSheet;

// Called just before any alert or action sheet shows (one hook for the process).
using AlertShowHook = std::function<void(View& alertOrSheet)>;
void setAlertShowHook(AlertShowHook hook);

// A delegate is held weakly, as on the phone: one that goes away is cleared from every alert that names it,
// so an alert still being dismissed (its end is told after the animation) never calls a freed object.
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate();
  virtual void clickedButtonAtIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void willPresentAlertView(AlertView& /*alert*/) {}
  virtual void didPresentAlertView(AlertView& /*alert*/) {}
  virtual void willDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void didDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void alertViewCancel(AlertView& /*alert*/) {}
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

// A modal alert in a window above everything: title, message, buttons (the cancel button first), optional
// text fields, extra subviews. A click tells the delegate the button's index, then it is dismissed.
class AlertView : public View {
 public:
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle,
            std::vector<std::string> otherButtonTitles = {});
  ~AlertView() override;
  std::string className() const override { return "AlertView"; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::string& message() const { return message_; }
  void setMessage(std::string message);
  AlertViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
  AlertViewStyle alertViewStyle() const { return style_; }
  void setAlertViewStyle(AlertViewStyle style);
  // The text field at an index (login and password: 0 and 1), or nullptr.
  TextField* textFieldAtIndex(int index) const;

  int addButtonWithTitle(const std::string& title);
  std::string buttonTitleAtIndex(int index) const;
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  int cancelButtonIndex() const { return cancelIndex_; }
  int firstOtherButtonIndex() const;
  bool isVisible() const { return visible_; }

  void show();
  // Dismisses as a button would, without the clicked call.
  void dismissWithClickedButtonIndex(int index, bool animated);
  // A user's tap on a button.
  bool clickButtonAtIndex(int index);
  Button* buttonAtIndex(int index) const;

  // The alerts on screen, the topmost last.
  static std::vector<AlertView*> visibleAlerts();
  // Drops a shown alert without any delegate call (process reset).
  static void releaseShown(AlertView* alert);
  static constexpr double kAnimationDuration = 0.2;
  void layoutSubviews() override;

 private:
  void rebuild();
  std::string title_;
  std::string message_;
  AlertViewDelegate* delegate_;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::string> buttonTitles_;
  int cancelIndex_ = -1;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> messageLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::shared_ptr<Window> window_;
  std::weak_ptr<View> previousKey_;  // the key window when the alert showed
  std::shared_ptr<View> self_;  // kept alive while shown, as the platform does
  bool visible_ = false;
};

// Held weakly, as an alert's delegate is.
class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate();
  virtual void clickedButtonAtIndex(ActionSheet& /*sheet*/, int /*index*/) {}
  virtual void willPresentActionSheet(ActionSheet& /*sheet*/) {}
  virtual void didPresentActionSheet(ActionSheet& /*sheet*/) {}
  virtual void willDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
  virtual void didDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
  virtual void actionSheetCancel(ActionSheet& /*sheet*/) {}
};

// A sheet of buttons sliding up over a view: the destructive button first, the others, the cancel last.
class ActionSheet : public View {
 public:
  ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle,
              std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});
  ~ActionSheet() override;
  std::string className() const override { return "ActionSheet"; }

  const std::string& title() const { return title_; }
  // A shown sheet takes the new title at once.
  void setTitle(std::string title);
  ActionSheetDelegate* delegate() const { return delegate_; }
  void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
  int addButtonWithTitle(const std::string& title);
  std::string buttonTitleAtIndex(int index) const;
  int numberOfButtons() const { return static_cast<int>(titles_.size()); }
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int index) { cancelIndex_ = index; }
  int destructiveButtonIndex() const { return destructiveIndex_; }
  int firstOtherButtonIndex() const;
  bool isVisible() const { return visible_; }

  void showInView(View* view);
  // In the key window.
  void showInWindow();
  void dismissWithClickedButtonIndex(int index, bool animated);
  bool clickButtonAtIndex(int index);
  Button* buttonAtIndex(int index) const;

  static std::vector<ActionSheet*> visibleSheets();
  static void releaseShown(ActionSheet* sheet);
  static constexpr double kAnimationDuration = 0.3;
  void layoutSubviews() override;

 private:
  void build(View* host);
  void buildTitleLabel();
  std::string title_;
  ActionSheetDelegate* delegate_;
  std::vector<std::string> titles_;
  int cancelIndex_ = -1;
  int destructiveIndex_ = -1;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<View> dim_;
  std::shared_ptr<View> self_;
  bool visible_ = false;
};

inline constexpr const char* kMenuControllerWillShowMenuNotification = "UIMenuControllerWillShowMenuNotification";
inline constexpr const char* kMenuControllerDidShowMenuNotification = "UIMenuControllerDidShowMenuNotification";
inline constexpr const char* kMenuControllerWillHideMenuNotification = "UIMenuControllerWillHideMenuNotification";
inline constexpr const char* kMenuControllerDidHideMenuNotification = "UIMenuControllerDidHideMenuNotification";

struct MenuItem {
  std::string title;
  Selector action;
};

// The edit menu: items with actions over a target rectangle; a slot keeps the caller's data.
class EditMenu {
 public:
  static EditMenu& sharedMenuController();
  static void resetSharedObject();
  ~EditMenu();

  std::vector<MenuItem> menuItems;
  Value userInfo;
  void setTargetRect(const Rect& rect, View* view);
  Rect targetRect() const { return targetRect_; }
  View* targetView() const { return targetView_.lock().get(); }
  bool isMenuVisible() const { return visible_; }
  void setMenuVisible(bool visible, bool animated = false);
  // A user's tap on an item: runs its action and hides the menu.
  bool performItem(const std::string& title);
  Window* window() const { return window_.get(); }

 private:
  Rect targetRect_;
  std::weak_ptr<View> targetView_;
  bool visible_ = false;
  std::shared_ptr<Window> window_;
};

}  // namespace platform
