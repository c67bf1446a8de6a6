#pragma once
// The live hall's content area (the live world): it shows the content screen registered for the chosen category and
// slides into full-screen mode as its lists are dragged.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/ui/Animation.h"
#include "platform/ui/ViewController.h"
#include "ui/directory/WonderWorldContentViewController.h"
#include "ui/shell/navigation/DetailCenterViewControllerProtocol.h"

// A kind of content screen as the live world's registry holds it: a name, how to make one, and what it is.
// Only a kind that makes view controllers conforming to the content-screen contract is accepted.
struct WonderWorldContentClass {
  std::string name;
  std::function<std::shared_ptr<platform::Object>()> make;
  bool isViewController = false;
  bool conformsToContentProtocol = false;

  template <class T>
  static WonderWorldContentClass of(std::string name) {
    WonderWorldContentClass c;
    c.name = std::move(name);
    if constexpr (std::is_base_of_v<platform::Object, T> && std::is_default_constructible_v<T>)
      c.make = [] { return std::static_pointer_cast<platform::Object>(std::make_shared<T>()); };
    c.isViewController = std::is_base_of_v<platform::ViewController, T>;
    c.conformsToContentProtocol = std::is_base_of_v<WonderWorldContentViewControllerProtocol, T>;
    return c;
  }
};

// The content area of the live hall: one fresh content screen per category shown, picked by the category's
// id, and the full-screen mode the content screens ask for as their lists are dragged (the world slides up
// by the screen's amount and the deck's bottom bar hides, in 0.4 s animations).
class WonderWorldViewController : public platform::ViewController,
                                  public WonderWorldContentViewControllerDelegate,
                                  public platform::AnimationDelegate {
 public:
  static constexpr double kFullScreenAnimationSeconds = 0.4;
  static constexpr const char* kEnterFullScreenAnimation = "EnterFullScreenAnimation";
  static constexpr const char* kExitFullScreenAnimation = "ExitFullScreenAnimation";

  WonderWorldViewController();
  ~WonderWorldViewController() override;
  std::string className() const override { return "WonderWorldViewController"; }
  void loadView() override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  void registerWonderWorldViewControllerClass(const WonderWorldContentClass& cls, uint32_t categoryId);
  static bool isValidContentViewControllerClass(const WonderWorldContentClass& cls);
  // The kind registered for an id (the default content screen when none is).
  WonderWorldContentClass contentClassForCategoryId(int64_t categoryId) const;

  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category);
  // Leaves full-screen mode at once, without animation.
  void exitFullScreenMode();

  void contentViewControllerRequestToEnterFullScreenMode(WonderWorldContentViewControllerProtocol& content,
                                                         unsigned yOffset) override;
  void contentViewControllerRequestToExitFullScreenMode(
      WonderWorldContentViewControllerProtocol& content) override;
  void animationDidStop(const std::string& name, bool finished, void* context) override;

  KivoCenterBarToggleDelegate* centerBarToggleDelegate() const { return centerBarToggleDelegate_; }
  void setCenterBarToggleDelegate(KivoCenterBarToggleDelegate* delegate) {
    centerBarToggleDelegate_ = delegate;
  }

  const std::shared_ptr<LiveCategory>& liveCategory() const { return liveCategory_; }
  const std::shared_ptr<platform::ViewController>& currentContentViewController() const { return current_; }
  bool isAnimating() const { return isAnimating_; }
  bool isFullScreen() const { return isFullScreen_; }
  const platform::Rect& restoreFrame() const { return restoreFrame_; }

  // Outlet of the layout: where the content screen's view goes.
  std::shared_ptr<platform::View> container;

 private:
  bool isCurrent(const WonderWorldContentViewControllerProtocol& content) const;
  WonderWorldContentViewControllerProtocol* currentContent() const;
  void releaseContent();

  std::shared_ptr<LiveCategory> liveCategory_;
  std::shared_ptr<platform::ViewController> current_;
  std::map<uint32_t, WonderWorldContentClass> contentViewControllerClassDictionary_;
  platform::Rect restoreFrame_;
  bool isAnimating_ = false;
  bool isFullScreen_ = false;
  KivoCenterBarToggleDelegate* centerBarToggleDelegate_ = nullptr;
};
