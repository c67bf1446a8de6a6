#pragma once
// The level a user's experience gives, and the small level badge of the personal centre's header.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"

// The level a user's experience gives: level n is reached at an experience of n (n - 1) / 4.
class KivoRankUtil {
 public:
  // The integer part of (sqrt(16 e + 1) - 1) / 2 + 1, in double precision over the whole unsigned range.
  static uint32_t rankFromExperience(uint32_t experience);
};

// The small level badge of the personal centre: the icon of the largest power of four the level reaches
// (leaf 1, diamond 4, shield 16, crown 64, lantern 256) with one red point per multiple of it, in a column
// rising at the icon's right edge.
class MiniRankView : public platform::View {
 public:
  // A new badge shows the leaf without points (rank 0).
  explicit MiniRankView(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "MiniRankView"; }

  void setRank(uint32_t rank);
  uint32_t rank() const { return rank_; }
  int32_t levelIndex() const { return levelIndex_; }
  int32_t points() const { return points_; }
  // The icon's image name for a level index (0 to 4).
  static const char* iconName(int32_t levelIndex);

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

  static constexpr float kIconSide = 14;
  static constexpr float kPointSide = 2;
  static constexpr float kPointStep = 3;

 private:
  uint32_t rank_ = 0;
  int32_t levelIndex_ = 0;
  int32_t points_ = 0;
};
