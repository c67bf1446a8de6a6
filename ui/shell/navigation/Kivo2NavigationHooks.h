#pragma once
// What a screen answers to the application's navigation controller (its back veto and bar wishes), and the copying
// of navigation items.
#include <memory>

#include "platform/foundation/Object.h"
#include "platform/ui/ViewController.h"

// A screen tells its container that its navigation item changed (the container copies it onto its own).
class Kivo2NavigationItemDelegate {
 public:
  virtual ~Kivo2NavigationItemDelegate() = default;
  virtual void viewControllerDidUpdatedNavigationItem(platform::ViewController& viewController) = 0;
};

// What a screen answers to the application's navigation controller. A screen adds this as a second base
// and overrides what it needs; a screen without it gets these defaults.
class Kivo2NavigationHooks {
 public:
  virtual ~Kivo2NavigationHooks() = default;
  // YES keeps the navigation bar hidden while this screen is on top.
  virtual bool shouldHideNavigationBar() { return false; }
  // Asked when the back button is tapped; NO keeps the screen.
  virtual bool willPerformPopAction() { return true; }
  // YES: no pan to go back from this screen.
  virtual bool forbiddenRightSlidingBack() { return false; }
  // A pan to go back begins (the keyboard is already away): put away the screen's own input.
  virtual void willBeginRightSlidingBack();
  // After this screen was popped by a pop or a pop to the root.
  virtual void didPerformPopAction() {}

  // The screen's container, not owned; yields it only while it lives and adopts the delegate interface.
  Kivo2NavigationItemDelegate* navigationItemDelegate() const;
  void setNavigationItemDelegate(const std::shared_ptr<platform::Object>& delegate) { itemDelegate_ = delegate; }

  // The hooks of a screen: its own, or the defaults.
  static Kivo2NavigationHooks& of(platform::ViewController* viewController);

 private:
  std::weak_ptr<platform::Object> itemDelegate_;
};

// Copies another screen's navigation item onto this screen's (title, title view, prompt, the hides-back-
// button flag, left and right items) and shows it when this screen is the top of a navigation stack.
void copyNavigationItemFrom(platform::ViewController& self, platform::ViewController& other);
