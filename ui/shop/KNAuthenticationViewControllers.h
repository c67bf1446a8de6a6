/*
 * Declares two screens joined in both directions: the phone step owns the code step and sends it
 * the remaining seconds, and the code step asks for a resend through a delegate that the phone
 * step implements. The countdown lives in the phone step, so it goes on while the code step is
 * closed and reopened. Outlets are set by the layouts, and their getters return null until then.
 */
#pragma once
// The phone verification screens of the recharge family: the phone step takes a mobile number and starts
// the 120-second resend countdown; the code step takes the verification code. Both wait behind the
// waiting overlay until a verification answer or their time-out.
// No road of the application opens them yet; they stay as finished screens, which the gallery presents.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

// The phone step observes this from viewDidLoad until its destruction and pops itself when it is
// posted.
inline constexpr const char* kKNAuthenticationFinishNotification = "KNAuthenticationFinishNotification";

// Lets the code step ask for a new code without knowing the phone step's type.
class KNAuthCodeViewControllerDelegate {
 public:
  virtual ~KNAuthCodeViewControllerDelegate() = default;
  virtual void resendAuthCode() = 0;
};

class KNAuthCodeViewController : public platform::ViewController {
 public:
  static constexpr double kWaitTick = 1.0;
  // Counted in ticks: 30 ticks of 1.0 second.
  static constexpr int kWaitLimit = 30;

  KNAuthCodeViewController();
  ~KNAuthCodeViewController() override;
  std::string className() const override { return "KNAuthCodeViewController"; }
  static void registerLayouts();
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  // This and the next two calls load the view themselves, so they may come before the screen is
  // shown.
  void setPhoneTipText(const std::string& number);
  void setTime(int seconds);
  void showResendBtnIfNeed(bool show);
  void setDelegate(KNAuthCodeViewControllerDelegate* delegate) { delegate_ = delegate; }

  // Outlets and actions of the layout.
  void setOutlets(std::shared_ptr<platform::TextField> authCodeInput, std::shared_ptr<platform::Label> labelPhoneTips,
                  std::shared_ptr<platform::Button> btnResend, std::shared_ptr<platform::Button> completeButton);
  platform::TextField* authCodeInput() const { return authCodeInput_.get(); }
  platform::Label* labelPhoneTips() const { return labelPhoneTips_.get(); }
  platform::Button* btnResend() const { return btnResend_.get(); }
  platform::Button* completeButton() const { return completeButton_.get(); }
  const std::string& phoneNum() const { return phoneNum_; }
  void onCompleteButtonPressed();
  void doneKeydown() { onCompleteButtonPressed(); }
  void resendClicked();
  void backgroundClicked();

 private:
  void handleWaitTimer();
  void stopWaiting();

  std::shared_ptr<platform::TextField> authCodeInput_;
  std::shared_ptr<platform::Label> labelPhoneTips_;
  std::shared_ptr<platform::Button> btnResend_;
  std::shared_ptr<platform::Button> completeButton_;
  std::string phoneNum_;
  // The last value passed to setTime; the counting itself is done by the phone step.
  int time_ = 0;
  int waitTime_ = 0;
  // Not owned and may be null. The phone step clears it before letting go of this screen.
  KNAuthCodeViewControllerDelegate* delegate_ = nullptr;
};

class KNAuthenticationViewController : public platform::ViewController, public KNAuthCodeViewControllerDelegate {
 public:
  static constexpr int kCountdown = 120;
  static constexpr double kCountdownTick = 1.0;
  // Differs from kCountdownTick on purpose of use: a stop call names a timer by interval and owner
  // alone, so equal values would leave the two timers of this screen indistinguishable.
  static constexpr double kWaitTick = 1.5;
  // In seconds, not ticks: reached after 20 ticks of 1.5.
  static constexpr float kWaitLimit = 30;

  KNAuthenticationViewController();
  ~KNAuthenticationViewController() override;
  std::string className() const override { return "KNAuthenticationViewController"; }
  static void registerLayouts();
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // An 11-character number beginning with "1".
  static bool validatePhoneNumber(const std::optional<std::string>& text);
  void resendAuthCode() override;

  void setOutlets(std::shared_ptr<platform::TextField> inputPNumber, std::shared_ptr<platform::Button> nextStepButton);
  platform::TextField* inputPNumber() const { return inputPNumber_.get(); }
  platform::Button* nextStepButton() const { return nextStepButton_.get(); }
  int time() const { return time_; }
  const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
  KNAuthCodeViewController* knAuthCodeViewController() const { return knAuthCodeViewController_.get(); }
  void onNextStepButtonPressed();
  void backgroudClicked();
  void onLeftButtonPressed();

 private:
  void sendAuthCodeToPhone();
  void handleWaitTimer();
  void handleTimer();
  void stopTimers();

  std::shared_ptr<platform::TextField> inputPNumber_;
  std::shared_ptr<platform::Button> nextStepButton_;
  // The number of the last valid press, empty before it. Together with time_ it decides whether a
  // press opens the code step or starts over.
  std::optional<std::string> phoneNumber_;
  // Seconds left, from 120 down to 0; 0 also means that no countdown has been started.
  int time_ = 0;
  float nextWaitTime_ = 0;
  // Set while the code step is open and dropped when the phone step appears again.
  std::shared_ptr<KNAuthCodeViewController> knAuthCodeViewController_;
};
