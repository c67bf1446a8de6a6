/*
 * Runs the gift panel on top of the entertainment model, which holds the chosen gift and count, so
 * the choice outlives the panel. initViewWithFrame first fits the stored count to the stored gift,
 * then sizes the page list and shows the page with that gift. Swipes and the dots both lead to
 * loadGiftPageWithIndex, which makes pages as they are needed. The count list reports back through
 * giftCountChosed, and sending or dragging the panel away is handed to the delegate.
 */
#include "ui/channel/ChannelGiftViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "service/shop/EntModel.h"
#include "service/shop/GiftConfigModel.h"
#include "ui/channel/ChannelGiftLayouts.h"
#include "ui/channel/ChannelGiftPage.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/shell/AppModel.h"
#include "ui/widgets/KivoPageControl.h"

ChannelGiftViewController::ChannelGiftViewController()
    : ChannelGiftViewController(AppModel::sharedObject().entModel(),
                                AppModel::sharedObject().giftConfigModel()) {}

ChannelGiftViewController::ChannelGiftViewController(std::shared_ptr<EntModel> ent,
                                                     std::shared_ptr<GiftConfigModel> giftConfig)
    : platform::ViewController("ChannelGiftViewController"),
      ent_(std::move(ent)),
      giftConfig_(std::move(giftConfig)) {
  // The layout has to be registered under the name given to the base class before the view is
  // built from it.
  registerChannelGiftLayouts();
}

ChannelGiftViewController::~ChannelGiftViewController() {
  // The observer, the scroll view and the count list all refer back to this controller, so each
  // link is cut before it goes.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (scrollView) scrollView->setDelegate(nullptr);
  if (giftCountView_) giftCountView_->setDelegate(nullptr);
}

void ChannelGiftViewController::viewDidLoad() {
  platform::assertMainThread();
  if (pageControl) {
    pageControl->setImagePageStateNormal(platform::imageNamed(kDotChosenImage));
    pageControl->setImagePageStateHighlighted(platform::imageNamed(kDotNormalImage));
  }
  panGestureReconginzer_ = std::make_shared<platform::PanGestureRecognizer>();
  panGestureReconginzer_->addTarget(this, [this](platform::GestureRecognizer& r) { panInView(r); });
  view()->addGestureRecognizer(panGestureReconginzer_);
}

// Undoes viewDidLoad and lets go of the outlets; methods that can run without a view therefore
// check them for null.
void ChannelGiftViewController::viewDidUnload() {
  platform::assertMainThread();
  if (scrollView) scrollView->setDelegate(nullptr);
  scrollView.reset();
  pageControl.reset();
  giftCountBtn.reset();
  if (panGestureReconginzer_ && panGestureReconginzer_->view())
    panGestureReconginzer_->view()->removeGestureRecognizer(panGestureReconginzer_.get());
  panGestureReconginzer_.reset();
}

// The count must come first: it is capped by the stored gift type, which initGiftPages may reset
// to -1.
void ChannelGiftViewController::initViewWithFrame(const platform::Rect& frame) {
  platform::assertMainThread();
  view()->setFrame(frame);
  initSendGiftCount();
  initGiftPages();
}

void ChannelGiftViewController::showCount() {
  platform::assertMainThread();
  if (!giftCountBtn || !ent_) return;
  // Sixteen characters hold any 32-bit int with its sign and terminator.
  char title[16];
  std::snprintf(title, sizeof title, "%d", ent_->sendGiftCount());
  giftCountBtn->setTitle(title, platform::ControlStateNormal);
}

void ChannelGiftViewController::initSendGiftCount() {
  if (!ent_) return;
  const int stored = ent_->sendGiftCount();
  const int most = giftConfig_ ? giftConfig_->maxGiftCountWithGiftType(ent_->sendGiftType()) : 1;
  // With a largest count of 188, a stored 520 becomes 188 and a stored -5 becomes 1. Without a
  // gift configuration the limit is 1.
  ent_->setSendGiftCount(stored <= 0 ? 1 : std::min(stored, most));
  showCount();
  // Every later change of the count retitles the button.
  platform::NotificationCenter::defaultCenter().addObserver(this, kEntSendGiftChoiceChangedNotification,
                                                            [this](const auto&) { showCount(); });
}

void ChannelGiftViewController::initGiftPages() {
  const auto& types = ent_ ? ent_->giftTypeArray() : std::nullopt;
  const size_t count = types ? types->size() : 0;
  // An exact multiple of a page ends with an empty page, as the list has always been laid out.
  const int pages = static_cast<int>(count / ChannelGiftPage::kItemsPerPage) + 1;
  // A null entry is a page not made yet. The list needs its size before gotoPage, since loading
  // ignores indexes outside it.
  giftViews_.assign(static_cast<size_t>(pages), nullptr);
  if (scrollView) {
    const platform::Size size = scrollView->bounds().size;
    scrollView->pagingEnabled = true;
    scrollView->setContentSize(platform::Size{static_cast<float>(pages) * size.width, size.height});
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->scrollsToTop = false;
    scrollView->setDelegate(this);
  }
  if (pageControl) {
    pageControl->setNumberOfPages(pages);
    // Set before gotoPage, which reads the page to load and scroll to from the dots.
    pageControl->setCurrentPage(currentGiftPage());
  }
  gotoPage(false);
}

// Finds the page of the chosen gift and also validates the choice: it is cleared first and put
// back only if the gift is still in the list. Entry 9 is on page 1; an empty or absent list gives
// page 0 with no choice.
int ChannelGiftViewController::currentGiftPage() {
  platform::assertMainThread();
  if (!ent_) return 0;
  const int chosen = ent_->sendGiftType();
  ent_->setSendGiftType(-1);
  const auto& types = ent_->giftTypeArray();
  if (!types) return 0;
  for (size_t i = 0; i < types->size(); ++i) {
    if (static_cast<int>((*types)[i]) == chosen) {
      ent_->setSendGiftType(chosen);
      return static_cast<int>(i / ChannelGiftPage::kItemsPerPage);
    }
  }
  return 0;  // a gift no longer offered is no longer chosen
}

ChannelGiftPage* ChannelGiftViewController::pageAt(int page) const {
  platform::assertMainThread();
  return page >= 0 && page < numberOfPages() ? giftViews_[static_cast<size_t>(page)].get() : nullptr;
}

// Makes the page on first use and binds its gifts on every call. Indexes out of range are ignored,
// so callers can ask for both neighbours of the first or last page without checking.
void ChannelGiftViewController::loadGiftPageWithIndex(int page) {
  platform::assertMainThread();
  if (page < 0 || page >= numberOfPages() || !scrollView) return;
  auto& slot = giftViews_[static_cast<size_t>(page)];
  if (!slot) {
    const platform::Size size = scrollView->bounds().size;
    slot = std::make_shared<ChannelGiftPage>(
        platform::Rect(static_cast<float>(page) * size.width, 0, size.width, size.height), ent_, giftConfig_);
    scrollView->addSubview(slot);
  }
  slot->loadGiftPageWithIndex(page);
}

void ChannelGiftViewController::gotoPage(bool animated) {
  platform::assertMainThread();
  const int page = pageControl ? pageControl->currentPage() : 0;
  loadGiftPageWithIndex(page - 1);
  loadGiftPageWithIndex(page);
  loadGiftPageWithIndex(page + 1);
  if (scrollView) {
    const platform::Size size = scrollView->bounds().size;
    scrollView->scrollRectToVisible(
        platform::Rect(static_cast<float>(page) * size.width, 0, size.width, size.height), animated);
  }
}

// Rebinds the current page and its neighbours only; other pages catch up when they are scrolled
// near. The number of pages stays as initGiftPages set it, even if the list has changed length.
void ChannelGiftViewController::updateGiftView() {
  platform::assertMainThread();
  gotoPage(false);
}

void ChannelGiftViewController::changePage() {
  platform::assertMainThread();
  gotoPage(true);
}

void ChannelGiftViewController::scrollViewDidEndDecelerating(platform::ScrollView& scroll) {
  platform::assertMainThread();
  const float width = scroll.bounds().width();
  if (width <= 0) return;
  // Rounds to the nearest page: at width 320, an offset of 470 gives page 1 and 480 gives page 2.
  const int page = static_cast<int>(std::floor((scroll.contentOffset().x - width / 2) / width)) + 1;
  if (pageControl) pageControl->setCurrentPage(page);
  loadGiftPageWithIndex(page - 1);
  loadGiftPageWithIndex(page);
  loadGiftPageWithIndex(page + 1);
}

void ChannelGiftViewController::giftCountPressed() {
  platform::assertMainThread();
  // The clear cover spans the panel beneath the list, so a tap outside the list, even on the count
  // button, closes it. It has to be added before the list, or it would take the list's taps.
  if (!hideGiftCountViewBtn_) {
    hideGiftCountViewBtn_ = std::make_shared<platform::Button>(view()->bounds());
    hideGiftCountViewBtn_->setBackgroundColor(platform::Color::clear());
    hideGiftCountViewBtn_->setAccessibilityLabel("GiftCountCover");
    hideGiftCountViewBtn_->addTarget(this,
                                     platform::Selector("hideGiftCountView", [this] { hideGiftCountView(); }),
                                     platform::ControlEventTouchUpInside);
    view()->addSubview(hideGiftCountViewBtn_);
  }
  if (giftCountView_) {
    hideGiftCountView();  // the button toggles the list
    return;
  }
  giftCountView_ =
      std::make_shared<ChannelGiftCountView>(ent_ ? ent_->sendGiftType() : -1, giftConfig_.get());
  if (giftCountBtn) {
    const platform::Rect button = giftCountBtn->frame();
    const platform::Size size = giftCountView_->bounds().size;
    // Centres the list on the button with its bottom edge on the button's top. With the button at
    // y 233, seven rows of 232.5 points start at 0.5.
    giftCountView_->setFrame(platform::Rect(button.midX() - size.width / 2, button.origin.y - size.height,
                                            size.width, size.height));
  }
  giftCountView_->setDelegate(this);
  view()->addSubview(giftCountView_);
  view()->bringSubviewToFront(giftCountView_.get());
}

void ChannelGiftViewController::giftCountChosed(int count) {
  platform::assertMainThread();
  if (ent_) ent_->setSendGiftCount(count);
  char title[16];
  std::snprintf(title, sizeof title, "%d", count);
  // Titled here as well, so the button shows the pick even without a model.
  if (giftCountBtn) giftCountBtn->setTitle(title, platform::ControlStateNormal);
  hideGiftCountView();
}

// Removes cover and list together; a cover left behind would keep taking the panel's taps. Calling
// it with neither open does nothing.
void ChannelGiftViewController::hideGiftCountView() {
  platform::assertMainThread();
  if (hideGiftCountViewBtn_) hideGiftCountViewBtn_->removeFromSuperview();
  hideGiftCountViewBtn_.reset();
  if (giftCountView_) {
    giftCountView_->setDelegate(nullptr);
    giftCountView_->removeFromSuperview();
  }
  giftCountView_.reset();
}

void ChannelGiftViewController::sendGiftPressed() {
  platform::assertMainThread();
  // Passed on unchecked: with no gift chosen the type is -1, which the delegate has to handle.
  if (delegate_ && ent_) delegate_->sendGiftWithType(ent_->sendGiftType(), ent_->sendGiftCount());
}

// Moves the panel with the finger in its closing direction only, then dismisses it or slides it
// back. The vertical translation drives both cases; in full screen it is applied to x, as the
// panel leaves sideways there.
void ChannelGiftViewController::panInView(platform::GestureRecognizer& recognizer) {
  platform::assertMainThread();
  // The panel stays put while the count list is open.
  if (giftCountView_) return;
  auto* pan = dynamic_cast<platform::PanGestureRecognizer*>(&recognizer);
  if (!pan) return;
  const auto& panel = view();
  const float ty = pan->translationInView(panel.get()).y;
  switch (recognizer.state()) {
    case platform::GestureState::Began:
      // Later moves are measured from this origin, not from the last frame, so they don't add up.
      panStartPos_ = panel->frame().origin;
      break;
    case platform::GestureState::Changed: {
      platform::Rect frame = panel->frame();
      if (!isFullScreen_) {
        // From y 184, a translation of 20 gives 204, while -20 is held at 184.
        frame.origin.y = std::max(panStartPos_.y, panStartPos_.y + ty);
      } else if (ChannelUiModel::sharedObject().getCurrentDisplayOrientation() ==
                 kDeviceOrientationLandscapeRight) {
        frame.origin.x = std::max(panStartPos_.x, panStartPos_.x + ty);
      } else {
        // Here the panel closes to the left, so the sign is turned and min keeps it from passing
        // its start to the right.
        frame.origin.x = std::min(panStartPos_.x, panStartPos_.x - ty);
      }
      panel->setFrame(frame);
      break;
    }
    case platform::GestureState::Ended:
    case platform::GestureState::Cancelled:
    case platform::GestureState::Failed:
      // A cancelled or failed drag is judged by distance too. Without a delegate the panel
      // returns, as nobody could hide it.
      if (ty >= kDismissDistance && delegate_) {
        delegate_->hideGiftViewWithAnimation();
      } else {
        const platform::Point start = panStartPos_;
        // The block holds its own reference to the view and a copy of the start point, so it
        // doesn't depend on this controller.
        platform::Animations::animateWithDuration(kReturnDuration, [panel, start] {
          platform::Rect frame = panel->frame();
          frame.origin = start;
          panel->setFrame(frame);
        });
      }
      break;
    default:
      break;
  }
}
