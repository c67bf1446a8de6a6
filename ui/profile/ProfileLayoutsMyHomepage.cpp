// The layout resource of the own homepage's check-in row for VIP users: a single row with its
// background, highlight, title and arrow.
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "ui/profile/MyPersonalCenterViewController.h"
#include "ui/profile/PersonalCenterChannelCell.h"
#include "ui/profile/ProfileLayouts.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;

// Builds the row from the height constant of the controller, so the row and the layout stay equal.
// The layout name also serves as the cell's reuse identifier.
platform::Layouts::Objects buildVipSignCell(platform::Object*) {
  const float height = MyPersonalCenterViewController::kVipSignRowHeight;
  auto cell = std::make_shared<PersonalCenterSingleLineCell>(MyPersonalCenterViewController::kVipSignCellLayout);
  cell->setFrame(Rect(0, 0, kWidth, height));
  cell->setBackgroundColor(Color::clear());
  auto* content = cell->contentView();
  // Starts 3 points down and is 3 shorter than the row, so the box reaches the row's bottom edge
  // and leaves a gap above it.
  auto background = std::make_shared<platform::ImageView>(Rect(10, 3, kWidth - 20, height - 3));
  background->setImage(platform::imageNamed("bg_personal_single_row.png"));
  content->addSubview(background);
  // Has the background's frame and lies over it, but carries no picture, so it draws nothing until
  // one is set.
  auto highlight = std::make_shared<platform::ImageView>(Rect(10, 3, kWidth - 20, height - 3));
  content->addSubview(highlight);
  auto title = std::make_shared<platform::Label>(Rect(24, 15, 200, 24));
  title->setText("VIP每日签到");
  title->setFont(platform::Font::systemFontOfSize(15));
  title->setTextColor(Color::rgba(0.24f, 0.24f, 0.24f));
  content->addSubview(title);
  auto arrow = std::make_shared<platform::ImageView>(Rect(kWidth - 34, 21, 8, 12));
  arrow->setImage(platform::imageNamed("icon_personal_arrow.png"));
  content->addSubview(arrow);
  cell->background = background;
  cell->highlightedBackground = highlight;
  return {cell};
}

}  // namespace

// The personal centre's layouts come first, ahead of this function's own check, so they are
// ensured even when the check-in row is already registered and the function returns early.
void registerMyHomepageLayouts() {
  registerPersonalCentreLayouts();
  if (platform::Layouts::has(MyPersonalCenterViewController::kVipSignCellLayout)) return;
  platform::Layouts::registerLayout(MyPersonalCenterViewController::kVipSignCellLayout, buildVipSignCell);
}
