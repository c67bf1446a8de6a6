#pragma once
// The row of the live-channel binding screen, one of the user's own channels, its text kept clear of the check mark.
#include <string>

#include "platform/ui/TableView.h"

// The row of the live-channel binding screen: its text ends left of the row's check mark.
class CustomTableViewCell : public platform::TableViewCell {
 public:
  using platform::TableViewCell::TableViewCell;
  std::string className() const override { return "CustomTableViewCell"; }
  void layoutSubviews() override;

  static constexpr float kTextRight = 265;
};
