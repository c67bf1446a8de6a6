/*
 * Keeps the check mark in the button's selected flag: the constructor ties one image to the normal
 * state and one to the selected state, so flipping the flag on a tap is enough to change the
 * picture.
 */
#include "ui/shell/UICheckButton.h"

UICheckButton::UICheckButton() : UICheckButton(platform::Rect()) {}

UICheckButton::UICheckButton(const platform::Rect& frame) : platform::Button(frame) {
  setExclusiveTouch(true);
  setImage(platform::imageNamed(kUncheckedImage), platform::ControlStateNormal);
  setImage(platform::imageNamed(kCheckedImage), platform::ControlStateSelected);
  titleLabel()->setFont(platform::Font::systemFontOfSize(kFontSize));
  addTarget(this, platform::Selector("checkboxBtnChecked", [this] { checkboxBtnChecked(); }),
            platform::ControlEventTouchUpInside);
}

void UICheckButton::awakeFromNib() {
  setTitleColor(titleColorForState(platform::ControlStateNormal), platform::ControlStateHighlighted);
}

void UICheckButton::layoutSubviews() {
  platform::Button::layoutSubviews();
  const platform::Rect content = platform::insetRect(bounds(), contentEdgeInsets);
  const float w = content.width();
  const float h = content.height();
  // In a 100 by 25 content area the box sits at y = (25 - 15) / 2 = 5, and the title starts at 20
  // with width 80.
  imageView()->setFrame(platform::Rect(content.x(), content.y() + (h - kBoxSize) / 2, kBoxSize, kBoxSize));
  titleLabel()->setFrame(platform::Rect(content.x() + kTitleX, content.y(), w - kTitleX, h));
}

void UICheckButton::checkboxBtnChecked() {
  // Flipped first, so the delegate sees the new state.
  setSelected(!isSelected());
  if (delegate_) delegate_->didSelectedCheckBox(*this, isSelected());
}
