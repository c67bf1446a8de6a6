#pragma once
// A row of the settings list: icon and title with a switch, the phone-book tip or a button look, and the "new" mark.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

// A row of the settings list: an icon, a title and, by variant, a switch, the phone-book tip or a
// stretched button background, with a "new" mark kept 3 points after the end of the title at every
// layout. The layout "SettingsViewCell" holds the four variants, told apart by tag.
class SettingsViewCell : public platform::TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::string className() const override { return "SettingsViewCell"; }

  // Variants (tags in the layout) and the identifiers the list reuses them under.
  static constexpr int kPlainTag = 0;
  static constexpr int kSwitchTag = 1;
  static constexpr int kBindPhoneTag = 3;
  static constexpr int kButtonTag = 4;
  static constexpr const char* kPlainIdentifier = "settingCell";
  static constexpr const char* kSwitchIdentifier = "settingSwitchCell";
  static constexpr const char* kBindPhoneIdentifier = "BindPhoneCell";
  static constexpr const char* kButtonIdentifier = "ButtonCell";
  static constexpr const char* kNewMarkImage = "messageBubbles_newIcon";
  static constexpr float kNewMarkGap = 3;

  const std::string& settingTitle() const { return settingTitle_; }
  // nullopt counts as the empty text; an equal title changes nothing.
  void setSettingTitle(const std::optional<std::string>& title);
  bool showNewTip() const { return showNewTip_; }
  void setShowNewTip(bool show);
  bool autoFitSettingTitle() const { return autoFitSettingTitle_; }
  void setAutoFitSettingTitle(bool fit);

  void layoutSubviews() override;

  // The mark while shown.
  platform::ImageView* newMarkView() const { return newMark_.get(); }

  // Outlets the layout connects (views of the cell's own tree).
  platform::ImageView* iconView = nullptr;
  platform::Label* title = nullptr;
  platform::Switch* switchButton = nullptr;
  platform::ImageView* phoneBookTips = nullptr;
  platform::ImageView* backgkroundImageView = nullptr;

 private:
  std::string settingTitle_;
  bool showNewTip_ = false;
  bool autoFitSettingTitle_ = false;
  std::shared_ptr<platform::ImageView> newMark_;
};
