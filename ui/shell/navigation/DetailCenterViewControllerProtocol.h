#pragma once
// The side deck's contract with its tab screens: what a tab brings and its requests to the centre.
#include <memory>

#include "platform/ui/ViewController.h"

// The side deck's contract with its tab screens, short enough for the screens to include: what a tab brings,
// its appearance hooks, and its requests to the centre.

// What a tab screen of the centre brings: itself, and the screens it shows beside it in the drawer's left
// and right sides with their widths (none and 0 for a side it does not use).
struct DetailCenterInfo {
  std::shared_ptr<platform::ViewController> centerViewController;
  std::shared_ptr<platform::ViewController> leftViewController;
  std::shared_ptr<platform::ViewController> rightViewController;
  float leftViewWidth = 0;
  float rightViewWidth = 0;
};

// Adopted by tab screens: what they bring, and when they come and go as the centre switches tabs.
class DetailCenterViewControllerProtocol {
 public:
  virtual ~DetailCenterViewControllerProtocol() = default;
  virtual DetailCenterInfo detailCenterInfo() = 0;
  virtual void leftSideBarWillOpen() {}
  virtual void centerViewWillAppear() {}
  virtual void centerViewDidAppear() {}
  virtual void centerViewWillDisappear() {}
  virtual void centerViewDidDisappear() {}
};

// Requests of tab screens to the centre: open or close a side, hide or show the bottom bar.
class KivoSideBarToggleDelegate {
 public:
  virtual ~KivoSideBarToggleDelegate() = default;
  virtual void onOpenLeftSideBarRequestedBy(platform::ViewController* /*requester*/) {}
  virtual void onCloseLeftSideBarRequestedBy(platform::ViewController* /*requester*/) {}
  virtual void onOpenRightSideBarRequestedBy(platform::ViewController* /*requester*/) {}
  virtual void onCloseRightSideBarRequestedBy(platform::ViewController* /*requester*/) {}
};
class KivoCenterBarToggleDelegate {
 public:
  virtual ~KivoCenterBarToggleDelegate() = default;
  virtual void showCenterBarRequestedBy(platform::ViewController* requester, bool animated) = 0;
  virtual void hideCenterBarRequestedBy(platform::ViewController* requester, bool animated) = 0;
};
