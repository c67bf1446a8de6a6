/*
 * Slides a container holding the centre screen sideways to uncover a side screen placed beneath
 * it. openSide and closeSide change openSide_ and the container's frame at once, then leave the
 * did-open or did-close calls, the end of the appearance transition and the caller's completion in
 * pendingFinish_, which the main run loop runs through finish() when the slide is over. An open, a
 * close or a drag that comes sooner calls finish() itself to settle that work first. Drags end in
 * the same two methods, or slide the centre back when no side was open.
 */
#include "platform/ui/SideDrawerController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"

namespace platform {

SideDrawerController::SideDrawerController(std::shared_ptr<ViewController> center, std::shared_ptr<ViewController> left,
                                           std::shared_ptr<ViewController> right) {
  install(center_, std::move(center));
  install(left_, std::move(left));
  install(right_, std::move(right));
  // Made here and not in loadView, so panGestureRecognizer() has something to return before the
  // view is loaded.
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->addTarget(this, [this](GestureRecognizer& r) { handlePan(static_cast<PanGestureRecognizer&>(r)); });
}

SideDrawerController::~SideDrawerController() {
  // A slide still under way is dropped, not finished: its completion and its did-open or did-close
  // call are not made.
  if (pending_) RunLoop::main().cancel(pending_);
  pan_->removeTarget(this);
}

template <class F>
void SideDrawerController::tell(F call) {
  if (delegate_) call(*delegate_);
  if (!delegatesToChildren) return;
  for (auto* c : {center_.get(), left_.get(), right_.get()}) {
    auto* d = dynamic_cast<SideDrawerDelegate*>(c);
    // An empty slot casts to null and is passed over, and a child that is also the delegate is not
    // told twice.
    if (d && d != delegate_) call(*d);
  }
}

// Swaps the screen in one slot: the old one leaves the view tree and its parent before the new one
// joins as a child. A null controller just empties the slot, and setting the same one again
// changes nothing. Placing the new screen's view is left to other methods.
void SideDrawerController::install(std::shared_ptr<ViewController>& slot, std::shared_ptr<ViewController> controller) {
  if (slot == controller) return;
  if (slot) {
    if (slot->isViewLoaded()) slot->view()->removeFromSuperview();
    slot->removeFromParentViewController();
  }
  slot = std::move(controller);
  if (!slot) return;
  addChildViewController(slot);
  slot->didMoveToParentViewController(this);
}

void SideDrawerController::setCenterController(std::shared_ptr<ViewController> center) {
  bool shown = isOnScreen() && center_;
  if (shown && center_) center_->beginAppearanceTransition(false, false);
  // Keeps the old screen alive past install, which lets go of the slot's reference, so that its
  // disappearance can still be ended.
  auto old = center_;
  install(center_, std::move(center));
  if (shown && old) old->endAppearanceTransition();
  if (isViewLoaded() && center_) {
    auto v = center_->view();
    v->setFrame(centerContainer_->bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (shown) center_->beginAppearanceTransition(true, false);
    // Index 0 puts it beneath tapGuard_, which has to stay above the centre to take its touches
    // while a side is open.
    centerContainer_->insertSubviewAtIndex(v, 0);
    if (shown) center_->endAppearanceTransition();
  }
  syncNavigationItem();
}

void SideDrawerController::setLeftController(std::shared_ptr<ViewController> left) {
  // Comes before the swap because closeSide finds the screen to dismiss in left_.
  if (openSide_ == DrawerSide::Left) closeSide(false);
  install(left_, std::move(left));
}

void SideDrawerController::setRightController(std::shared_ptr<ViewController> right) {
  if (openSide_ == DrawerSide::Right) closeSide(false);
  install(right_, std::move(right));
}

void SideDrawerController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().applicationFrame());
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  centerContainer_ = std::make_shared<View>(v->bounds());
  centerContainer_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  centerContainer_->layer().shadowOpacity = 0.5f;
  v->addSubview(centerContainer_);
  centerContainer_->addGestureRecognizer(pan_);
  // Over the centre while a side is open: takes its touches, and a tap closes the side.
  tapGuard_ = std::make_shared<View>(v->bounds());
  tapGuard_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  tapGuard_->setHidden(true);
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget(this, [this](GestureRecognizer&) { closeSide(true); });
  tapGuard_->addGestureRecognizer(tap);
  // Being inside the container, the guard moves with the centre, so the part of it left on screen
  // is the ledge.
  centerContainer_->addSubview(tapGuard_);
  setView(v);
  if (center_) {
    auto cv = center_->view();
    cv->setFrame(centerContainer_->bounds());
    cv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    centerContainer_->insertSubviewAtIndex(cv, 0);
  }
}

void SideDrawerController::viewWillAppear(bool) { syncNavigationItem(); }

// openSide_ changes when a slide starts, so a side counts as shown from the start of its opening
// and no longer once it begins to close.
std::vector<ViewController*> SideDrawerController::childrenShownWithThis() {
  std::vector<ViewController*> out;
  if (center_) out.push_back(center_.get());
  if (openSide_ == DrawerSide::Left && left_) out.push_back(left_.get());
  if (openSide_ == DrawerSide::Right && right_) out.push_back(right_.get());
  return out;
}

// Copies the centre's items as they are now; setting another title or button there later shows
// after the next call.
void SideDrawerController::syncNavigationItem() {
  if (!navigationIntegrated || !center_) return;
  NavigationItem& mine = navigationItem();
  const NavigationItem& theirs = center_->navigationItem();
  mine.title = theirs.title;
  mine.titleView = theirs.titleView;
  mine.leftBarButtonItem = theirs.leftBarButtonItem;
  mine.rightBarButtonItem = theirs.rightBarButtonItem;
  if (auto* nav = navigationController()) nav->updateNavigationBar();
}

// The container's x with the given side open: at width 320 a left ledge of 60 gives 260, and a
// right ledge of 44 gives -276. Until the view is loaded the width is taken as 320.
float SideDrawerController::openX(DrawerSide side) const {
  float w = centerContainer_ ? centerContainer_->bounds().width() : 320;
  if (side == DrawerSide::Left) return w - leftLedge;
  if (side == DrawerSide::Right) return -(w - rightLedge);
  return 0;
}

void SideDrawerController::placeCenter(float x) {
  Rect b = view()->bounds();
  centerContainer_->setFrame(Rect(x, 0, b.width(), b.height()));
}

void SideDrawerController::finish() {
  if (pending_) RunLoop::main().cancel(pending_);
  pending_ = 0;
  // Taken out of the member before it runs, since a delegate or completion may open or close a
  // side from within it and so come back here; the nested call then finds this work gone.
  Block f = std::move(pendingFinish_);
  pendingFinish_ = nullptr;
  if (f) f();
}

// On a false answer the completion is not called.
bool SideDrawerController::openSide(DrawerSide side, bool animated, Block completion) {
  if (side == DrawerSide::None) {
    closeSide(animated, std::move(completion));
    return true;
  }
  std::shared_ptr<ViewController> controller = side == DrawerSide::Left ? left_ : right_;
  if (!controller) return false;
  // Runs before openSide_ is read, as the callbacks it makes may themselves open or close a side.
  finish();
  if (openSide_ == side) {
    if (completion) RunLoop::main().post(completion);
    return true;
  }
  bool allowed = true;
  // Once one delegate refuses, those after it are not asked.
  tell([&](SideDrawerDelegate& d) { allowed = allowed && d.drawerShouldOpenSide(*this, side); });
  if (!allowed) return false;
  if (openSide_ != DrawerSide::None) closeSide(false);
  // Loads the view if need be, because centerContainer_ and tapGuard_, used below, are made in
  // loadView.
  view();
  tell([&](SideDrawerDelegate& d) { d.drawerWillOpenSide(*this, side, animated); });
  auto sideView = controller->view();
  Rect b = view()->bounds();
  // The side fills what the centre uncovers: at width 320 a left ledge of 60 gives x 0 and width
  // 260, a right ledge of 44 gives x 44 and width 276.
  float width = b.width() - (side == DrawerSide::Left ? leftLedge : rightLedge);
  sideView->setFrame(side == DrawerSide::Left ? Rect(0, 0, width, b.height()) : Rect(b.width() - width, 0, width, b.height()));
  sideView->setAutoresizingMask(FlexibleHeight | (side == DrawerSide::Left ? FlexibleRightMargin : FlexibleLeftMargin));
  bool shown = isOnScreen();
  if (shown) controller->beginAppearanceTransition(true, animated);
  view()->insertSubviewBelowSubview(sideView, centerContainer_.get());
  openSide_ = side;
  tapGuard_->setHidden(false);
  centerContainer_->bringSubviewToFront(tapGuard_.get());
  double duration = animated && Animations::areAnimationsEnabled() ? kOpenDuration : 0;
  float x = openX(side);
  if (duration > 0) {
    Animations::animateWithDuration(duration, 0, AnimationOptionCurveEaseOut, [&] { placeCenter(x); }, nullptr);
  } else {
    placeCenter(x);
  }
  // Weak, because the block is stored in the drawer itself and a strong pointer would keep the
  // drawer alive through its own member. The side's controller is held strongly, so it lasts until
  // its transition is ended.
  std::weak_ptr<ViewController> weak = sharedController();
  pendingFinish_ = [weak, controller, side, shown, completion] {
    auto self = std::static_pointer_cast<SideDrawerController>(weak.lock());
    if (!self) return;
    if (shown) controller->endAppearanceTransition();
    self->tell([&](SideDrawerDelegate& d) { d.drawerDidOpenSide(*self, side); });
    if (completion) completion();
  };
  // Used for a duration of 0 as well, so an opening without animation also has its end pending and
  // isAnimating() answers true until then.
  pending_ = RunLoop::main().postTransitionEndAfter(duration, [weak] {
    if (auto self = std::static_pointer_cast<SideDrawerController>(weak.lock())) {
      // This post has already fired, so finish() must not cancel it.
      self->pending_ = 0;
      self->finish();
    }
  });
  return true;
}

void SideDrawerController::closeSide(bool animated, Block completion) {
  finish();
  DrawerSide side = openSide_;
  if (side == DrawerSide::None) {
    if (completion) RunLoop::main().post(completion);
    return;
  }
  std::shared_ptr<ViewController> controller = side == DrawerSide::Left ? left_ : right_;
  bool shown = isOnScreen();
  if (shown && controller) controller->beginAppearanceTransition(false, animated);
  openSide_ = DrawerSide::None;
  tapGuard_->setHidden(true);
  double duration = animated && Animations::areAnimationsEnabled() ? kOpenDuration : 0;
  if (duration > 0) {
    Animations::animateWithDuration(duration, 0, AnimationOptionCurveEaseOut, [&] { placeCenter(0); }, nullptr);
  } else {
    placeCenter(0);
  }
  std::weak_ptr<ViewController> weak = sharedController();
  pendingFinish_ = [weak, controller, side, shown, completion] {
    auto self = std::static_pointer_cast<SideDrawerController>(weak.lock());
    if (!self) return;
    // The side's view stays beneath the centre during the slide and is taken out only now, unless
    // that side is open again.
    if (controller && controller->isViewLoaded() && self->openSide_ != side) controller->view()->removeFromSuperview();
    if (shown && controller) controller->endAppearanceTransition();
    self->tell([&](SideDrawerDelegate& d) { d.drawerDidCloseSide(*self, side); });
    if (completion) completion();
  };
  pending_ = RunLoop::main().postTransitionEndAfter(duration, [weak] {
    if (auto self = std::static_pointer_cast<SideDrawerController>(weak.lock())) {
      self->pending_ = 0;
      self->finish();
    }
  });
}

void SideDrawerController::toggleSide(DrawerSide side, bool animated) {
  if (openSide_ == side) {
    closeSide(animated);
  } else {
    openSide(side, animated);
  }
}

// Dragging the centre: released past half the way (or flicked), the side opens; otherwise it closes.
void SideDrawerController::handlePan(PanGestureRecognizer& pan) {
  switch (pan.state()) {
    case GestureState::Began:
      finish();
      // 0 with the sides closed, or the open position, so a drag can also start from an open side.
      panStartX_ = centerContainer_->frame().x();
      break;
    case GestureState::Changed: {
      float x = panStartX_ + pan.translationInView(view().get()).x;
      // A side without a screen has the limit 0, so the centre can't be dragged that way. With
      // both, width 320 and ledges of 60 and 44, x stays within -276 and 260.
      float lo = right_ ? openX(DrawerSide::Right) : 0, hi = left_ ? openX(DrawerSide::Left) : 0;
      Animations::performWithoutAnimation([&] { placeCenter(std::clamp(x, lo, hi)); });
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      float x = centerContainer_->frame().x();
      float v = pan.velocityInView(view().get()).x;
      DrawerSide target = DrawerSide::None;
      if (pan.state() == GestureState::Ended) {
        // With openX at 260, a release at 200 is past 130 and opens the left side, while one at
        // 100 needs a speed above 500. A cancelled drag opens nothing.
        if (x > 0 && (x > openX(DrawerSide::Left) / 2 || v > 500)) target = DrawerSide::Left;
        if (x < 0 && (x < openX(DrawerSide::Right) / 2 || v < -500)) target = DrawerSide::Right;
      }
      if (target == DrawerSide::None || !openSide(target, true)) {
        // With no side open closeSide would return without moving the container, so the dragged
        // centre is slid back here.
        if (openSide_ == DrawerSide::None) {
          Animations::animateWithDuration(kOpenDuration, [&] { placeCenter(0); });
        } else {
          closeSide(true);
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace platform
