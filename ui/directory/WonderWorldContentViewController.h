#pragma once
// The contract between the live world and its per-category content screens, and what a content screen asks of the
// live world (sliding into full-screen mode and out).
#include <memory>

class LiveCategory;
class WonderWorldContentViewControllerProtocol;

// What a content screen of the live world asks of its container: to slide into full-screen mode by an
// offset of the content, and out of it again.
class WonderWorldContentViewControllerDelegate {
 public:
  virtual ~WonderWorldContentViewControllerDelegate() = default;
  virtual void contentViewControllerRequestToEnterFullScreenMode(WonderWorldContentViewControllerProtocol& /*content*/,
                                                                 unsigned /*yOffset*/) {}
  virtual void contentViewControllerRequestToExitFullScreenMode(WonderWorldContentViewControllerProtocol& /*content*/) {}
};

// The contract of a content screen of the live world. A content screen is a platform::ViewController that
// also derives from this class; the live world accepts nothing else in its registry.
class WonderWorldContentViewControllerProtocol {
 public:
  virtual ~WonderWorldContentViewControllerProtocol() = default;
  // Shows the category the hall has chosen.
  virtual void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) = 0;
  // The container, not owned; null clears it.
  virtual void setWonderWorldContentViewControllerDelegate(WonderWorldContentViewControllerDelegate* delegate) {
    setDelegate(delegate);
  }
  WonderWorldContentViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(WonderWorldContentViewControllerDelegate* delegate) { delegate_ = delegate; }

 private:
  WonderWorldContentViewControllerDelegate* delegate_ = nullptr;
};
