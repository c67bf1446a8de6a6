/*
 * Computes a level from an experience and draws a level as an icon with points. setRank() reduces
 * the level to an icon index and a number of points, and drawRect() paints from these two alone.
 */
#include "ui/profile/KivoRankUtil.h"

#include <cmath>

#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"

uint32_t KivoRankUtil::rankFromExperience(uint32_t experience) {
  const double e = static_cast<double>(experience);
  // The cast cuts off the fraction: 22 gives 9.89 and so 9, 23 gives 10.10 and so 10.
  return static_cast<uint32_t>((std::sqrt(16.0 * e + 1.0) - 1.0) * 0.5 + 1.0);
}

namespace {
constexpr uint32_t kDivisors[] = {1, 4, 16, 64, 256};
constexpr const char* kIcons[] = {"icon_leaf", "icon_diamond", "icon_shield", "icon_crown", "icon_lantern"};
}  // namespace

const char* MiniRankView::iconName(int32_t levelIndex) {
  return levelIndex >= 0 && levelIndex < 5 ? kIcons[levelIndex] : kIcons[0];
}

MiniRankView::MiniRankView(const platform::Rect& frame) : View(frame) {
  setBackgroundColor(platform::Color::clear());
}

void MiniRankView::setRank(uint32_t rank) {
  if (rank == rank_) return;
  rank_ = rank;
  points_ = 0;
  // Largest divisor first, and the remainder is dropped: 70 / 64 = 1 gives a crown with one point.
  // Rank 0 fits no divisor, so the former icon stays, without points.
  for (int32_t i = 4; i >= 0; --i) {
    const uint32_t quotient = rank / kDivisors[i];
    if (quotient >= 1) {
      levelIndex_ = i;
      points_ = static_cast<int32_t>(quotient);
      break;
    }
  }
  setNeedsDisplay();
}

void MiniRankView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  const platform::Size size = bounds().size;
  const float x = (size.width - kIconSide) / 2 - 2;
  const float y = (size.height - kIconSide) / 2;
  context.drawImage(platform::imageNamed(iconName(levelIndex_)), platform::Rect(x, y, kIconSide, kIconSide));
  context.setFillColor(platform::Color::redColor());
  for (int32_t i = 0; i < points_; ++i)
    context.fillRect(
        platform::Rect(x + kIconSide, y + 12 - kPointStep * static_cast<float>(i), kPointSide, kPointSide));
}
