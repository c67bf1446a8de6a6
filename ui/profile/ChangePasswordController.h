#pragma once
// The password change screen, where the signed-in user types a new password twice to change his account's password.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

// The password change of the signed-in account: the new password typed twice, checked against the
// password rules on the phone, and only its SHA-1 digest sent to the account service. Portrait only.
class ChangePasswordController : public platform::ViewController, public Kivo2NavigationHooks {
 public:
  ChangePasswordController();
  ~ChangePasswordController() override;
  std::string className() const override { return "ChangePasswordController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void onShowPassword();
  void onSubmitButtonPressed();
  void onChangePasswordAck(int64_t result);
  // nullopt when the password is acceptable, else the message to show. Lengths and characters are counted
  // in UTF-16 units; the first rule broken gives the message.
  static std::optional<std::string> verifyPassword(const std::optional<std::string>& password);

  bool shouldShowPassword() const { return shouldShowPassword_; }

  static constexpr size_t kMinLength = 6;
  static constexpr size_t kMaxLength = 20;
  static constexpr const char* kShownImage = "icon_selfsetting_fx.png";
  static constexpr const char* kHiddenImage = "icon_selfsetting_fx1.png";
  static constexpr const char* kInputBackground = "profile_input_bg.png";
  // The account service's change request carries this fixed verification code.
  static constexpr const char* kVerifyCode = "verify";

  // Outlets the layout connects.
  std::shared_ptr<platform::TextField> passwordTextField;
  std::shared_ptr<platform::TextField> repeatPasswordTextField;
  std::shared_ptr<platform::Button> submitButton;
  std::shared_ptr<platform::Button> showPasswordButton;

 private:
  bool shouldShowPassword_ = false;
};
