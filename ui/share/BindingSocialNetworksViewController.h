#pragma once
// The settings page of social accounts: the user binds or unbinds each social network and sees the bound nickname.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "service/share/WeiboShareEngine.h"

// The settings page of the social accounts: per network a bind button, an unbind button (exactly one of
// them shows) and the bound account's nickname, all read from the share engine at load and after every
// binding or unbinding result. Main thread only.
class BindingSocialNetworksViewController : public platform::ViewController, public WeiboShareDelegate {
 public:
  static constexpr const char* kLayoutName = "BindingSocialNetworksViewController";

  BindingSocialNetworksViewController();
  ~BindingSocialNetworksViewController() override;
  std::string className() const override { return "BindingSocialNetworksViewController"; }
  static void registerLayouts();

  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;

  void onSinaMicrobloggingBindButtonClicked();
  void onSinaMicrobloggingUnbindButtonClicked();
  void onTencentMicrobloggingBindButtonClicked();
  void onTencentMicrobloggingUnbindButtonClicked();
  void onRenrenNetworkBindButtonClicked();
  void onRenrenNetworkUnbindButtonClicked();
  void onQZoneBindButtonClicked();
  void onQZoneUnbindButtonClicked();

  void updateBindStatus();
  void updateTheBindName();

  void LogInFinished(int target) override;
  void LogOutFinished(int target) override;
  void LogOutErrWithResult(const std::optional<platform::Error>& result, int target) override;

  // Outlets, filled by the layout.
  std::shared_ptr<platform::Button> sinaMicrobloggingBindButton, sinaMicrobloggingUnbindButton;
  std::shared_ptr<platform::Label> sinaMicrobloggingStatusLabel;
  std::shared_ptr<platform::Button> tencentMicrobloggingBindButton, tencentMicrobloggingUnbindButton;
  std::shared_ptr<platform::Label> tencentMicroblogginStatusLabel;
  std::shared_ptr<platform::Button> renrenNetworkBindButton, renrenNetworkUnbindButton;
  std::shared_ptr<platform::Label> renrenNetworkStatusLabel;
  std::shared_ptr<platform::Button> qZoneBindButton, qZoneUnbindButton;
  std::shared_ptr<platform::Label> qZoneStatusLabel;
};
