#pragma once
// The board showing the previous screen, shrunk and darkened, while the user drags the top screen away to go back.
#include <memory>

#include "platform/ui/Controls.h"

// The board that shows the previous screen during a pan to go back: the screen's view and the picture of
// the bar as it stood over it, shrunk a little and darkened by a black mask, both easing off as the top
// screen is dragged away.
class FlipBoardView : public platform::View {
 public:
  FlipBoardView();
  std::string className() const override { return "FlipBoardView"; }
  // The board of the layout "FlipBoardView" (its first top-level object), or nullptr.
  static std::shared_ptr<FlipBoardView> loadFromNib();
  static void registerLayouts();
  static constexpr const char* kLayoutName = "FlipBoardView";

  void reset();
  void layoutWithView(const std::shared_ptr<platform::View>& view, const std::shared_ptr<platform::Image>& barSnapshot,
                      const platform::Rect& navigationBarFrame, const platform::Rect& wrapperViewFrame);

  float maskAlpha() const { return maskAlpha_; }
  void setMaskAlpha(float alpha);
  float scale() const { return scale_; }
  void setScale(float scale);

  // The parts; the layout connects them.
  std::shared_ptr<platform::View> blackMaskView;
  std::shared_ptr<platform::View> scaleLayoutView;
  std::shared_ptr<platform::ImageView> fakeNavigationBarImageView;
  std::shared_ptr<platform::View> wrapperView;

 private:
  float maskAlpha_ = 0.75f;
  float scale_ = 1;
};
