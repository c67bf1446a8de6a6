#pragma once
// The application's one navigation stack, with its own bar and back buttons and the drag to the right by which the
// user goes back.
#include <memory>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/NavigationController.h"
#include "ui/shell/navigation/FlipBoardView.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"
#include "ui/shell/navigation/NavigationTransitionView.h"

// How a screen lay when another was pushed over it: what the pan to go back shows of it.
struct NavigationViewState {
  platform::Rect viewFrame;                               // the container that held its view
  std::shared_ptr<platform::Image> navigationBarSnapshot;  // nullptr when the bar was hidden
  platform::Rect navigationBarFrame;                      // zero when the bar was hidden
};

// The application's one navigation stack. On top of the platform controller it has its own bar, gives
// every pushed screen a back button, hides the bar for screens that ask (sliding the whole view in when
// the bar state changes), lets screens veto or observe going back (Kivo2NavigationHooks), and lets a
// rightward drag move the top screen aside over a picture of the previous one, then pop or roll back.
class Kivo2NavigationController : public platform::NavigationController,
                                  public platform::GestureRecognizerDelegate,
                                  private platform::TransitionDelegate {
 public:
  explicit Kivo2NavigationController(std::shared_ptr<platform::ViewController> root);
  ~Kivo2NavigationController() override;
  std::string className() const override { return "Kivo2NavigationController"; }

  void loadView() override;

  void pushViewController(const std::shared_ptr<platform::ViewController>& controller, bool animated) override;
  std::shared_ptr<platform::ViewController> popViewControllerAnimated(bool animated) override;
  std::vector<std::shared_ptr<platform::ViewController>> popToRootViewControllerAnimated(bool animated) override;
  std::vector<std::shared_ptr<platform::ViewController>> popToViewController(const platform::ViewController* controller,
                                                                             bool animated) override;

  platform::ViewController* rootViewController() const;
  platform::ViewController* currentViewController() const;
  platform::ViewController* previousViewController() const;

  // The back button's action: pops, animated, unless the top screen vetoes it.
  void goback();
  // Cancels a running drag (an alert or sheet is about to show).
  void stopAnyGestures();
  bool shouldAutorotate() const override { return false; }

  // The finishing slides of a drag.
  void popViewControllerFlip() { popViewControllerFlipWithCompletion(nullptr); }
  void popViewControllerFlipWithCompletion(platform::Block completion);
  void rollBackViewController();

  // State, for the screens that build on it and for tests.
  const std::vector<NavigationViewState>& viewStateStack() const { return viewStateStack_; }
  FlipBoardView* flipBoardView() const { return flipBoardView_.get(); }
  NavigationTransitionView* transitionView() const { return transitionView_.get(); }
  platform::ImageView* leftShadowImage() const { return leftShadowImage_.get(); }
  platform::PanGestureRecognizer* panGestureRecognizer() const { return panGestureRecognizer_.get(); }
  bool animationInProgress() const { return animationInProgress_; }
  float percentageOffsetFromLeft() const { return percentageOffsetFromLeft_; }

  static constexpr double kSlideDuration = 0.3;
  static constexpr float kFlickVelocity = 101;  // points a second at which the direction decides
  static constexpr float kRestScale = 0.95f;
  static constexpr float kRestMaskAlpha = 0.75f;
  static constexpr const char* kBackButtonImage = "fanhui.png";
  static constexpr const char* kLeftShadowImage = "touying_left.png";
  static constexpr const char* kPushTransitionKey = "Kivo2NavigationPushTransition";

  // GestureRecognizerDelegate
  bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                           const platform::Touch& touch) override;
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer&, platform::GestureRecognizer&) override {
    return false;
  }

 private:
  // TransitionDelegate
  void animationDidStart(platform::Transition& transition) override;
  void animationDidStop(platform::Transition& transition, bool finished) override;

  void performPushTransition(platform::TransitionSubtype subtype);
  void prepareForDrag();
  void gestureRecognizerDidPan(platform::PanGestureRecognizer& recognizer);
  void completeSlidingAnimationWithOffset(float remaining);
  void completeSlidingAnimationWithDirection(int direction);
  // Puts the board and the transition view away and gives the content back to the controller's view.
  void putAwayDragViews();

  std::shared_ptr<FlipBoardView> flipBoardView_;
  std::shared_ptr<NavigationTransitionView> transitionView_;
  std::shared_ptr<platform::ImageView> leftShadowImage_;
  platform::Point panOrigin_;
  bool animationInProgress_ = false;
  float percentageOffsetFromLeft_ = 1;
  std::vector<NavigationViewState> viewStateStack_;
  std::shared_ptr<platform::PanGestureRecognizer> panGestureRecognizer_;
  std::vector<std::weak_ptr<platform::Transition>> transitions_;
};
