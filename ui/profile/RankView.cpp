#include "ui/profile/RankView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextMetrics.h"
#include "ui/profile/KivoRankUtil.h"
#include "ui/profile/ProfileLayouts.h"

namespace {

struct RankIcon {
  const char* image;
  uint32_t value;
};
constexpr RankIcon kRankIcons[] = {
    {"icon_lantern", 256}, {"icon_crown", 64}, {"icon_shield", 16}, {"icon_diamond", 4}, {"icon_leaf", 1}};

}  // namespace

RankImagePane::RankImagePane(const platform::Rect& frame) : View(frame) {
  setBackgroundColor(platform::Color::clear());
  for (size_t i = 0; i < 5; ++i) icons_[i] = platform::imageNamed(kRankIcons[i].image);
}

void RankImagePane::setRank(uint32_t rank) {
  rank_ = rank;
  setNeedsDisplay();
}

std::vector<std::string> RankImagePane::rankIconNames(uint32_t rank) {
  std::vector<std::string> names;
  uint32_t left = rank;  // a working copy: the stored level stays for the next redraw
  for (const auto& icon : kRankIcons)
    while (left >= icon.value) {
      names.push_back(icon.image);
      left -= icon.value;
    }
  return names;
}

std::vector<std::shared_ptr<platform::Image>> RankImagePane::getRankIcons() const {
  std::vector<std::shared_ptr<platform::Image>> out;
  uint32_t left = rank_;
  for (size_t i = 0; i < 5; ++i)
    while (left >= kRankIcons[i].value) {
      out.push_back(icons_[i]);
      left -= kRankIcons[i].value;
    }
  return out;
}

void RankImagePane::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  const platform::Size pane = bounds().size;
  float x = 0;
  for (const auto& icon : getRankIcons()) {
    const platform::Size size = icon ? icon->size() : platform::Size();
    const float y = std::floor((pane.height - size.height) / 2);
    if (x + size.width > pane.width) {
      context.drawImage(platform::imageNamed(kOverflowImage), platform::Rect(x, y, size.width, size.height));
      return;
    }
    context.drawImage(icon, platform::Rect(x, y, size.width, size.height));
    x = std::floor(x + size.width + kIconSpacing);
  }
}

platform::Rect RankImagePane::drawnBounds() const {
  platform::Size most;
  for (const auto& icon : icons_)
    if (icon) {
      most.width = std::max(most.width, icon->size().width);
      most.height = std::max(most.height, icon->size().height);
    }
  const platform::Size pane = bounds().size;
  const float y = std::floor((pane.height - most.height) / 2);
  return bounds().unionWith(platform::Rect(0, y, pane.width + most.width, most.height));
}

RankView::RankView(const platform::Rect& frame) : View(frame) {
  registerHomepageLayouts();
  auto objects = platform::Layouts::loadNibNamed("RankView", this);
  if (auto content = platform::Layouts::last<platform::View>(objects)) addSubview(content);
}

void RankView::setExperience(uint32_t experience) {
  const uint32_t level = KivoRankUtil::rankFromExperience(experience);
  char text[32];
  std::snprintf(text, sizeof text, "%u级", level);
  if (rankValueLabel) rankValueLabel->setText(text);
  if (rankImagePane) rankImagePane->setRank(level);
  if (rankValueLabel && rankImagePane) {
    const float width =
        platform::TextMetrics::current().sizeOfText(std::string(text) + " ", rankValueLabel->font()).width;
    platform::Rect frame = rankImagePane->frame();
    frame.origin.x = rankValueLabel->frame().origin.x + width;
    rankImagePane->setFrame(frame);
  }
}
