/*
 * Binds a phone number in two screens, one for the number and one for the code sent to it, and
 * then switches phone-book matching on. Each request follows the same pattern: start a timer, show
 * the waiting view, add an observer, call the service; the answer handler undoes these steps
 * before it looks at the result. The screens share their state through PhoneBookModel, which holds
 * the number, the rebind flag, the countdown and the aim. The number screen replaces itself with
 * the code screen once a code is sent, and an accepted code leads to the preference request. An
 * aim of 0 ends in the friends list, any other simply closes the screen.
 */
#include "ui/im/BindMobileViewControllers.h"

#include "platform/core/Log.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "ui/im/PhoneBookLayouts.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

namespace {

// "result" of a code request.
enum VerifyPhoneResult : int {
  kCodeSent = 0,
  kServerError = 1,
  kInvalidRequest = 2,
  kMobileCoolDown = 3,
  kIpCoolDown = 4,
  kUserNotRegistered = 5,
  // Handled before showVerifyPhoneError is reached: it brings up an alert whose second button
  // repeats the request with the rebind flag set.
  kBoundElsewhere = 7,
};
// "result" of a code check besides 0 (bound).
constexpr int kCodeBoundElsewhere = 6;

// Can be null, so callers check the result before using it.
std::shared_ptr<PhoneBookModel> model() { return PhoneBookModel::sharedObject(); }

// Takes a text key, not a finished text, and does nothing when there is no current navigator.
void showWaiting(const std::string& key) {
  if (auto* navigator = ShellNavigator::current()) navigator->switchToWaitingView(phoneBookText(key));
}

void hideWaiting() {
  if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
}

// The toast of a refused or failed code request (results 1 to 5 and any unexpected one).
void showVerifyPhoneError(int result) {
  switch (result) {
    case kServerError: MessageBox::error(phoneBookText("pbk_verify_phone_server_error")); break;
    case kInvalidRequest: MessageBox::error(phoneBookText("pbk_verify_phone_invalid_req")); break;
    case kMobileCoolDown: MessageBox::error(phoneBookText("pbk_verify_mobile_cool_down")); break;
    case kIpCoolDown: MessageBox::error(phoneBookText("pbk_verify_ip_cool_down")); break;
    case kUserNotRegistered: MessageBox::error(phoneBookText("pbk_verify_user_not_register")); break;
    // Also reached by a missing result, which the handlers read as -1; the number is logged
    // because the toast does not show it.
    default:
      logError("-[BindMobile onPhoneVerifyAck:]", "Unexpected result: %d", result);
      MessageBox::error(phoneBookText("pbk_verify_phone_sent_failed"));
      break;
  }
}

// Whether a preference answer is the one of the matching key.
bool isMatchingAnswer(const platform::Notification& notification) {
  // Without a matching key no answer is accepted, whatever key it carries.
  const auto key = phoneBookMatchingKey();
  const platform::Value& answered = notification.userInfo[kSetUserPreferParamKey];
  return key && answered.isString() && answered.asString() == *key;
}

// "1" switches matching on; the contact-matching settings send "0" under the same key to switch it
// off.
void sendMatchingOn() {
  AuthModel::sharedObject().setUserPrefer(std::string("1"), phoneBookMatchingKey());
}

std::shared_ptr<platform::AlertView> makeAlert(platform::AlertViewDelegate* delegate, int tag, const std::string& title,
                                               const std::string& message, const std::string& cancel,
                                               const std::string& other) {
  std::vector<std::string> others;
  // An empty text for the second button leaves the alert with its cancel button only, as the
  // privacy note uses it.
  if (!other.empty()) others.push_back(other);
  auto alert = std::make_shared<platform::AlertView>(title, message, delegate, cancel, others);
  alert->setTag(tag);
  alert->show();
  return alert;
}

// Detaches the alert before dropping it, since it may live on elsewhere and would otherwise still
// call its delegate. The caller's pointer is emptied too, so calling this twice is harmless.
void clearAlert(std::shared_ptr<platform::AlertView>& alert) {
  if (alert) alert->setDelegate(nullptr);
  alert.reset();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The number screen.

BindMobileInputViewController::BindMobileInputViewController() : platform::ViewController("BindMobileInputViewController") {
  registerPhoneBookLayouts();
}

BindMobileInputViewController::~BindMobileInputViewController() {
  // The observer and timer callbacks capture this without owning it, so none may remain registered
  // after this point.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  clearAlert(alert_);
  if (timer_) timer_->invalidate();
}

void BindMobileInputViewController::showBindViewWithAim(int32_t aim) {
  auto phoneBook = model();
  if (!phoneBook) return;
  // Stored in the model because whichever screen finishes the binding reads it in
  // onSetUserPreferResult.
  phoneBook->setBindMobileAim(aim);
  auto* navigator = ShellNavigator::current();
  if (!navigator) return;
  // A countdown other than 0 means a code is already on its way, so the number screen is skipped
  // and the user goes straight to entering the code.
  if (phoneBook->bindVerifyCountdownNumber() != 0)
    navigator->pushViewController(std::make_shared<BindMobileVerifyViewController>(), true);
  else
    navigator->pushViewController(std::make_shared<BindMobileInputViewController>(), true);
}

bool BindMobileInputViewController::validatePhoneNumber(const std::string& number) {
  // Compares the length in bytes and the first character. Eleven characters starting with 1 pass;
  // ten characters, or a number written with a leading +, are refused.
  return number.size() == 11 && number[0] == '1';
}

void BindMobileInputViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(phoneBookText("pbk_input_your_mobile"));
  if (nextStepButton) navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(nextStepButton);
  auto phoneBook = model();
  // A missing model and a missing number both end up as an empty optional, which leaves the field
  // blank.
  const auto bound = phoneBook ? phoneBook->getBindPhone() : std::nullopt;
  if (phoneNumberTextField) {
    // Filled in with the bound number, so pressing next without a change only switches matching
    // on.
    if (bound && !bound->empty()) phoneNumberTextField->setText(*bound);
    phoneNumberTextField->becomeFirstResponder();
  }
}

void BindMobileInputViewController::viewWillDisappear(bool) {
  if (phoneNumberTextField) phoneNumberTextField->resignFirstResponder();
}

void BindMobileInputViewController::onNextStepButtonPressed() {
  const std::string number = phoneNumberTextField ? phoneNumberTextField->text() : "";
  if (!validatePhoneNumber(number)) {
    MessageBox::error(phoneBookText("pbk_input_correct_mobile"));
    return;
  }
  if (phoneNumberTextField) phoneNumberTextField->resignFirstResponder();
  auto phoneBook = model();
  if (!phoneBook) return;
  // The number already bound needs no new code: only matching is switched on.
  if (phoneBook->getBindPhone() == number) {
    // An empty optional equals no number, so this branch runs only when the model really holds
    // this number as bound.
    phonebookMatchEnable();
    return;
  }
  // Selects the text of the timeout message. requestCode does not set it, so the repeated request
  // from the alert relies on the value left here.
  gettingVerifyCode_ = true;
  requestCode(number, false, "pbk_querying_verify_code");
}

// Used for the first request and for the repeat after the alert; only the rebind flag and the
// waiting text differ.
void BindMobileInputViewController::requestCode(const std::string& number, bool rebind, const std::string& waitingText) {
  auto phoneBook = model();
  if (!phoneBook) return;
  startTimerWithTimeInterval(kRequestTimeoutSeconds);
  showWaiting(waitingText);
  // Registered before the request is made, so an answer posted within the call still arrives.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kOnStartVerifyPhoneAckNotification, [this](const platform::Notification& n) { onPhoneVerifyAck(n); });
  phoneBook->startVerifyPhone(number, rebind);
}

void BindMobileInputViewController::onPhoneVerifyAck(const platform::Notification& notification) {
  // exit(false) below can release the last outside reference to this screen while its handler is
  // still running.
  auto keep = sharedController();
  platform::NotificationCenter::defaultCenter().removeObserver(this, kOnStartVerifyPhoneAckNotification);
  stopTimer();
  hideWaiting();
  const int result = static_cast<int>(notification.userInfo[kPhoneBookKeyResult].asInt(-1));
  auto phoneBook = model();
  if (result == kCodeSent) {
    // Started before the code screen is created, because that screen reads the countdown while
    // loading to set the title of its resend button.
    if (phoneBook) phoneBook->startVerifyCountdown();
    // Popped before the push, so going back from the code screen does not lead to this one. The
    // pop is not animated, since the push that follows is.
    exit(false);
    if (auto* navigator = ShellNavigator::current())
      navigator->pushViewController(std::make_shared<BindMobileVerifyViewController>(), true);
    return;
  }
  if (result == kBoundElsewhere) {
    showAlert(kAlreadyBindAlertTag, phoneBookText("tips"),
              phoneBookText("pbk_mobile_already_bind_note", phoneBook ? phoneBook->bindPhoneNumber() : ""),
              phoneBookText("no"), phoneBookText("yes"));
    return;
  }
  // The keyboard was put away when the request started; it returns so the user can correct the
  // number.
  if (phoneNumberTextField) phoneNumberTextField->becomeFirstResponder();
  showVerifyPhoneError(result);
}

void BindMobileInputViewController::onProtectPrivacyButtonClicked() {
  // Its only button is the cancel button, so clickedButtonAtIndex just clears the alert and
  // returns.
  showAlert(kPrivacyAlertTag, phoneBookText("pbk_kivo_privacy"), phoneBookText("pbk_kivo_privacy_intro"),
            phoneBookText("confirm"), "");
}

void BindMobileInputViewController::showAlert(int tag, const std::string& title, const std::string& message,
                                              const std::string& cancel, const std::string& other) {
  clearAlert(alert_);
  alert_ = makeAlert(this, tag, title, message, cancel, other);
}

void BindMobileInputViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  // Both values are read first, because clearing alert_ may destroy the alert this reference
  // points to.
  const int tag = alert.tag();
  const bool cancelled = index == alert.cancelButtonIndex();
  clearAlert(alert_);
  if (cancelled || tag != kAlreadyBindAlertTag) return;
  auto phoneBook = model();
  // Repeats the request for the number held by the model, not for the current text of the field.
  if (phoneBook) requestCode(phoneBook->bindPhoneNumber(), true, "pbk_querying_verify_code_again");
}

void BindMobileInputViewController::phonebookMatchEnable() {
  // From here a timeout is reported as a failed switch-on instead of a missing code.
  gettingVerifyCode_ = false;
  startTimerWithTimeInterval(kEnableTimeoutSeconds);
  showWaiting("pbk_is_enable");
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kSetUserPreferNotification, [this](const platform::Notification& n) { onSetUserPreferResult(n); });
  sendMatchingOn();
}

void BindMobileInputViewController::onSetUserPreferResult(const platform::Notification& notification) {
  // An answer for another key leaves the observer, the timer and the waiting view untouched, so
  // the wait goes on.
  if (!isMatchingAnswer(notification)) return;
  auto keep = sharedController();
  platform::NotificationCenter::defaultCenter().removeObserver(this, kSetUserPreferNotification);
  hideWaiting();
  stopTimer();
  // On failure the screen stays open and the user can press next again.
  if (notification.userInfo[kSetUserPreferParamResult].asInt(-1) != 0) {
    MessageBox::error(phoneBookText("pbk_enable_failed"));
    return;
  }
  auto phoneBook = model();
  // Only an aim of 0 opens the friends list; with another aim, or without a model, the screen
  // closes and reports success.
  if (phoneBook && phoneBook->bindMobileAim() == 0) {
    openPhonebook();
    return;
  }
  exit(true);
  MessageBox::show(phoneBookText("pbk_enable_success"));
}

void BindMobileInputViewController::openPhonebook() {
  // Popping can drop the last reference, so the method holds its own and does not depend on its
  // caller doing so.
  auto keep = sharedController();
  exit(false);
  openPhoneBookFriends(true);
}

void BindMobileInputViewController::onTimerTimeout() {
  // The timer does not repeat and has just fired, so dropping the pointer is enough. The observer
  // stays, which means a later answer still runs its handler.
  timer_.reset();
  hideWaiting();
  MessageBox::error(phoneBookText(gettingVerifyCode_ ? "pbk_query_verify_code_timeout" : "pbk_enable_timeout"));
}

void BindMobileInputViewController::exit(bool animated) {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, animated);
}

void BindMobileInputViewController::startTimerWithTimeInterval(double seconds) {
  // One timer serves both kinds of request, so starting the next always ends the previous one.
  stopTimer();
  timer_ = platform::Timer::scheduled(seconds, false, [this] { onTimerTimeout(); });
}

void BindMobileInputViewController::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

// ---------------------------------------------------------------------------------------------------------
// The code screen.

BindMobileVerifyViewController::BindMobileVerifyViewController() : platform::ViewController("BindMobileVerifyViewController") {
  registerPhoneBookLayouts();
}

BindMobileVerifyViewController::~BindMobileVerifyViewController() {
  auto phoneBook = model();
  // Gives up the delegate role only if this screen still holds it; a newer code screen may have
  // taken it over, and its updates must go on.
  if (phoneBook && phoneBook->bindVerifyCountdownDelegate() == this) phoneBook->setBindVerifyCountdownDelegate(nullptr);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  clearAlert(alert_);
  if (timer_) timer_->invalidate();
}

void BindMobileVerifyViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(phoneBookText("associate_phonenumber"));
  if (associateButton) navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(associateButton);
  // Stays disabled while the countdown runs; onVerifyCountdownValueChanged enables it when the
  // count reaches 0.
  if (refetchVerifyCodeButton) refetchVerifyCodeButton->setEnabled(false);
  if (verifyCodeTextField) verifyCodeTextField->becomeFirstResponder();
  becomeCountdownDelegate();
  auto phoneBook = model();
  if (phoneBook && !phoneBook->bindPhoneNumber().empty() && msgSentLabel)
    msgSentLabel->setText(phoneBookText("message_sent_to", phoneBook->bindPhoneNumber()));
}

void BindMobileVerifyViewController::viewDidUnload() {
  auto phoneBook = model();
  // The button these updates write to belongs to the view, so they end with it, under the same
  // check as in the destructor.
  if (phoneBook && phoneBook->bindVerifyCountdownDelegate() == this) phoneBook->setBindVerifyCountdownDelegate(nullptr);
}

void BindMobileVerifyViewController::becomeCountdownDelegate() {
  auto phoneBook = model();
  if (!phoneBook) return;
  // The model is given one delegate at a time, so the last code screen to call this receives the
  // countdown.
  phoneBook->setBindVerifyCountdownDelegate(this);
  // The title follows the countdown from the first second on.
  if (refetchVerifyCodeButton && phoneBook->bindVerifyCountdownNumber() > 0)
    refetchVerifyCodeButton->setTitle(
        phoneBookText("pbk_resent_verify_code_count_down", static_cast<long long>(phoneBook->bindVerifyCountdownNumber())),
        platform::ControlStateNormal);
}

void BindMobileVerifyViewController::onVerifyCountdownValueChanged() {
  auto phoneBook = model();
  if (!phoneBook || !refetchVerifyCodeButton) return;
  // The call carries no value, so the remaining count is read from the model. With 30 left only
  // the title changes; with 0 the code is reported as expired and the button can be pressed.
  const uint32_t left = phoneBook->bindVerifyCountdownNumber();
  if (left > 0) {
    refetchVerifyCodeButton->setTitle(phoneBookText("pbk_resent_verify_code_count_down", static_cast<long long>(left)),
                                      platform::ControlStateNormal);
    return;
  }
  MessageBox::show(phoneBookText("pbk_code_verify_timeout"));
  refetchVerifyCodeButton->setTitle(phoneBookText("pbk_resent_verify_code"), platform::ControlStateNormal);
  refetchVerifyCodeButton->setEnabled(true);
}

void BindMobileVerifyViewController::onRefetchVerifyCodeButtonClicked() {
  auto phoneBook = model();
  if (!phoneBook) return;
  // Disabled at once, so a second tap cannot send another request while this one is pending.
  if (refetchVerifyCodeButton) refetchVerifyCodeButton->setEnabled(false);
  // Repeats the earlier choice: a code first requested for rebinding is requested for rebinding
  // again.
  requestCode(phoneBook->isRebind());
}

void BindMobileVerifyViewController::requestCode(bool rebind) {
  auto phoneBook = model();
  if (!phoneBook) return;
  // Set here for each code request, since an earlier switch-on may have left it true and the
  // timeout text depends on it.
  enabling_ = false;
  startTimer(kRequestTimeoutSeconds);
  showWaiting("pbk_querying_verify_code");
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kOnStartVerifyPhoneAckNotification, [this](const platform::Notification& n) { onPhoneVerifyAck(n); });
  phoneBook->startVerifyPhone(phoneBook->bindPhoneNumber(), rebind);
}

void BindMobileVerifyViewController::onPhoneVerifyAck(const platform::Notification& notification) {
  auto keep = sharedController();
  platform::NotificationCenter::defaultCenter().removeObserver(this, kOnStartVerifyPhoneAckNotification);
  stopTimer();
  hideWaiting();
  const int result = static_cast<int>(notification.userInfo[kPhoneBookKeyResult].asInt(-1));
  if (result == kCodeSent) {
    // Taken again because stopCountdown may have given the role up, as happens before a rebind
    // request. It comes before the start, so the first change already reaches this screen.
    becomeCountdownDelegate();
    if (auto phoneBook = model()) phoneBook->startVerifyCountdown();
    return;
  }
  if (result == kBoundElsewhere) {
    showAlreadyBindAlertView();
    return;
  }
  showVerifyPhoneError(result);
}

// Shared by two answers, the one to a code request and the one to a code check, since either can
// report the number as bound elsewhere.
void BindMobileVerifyViewController::showAlreadyBindAlertView() {
  auto phoneBook = model();
  clearAlert(alert_);
  alert_ = makeAlert(this, kAlreadyBindAlertTag, phoneBookText("tips"),
                     phoneBookText("pbk_mobile_already_bind_note", phoneBook ? phoneBook->bindPhoneNumber() : ""),
                     phoneBookText("no"), phoneBookText("yes"));
}

void BindMobileVerifyViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  const int tag = alert.tag();
  const bool cancelled = index == alert.cancelButtonIndex();
  clearAlert(alert_);
  if (cancelled || tag != kAlreadyBindAlertTag) return;
  // Reached only through the second button, the user's consent to rebind, hence the flag.
  requestCode(true);
}

void BindMobileVerifyViewController::onAssociateButtonPressed() {
  const std::string code = verifyCodeTextField ? verifyCodeTextField->text() : "";
  // Checked before the timer and the waiting view start, so there is nothing to undo on this way
  // out.
  if (code.empty()) {
    MessageBox::warning(phoneBookText("pbk_input_verify_code"));
    return;
  }
  auto phoneBook = model();
  if (!phoneBook) return;
  if (verifyCodeTextField) verifyCodeTextField->resignFirstResponder();
  enabling_ = false;
  startTimer(kRequestTimeoutSeconds);
  showWaiting("pbk_verifying");
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kOnVerifySMSCodeAckNotification, [this](const platform::Notification& n) { onCodeVerifyResult(n); });
  // The code is checked against the number the model holds, the same one the label on this screen
  // names.
  phoneBook->verifySMSCode(phoneBook->bindPhoneNumber(), code);
}

void BindMobileVerifyViewController::onCodeVerifyResult(const platform::Notification& notification) {
  // The handler can go on to further requests and alerts, so the object is held until it returns.
  auto keep = sharedController();
  platform::NotificationCenter::defaultCenter().removeObserver(this, kOnVerifySMSCodeAckNotification);
  hideWaiting();
  stopTimer();
  const int result = static_cast<int>(notification.userInfo[kPhoneBookKeyResult].asInt(-1));
  if (result == 0) {
    // The code has served its purpose; a countdown left running would announce its expiry while
    // matching is being switched on.
    stopCountdown();
    phonebookMatchEnable();
  } else if (result == kCodeBoundElsewhere) {
    // This code is of no further use: going on takes a new request with the rebind flag, which
    // starts its own countdown.
    stopCountdown();
    showAlreadyBindAlertView();
  } else {
    // The countdown is left running, so the user can try another code now or have a new one sent
    // when it ends.
    MessageBox::error(phoneBookText("pbk_code_verify_error"));
    if (verifyCodeTextField) verifyCodeTextField->becomeFirstResponder();
  }
}

void BindMobileVerifyViewController::stopCountdown() {
  auto phoneBook = model();
  if (!phoneBook) return;
  // The role is given up before the stop, so a change reported by the stop itself cannot show the
  // expiry message here.
  if (phoneBook->bindVerifyCountdownDelegate() == this) phoneBook->setBindVerifyCountdownDelegate(nullptr);
  phoneBook->stopVerifyCountdown();
}

void BindMobileVerifyViewController::phonebookMatchEnable() {
  // Makes onTimerTimeout report the switch-on instead of the code request.
  enabling_ = true;
  startTimer(kEnableTimeoutSeconds);
  showWaiting("pbk_is_enable");
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kSetUserPreferNotification, [this](const platform::Notification& n) { onSetUserPreferResult(n); });
  sendMatchingOn();
}

void BindMobileVerifyViewController::onSetUserPreferResult(const platform::Notification& notification) {
  // Returns before anything is cleared, so the wait for the matching answer continues.
  if (!isMatchingAnswer(notification)) return;
  auto keep = sharedController();
  platform::NotificationCenter::defaultCenter().removeObserver(this, kSetUserPreferNotification);
  hideWaiting();
  stopTimer();
  if (notification.userInfo[kSetUserPreferParamResult].asInt(-1) != 0) {
    // Closes even on failure, unlike the number screen: the code has already been accepted, so
    // nothing is left to enter here.
    exit(true);
    MessageBox::error(phoneBookText("pbk_enable_failed"));
    return;
  }
  auto phoneBook = model();
  if (phoneBook && phoneBook->bindMobileAim() == 0) {
    // Popped without animation before the friends list opens, so the list does not lie on top of a
    // finished screen.
    exit(false);
    openPhoneBookFriends(true);
    return;
  }
  exit(true);
  MessageBox::show(phoneBookText("pbk_enable_success"));
}

void BindMobileVerifyViewController::onTimerTimeout() {
  // Clears only the pointer, since a timer that does not repeat is finished once it has fired.
  timer_.reset();
  hideWaiting();
  // A request left unanswered is told, as on the number screen; a late answer is still handled.
  MessageBox::error(phoneBookText(enabling_ ? "pbk_enable_timeout" : "pbk_query_verify_code_timeout"));
}

void BindMobileVerifyViewController::exit(bool animated) {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, animated);
}

void BindMobileVerifyViewController::startTimer(double seconds) {
  // The code request, the code check and the switch-on share this timer, so each start ends the
  // one before.
  stopTimer();
  timer_ = platform::Timer::scheduled(seconds, false, [this] { onTimerTimeout(); });
}

void BindMobileVerifyViewController::stopTimer() {
  // Invalidated before the pointer is dropped, so the callback cannot run for a request that was
  // already answered.
  if (timer_) timer_->invalidate();
  timer_.reset();
}
