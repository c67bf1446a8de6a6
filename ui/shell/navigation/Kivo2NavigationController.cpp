/*
 * Runs the navigation stack with its bar, its back buttons and the drag to go back. A push records
 * how the covered screen lay in viewStateStack_, and the pops remove those records in step with
 * the screens. A drag starts in gestureRecognizerShouldBegin, which has prepareForDrag set up the
 * views; gestureRecognizerDidPan moves them and picks a finishing slide, and the slide's
 * completion puts them away and, for a pop, changes the stack. animationInProgress_ is set for the
 * length of that slide and keeps further touches and moves out.
 */
#include "ui/shell/navigation/Kivo2NavigationController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/shell/navigation/Kivo2UnexpectedGuests.h"
#include "ui/shell/navigation/ViewSnapshot.h"

namespace {

// The two answers given to completeSlidingAnimationWithDirection, where a value other than
// kDirectionPop rolls back.
constexpr int kDirectionRollBack = 1;
constexpr int kDirectionPop = 2;
constexpr double kPoppedScreenKeepSeconds = 0.5;
const platform::Rect kBackButtonFrame(0, 0, 45, 44);

void setX(platform::View& view, float x) {
  platform::Rect f = view.frame();
  f.origin.x = x;
  view.setFrame(f);
}

}  // namespace

Kivo2NavigationController::Kivo2NavigationController(std::shared_ptr<platform::ViewController> root)
    : platform::NavigationController(std::move(root), [] { return std::make_shared<Kivo2NavigationBar>(); }) {
  viewStateStack_.reserve(3);
}

Kivo2NavigationController::~Kivo2NavigationController() {
  // The notification centre, the transitions and the recogniser refer to this object by plain
  // pointer and may outlive it, so each link is cut here. The recogniser exists only if loadView
  // ran.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  for (auto& weak : transitions_)
    if (auto t = weak.lock()) t->delegate = nullptr;
  if (panGestureRecognizer_) {
    panGestureRecognizer_->setDelegate(nullptr);
    panGestureRecognizer_->removeTarget(this);
  }
}

void Kivo2NavigationController::loadView() {
  platform::NavigationController::loadView();
  const auto& v = view();
  // The shadow lies at x -20 to 0, outside the bounds, and clipping would hide it.
  v->setClipsToBounds(false);

  panGestureRecognizer_ = std::make_shared<platform::PanGestureRecognizer>();
  panGestureRecognizer_->setDelegate(this);
  panGestureRecognizer_->addTarget(this, [this](platform::GestureRecognizer& r) {
    gestureRecognizerDidPan(static_cast<platform::PanGestureRecognizer&>(r));
  });
  v->addGestureRecognizer(panGestureRecognizer_);

  // Just left of the content, sliding with it.
  leftShadowImage_ = std::make_shared<platform::ImageView>(platform::Rect(-20, 0, 20, v->frame().height()));
  leftShadowImage_->setImage(platform::imageNamed(kLeftShadowImage));
  leftShadowImage_->setAlpha(0.75f);
  leftShadowImage_->setOpaque(false);
  leftShadowImage_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  v->addSubview(leftShadowImage_);

  // Both drag views are made once and reused for later drags. The board can be null when its nib
  // does not load, which is why its uses test for it; the drag then works without the picture
  // behind.
  transitionView_ = std::make_shared<NavigationTransitionView>(v);
  flipBoardView_ = FlipBoardView::loadFromNib();
  if (flipBoardView_) flipBoardView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);

  platform::NotificationCenter::defaultCenter().addObserver(
      this, kAnUnexpectedGuestIsAboutToAppearNotification, [this](const platform::Notification&) { stopAnyGestures(); });
}

platform::ViewController* Kivo2NavigationController::rootViewController() const {
  return viewControllers().empty() ? nullptr : viewControllers().front().get();
}

platform::ViewController* Kivo2NavigationController::currentViewController() const {
  return viewControllers().empty() ? nullptr : viewControllers().back().get();
}

platform::ViewController* Kivo2NavigationController::previousViewController() const {
  const auto& stack = viewControllers();
  // Null for a lone root, which makes gestureRecognizerShouldBegin refuse the drag.
  return stack.size() < 2 ? nullptr : stack[stack.size() - 2].get();
}

// ---- push and pop ----

void Kivo2NavigationController::pushViewController(const std::shared_ptr<platform::ViewController>& controller,
                                                   bool animated) {
  const auto& stack = viewControllers();
  // A null controller, one that already has a parent, or one already on the stack must be caught
  // before a state is recorded; otherwise viewStateStack_ would gain an entry with no matching
  // screen.
  if (!controller || controller->parentViewController() ||
      std::find(stack.begin(), stack.end(), controller) != stack.end()) {
    // The platform refuses it and says why; nothing of ours changes.
    platform::NavigationController::pushViewController(controller, animated);
    return;
  }
  platform::ViewController* top = currentViewController();
  // The first screen covers nothing, so it gets neither a state nor a back button. From then on
  // there is one state fewer than there are screens, and the last state describes the screen just
  // below the top.
  if (top) {
    NavigationViewState state;
    // The state has to be taken before the push, while the bar still shows the old screen. With a
    // hidden bar the snapshot stays null and the frame zero.
    if (!isNavigationBarHidden()) {
      state.navigationBarSnapshot = takeSnapShot(*navigationBar());
      state.navigationBarFrame = navigationBar()->frame();
    }
    if (top->isViewLoaded() && top->view()->superview()) state.viewFrame = top->view()->superview()->frame();
    viewStateStack_.push_back(std::move(state));

    platform::NavigationItem& item = controller->navigationItem();
    // A screen's own left item wins, and a screen that hides its back button gets none.
    if (!item.leftBarButtonItem && !item.hidesBackButton) {
      auto back = std::make_shared<platform::Button>(kBackButtonFrame);
      back->setImage(platform::imageNamed(kBackButtonImage), platform::ControlStateNormal);
      // The stack holds the screen, the screen its item and the item this button, so a shared
      // pointer to the controller would close a cycle and keep it alive.
      std::weak_ptr<platform::ViewController> weak = sharedController();
      back->addTarget(this, platform::Selector("goback", [weak] {
                        if (auto self = std::static_pointer_cast<Kivo2NavigationController>(weak.lock())) self->goback();
                      }),
                      platform::ControlEventTouchUpInside);
      item.leftBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(back, Kivo2BarItemDividerNone);
    }
  }
  const bool hide = Kivo2NavigationHooks::of(controller.get()).shouldHideNavigationBar();
  // When the bar appears or disappears, one transition slides the whole view and the push itself
  // is not animated, so the content does not move twice. When the bar stays as it is, or nothing
  // is animated, the platform's own push does the work.
  if (animated && isNavigationBarHidden() != hide) {
    performPushTransition(platform::TransitionSubtype::FromRight);
    platform::NavigationController::pushViewController(controller, false);
    setNavigationBarHidden(hide, false);
  } else {
    setNavigationBarHidden(hide, false);
    platform::NavigationController::pushViewController(controller, animated);
  }
}

std::shared_ptr<platform::ViewController> Kivo2NavigationController::popViewControllerAnimated(bool animated) {
  if (viewControllers().size() < 2) return nullptr;
  if (!viewStateStack_.empty()) viewStateStack_.pop_back();
  // Read before the pop, while the outgoing screen is still on top; the size check above
  // guarantees that it is not null.
  platform::ViewController* revealed = previousViewController();
  const bool hide = Kivo2NavigationHooks::of(revealed).shouldHideNavigationBar();
  std::vector<std::shared_ptr<platform::ViewController>> popped;
  if (animated && isNavigationBarHidden() != hide) {
    performPushTransition(platform::TransitionSubtype::FromLeft);
    // The platform's version is named explicitly. This class's own popToViewController would also
    // erase states, and the entry for this screen is already gone.
    popped = platform::NavigationController::popToViewController(revealed, false);
    setNavigationBarHidden(hide, false);
  } else {
    setNavigationBarHidden(hide, false);
    popped = platform::NavigationController::popToViewController(revealed, animated);
  }
  if (popped.empty()) return nullptr;
  // Told only after the screen has left the stack.
  Kivo2NavigationHooks::of(popped.front().get()).didPerformPopAction();
  return popped.front();
}

std::vector<std::shared_ptr<platform::ViewController>> Kivo2NavigationController::popToRootViewControllerAnimated(
    bool animated) {
  if (viewControllers().size() < 2) return {};
  // The root is covered by nothing once this finishes, so no state remains valid.
  viewStateStack_.clear();
  platform::ViewController* root = rootViewController();
  const bool hide = Kivo2NavigationHooks::of(root).shouldHideNavigationBar();
  std::vector<std::shared_ptr<platform::ViewController>> popped;
  if (animated && isNavigationBarHidden() != hide) {
    performPushTransition(platform::TransitionSubtype::FromLeft);
    popped = platform::NavigationController::popToViewController(root, false);
    setNavigationBarHidden(hide, false);
  } else {
    setNavigationBarHidden(hide, false);
    popped = platform::NavigationController::popToViewController(root, animated);
  }
  // Unlike a single pop, this can remove several screens, and each one returned is told.
  for (auto& screen : popped) Kivo2NavigationHooks::of(screen.get()).didPerformPopAction();
  return popped;
}

std::vector<std::shared_ptr<platform::ViewController>> Kivo2NavigationController::popToViewController(
    const platform::ViewController* controller, bool animated) {
  const auto& stack = viewControllers();
  auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == controller; });
  // An unknown screen, or one already on top, leaves the stack, the bar and the states untouched.
  if (it == stack.end() || it + 1 == stack.end()) return {};
  auto* target = const_cast<platform::ViewController*>(controller);
  const bool hide = Kivo2NavigationHooks::of(target).shouldHideNavigationBar();
  std::vector<std::shared_ptr<platform::ViewController>> popped;
  if (animated && isNavigationBarHidden() != hide) {
    performPushTransition(platform::TransitionSubtype::FromLeft);
    popped = platform::NavigationController::popToViewController(controller, false);
  } else {
    setNavigationBarHidden(hide, false);
    popped = platform::NavigationController::popToViewController(controller, animated);
  }
  if (!popped.empty()) {
    // One state goes for each screen removed, from the end. With screens A, B, C, D the states are
    // those of A, B, C; popping to B removes two screens and the states of B and C, leaving A's.
    // The minimum keeps the erase within the vector if there are fewer states than screens
    // removed.
    const size_t n = std::min(popped.size(), viewStateStack_.size());
    viewStateStack_.erase(viewStateStack_.end() - static_cast<std::ptrdiff_t>(n), viewStateStack_.end());
    setNavigationBarHidden(hide, false);
  }
  return popped;
}

void Kivo2NavigationController::goback() {
  // The veto is asked here and not in the pop methods, so a pop made by code goes through
  // regardless. A drag does not ask it either; it has its own check, forbiddenRightSlidingBack.
  if (!Kivo2NavigationHooks::of(currentViewController()).willPerformPopAction()) return;
  popViewControllerAnimated(true);
}

// ---- the push transition ----

void Kivo2NavigationController::performPushTransition(platform::TransitionSubtype subtype) {
  auto transition = std::make_shared<platform::Transition>();
  transition->type = platform::TransitionType::Push;
  transition->subtype = subtype;
  transition->duration = kSlideDuration;
  transition->timing = platform::AnimationCurve::EaseInOut;
  transition->delegate = this;
  // The list exists so that the destructor can detach transitions still alive. Dropping expired
  // entries on each new one keeps it from growing with every slide.
  transitions_.erase(std::remove_if(transitions_.begin(), transitions_.end(), [](auto& w) { return w.expired(); }),
                     transitions_.end());
  transitions_.push_back(transition);
  view()->layer().addAnimation(transition, kPushTransitionKey);
}

void Kivo2NavigationController::animationDidStart(platform::Transition&) {
  // Blocks taps during the slide, so a second push or pop cannot be started by touch halfway
  // through. animationDidStop lifts this whether or not the slide finished.
  view()->setUserInteractionEnabled(false);
  if (leftShadowImage_) leftShadowImage_->setHidden(true);
}

void Kivo2NavigationController::animationDidStop(platform::Transition&, bool) {
  view()->setUserInteractionEnabled(true);
  if (leftShadowImage_) leftShadowImage_->setHidden(false);
}

// ---- pan to go back ----

bool Kivo2NavigationController::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                                    const platform::Touch&) {
  // Where the top view rests before the finger moves; gestureRecognizerDidPan adds it to the
  // translation.
  if (auto* top = currentViewController(); top && top->isViewLoaded()) panOrigin_ = top->view()->frame().origin;
  recognizer.setEnabled(true);
  // Refuses touches while a finishing slide runs, since its completion is about to take away the
  // views a new drag would use.
  return !animationInProgress_;
}

bool Kivo2NavigationController::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
  if (&recognizer != panGestureRecognizer_.get()) return true;
  const platform::Point t = panGestureRecognizer_->translationInView(view().get());
  // The move must go right and be more horizontal than vertical: (30, 10) starts a drag, while
  // (10, 30), (-30, 10) and the tie (20, 20) do not.
  if (!(std::fabs(t.x) > std::fabs(t.y)) || !(t.x > 0)) return false;
  if (!currentViewController() || !previousViewController()) return false;
  if (Kivo2NavigationHooks::of(currentViewController()).forbiddenRightSlidingBack()) return false;
  // Comes after the last check, because it already rearranges the view tree and only the end of a
  // drag restores it.
  prepareForDrag();
  return true;
}

void Kivo2NavigationController::prepareForDrag() {
  // Ends text editing first, so the keyboard does not stay up over the moving screen.
  if (auto* key = platform::Window::keyWindow()) key->endEditing(true);
  Kivo2NavigationHooks::of(currentViewController()).willBeginRightSlidingBack();
  if (flipBoardView_) flipBoardView_->removeFromSuperview();
  transitionView_->removeFromSuperview();
  // The last state belongs to the screen about to be revealed. If there is none, an empty one
  // stands for no bar picture and zero frames.
  const NavigationViewState state = viewStateStack_.empty() ? NavigationViewState{} : viewStateStack_.back();
  const auto& v = view();
  if (flipBoardView_) {
    flipBoardView_->setFrame(v->bounds());
    flipBoardView_->layoutWithView(previousViewController()->view(), state.navigationBarSnapshot,
                                   state.navigationBarFrame, state.viewFrame);
  }
  transitionView_->setFrame(v->bounds());
  // The content is taken over before the transition view joins v, while it is not yet one of v's
  // subviews. The board can go in only afterwards, since its place is given relative to the
  // transition view: underneath, where it shows as the content moves right.
  transitionView_->holdSubviewsFromRealView();
  v->addSubview(transitionView_);
  if (flipBoardView_) v->insertSubviewBelowSubview(flipBoardView_, transitionView_.get());
}

void Kivo2NavigationController::gestureRecognizerDidPan(platform::PanGestureRecognizer& recognizer) {
  // The finishing slide owns the views from here on, and a late move would pull them away from it.
  if (animationInProgress_) return;
  platform::ViewController* top = currentViewController();
  if (!top) return;
  const float t = recognizer.translationInView(view().get()).x;
  const float w = top->view()->frame().width();
  const float v = view()->frame().width();
  // How much of the top screen is still showing. With both widths 320, an origin of 0 and a drag
  // of 80, remaining is 240 and the fraction 0.75; the content sits at x 80, the board at scale
  // 0.9625 with mask alpha 0.5625.
  const float remaining = w - (t + panOrigin_.x);
  percentageOffsetFromLeft_ = remaining / v;
  // Dragging back past the start would give a negative x, so the content stops at the left edge.
  setX(*transitionView_, std::max(0.0f, v * (1 - percentageOffsetFromLeft_)));
  if (flipBoardView_) {
    flipBoardView_->setScale(1 - 0.05f * percentageOffsetFromLeft_);
    flipBoardView_->setMaskAlpha(kRestMaskAlpha * percentageOffsetFromLeft_);
  }
  const auto state = recognizer.state();
  // A cancelled drag is finished like an ended one; otherwise the drag views would stay installed.
  if (state != platform::GestureState::Ended && state != platform::GestureState::Cancelled) return;
  const int velocity = static_cast<int>(recognizer.velocityInView(view().get()).x);
  // The speed is cut to a whole number first, so 100.9 counts as 100 and the position decides.
  // From 101 the direction alone decides: a quick flick left rolls back even when the screen is
  // nearly off.
  if (std::abs(velocity) < kFlickVelocity) {
    completeSlidingAnimationWithOffset(remaining);
  } else {
    completeSlidingAnimationWithDirection(velocity > 0 ? kDirectionPop : kDirectionRollBack);
  }
}

void Kivo2NavigationController::completeSlidingAnimationWithOffset(float remaining) {
  // Pops when less than half is left showing: at width 320, 150 remaining pops, while exactly 160
  // rolls back.
  if (remaining < view()->frame().width() / 2) {
    popViewControllerFlip();
  } else {
    rollBackViewController();
  }
}

void Kivo2NavigationController::completeSlidingAnimationWithDirection(int direction) {
  if (direction == kDirectionPop) {
    popViewControllerFlip();
  } else {
    rollBackViewController();
  }
}

void Kivo2NavigationController::putAwayDragViews() {
  // Back to the resting place before the content is handed over, and the content leaves before its
  // holder is removed.
  setX(*transitionView_, 0);
  transitionView_->returnSubViewsToRealView();
  transitionView_->removeFromSuperview();
  if (flipBoardView_) flipBoardView_->removeFromSuperview();
}

// A finishing slide that is interrupted puts the drag's views away and clears the flag all the same:
// otherwise the board would stay installed and every later drag would be refused.
void Kivo2NavigationController::popViewControllerFlipWithCompletion(platform::Block completion) {
  // Returns before the flag is set, as no slide would follow to clear it.
  if (viewControllers().size() < 2) return;
  animationInProgress_ = true;
  // Keeps the outgoing screen alive through the slide and past its removal from the stack.
  std::shared_ptr<platform::ViewController> popping = viewControllers().back();
  const float v = view()->frame().width();
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::Animations::animateWithDuration(
      kSlideDuration, 0, 0,
      [this, v] {
        setX(*transitionView_, v);
        if (flipBoardView_) {
          flipBoardView_->setMaskAlpha(0);
          flipBoardView_->setScale(1.0f);
        }
      },
      [weak, popping, completion](bool finished) mutable {
        // The slide may end after the controller is gone, and then there is nothing left to
        // restore.
        auto self = std::static_pointer_cast<Kivo2NavigationController>(weak.lock());
        if (!self) return;
        self->putAwayDragViews();
        // Runs with the flag still set and before the pop, so the outgoing screen is still the
        // current one for the callback.
        if (completion) completion();
        self->animationInProgress_ = false;
        // Not animated, since the slide has already shown the change. An interrupted slide leaves
        // the screen on the stack, with its content back in place.
        if (finished) self->popViewControllerAnimated(false);
        // The popped screen lives a little longer, past the platform's own finishing of the pop.
        platform::RunLoop::main().postAfter(kPoppedScreenKeepSeconds, [popping]() mutable { popping.reset(); });
      });
}

void Kivo2NavigationController::rollBackViewController() {
  animationInProgress_ = true;
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::Animations::animateWithDuration(
      kSlideDuration, 0, 0,
      [this] {
        // Returns to the values a drag starts from at fraction 1: x 0, scale 0.95 and mask alpha
        // 0.75.
        setX(*transitionView_, 0);
        if (flipBoardView_) {
          flipBoardView_->setMaskAlpha(kRestMaskAlpha);
          flipBoardView_->setScale(kRestScale);
        }
      },
      [weak](bool) {
        auto self = std::static_pointer_cast<Kivo2NavigationController>(weak.lock());
        if (!self) return;
        // Whether the slide finished makes no difference here, because the stack was never
        // changed.
        self->putAwayDragViews();
        self->animationInProgress_ = false;
      });
}

void Kivo2NavigationController::stopAnyGestures() {
  // A guest may appear before loadView has made the recogniser, and a drag already over needs no
  // cancelling.
  if (!panGestureRecognizer_) return;
  const auto state = panGestureRecognizer_->state();
  if (state == platform::GestureState::Ended || state == platform::GestureState::Cancelled) return;
  // Disabling cancels a running drag. Here a disabled recogniser is offered no touches at all, so it is
  // enabled again at once: the cancelled finger's remaining moves start nothing, the next touch may.
  panGestureRecognizer_->setEnabled(false);
  panGestureRecognizer_->setEnabled(true);
}
