/*
 * Setters store a value and ask for a layout only when it changes. The layout pass then fits the
 * title and creates, places or drops the "new" mark. The mark therefore appears or goes at the
 * next layout, not in the setter.
 */
#include "ui/profile/SettingsViewCell.h"

void SettingsViewCell::setSettingTitle(const std::optional<std::string>& text) {
  const std::string value = text.value_or("");
  if (value == settingTitle_) return;
  settingTitle_ = value;
  if (title) title->setText(settingTitle_);
  setNeedsLayout();
}

void SettingsViewCell::setShowNewTip(bool show) {
  if (show == showNewTip_) return;
  showNewTip_ = show;
  setNeedsLayout();
}

void SettingsViewCell::setAutoFitSettingTitle(bool fit) {
  if (fit == autoFitSettingTitle_) return;
  autoFitSettingTitle_ = fit;
  setNeedsLayout();
}

void SettingsViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // Must come first: the mark's place is read from the title's frame.
  if (autoFitSettingTitle_ && title) title->sizeToFit();
  if (showNewTip_) {
    if (!newMark_) {
      auto image = platform::imageNamed(kNewMarkImage);
      newMark_ = std::make_shared<platform::ImageView>(image);
      contentView()->addSubview(newMark_);
    }
    if (title) {
      const platform::Rect t = title->frame();
      platform::Rect frame = newMark_->frame();
      frame.origin.y = t.y() + t.height() / 2 - frame.height() / 2;
      frame.origin.x = t.x() + t.width() + kNewMarkGap;
      newMark_->setFrame(frame);
    }
  } else if (newMark_) {
    newMark_->removeFromSuperview();
    newMark_.reset();
  }
}
