#pragma once
// The screen object every screen of the application derives from: its view loaded on first use, its
// appearance calls, modal presentation, the navigation item and the orientations it allows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/View.h"

namespace platform {

class NavigationController;
class BarButtonItem;

// What the navigation bar shows for a screen.
class NavigationItem {
 public:
  std::string title;
  std::shared_ptr<View> titleView;
  std::string prompt;
  bool hidesBackButton = false;
  std::shared_ptr<BarButtonItem> leftBarButtonItem;
  std::shared_ptr<BarButtonItem> rightBarButtonItem;
  std::shared_ptr<BarButtonItem> backBarButtonItem;
  void setHidesBackButton(bool hides, bool /*animated*/) { hidesBackButton = hides; }
};

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

// A screen. Its view is made on first use: by loadView, which loads the named layout (the class's name
// when none is given) or makes a plain view; viewDidLoad follows. A memory warning unloads the view of a
// screen that is not on screen, and the next use loads it again.
class ViewController : public Responder {
 public:
  ViewController();
  explicit ViewController(std::string layoutName);
  ~ViewController() override;
  std::string className() const override { return "ViewController"; }
  std::shared_ptr<ViewController> sharedController();

  const std::shared_ptr<View>& view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  const std::string& nibName() const { return layoutName_; }

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillUnload() {}
  virtual void viewDidUnload() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  // Before the view lays out its subviews in a layout pass: after its size changed, or when it or a
  // subview was added or asked for a layout (setNeedsLayout), once it is in a window.
  virtual void viewWillLayoutSubviews() {}
  virtual void didReceiveMemoryWarning();

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  NavigationItem& navigationItem() { return navigationItem_; }
  NavigationController* navigationController() const;
  bool hidesBottomBarWhenPushed = false;
  // The screen's view lies over the whole screen, under the status bar too, where a container (a navigation
  // controller) lays it out, instead of in the room the container gives its screens.
  bool wantsFullScreenLayout = false;

  // Child screens.
  ViewController* parentViewController() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
  virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

  // Appearance: will/did appear and disappear run once per change; children shown with this screen follow.
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  Appearance appearance() const { return appearance_; }
  bool isOnScreen() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

  // Modal presentation, from any screen: the topmost screen of this one's family presents.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated, Block completion = nullptr);
  void dismissViewControllerAnimated(bool animated, Block completion = nullptr);
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }
  // The duration of a modal slide.
  static constexpr double kModalDuration = 0.4;

  // Orientation: portrait only unless a screen says otherwise.
  virtual bool shouldAutorotate() const { return false; }
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
    return o == InterfaceOrientation::Portrait;
  }
  InterfaceOrientation interfaceOrientation() const { return InterfaceOrientation::Portrait; }

  Responder* nextResponder() const override;

 protected:
  // The children that appear and disappear with this screen (all whose views are inside its view).
  virtual std::vector<ViewController*> childrenShownWithThis();
  // Finishes a modal or other transition still running (before another starts).
  void completeModalTransition();

 private:
  void memoryWarning();
  std::string layoutName_;
  std::shared_ptr<View> view_;
  std::string title_;
  NavigationItem navigationItem_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  Appearance appearance_ = Appearance::Disappeared;
  bool loading_ = false;
  bool lastAnimated_ = false;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  struct Pending {
    uint64_t timer = 0;
    Block finish;
  };
  std::shared_ptr<Pending> modalPending_;
};

}  // namespace platform
