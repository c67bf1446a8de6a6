#pragma once
// The level line of a user's homepage: the level number and its icons.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// The level written as icons of powers of four, largest first, in a row; where the row runs out of room the
// overflow mark takes the place of the first icon that does not fit.
class RankImagePane : public platform::View {
 public:
  explicit RankImagePane(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "RankImagePane"; }

  void setRank(uint32_t rank);
  uint32_t rank() const { return rank_; }
  // The icons of the level in drawing order (lantern 256, crown 64, shield 16, diamond 4, leaf 1).
  std::vector<std::shared_ptr<platform::Image>> getRankIcons() const;
  // Their image names, in the same order.
  static std::vector<std::string> rankIconNames(uint32_t rank);

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  // The row from the left edge, one icon wider than the pane: the overflow mark stands where the first icon
  // that does not fit would, past the right edge.
  platform::Rect drawnBounds() const override;

  static constexpr const char* kOverflowImage = "icon_dian.png";
  static constexpr float kIconSpacing = 2;

 private:
  uint32_t rank_ = 0;
  // Lantern, crown, shield, diamond, leaf.
  std::shared_ptr<platform::Image> icons_[5];
};

// The level line of the homepage: "<level>级" followed by the level's icons.
class RankView : public platform::View {
 public:
  explicit RankView(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "RankView"; }

  void setExperience(uint32_t experience);

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> rankValueLabel;
  std::shared_ptr<RankImagePane> rankImagePane;
};
