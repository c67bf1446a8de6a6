/*
 * Runs a controller's life around its view: the view is loaded on first use, dropped on a memory
 * warning while it is in no window, and taken through appearing and disappearing in begin and end
 * pairs. Presenting and dismissing open those pairs at once and leave the closing half in
 * modalPending_ on the presenting controller. A timer runs that half after the slide, or
 * completeModalTransition runs it early. Parents and presenters hold shared pointers to the
 * controllers below them, while the links back are raw pointers that have to be cleared by hand.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"

namespace platform {

ViewController::ViewController() {
  // The callback holds a raw pointer to this controller, so the destructor has to remove the
  // observer.
  NotificationCenter::defaultCenter().addObserver(this, kApplicationDidReceiveMemoryWarningNotification,
                                                  [this](const Notification&) { memoryWarning(); });
}

ViewController::ViewController(std::string layoutName) : ViewController() { layoutName_ = std::move(layoutName); }

ViewController::~ViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  // Children and a presented controller can outlive this one through other owners, so their raw
  // links back are cleared here.
  for (auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
  if (modalPending_ && modalPending_->timer) RunLoop::main().cancel(modalPending_->timer);
}

std::shared_ptr<ViewController> ViewController::sharedController() {
  return std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

// Loads the view on first use. While loading_ is set, a call from inside loadView gets the still
// empty pointer back instead of starting a second load. viewDidLoad runs after the flag is cleared
// and the view is set, so it can call view() freely.
const std::shared_ptr<View>& ViewController::view() {
  if (!view_ && !loading_) {
    checkMainThread("ViewController::view");
    loading_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::mainScreen().applicationFrame()));
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // The old view's link is cleared only if it still names this controller; another one may have
  // taken the view over since.
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
  // Without a layout name the class name picks the layout, so a subclass finds its own by its
  // className().
  const std::string name = layoutName_.empty() ? className() : layoutName_;
  auto objects = Layouts::loadNibNamed(name, this);
  if (view_) return;  // the layout connected the view outlet
  if (auto v = Layouts::first<View>(objects)) setView(v);
}

void ViewController::didReceiveMemoryWarning() {
  if (!view_ || view_->window()) return;
  viewWillUnload();
  // Keeps the view alive while the field is cleared, then lets it go before viewDidUnload. The
  // next call of view() loads a new one and runs viewDidLoad again.
  auto old = view_;
  setView(nullptr);
  old.reset();
  viewDidUnload();
}

void ViewController::memoryWarning() { didReceiveMemoryWarning(); }

void ViewController::setTitle(std::string title) {
  title_ = title;
  navigationItem_.title = std::move(title);
  if (auto* nav = navigationController()) nav->updateNavigationBar();
}

NavigationController* ViewController::navigationController() const {
  // The search starts at the parent, so a navigation controller asked for its own gets an outer
  // one or nullptr, not itself.
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  return nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this || child->parent_ == this) return;
  // A controller has one parent at most: it leaves the old one, with its didMove call, before the
  // new one announces itself.
  if (child->parent_) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
  ViewController* parent = parent_;
  if (!parent) return;
  // The parent's list may hold the last reference; without this one the erase could destroy the
  // controller before parent_ is cleared.
  auto keep = sharedController();
  auto& kids = parent->children_;
  kids.erase(std::remove_if(kids.begin(), kids.end(), [&](auto& c) { return c.get() == this; }), kids.end());
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
}

// Children whose view is not loaded, or sits outside this view, are left out, so forwarding an
// appearance never loads a child's view.
std::vector<ViewController*> ViewController::childrenShownWithThis() {
  std::vector<ViewController*> out;
  if (!view_) return out;
  for (auto& c : children_)
    if (c->isViewLoaded() && c->view_->isDescendantOfView(view_.get())) out.push_back(c.get());
  return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto keep = sharedController();
  lastAnimated_ = animated;
  if (appearing) {
    // Only a repeated call in the same direction is dropped, for the children too. A transition
    // may be reversed midway: Appeared, begin(false), begin(true), end goes through Disappearing
    // and Appearing back to Appeared, and viewDidDisappear is not called.
    if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
    // Loads the view first, so that viewDidLoad comes before viewWillAppear.
    view();
    appearance_ = Appearance::Appearing;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
    appearance_ = Appearance::Disappearing;
    viewWillDisappear(animated);
  }
  if (shouldAutomaticallyForwardAppearanceMethods())
    for (ViewController* c : childrenShownWithThis()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keep = sharedController();
  // The flag of the transition is kept from its beginning.
  if (appearance_ == Appearance::Appearing) {
    // The state changes before the callback, so a nested end from inside viewDidAppear finds no
    // open transition and returns.
    appearance_ = Appearance::Appeared;
    viewDidAppear(lastAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(lastAnimated_);
  } else {
    return;
  }
  if (shouldAutomaticallyForwardAppearanceMethods())
    for (ViewController* c : childrenShownWithThis()) c->endAppearanceTransition();
}

void ViewController::completeModalTransition() {
  if (!modalPending_) return;
  auto pending = modalPending_;
  // Cleared before finish runs, so a callback in it that comes back here does not run it twice,
  // and one that starts a new transition does not have it wiped afterwards. The local pointer
  // keeps the closure alive meanwhile.
  modalPending_.reset();
  if (pending->timer) RunLoop::main().cancel(pending->timer);
  if (pending->finish) pending->finish();
}

namespace {

// Resigns the first responder inside the view, and takes the keyboard down if an input inside it still
// holds it (one that refused to resign).
void resignCoveredInput(View& covered) {
  covered.endEditing(true);
  auto& keyboard = Keyboard::shared();
  if (View* input = keyboard.input(); input && input->isDescendantOfView(&covered)) keyboard.hide(input);
}

}  // namespace

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           Block completion) {
  if (!checkMainThread("ViewController::presentViewController") || !controller) return;
  // Climbs to the outermost parent, then to the topmost presented controller. If A is a child of N
  // and N already presents B, a call on A presents from B.
  ViewController* presenter = this;
  while (presenter->parent_) presenter = presenter->parent_;
  while (presenter->presented_) presenter = presenter->presented_.get();
  presenter->completeModalTransition();
  // presenting_ is cleared only when a dismissal finishes, so a controller still sliding out is
  // refused as well. A refused call changes no links and does not run the completion.
  if (controller->presenting_ || controller->parent_) {
    logError("ViewController::presentViewController", "%s is already shown", controller->className().c_str());
    return;
  }
  Window* window = presenter->isViewLoaded() ? presenter->view_->window() : nullptr;
  if (!window) window = Window::keyWindow();
  if (!window) {
    logError("ViewController::presentViewController", "no window to present %s in", controller->className().c_str());
    return;
  }
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  // The covered screen stops editing: its keyboard goes, so nothing of it stays above the presented one.
  if (presenter->isViewLoaded()) resignCoveredInput(*presenter->view_);
  // The links are set before this load, so viewDidLoad already runs as a presented controller.
  auto view = controller->view();
  Rect frame = Screen::mainScreen().applicationFrame();
  presenter->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  window->addSubview(view);
  double duration = animated && Animations::areAnimationsEnabled() ? kModalDuration : 0;
  if (duration > 0) {
    // The start place is set outside any animation, so that only the move up is animated. A frame
    // at y 20 with height 460 starts at y 480, directly below its final place.
    Animations::performWithoutAnimation([&] { view->setFrame(frame.offsetBy(0, frame.height())); });
    Animations::animateWithDuration(duration, 0, 0, [&] { view->setFrame(frame); }, nullptr);
  } else {
    view->setFrame(frame);
  }
  auto pending = std::make_shared<Pending>();
  // The closure is stored in the presenter's own modalPending_; a strong pointer to the presenter
  // would make a cycle that keeps it alive until the transition ends.
  std::weak_ptr<ViewController> weakPresenter = presenter->sharedController();
  std::weak_ptr<ViewController> weakPresented = controller;
  pending->finish = [weakPresenter, weakPresented, completion] {
    auto presenter = weakPresenter.lock();
    auto presented = weakPresented.lock();
    if (presented) presented->endAppearanceTransition();
    if (presenter) {
      presenter->endAppearanceTransition();
      // The covered screen leaves the window, as a full-screen presentation does, the window's root
      // included; dismissing puts it back.
      if (presenter->isViewLoaded() && !presenter->isOnScreen() && presenter->view_->superview() &&
          presenter->parent_ == nullptr && presenter->view_->window())
        presenter->view_->removeFromSuperview();
    }
    if (completion) completion();
  };
  presenter->modalPending_ = pending;
  std::weak_ptr<Pending> weakPending = pending;
  auto run = [weakPresenter, weakPending] {
    auto presenter = weakPresenter.lock();
    auto p = weakPending.lock();
    // A timer acts only for the transition it was made for; if that was completed early or
    // replaced, it does nothing.
    if (!presenter || !p || presenter->modalPending_ != p) return;
    // This timer is the one now firing, so it is zeroed to keep completeModalTransition from
    // cancelling it.
    p->timer = 0;
    presenter->completeModalTransition();
  };
  // Even without animation the end is posted, not called here, so the did-appear calls and the
  // completion normally come after this method returns.
  pending->timer = duration > 0 ? RunLoop::main().postTransitionEndAfter(duration, run)
                                : RunLoop::main().postAfter(0, run);
}

void ViewController::dismissViewControllerAnimated(bool animated, Block completion) {
  if (!checkMainThread("ViewController::dismissViewControllerAnimated")) return;
  ViewController* presenter = this;
  if (!presented_) {
    // With nothing presented by this controller itself, its outermost parent decides. If N
    // presents B, a call on B or on a child of B finds N through presenting_, and a call on a
    // child of N finds N through presented_.
    ViewController* top = this;
    while (top->parent_) top = top->parent_;
    presenter = top->presented_ ? top : top->presenting_;
  }
  if (!presenter || !presenter->presented_) return;
  // A presentation still sliding in is settled first: its did-appear calls and completion run
  // before the disappearing starts, and its pending end is not lost when modalPending_ is replaced
  // below.
  presenter->completeModalTransition();
  std::shared_ptr<ViewController> presented = presenter->presented_;
  // A screen presented on top of the dismissed one goes with it.
  if (presented->presented_) {
    // Settling the upper presentation first gives its controller viewDidAppear before the
    // viewWillDisappear that follows. It then goes without animation, both halves in one step.
    presented->completeModalTransition();
    auto above = presented->presented_;
    above->beginAppearanceTransition(false, false);
    if (above->isViewLoaded()) above->view_->removeFromSuperview();
    above->endAppearanceTransition();
    above->presenting_ = nullptr;
    presented->presented_.reset();
  }
  Window* window = presented->isViewLoaded() ? presented->view_->window() : Window::keyWindow();
  presented->beginAppearanceTransition(false, animated);
  presenter->beginAppearanceTransition(true, animated);
  // The end of the presentation took the covered view out of the window. It goes back beneath the
  // presented one, so the slide down uncovers it.
  if (window && presenter->isViewLoaded() && !presenter->view_->superview()) {
    window->insertSubviewBelowSubview(presenter->view_, presented->view_.get());
  }
  double duration = animated && Animations::areAnimationsEnabled() ? kModalDuration : 0;
  if (duration > 0 && presented->isViewLoaded()) {
    auto v = presented->view_;
    Rect f = v->frame();
    Animations::animateWithDuration(duration, 0, 0, [&] { v->setFrame(f.offsetBy(0, f.height())); }, nullptr);
  }
  auto pending = std::make_shared<Pending>();
  std::weak_ptr<ViewController> weakPresenter = presenter->sharedController();
  // Holds the dismissed controller strongly, so it and its view last until the slide ends even
  // though the presenter drops it here.
  pending->finish = [weakPresenter, presented, completion] {
    if (presented->isViewLoaded()) presented->view_->removeFromSuperview();
    presented->endAppearanceTransition();
    presented->presenting_ = nullptr;
    auto presenter = weakPresenter.lock();
    if (presenter) {
      // Drops the link only if it still names this controller; viewDidDisappear, called just
      // above, may have changed it.
      if (presenter->presented_ == presented) presenter->presented_.reset();
      presenter->endAppearanceTransition();
    }
    if (completion) completion();
  };
  presenter->modalPending_ = pending;
  std::weak_ptr<Pending> weakPending = pending;
  auto run = [weakPresenter, weakPending] {
    auto p = weakPending.lock();
    auto presenter = weakPresenter.lock();
    if (!presenter || !p || presenter->modalPending_ != p) return;
    p->timer = 0;
    presenter->completeModalTransition();
  };
  pending->timer = RunLoop::main().postTransitionEndAfter(duration, run);
}

// Touches pass from the controller to what holds its view; while the view is in no superview they
// go to the parent controller, or end here without one.
Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  return parent_;
}

}  // namespace platform
