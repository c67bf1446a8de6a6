#include "ui/shell/navigation/FlipBoardView.h"

#include "platform/ui/Layouts.h"

FlipBoardView::FlipBoardView() { setBackgroundColor(platform::Color::black()); }

void FlipBoardView::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    const platform::Rect screen = platform::Screen::mainScreen().applicationFrame();
    const platform::Rect bounds(0, 0, screen.width(), screen.height());
    auto board = std::make_shared<FlipBoardView>();
    board->setFrame(bounds);
    // The shrinking part holds the previous screen and its bar picture; the mask lies over all of it.
    board->scaleLayoutView = std::make_shared<platform::View>(bounds);
    board->scaleLayoutView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    board->scaleLayoutView->layer().cornerRadius = 5;
    board->scaleLayoutView->setClipsToBounds(true);
    board->scaleLayoutView->setBackgroundColor(platform::Color::whiteColor());
    board->wrapperView = std::make_shared<platform::View>(bounds);
    board->scaleLayoutView->addSubview(board->wrapperView);
    board->fakeNavigationBarImageView = std::make_shared<platform::ImageView>(platform::Rect(0, 0, bounds.width(), 44));
    board->scaleLayoutView->addSubview(board->fakeNavigationBarImageView);
    board->addSubview(board->scaleLayoutView);
    board->blackMaskView = std::make_shared<platform::View>(bounds);
    board->blackMaskView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    board->blackMaskView->setBackgroundColor(platform::Color::black());
    board->blackMaskView->setAlpha(board->maskAlpha());
    board->blackMaskView->setUserInteractionEnabled(false);
    board->addSubview(board->blackMaskView);
    return platform::Layouts::Objects{board};
  });
}

std::shared_ptr<FlipBoardView> FlipBoardView::loadFromNib() {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, nullptr);
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<FlipBoardView>(objects.front());
}

void FlipBoardView::setMaskAlpha(float alpha) {
  if (alpha == maskAlpha_) return;
  maskAlpha_ = alpha;
  if (blackMaskView) blackMaskView->setAlpha(alpha);
}

void FlipBoardView::setScale(float scale) {
  if (scale == scale_) return;
  scale_ = scale;
  if (scaleLayoutView) scaleLayoutView->setTransform(platform::AffineTransform::scale(scale, scale));
}

void FlipBoardView::reset() {
  if (wrapperView)
    for (auto& sub : std::vector<std::shared_ptr<platform::View>>(wrapperView->subviews())) sub->removeFromSuperview();
  if (fakeNavigationBarImageView) fakeNavigationBarImageView->setImage(nullptr);
  scale_ = 1;
  if (scaleLayoutView) scaleLayoutView->setTransform(platform::AffineTransform::scale(1, 1));
  if (fakeNavigationBarImageView && scaleLayoutView) {
    fakeNavigationBarImageView->setClipsToBounds(false);
    scaleLayoutView->bringSubviewToFront(fakeNavigationBarImageView.get());
  }
}

void FlipBoardView::layoutWithView(const std::shared_ptr<platform::View>& view,
                                   const std::shared_ptr<platform::Image>& barSnapshot,
                                   const platform::Rect& navigationBarFrame, const platform::Rect& wrapperViewFrame) {
  reset();
  if (fakeNavigationBarImageView) {
    if (barSnapshot) {
      fakeNavigationBarImageView->setHidden(false);
      fakeNavigationBarImageView->setImage(barSnapshot);
      fakeNavigationBarImageView->setFrame(navigationBarFrame);
    } else {
      fakeNavigationBarImageView->setHidden(true);
    }
  }
  if (wrapperView) {
    wrapperView->setFrame(wrapperViewFrame);
    if (view) {
      // The covered screen's view was slid out of sight when it was covered: show it where it lay.
      view->setFrame(platform::Rect(0, 0, wrapperViewFrame.width(), wrapperViewFrame.height()));
      wrapperView->addSubview(view);
    }
  }
}
