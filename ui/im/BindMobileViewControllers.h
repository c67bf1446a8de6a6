#pragma once
// The phone-binding screens: the user enters his mobile number, then the SMS code sent to it, to bind the number and
// switch phone-book matching on.
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/im/model/PhoneBookModel.h"

// Binding the user's mobile number to the account with an SMS code, then switching phone-book matching
// on (the user preference "1" under the user's "PBK_ENABLE" key). The phone-book model sends the requests
// and keeps the number being bound and the 120 s countdown before a new code may be asked for; these
// screens own the time-outs of their requests and observe each answer only while they wait for it.
//
// Where the flow ends is the aim stored in the model: 0 goes on to the phone-book friends list, 1 comes
// back to the screen that opened the binding.
//
// The number screen. Portrait only; from the layout "BindMobileInputViewController".
class BindMobileInputViewController : public platform::ViewController, public platform::AlertViewDelegate {
 public:
  static constexpr double kRequestTimeoutSeconds = 60;
  static constexpr double kEnableTimeoutSeconds = 30;
  static constexpr int kAlreadyBindAlertTag = 1;
  static constexpr int kPrivacyAlertTag = 2;

  BindMobileInputViewController();
  ~BindMobileInputViewController() override;
  std::string className() const override { return "BindMobileInputViewController"; }

  // Every entry into the binding: stores the aim, then pushes the code screen while a countdown runs,
  // else the number screen.
  static void showBindViewWithAim(int32_t aim);
  // 11 characters, the first of them "1".
  static bool validatePhoneNumber(const std::string& number);

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void onNextStepButtonPressed();
  void onProtectPrivacyButtonClicked();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void onPhoneVerifyAck(const platform::Notification& notification);
  void onSetUserPreferResult(const platform::Notification& notification);
  void onTimerTimeout();
  void phonebookMatchEnable();
  void openPhonebook();
  void exit(bool animated);
  void startTimerWithTimeInterval(double seconds);
  void stopTimer();

  bool isWaiting() const { return timer_ != nullptr; }

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> nextStepButton;
  std::shared_ptr<platform::Label> inputPhoneNumberNoteLabel;
  std::shared_ptr<platform::TextField> phoneNumberTextField;
  std::shared_ptr<platform::Button> protectPrivacyButton;

 private:
  void showAlert(int tag, const std::string& title, const std::string& message, const std::string& cancel,
                 const std::string& other);
  void requestCode(const std::string& number, bool rebind, const std::string& waitingText);

  std::shared_ptr<platform::Timer> timer_;
  bool gettingVerifyCode_ = false;
  std::shared_ptr<platform::AlertView> alert_;
};

// The code screen: the code sent by SMS, and asking again once the countdown has run out. It is the
// model's countdown delegate while shown. Portrait only; from the layout "BindMobileVerifyViewController".
class BindMobileVerifyViewController : public platform::ViewController,
                                       public platform::AlertViewDelegate,
                                       public PhoneBindVerifyCountdownDelegate {
 public:
  static constexpr double kRequestTimeoutSeconds = 60;
  static constexpr double kEnableTimeoutSeconds = 30;
  static constexpr int kAlreadyBindAlertTag = 1;

  BindMobileVerifyViewController();
  ~BindMobileVerifyViewController() override;
  std::string className() const override { return "BindMobileVerifyViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void onAssociateButtonPressed();
  void onRefetchVerifyCodeButtonClicked();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void onVerifyCountdownValueChanged() override;
  void onCodeVerifyResult(const platform::Notification& notification);
  void onPhoneVerifyAck(const platform::Notification& notification);
  void onSetUserPreferResult(const platform::Notification& notification);
  void onTimerTimeout();
  void showAlreadyBindAlertView();
  void phonebookMatchEnable();
  void stopCountdown();
  void exit(bool animated);
  void startTimer(double seconds);
  void stopTimer();

  bool isWaiting() const { return timer_ != nullptr; }

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> associateButton;
  std::shared_ptr<platform::TextField> verifyCodeTextField;
  std::shared_ptr<platform::Button> refetchVerifyCodeButton;
  std::shared_ptr<platform::Label> msgSentLabel;

 private:
  void requestCode(bool rebind);
  void becomeCountdownDelegate();

  std::shared_ptr<platform::Timer> timer_;
  // What the running time-out waits for: true while switching matching on.
  bool enabling_ = false;
  std::shared_ptr<platform::AlertView> alert_;
};
