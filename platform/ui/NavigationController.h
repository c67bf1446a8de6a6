#pragma once
// The navigation stack the application's screens are pushed on and popped from, sliding on the platform clock,
// under its bar of the top screen's title, left and right items and back button.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Selector.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace platform {

enum class BarButtonItemStyle { Plain, Bordered, Done };

// A button of a navigation bar or toolbar: a title or a custom view, and an action kept with its target.
class BarButtonItem {
 public:
  BarButtonItem(std::string title, BarButtonItemStyle style, const void* target, Selector action)
      : title(std::move(title)), style(style), target(target), action(std::move(action)) {}
  explicit BarButtonItem(std::shared_ptr<View> customView) : customView(std::move(customView)) {}
  virtual ~BarButtonItem() = default;  // applications make their own kinds of item
  std::string title;
  BarButtonItemStyle style = BarButtonItemStyle::Bordered;
  std::shared_ptr<View> customView;
  const void* target = nullptr;
  Selector action;
  bool enabled = true;
  int tag = 0;
};

class NavigationController;

// The bar over a navigation controller's screens: the top screen's title (or title view), its left and
// right items, and a back button titled after the screen below, made of real subviews.
class NavigationBar : public View {
 public:
  NavigationBar();
  std::string className() const override { return "NavigationBar"; }
  Look<Color> tintColor{*this, Color::rgba(0.44f, 0.53f, 0.64f)};
  int barStyle = 0;
  bool translucent = false;
  Look<std::shared_ptr<Image>> backgroundImage{*this, nullptr};
  // How the top screen's plain title is drawn, and the title colour of items made from a title: the
  // platform's own white bold 20 suits its tinted bar; a bar with a light background sets its own.
  struct TitleTextAttributes {
    Color textColor = Color::whiteColor();
    Font font = Font::boldSystemFontOfSize(20);
  };
  const TitleTextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
  void setTitleTextAttributes(const TitleTextAttributes& attributes);
  // The item shown and the one below it (for the back button), or nullptr.
  void showItems(NavigationItem* top, NavigationItem* below);
  Button* backButton() const { return back_.get(); }
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }
  static constexpr float kHeight = 44;
  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 private:
  std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
  std::shared_ptr<Label> title_;
  std::shared_ptr<Button> back_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<View> left_;
  std::shared_ptr<View> right_;
  std::function<void()> backAction_;
  TitleTextAttributes titleTextAttributes_;
};

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController& /*nav*/, ViewController& /*vc*/, bool /*animated*/) {}
  virtual void didShowViewController(NavigationController& /*nav*/, ViewController& /*vc*/, bool /*animated*/) {}
};

// A stack of screens under a bar. Pushes and pops slide on the platform clock (0.35 s, or the next turn
// when not animated); the covered screen's view leaves the window. Its view holds the bar and a container
// of the top screen's view, which a subclass may move, snapshot or lay something under.
class NavigationController : public ViewController {
 public:
  using BarFactory = std::function<std::shared_ptr<NavigationBar>()>;
  explicit NavigationController(std::shared_ptr<ViewController> root = nullptr, BarFactory barFactory = nullptr);
  ~NavigationController() override;
  std::string className() const override { return "NavigationController"; }
  static constexpr double kTransitionDuration = 0.35;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  ViewController* visibleViewController() const;

  // Virtual so that an application's own controller adds its bookkeeping to every push and pop, whoever
  // asks for it (screens reach their controller as this base).
  virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller,
                                                                           bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

  NavigationBar* navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  View* containerView();
  NavigationControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }
  // Whether a push or pop is still sliding.
  bool isTransitioning() const { return pending_ != nullptr; }
  void updateNavigationBar();

  void loadView() override;

 protected:
  std::vector<ViewController*> childrenShownWithThis() override;
  // Finishes a slide still running.
  void completeTransition();

 private:
  void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to, bool push,
                  bool animated);
  void layoutContent();
  // Where a screen's view rests in the container: its bounds, or the whole screen for a full-screen layout.
  Rect restingFrameOf(const ViewController* screen) const;
  void showTopWithoutTransition();
  BarFactory barFactory_;
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<View> container_;
  bool barHidden_ = false;
  NavigationControllerDelegate* delegate_ = nullptr;
  struct Pending {
    uint64_t timer = 0;
    std::function<void()> finish;
  };
  std::shared_ptr<Pending> pending_;
};

}  // namespace platform
