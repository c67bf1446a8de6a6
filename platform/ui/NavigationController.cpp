/*
 * Draws and lays out a navigation bar, and runs a stack of screens that slide under it. Pushes,
 * pops and whole-stack replacements first finish a running slide, then change the stack and hand
 * the old and new top screens to one transition routine. That routine starts the appearance calls
 * and the slide, and leaves a pending record whose timer makes the closing calls. The stack is the
 * source for the bar and for the view shown, so it has to be up to date before a transition
 * starts. Until the view is loaded, changes just alter the stack and the flags, and loading then
 * shows the result.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

namespace platform {

// ---- NavigationBar ----

NavigationBar::NavigationBar() : View(Rect(0, 0, 320, kHeight)) {
  setAutoresizingMask(FlexibleWidth);
  title_ = std::make_shared<Label>();
  title_->setFont(titleTextAttributes_.font);
  title_->setTextColor(titleTextAttributes_.textColor);
  title_->setTextAlignment(TextAlignment::Center);
  addSubview(title_);
  back_ = std::make_shared<Button>(ButtonType::Custom);
  back_->titleLabel()->setFont(Font::boldSystemFontOfSize(12));
  // The action is looked up at the tap, so it can be set or replaced after the bar is built.
  back_->addTarget(this, Selector("back", [this] {
                     if (backAction_) backAction_();
                   }),
                   ControlEventTouchUpInside);
  back_->setHidden(true);
  addSubview(back_);
}

// Buttons made from item titles take their colour when they are created, so ones already in the
// bar change at the next showItems.
void NavigationBar::setTitleTextAttributes(const TitleTextAttributes& attributes) {
  titleTextAttributes_ = attributes;
  title_->setFont(attributes.font);
  title_->setTextColor(attributes.textColor);
  back_->setTitleColor(attributes.textColor, ControlStateNormal);
  setNeedsLayout();
}

// A custom view is handed back as it is, with its own size. For a title item a new button copies
// the title, enabled state and tag, so later changes to the item show only once the bar is
// refreshed.
std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
  if (!item) return nullptr;
  if (item->customView) return item->customView;
  auto button = std::make_shared<Button>(ButtonType::Custom);
  button->setTitle(item->title, ControlStateNormal);
  button->titleLabel()->setFont(Font::boldSystemFontOfSize(12));
  button->setTitleColor(titleTextAttributes_.textColor, ControlStateNormal);
  button->setEnabled(item->enabled);
  button->setTag(item->tag);
  // The button holds the item weakly: a tap after the item is gone does nothing, and an action
  // replaced on a live item is the one that runs.
  std::weak_ptr<BarButtonItem> weak = item;
  button->addTarget(this, Selector(item->action.name, [weak] {
                      if (auto i = weak.lock())
                        if (i->action.action) i->action.action();
                    }),
                    ControlEventTouchUpInside);
  Size s = button->sizeThatFits(Size{0, 0});
  // Text 60 points wide gives an 80-point button; text 24 wide gives the 50-point minimum.
  button->setFrame(Rect(0, 0, std::max(s.width + 20, 50.0f), 30));
  return button;
}

void NavigationBar::showItems(NavigationItem* top, NavigationItem* below) {
  for (auto* v : {&titleView_, &left_, &right_}) {
    // A custom view may have been moved to another parent in the meantime, so it is taken out only
    // if this bar still holds it.
    if (*v && (*v)->superview() == this) (*v)->removeFromSuperview();
    v->reset();
  }
  title_->setText(top && !top->titleView ? top->title : "");
  if (top && top->titleView) {
    titleView_ = top->titleView;
    addSubview(titleView_);
  }
  if (top && top->leftBarButtonItem) {
    left_ = viewForItem(top->leftBarButtonItem);
    addSubview(left_);
  }
  if (top && top->rightBarButtonItem) {
    right_ = viewForItem(top->rightBarButtonItem);
    addSubview(right_);
  }
  // A left item takes the back button's place, which is why this test comes after left_ has been
  // set.
  bool showBack = top && below && !top->hidesBackButton && !left_;
  if (showBack) {
    // The label belongs to the screen underneath: its back item's title if it has one, else its
    // own title, and "Back" when the chosen one is empty.
    std::string t = below->backBarButtonItem ? below->backBarButtonItem->title : below->title;
    back_->setTitle(t.empty() ? "Back" : t, ControlStateNormal);
    Size s = back_->sizeThatFits(Size{0, 0});
    back_->setFrame(Rect(5, 7, std::max(s.width + 20, 50.0f), 30));
  }
  back_->setHidden(!showBack);
  layoutSubviews();
}

void NavigationBar::layoutSubviews() {
  const Rect b = bounds();
  float leftEdge = 5, rightEdge = b.width() - 5;
  if (!back_->isHidden()) leftEdge = back_->frame().maxX() + 5;
  if (left_) {
    Rect f = left_->frame();
    left_->setFrame(Rect(5, (b.height() - f.height()) / 2, f.width(), f.height()));
    leftEdge = left_->frame().maxX() + 5;
  }
  if (right_) {
    Rect f = right_->frame();
    right_->setFrame(Rect(b.width() - 5 - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
    rightEdge = right_->frame().minX() - 5;
  }
  // The wider side is reserved on both sides so that the title stays centred in the bar. With a
  // 320-point bar and a 70-point back button at x 5, leftEdge is 80, the right side needs 5, and
  // the title gets x 80 to 240.
  float side = std::max(leftEdge, b.width() - rightEdge);
  Rect middle(side, 0, std::max(0.0f, b.width() - 2 * side), b.height());
  // A title view keeps its size and is centred without regard to the side items.
  if (titleView_) {
    Rect f = titleView_->frame();
    titleView_->setCenter(Point{b.midX(), b.midY()});
    (void)f;
  }
  // A label draws its text from its top: the title is as high as its line, centred in the bar.
  const float lineHeight = std::min(b.height(), title_->sizeThatFits(Size{0, 0}).height);
  title_->setFrame(Rect(middle.x(), (b.height() - lineHeight) / 2, middle.width(), lineHeight));
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect& rect) {
  if (backgroundImage) {
    context.drawImage(backgroundImage, rect);
  } else {
    context.setFillColor(tintColor);
    context.fillRect(rect);
  }
}

// ---- NavigationController ----

NavigationController::NavigationController(std::shared_ptr<ViewController> root, BarFactory barFactory)
    : barFactory_(std::move(barFactory)) {
  // The root joins the stack with no transition; its view is first asked for when this
  // controller's own view loads.
  if (root) {
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(this);
  }
}

NavigationController::~NavigationController() {
  // The pending record's finish is not run here, so a slide cut short by destruction sends no
  // closing appearance or delegate calls.
  if (pending_ && pending_->timer) RunLoop::main().cancel(pending_->timer);
}

void NavigationController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().applicationFrame());
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  bar_ = barFactory_ ? barFactory_() : std::make_shared<NavigationBar>();
  // A factory may return nothing; the plain bar then stands in, since the code below uses bar_
  // unchecked.
  if (!bar_) bar_ = std::make_shared<NavigationBar>();
  // The controller owns the bar and the bar owns this action, so a strong reference would keep
  // both alive for good. The pop is a virtual call, so a subclass's override also runs for the
  // back button.
  std::weak_ptr<ViewController> weak = sharedController();
  bar_->setBackAction([weak] {
    if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->popViewControllerAnimated(true);
  });
  container_ = std::make_shared<View>();
  container_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  container_->setClipsToBounds(true);
  v->addSubview(container_);
  v->addSubview(bar_);
  // The view must be set before the next two calls, because layoutContent measures it through
  // view().
  setView(v);
  layoutContent();
  showTopWithoutTransition();
}

NavigationBar* NavigationController::navigationBar() {
  // Asking for the view loads it if needed, and loadView is what creates the bar.
  view();
  return bar_.get();
}

View* NavigationController::containerView() {
  view();
  return container_.get();
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  // A screen presented by this controller wins over one presented by the top screen, and both win
  // over the top screen itself.
  if (presentedViewController()) return presentedViewController();
  if (top && top->presentedViewController()) return top->presentedViewController();
  return top;
}

// In a 320 by 460 view a shown bar leaves the container at y 44, 416 high; a hidden bar sits at y
// -44 and the container takes all 460. Container subviews without a view controller, such as ones
// a subclass adds, keep their frames.
void NavigationController::layoutContent() {
  if (!bar_) return;
  Rect b = view()->bounds();
  float barH = barHidden_ ? 0 : NavigationBar::kHeight;
  bar_->setFrame(Rect(0, barHidden_ ? -NavigationBar::kHeight : 0, b.width(), NavigationBar::kHeight));
  container_->setFrame(Rect(0, barH, b.width(), b.height() - barH));
  for (auto& sub : container_->subviews()) {
    if (sub->viewController()) sub->setFrame(restingFrameOf(sub->viewController()));
  }
}

// Expressed in container coordinates: if the container starts 64 points down a 320 by 480 screen,
// a full-screen layout rests at (0, -64, 320, 480). A null screen gets the container's bounds,
// which transition relies on when one side is missing.
Rect NavigationController::restingFrameOf(const ViewController* screen) const {
  if (screen && screen->wantsFullScreenLayout)
    return container_->convertRectFromView(Screen::mainScreen().bounds(), nullptr);
  return container_->bounds();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  if (barHidden_ == hidden) return;
  barHidden_ = hidden;
  // Before loading, only the flag is kept, and loadView lays out from it.
  if (!bar_) return;
  // The bar has to be visible before it slides in; when hiding, it is hidden only after it has
  // slid out.
  if (!hidden) bar_->setHidden(false);
  if (animated && Animations::areAnimationsEnabled()) {
    std::weak_ptr<View> bar = bar_;
    Animations::animateWithDuration(0.2, 0, 0, [this] { layoutContent(); }, [bar, this, hidden](bool) {
      // The flag is read again because the bar may have been asked back during the 0.2 seconds;
      // hiding it then would undo the later call.
      if (auto b = bar.lock())
        if (barHidden_ && hidden) b->setHidden(true);
    });
  } else {
    layoutContent();
    bar_->setHidden(hidden);
  }
}

void NavigationController::updateNavigationBar() {
  if (!bar_) return;
  NavigationItem* top = stack_.empty() ? nullptr : &stack_.back()->navigationItem();
  NavigationItem* below = stack_.size() >= 2 ? &stack_[stack_.size() - 2]->navigationItem() : nullptr;
  bar_->showItems(top, below);
}

std::vector<ViewController*> NavigationController::childrenShownWithThis() {
  if (stack_.empty()) return {};
  return {stack_.back().get()};
}

void NavigationController::showTopWithoutTransition() {
  if (!container_) return;
  // Loops over a copy, since removing a view changes the container's own list.
  for (auto& sub : std::vector<std::shared_ptr<View>>(container_->subviews()))
    if (sub->viewController()) sub->removeFromSuperview();
  if (!stack_.empty()) {
    auto v = stack_.back()->view();
    v->setFrame(restingFrameOf(stack_.back().get()));
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    container_->addSubview(v);
  }
  updateNavigationBar();
}

void NavigationController::completeTransition() {
  if (!pending_) return;
  // The record is taken out of pending_ before finish runs, so a callback that pushes or pops
  // finds no transition to complete and finish cannot run twice. The local pointer keeps the
  // record alive meanwhile.
  auto p = pending_;
  pending_.reset();
  if (p->timer) RunLoop::main().cancel(p->timer);
  if (p->finish) p->finish();
}

// The slide between two screens, with the appearance calls in the platform's order: the delegate's
// will-show, the leaving screen's will-disappear, the coming screen's will-appear; at the end the leaving
// screen's did-disappear, the coming screen's did-appear and the delegate's did-show.
void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool push, bool animated) {
  completeTransition();
  // Off screen there is no slide and no appearance or delegate call from here. A loaded view swaps
  // its content at once; an unloaded one picks up the stack in loadView.
  if (!isViewLoaded() || !isOnScreen()) {
    if (isViewLoaded()) showTopWithoutTransition();
    return;
  }
  auto toView = to ? to->view() : nullptr;  // loads it first (view-did-load)
  if (delegate_ && to) delegate_->willShowViewController(*this, *to, animated);
  if (from) from->beginAppearanceTransition(false, animated);
  if (to) to->beginAppearanceTransition(true, animated);
  Rect b = container_->bounds();
  if (toView) {
    toView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // A pushed view goes on top of the leaving one; on a pop the returning view goes to the back,
    // so the leaving view slides off above it.
    if (push || !from) {
      container_->addSubview(toView);
    } else {
      container_->insertSubviewAtIndex(toView, 0);
    }
  }
  updateNavigationBar();
  const double duration = animated && Animations::areAnimationsEnabled() ? kTransitionDuration : 0;
  std::shared_ptr<View> fromView = from && from->isViewLoaded() ? from->view() : nullptr;
  const Rect toFrame = restingFrameOf(to.get());
  const Rect fromFrame = restingFrameOf(from.get());
  if (duration > 0) {
    // The starting place is set without animation so that only the move to rest is animated. At
    // width 320 a push brings the new view from x 320 to 0 and sends the old one from 0 to -320; a
    // pop runs from -320 to 0 and from 0 to 320.
    Animations::performWithoutAnimation([&] {
      if (toView) toView->setFrame(toFrame.offsetBy(push ? b.width() : -b.width(), 0));
    });
    Animations::beginAnimations(push ? "push" : "pop");
    Animations::setAnimationDuration(duration);
    if (toView) toView->setFrame(toFrame);
    if (fromView) fromView->setFrame(fromFrame.offsetBy(push ? -b.width() : b.width(), 0));
    Animations::commitAnimations();
  } else if (toView) {
    toView->setFrame(toFrame);
  }
  auto pending = std::make_shared<Pending>();
  std::weak_ptr<ViewController> weakSelf = sharedController();
  // Holding both screens and the leaving view strongly keeps a popped screen alive until its
  // did-disappear, even if the caller drops it. The controller is held weakly, and without it only
  // the delegate call is skipped.
  pending->finish = [weakSelf, from, to, fromView, animated] {
    auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
    if (fromView && fromView->superview() && !(to && fromView == to->view())) fromView->removeFromSuperview();
    if (from) from->endAppearanceTransition();
    if (to) to->endAppearanceTransition();
    if (self && self->delegate_ && to) self->delegate_->didShowViewController(*self, *to, animated);
  };
  pending_ = pending;
  std::weak_ptr<Pending> weakPending = pending;
  // Posted even for a zero duration, so the closing calls go through the run loop and not through
  // this call.
  pending->timer = RunLoop::main().postTransitionEndAfter(duration, [weakSelf, weakPending] {
    auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
    auto p = weakPending.lock();
    // A timer whose record has been completed or replaced must not end the newer transition.
    if (!self || !p || self->pending_ != p) return;
    // Cleared because this timer is already firing, so completeTransition has nothing to cancel.
    p->timer = 0;
    self->completeTransition();
  });
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
  if (!checkMainThread("NavigationController::pushViewController") || !controller) return;
  // A screen may be in one place only: one already in this stack, or with any parent, is logged
  // and refused.
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() || controller->parentViewController()) {
    logError("NavigationController::pushViewController", "%s is already shown", controller->className().c_str());
    return;
  }
  // Finishing the old slide runs callbacks that may change the stack, so the leaving screen is
  // read afterwards.
  completeTransition();
  std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
  addChildViewController(controller);
  stack_.push_back(controller);
  transition(from, controller, true, animated);
  controller->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  if (stack_.size() < 2) return nullptr;
  // The qualified call skips a subclass's popToViewController, so one pop does not also trigger
  // that override's bookkeeping. With one screen left nothing is popped and the result is null.
  auto popped = NavigationController::popToViewController(stack_[stack_.size() - 2].get(), animated);
  return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated) {
  if (!checkMainThread("NavigationController::popToViewController")) return {};
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& c) { return c.get() == controller; });
  // An unknown screen, or the one already on top, pops nothing.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  completeTransition();
  // With A, B, C, D popped to B, this holds C and D: D slides out, B comes back, and C's view is
  // removed at once without appearance calls from here. The list also keeps the screens alive once
  // they leave the stack.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  std::shared_ptr<ViewController> from = popped.back();
  std::shared_ptr<ViewController> to = stack_.back();
  for (auto& c : popped) {
    c->willMoveToParentViewController(nullptr);
    if (c != from && c->isViewLoaded()) c->view()->removeFromSuperview();
  }
  transition(from, to, false, animated);
  // Parents are dropped only after the transition has begun, so the leaving screen is still a
  // child when its will-disappear is sent.
  for (auto& c : popped) c->removeFromParentViewController();
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return {};
  return NavigationController::popToViewController(stack_.front().get(), animated);
}

// Going from A, B, C to A, D keeps A as a child, adds D, slides from C to D and then drops B and
// C. The slide runs in the push direction even if the new top was lower in the old stack.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  completeTransition();
  std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
  for (auto& c : stack_) {
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
      if (c != from && c->isViewLoaded()) c->view()->removeFromSuperview();
    }
  }
  // Keeps the dropped screens alive and known until they are detached at the end.
  auto old = stack_;
  stack_.clear();
  for (auto& c : controllers) {
    if (c->parentViewController() != this) addChildViewController(c);
    stack_.push_back(c);
  }
  std::shared_ptr<ViewController> to = stack_.empty() ? nullptr : stack_.back();
  // With the same screen on top there is nothing to slide, but the one below may differ, so the
  // back button is refreshed.
  if (from != to) transition(from, to, true, animated);
  else updateNavigationBar();
  for (auto& c : old)
    if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) c->removeFromParentViewController();
}

}  // namespace platform
