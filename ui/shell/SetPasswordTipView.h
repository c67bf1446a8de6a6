#pragma once
// The personal centre's tip inviting an account without a password to set one; its button opens the password change.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// The tip in the personal centre that invites an account without a password to set one. Its content
// comes from the layout resource "SetPasswordTipView"; its button opens the password-change screen.
class SetPasswordTipView : public platform::View {
 public:
  // Made by the layout that holds the tip: loads its own layout and shows the layout's last view.
  explicit SetPasswordTipView(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "SetPasswordTipView"; }

  // The action of the tip's button.
  void setButtonPressed();

  // Opens the password-change screen: makes the screen and pushes it, animated, through the application
  // delegate. Installed by the application's start-up once both exist; until then the button only logs.
  using PasswordChangeOpener = std::function<void()>;
  static void setPasswordChangeOpener(PasswordChangeOpener opener);

  // Registers the layout resource "SetPasswordTipView" unless it is registered.
  static void registerLayouts();
  static constexpr const char* kLayoutName = "SetPasswordTipView";
  // Tags of the layout's parts.
  static constexpr int kTipLabelTag = 1;
  static constexpr int kSetButtonTag = 2;
  // The height of the tip's strip.
  static constexpr float kHeight = 44;
};
