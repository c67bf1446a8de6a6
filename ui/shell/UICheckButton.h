#pragma once
// A check box button whose selected state is the check mark, as the login screens use it.
#include <string>

#include "platform/ui/Controls.h"

class UICheckButton;

class UICheckButtonDelegate {
 public:
  virtual ~UICheckButtonDelegate() = default;
  // The box was tapped; `checked` is its new state.
  virtual void didSelectedCheckBox(UICheckButton& checkBox, bool checked) = 0;
};

// A check box: a 15-point box image left of the title. The button's selected state is the check mark; a
// tap toggles it and tells the delegate.
class UICheckButton : public platform::Button {
 public:
  UICheckButton();
  explicit UICheckButton(const platform::Rect& frame);
  std::string className() const override { return "UICheckButton"; }

  // Called by a layout resource once it has built and styled the box: a pressed box keeps its title
  // colour.
  void awakeFromNib();

  UICheckButtonDelegate* delegate() const { return delegate_; }
  void setDelegate(UICheckButtonDelegate* delegate) { delegate_ = delegate; }

  void layoutSubviews() override;

  static constexpr const char* kUncheckedImage = "checkbox_uncheck.png";
  static constexpr const char* kCheckedImage = "checkbox_checked.png";
  static constexpr float kBoxSize = 15;
  static constexpr float kTitleX = 20;
  static constexpr float kFontSize = 13;

 private:
  void checkboxBtnChecked();
  UICheckButtonDelegate* delegate_ = nullptr;
};
