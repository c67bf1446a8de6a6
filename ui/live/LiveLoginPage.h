#pragma once
// The start-live page for a user not logged in with an account: he goes to login or registration, then on to the
// broadcast.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

// The start-live page for a user without an account login: it sends him to the login or the registration
// and, once an account login succeeds, replaces itself by the broadcast shell.
class LiveLoginPage : public platform::ViewController, public Kivo2NavigationHooks {
 public:
  LiveLoginPage();
  ~LiveLoginPage() override;
  std::string className() const override { return "LiveLoginPage"; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  // The back button goes through onLeftButtonPressed.
  bool willPerformPopAction() override;

  void loginPressed();
  void registerPressed();
  void onLeftButtonPressed();
  void handleLoginSucceeded();

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> loginBtn;
  std::shared_ptr<platform::Button> registerBtn;

  static constexpr const char* kTitle = "开始直播";
};
