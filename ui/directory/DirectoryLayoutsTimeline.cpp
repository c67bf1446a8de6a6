// The layouts of the programme timeline's two rows: the picture row (the programme's picture with its
// name on a dark strip, the stub of the time line under it and a tap control over the whole row) and the
// slot row, which draws itself and takes its subscribe controls from its items.
#include "platform/ui/Layouts.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/directory/NeoRecommendLiveTableView.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;

platform::Layouts::Objects buildFocalizeRow(platform::Object*) {
  auto cell = std::make_shared<NeoRecommendFocalizeProgrammeCell>();
  cell->setFrame(Rect(0, 0, kWidth, NeoRecommendFocalizeProgrammeCell::kHeight));
  cell->setBackgroundColor(Color::whiteColor());
  auto* content = cell->contentView();
  cell->programmePostImageView = std::make_shared<HttpImageView>(Rect(8, 8, 304, 135));
  cell->programmePostImageView->setBackgroundColor(Color::white(0.85f));
  content->addSubview(cell->programmePostImageView);
  auto strip = std::make_shared<platform::View>(Rect(8, 113, 304, 30));
  strip->setBackgroundColor(Color::white(0, 0.5f));
  content->addSubview(strip);
  cell->programmeNameLabel = std::make_shared<platform::Label>(Rect(8, 4, 288, 22));
  cell->programmeNameLabel->setFont(platform::Font::boldSystemFontOfSize(16));
  cell->programmeNameLabel->setTextColor(Color::whiteColor());
  cell->programmeNameLabel->setBackgroundColor(Color::clear());
  strip->addSubview(cell->programmeNameLabel);
  cell->timelineImageView_ = std::make_shared<platform::ImageView>(Rect(21, 143, 6, 12));
  cell->timelineImageView_->setImage(platform::imageNamed(NeoRecommendProgrammeCell::kTimelineImage));
  content->addSubview(cell->timelineImageView_);
  cell->tapControl = std::make_shared<platform::Button>(cell->bounds());
  cell->tapControl->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  auto* raw = cell.get();
  cell->tapControl->addTarget(raw, platform::Selector("onItemClicked:", [raw] { raw->onItemClicked(); }),
                              platform::ControlEventTouchUpInside);
  content->addSubview(cell->tapControl);
  return {cell};
}

platform::Layouts::Objects buildSlotRow(platform::Object*) {
  auto cell = std::make_shared<NeoRecommendProgrammeCell>();
  cell->setFrame(Rect(0, 0, kWidth, NeoRecommendProgrammeCell::heightForProgrammeCount(1)));
  cell->setBackgroundColor(Color::whiteColor());
  return {cell};
}

}  // namespace

void registerTimelineLayouts() {
  using platform::Layouts;
  Layouts::registerLayout(NeoRecommendFocalizeProgrammeCell::kIdentifier, buildFocalizeRow);
  Layouts::registerLayout(NeoRecommendProgrammeCell::kIdentifier, buildSlotRow);
}
