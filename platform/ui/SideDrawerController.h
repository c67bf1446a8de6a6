#pragma once
// The container whose centre screen slides aside to show a left or right screen behind it, which the shell's
// side deck uses for the hub and its menus.
#include <functional>
#include <memory>

#include "platform/core/Types.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ViewController.h"

namespace platform {

enum class DrawerSide { None, Left, Right };

class SideDrawerController;

// Told of the drawer's sides; a child screen implementing it is told as well when the drawer says so.
class SideDrawerDelegate {
 public:
  virtual ~SideDrawerDelegate() = default;
  virtual bool drawerShouldOpenSide(SideDrawerController& /*drawer*/, DrawerSide /*side*/) { return true; }
  virtual void drawerWillOpenSide(SideDrawerController& /*drawer*/, DrawerSide /*side*/, bool /*animated*/) {}
  virtual void drawerDidOpenSide(SideDrawerController& /*drawer*/, DrawerSide /*side*/) {}
  virtual void drawerDidCloseSide(SideDrawerController& /*drawer*/, DrawerSide /*side*/) {}
};

// A centre screen that slides aside to show a left or right screen behind it, leaving a ledge of the centre
// in view. While a side is open the centre takes no touches and a tap on it closes the side.
class SideDrawerController : public ViewController {
 public:
  SideDrawerController(std::shared_ptr<ViewController> center, std::shared_ptr<ViewController> left,
                       std::shared_ptr<ViewController> right);
  ~SideDrawerController() override;
  std::string className() const override { return "SideDrawerController"; }
  static constexpr double kOpenDuration = 0.3;

  ViewController* centerController() const { return center_.get(); }
  void setCenterController(std::shared_ptr<ViewController> center);
  ViewController* leftController() const { return left_.get(); }
  void setLeftController(std::shared_ptr<ViewController> left);
  ViewController* rightController() const { return right_.get(); }
  void setRightController(std::shared_ptr<ViewController> right);

  float leftLedge = 44;
  float rightLedge = 44;
  DrawerSide openSide() const { return openSide_; }
  bool isAnimating() const { return pending_ != 0; }
  // Opens a side (closing the other first); answers false when there is no such side or it may not open.
  bool openSide(DrawerSide side, bool animated, Block completion = nullptr);
  void closeSide(bool animated, Block completion = nullptr);
  void toggleSide(DrawerSide side, bool animated);

  SideDrawerDelegate* delegate() const { return delegate_; }
  void setDelegate(SideDrawerDelegate* delegate) { delegate_ = delegate; }
  // Also tells child screens that implement the delegate.
  bool delegatesToChildren = false;
  PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }
  // As a screen of a navigation controller, the drawer shows its centre's title and bar items.
  bool navigationIntegrated = false;
  void syncNavigationItem();

  void loadView() override;
  void viewWillAppear(bool animated) override;

 protected:
  std::vector<ViewController*> childrenShownWithThis() override;

 private:
  template <class F>
  void tell(F call);
  void install(std::shared_ptr<ViewController>& slot, std::shared_ptr<ViewController> controller);
  void placeCenter(float x);
  float openX(DrawerSide side) const;
  void handlePan(PanGestureRecognizer& pan);
  void finish();
  std::shared_ptr<ViewController> center_, left_, right_;
  DrawerSide openSide_ = DrawerSide::None;
  SideDrawerDelegate* delegate_ = nullptr;
  std::shared_ptr<View> centerContainer_;
  std::shared_ptr<View> tapGuard_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  float panStartX_ = 0;
  uint64_t pending_ = 0;
  Block pendingFinish_;
};

}  // namespace platform
