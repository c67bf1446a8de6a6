/*
 * Swaps content screens as the category changes and runs the full-screen mode they ask for. A
 * reload leaves full-screen mode, releases the old screen, makes a new one from the registry,
 * places its view and only then hands it the category. Requests come back through the delegate
 * link and count only when they come from the current screen. Two flags guard the mode: one is set
 * while an animation runs, the other once the world is full screen, and animationDidStop moves
 * them on when an animation ends.
 */
#include "ui/directory/WonderWorldViewController.h"

#include "platform/core/Log.h"
#include "service/im/model/LoginUtils.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/directory/WonderWorldDefaultContentViewController.h"
#include "ui/directory/WonderWorldEducationContentViewController.h"
#include "ui/directory/WonderWorldNeoRecommendContentViewController.h"
#include "ui/directory/WonderWorldStrangeViewController.h"

WonderWorldViewController::WonderWorldViewController() {
  // The content screens by category id, in this order; any id not here gets the default content screen.
  registerWonderWorldViewControllerClass(
      WonderWorldContentClass::of<WonderWorldEducationContentViewController>("WonderWorldEducationContentViewController"),
      1007);
  for (uint32_t timeline : {1008u, 1009u, 1010u})
    registerWonderWorldViewControllerClass(WonderWorldContentClass::of<WonderWorldNeoRecommendContentViewController>(
                                               "WonderWorldNeoRecommendContentViewController"),
                                           timeline);
  registerWonderWorldViewControllerClass(
      WonderWorldContentClass::of<WonderWorldStrangeViewController>("WonderWorldStrangeViewController"), 100);
}

WonderWorldViewController::~WonderWorldViewController() {
  // The content screen is shared and may outlive this object, so its pointer back is cleared.
  if (auto* content = currentContent()) content->setWonderWorldContentViewControllerDelegate(nullptr);
}

void WonderWorldViewController::loadView() {
  // The layouts are registered before the base class loads the view, so that they are there to be
  // found by then.
  registerDirectoryLayouts();
  ViewController::loadView();
}

void WonderWorldViewController::viewWillDisappear(bool) {
  // Goes through the ordinary animated exit, which does nothing when the world is not in
  // full-screen mode.
  if (auto* content = currentContent()) contentViewControllerRequestToExitFullScreenMode(*content);
}

void WonderWorldViewController::viewDidUnload() {
  container.reset();
  releaseContent();
}

// A kind that fails the check is dropped silently, and its id keeps what it had. Registering an id
// again replaces the earlier kind.
void WonderWorldViewController::registerWonderWorldViewControllerClass(const WonderWorldContentClass& cls,
                                                                       uint32_t categoryId) {
  if (isValidContentViewControllerClass(cls)) contentViewControllerClassDictionary_[categoryId] = cls;
}

bool WonderWorldViewController::isValidContentViewControllerClass(const WonderWorldContentClass& cls) {
  return cls.make && cls.isViewController && cls.conformsToContentProtocol;
}

WonderWorldContentClass WonderWorldViewController::contentClassForCategoryId(int64_t categoryId) const {
  // The range check comes before the cast, which would otherwise wrap: 4294968304 would turn into
  // 1008 and pick the timeline screen. Out-of-range ids, such as -1, get the default screen.
  if (categoryId >= 0 && categoryId <= UINT32_MAX) {
    auto it = contentViewControllerClassDictionary_.find(static_cast<uint32_t>(categoryId));
    if (it != contentViewControllerClassDictionary_.end() && isValidContentViewControllerClass(it->second))
      return it->second;
  }
  return WonderWorldContentClass::of<WonderWorldDefaultContentViewController>(
      "WonderWorldDefaultContentViewController");
}

// Casts across from the view controller to its protocol side; with no current screen the result is
// null.
WonderWorldContentViewControllerProtocol* WonderWorldViewController::currentContent() const {
  return dynamic_cast<WonderWorldContentViewControllerProtocol*>(current_.get());
}

// Compares identity, so a late request from a screen already replaced is ignored.
bool WonderWorldViewController::isCurrent(const WonderWorldContentViewControllerProtocol& content) const {
  return current_ && currentContent() == &content;
}

void WonderWorldViewController::releaseContent() {
  if (!current_) return;
  if (auto* content = currentContent()) content->setWonderWorldContentViewControllerDelegate(nullptr);
  // The view is asked for only if it is loaded, as view() would otherwise load it just to remove
  // it.
  if (current_->isViewLoaded()) current_->view()->removeFromSuperview();
  current_.reset();
}

void WonderWorldViewController::reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) {
  liveCategory_ = category;
  if (current_) {
    // The exit must come before the release, because a request from a screen that is no longer
    // current is refused.
    if (auto* content = currentContent()) contentViewControllerRequestToExitFullScreenMode(*content);
    releaseContent();
  }
  // A null category and one without an id both become -1, which leads to the default content
  // screen.
  const int64_t id = category ? category->cateId().value_or(-1) : -1;
  auto made = contentClassForCategoryId(id).make();
  auto screen = std::dynamic_pointer_cast<platform::ViewController>(made);
  auto* content = dynamic_cast<WonderWorldContentViewControllerProtocol*>(screen.get());
  if (!screen || !content) {
    logError(__func__, "no content screen for category %lld", static_cast<long long>(id));
    return;
  }
  const auto& holder = container ? container : view();
  auto& contentView = screen->view();
  contentView->setFrame(holder->bounds());
  contentView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  holder->addSubview(contentView);
  // The screen is made current and given its delegate before it loads the category; a full-screen
  // request sent during that load would otherwise find no delegate or be refused by isCurrent.
  current_ = screen;
  content->setWonderWorldContentViewControllerDelegate(this);
  content->reloadWithLiveCategory(category);
}

void WonderWorldViewController::contentViewControllerRequestToEnterFullScreenMode(
    WonderWorldContentViewControllerProtocol& content, unsigned yOffset) {
  // A request is refused while an animation runs or when the mode is already on. This also keeps
  // repeated drag reports from sliding the world up again and from saving a moved frame as the one
  // to restore.
  if (!isCurrent(content) || !LoginUtils::needAnimation() || isAnimating_ || isFullScreen_) return;
  isAnimating_ = true;
  restoreFrame_ = view()->frame();
  if (centerBarToggleDelegate_) centerBarToggleDelegate_->hideCenterBarRequestedBy(this, true);
  using platform::Animations;
  Animations::beginAnimations(kEnterFullScreenAnimation);
  Animations::setAnimationDuration(kFullScreenAnimationSeconds);
  Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  Animations::setAnimationDelegate(this);
  platform::Rect frame = view()->frame();
  // The top moves up and the height grows by the same amount, so the bottom edge stays put: y 0
  // and height 400 with offset 72 become -72 and 472. With offset 0 the frame is unchanged and
  // only the bar is asked to hide.
  frame.origin.y -= static_cast<float>(yOffset);
  frame.size.height += static_cast<float>(yOffset);
  view()->setFrame(frame);
  Animations::commitAnimations();
}

// Works only once the enter animation has finished, since isFullScreen_ is set at its end.
void WonderWorldViewController::contentViewControllerRequestToExitFullScreenMode(
    WonderWorldContentViewControllerProtocol& content) {
  if (!isCurrent(content) || !LoginUtils::needAnimation() || isAnimating_ || !isFullScreen_) return;
  isAnimating_ = true;
  if (centerBarToggleDelegate_) centerBarToggleDelegate_->showCenterBarRequestedBy(this, true);
  using platform::Animations;
  Animations::beginAnimations(kExitFullScreenAnimation);
  Animations::setAnimationDuration(kFullScreenAnimationSeconds);
  Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  Animations::setAnimationDelegate(this);
  platform::Rect frame = view()->frame();
  // Only the top slides back to 0; the height stays stretched until animationDidStop puts back the
  // whole saved frame.
  frame.origin.y = 0;
  view()->setFrame(frame);
  Animations::commitAnimations();
}

// Ends either animation and unlocks further requests; other names are ignored. The finished flag
// is not looked at, so an interrupted animation also completes the change of mode.
void WonderWorldViewController::animationDidStop(const std::string& name, bool, void*) {
  if (name == kEnterFullScreenAnimation) {
    isAnimating_ = false;
    isFullScreen_ = true;
  } else if (name == kExitFullScreenAnimation) {
    isAnimating_ = false;
    // The view may have been unloaded during the animation, and view() would load it again.
    if (isViewLoaded()) view()->setFrame(restoreFrame_);
    isFullScreen_ = false;
  }
}

// Puts the saved frame back directly and changes the flag here, as no stop message follows. Unlike
// the animated exit it asks neither for a current screen nor for needAnimation.
void WonderWorldViewController::exitFullScreenMode() {
  if (!isFullScreen_) return;
  if (centerBarToggleDelegate_) centerBarToggleDelegate_->showCenterBarRequestedBy(this, true);
  view()->setFrame(restoreFrame_);
  isFullScreen_ = false;
}
