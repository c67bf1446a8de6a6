/*
 * Finds the navigation hooks of a screen, with one shared fallback for screens that have none, and
 * copies one screen's navigation item onto another, updating the bar if the receiver is on top.
 */
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

#include "platform/core/Log.h"
#include "platform/ui/NavigationController.h"

void Kivo2NavigationHooks::willBeginRightSlidingBack() {
  logInfo("Kivo2NavigationHooks::willBeginRightSlidingBack", "begin right sliding back");
}

Kivo2NavigationItemDelegate* Kivo2NavigationHooks::navigationItemDelegate() const {
  return dynamic_cast<Kivo2NavigationItemDelegate*>(itemDelegate_.lock().get());
}

Kivo2NavigationHooks& Kivo2NavigationHooks::of(platform::ViewController* viewController) {
  if (auto* hooks = dynamic_cast<Kivo2NavigationHooks*>(viewController)) return *hooks;
  // The defaults keep no state a caller could change: a screen without hooks has no item delegate.
  static Kivo2NavigationHooks defaults;
  // The object is shared by all screens without hooks, so a delegate stored through an earlier
  // call is dropped here before the next caller can see it.
  defaults.itemDelegate_.reset();
  return defaults;
}

void copyNavigationItemFrom(platform::ViewController& self, platform::ViewController& other) {
  platform::NavigationItem& to = self.navigationItem();
  const platform::NavigationItem& from = other.navigationItem();
  to.title = from.title;
  to.titleView = from.titleView;
  to.prompt = from.prompt;
  to.hidesBackButton = from.hidesBackButton;
  to.leftBarButtonItem = from.leftBarButtonItem;
  to.rightBarButtonItem = from.rightBarButtonItem;
  // Comes last so that the bar reads the complete item; a covered screen only receives the values.
  if (auto* nav = self.navigationController(); nav && nav->topViewController() == &self) nav->updateNavigationBar();
}
