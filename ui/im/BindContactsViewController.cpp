/*
 * Shows one of two panels, depending on whether phone-book matching is on, and switches matching
 * off through a preference request. Loading looks for the bound number first and the stored
 * preference second, and asks the service for the one that is missing. Answers come back as
 * notifications, and the handler of each removes its own observer. Switching on is left to the
 * screens that BindMobileInputViewController::showBindViewWithAim opens. Switching off runs under
 * a timer, and whichever comes first, the answer or the timeout, takes the waiting view down.
 */
#include "ui/im/BindContactsViewController.h"

#include "platform/core/Log.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/PhoneBookModel.h"
#include "ui/im/BindMobileViewControllers.h"
#include "ui/im/PhoneBookLayouts.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/ButtonBackground.h"
#include "ui/widgets/MessageBox.h"

namespace {

// "result" of the bound-number query.
constexpr int kBound = 0;
// Any other result, including a missing one read as -1, closes the screen with a server error.
constexpr int kNotBound = 1;

// Returns an empty string both when there is no phone-book model and when no number is bound;
// callers treat the two alike.
std::string boundNumber() {
  auto phoneBook = PhoneBookModel::sharedObject();
  return phoneBook ? phoneBook->getBindPhone().value_or("") : "";
}

// Tells whether a preference answer belongs to the matching setting. Without a matching key of our
// own nothing matches, so the answer is ignored.
bool isMatchingKey(const platform::Value& key) {
  const auto mine = phoneBookMatchingKey();
  return mine && key.isString() && key.asString() == *mine;
}

}  // namespace

BindContactsViewController::BindContactsViewController() : platform::ViewController("BindContactsViewController") {
  registerPhoneBookLayouts();
}

BindContactsViewController::~BindContactsViewController() {
  // The observer callbacks and the timer callback capture this without owning it, and the alert
  // holds it as delegate, so all three are cut off here.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (alert_) alert_->setDelegate(nullptr);
  if (timer_) timer_->invalidate();
}

void BindContactsViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(phoneBookText("title_bind_contacts"));
  for (auto* button : {bindButton.get(), unbindButton.get(), openContactsButton.get()})
    if (button) strengthBackgroundImage(*button);
  if (unbindView) unbindView->setHidden(true);
  if (bindView) bindView->setHidden(true);

  // With no number known on the phone, the decision moves to onQueryBindMobileAck and the rest of
  // this method is skipped.
  if (boundNumber().empty()) {
    // Observes before asking, so an answer posted during the call is not missed.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kOnQueryBindMobileAckNotification, [this](const platform::Notification& n) { onQueryBindMobileAck(n); });
    if (auto phoneBook = PhoneBookModel::sharedObject()) phoneBook->queryBindMobile();
    return;
  }
  // The preference is requested under this key, so without it there is nothing to ask for;
  // viewWillAppear still picks a panel.
  if (!phoneBookMatchingKey()) {
    logError("-[BindContactsViewController viewDidLoad]", "Get user private key failed!");
    return;
  }
  // Three cases: stored as on, stored as off, and nothing stored, which alone leads to a request.
  if (auto stored = storedPhoneBookMatching()) {
    if (*stored)
      showUnbindPanel(boundNumber());
    else
      showBindPanel();
    return;
  }
  askPreference();
}

void BindContactsViewController::viewWillAppear(bool) {
  if (unbindView) unbindView->setHidden(true);
  if (bindView) bindView->setHidden(true);
  // Decided again at each appearance, so a change made on the binding screens shows when the user
  // returns.
  showKnownState();
}

void BindContactsViewController::showKnownState() {
  if (isPhoneBookMatchingOn())
    showUnbindPanel(boundNumber());
  else
    showBindPanel();
}

// Hides the other panel before showing its own, as showBindPanel does, so the two are never left
// visible together.
void BindContactsViewController::showUnbindPanel(const std::string& number) {
  if (mobileLabel) mobileLabel->setText(phoneBookText("your_phone_number_is", number));
  if (bindView) bindView->setHidden(true);
  if (unbindView) unbindView->setHidden(false);
}

void BindContactsViewController::showBindPanel() {
  if (unbindView) unbindView->setHidden(true);
  if (bindView) bindView->setHidden(false);
}

void BindContactsViewController::askPreference() {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kGetUserPreferNotification, [this](const platform::Notification& n) { onGetUserPreferResult(n); });
  AuthModel::sharedObject().getUserPrefer(phoneBookMatchingKey());
}

void BindContactsViewController::onQueryBindMobileAck(const platform::Notification& notification) {
  // exit() below can release the navigator's reference to this screen; the local one keeps the
  // object alive until the handler returns.
  auto keep = sharedController();
  platform::NotificationCenter::defaultCenter().removeObserver(this, kOnQueryBindMobileAckNotification);
  const int64_t result = notification.userInfo[kPhoneBookKeyResult].asInt(-1);
  if (result == kNotBound) {
    showBindPanel();
  } else if (result == kBound) {
    const platform::Value& mobile = notification.userInfo[kPhoneBookKeyMobile];
    // The number in the answer is preferred; the one held by the model is the fallback when the
    // answer carries no string.
    const std::string number = mobile.isString() ? mobile.asString() : boundNumber();
    if (auto stored = storedPhoneBookMatching()) {
      if (*stored)
        showUnbindPanel(number);
      else
        showBindPanel();
    } else {
      askPreference();
    }
  } else {
    exit();
    MessageBox::error(phoneBookText("server_error_try_later"));
  }
}

void BindContactsViewController::onGetUserPreferResult(const platform::Notification& notification) {
  // An answer for another key returns before the observer is removed, so the awaited one can still
  // arrive.
  if (!isMatchingKey(notification.userInfo[kGetUserPreferParamKey])) return;
  platform::NotificationCenter::defaultCenter().removeObserver(this, kGetUserPreferNotification);
  // A successful query is not enough: the stored value decides. Result 0 with false or nothing
  // stored shows the bind panel, as does any failed query.
  const bool on = notification.userInfo[kGetUserPreferParamResult].asInt(-1) == 0 && storedPhoneBookMatching().value_or(false);
  if (on)
    showUnbindPanel(boundNumber());
  else
    showBindPanel();
}

void BindContactsViewController::onBindButtonClicked() {
  auto phoneBook = PhoneBookModel::sharedObject();
  // A running countdown means a code was already requested, so the explanation is skipped and the
  // code screen opens directly.
  if (phoneBook && phoneBook->bindVerifyCountdownNumber() != 0) {
    // An aim other than 0 makes the binding screens close when done instead of opening the friends
    // list.
    BindMobileInputViewController::showBindViewWithAim(1);
    return;
  }
  showAlert(kBindAlertTag, phoneBookText("bind_contacts_title"), phoneBookText("bind_contacts_note"),
            phoneBookText("bind_contacts"));
}

void BindContactsViewController::onUnbindButtonClicked() {
  showAlert(kUnbindAlertTag, phoneBookText("unbind_contacts_title"), phoneBookText("unbind_contacts_note"),
            phoneBookText("unbind_contacts"));
}

void BindContactsViewController::showAlert(int tag, const std::string& title, const std::string& message,
                                           const std::string& other) {
  // Only the newest alert may report back; an earlier one loses its delegate before it is
  // replaced.
  if (alert_) alert_->setDelegate(nullptr);
  alert_ = std::make_shared<platform::AlertView>(title, message, this, phoneBookText("cancel"),
                                                 std::vector<std::string>{other});
  alert_->setTag(tag);
  alert_->show();
}

void BindContactsViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  alert.setDelegate(nullptr);
  // The tag and the cancel index are read before the reset, because alert_ may hold the last
  // reference to this alert.
  const int tag = alert.tag();
  const bool cancelled = index == alert.cancelButtonIndex();
  alert_.reset();
  if (cancelled) return;
  // The retry alert of a failed attempt carries the same tag, so its button starts the switch-off
  // again.
  if (tag == kUnbindAlertTag)
    phonebookMatchDisable();
  else if (tag == kBindAlertTag)
    BindMobileInputViewController::showBindViewWithAim(1);
}

void BindContactsViewController::onOpenContactsButtonClicked() { openPhoneBookFriends(true); }

void BindContactsViewController::phonebookMatchDisable() {
  // The timer and the waiting view are in place before the request goes out, so even an immediate
  // answer finds both to clear.
  startTimer();
  if (auto* navigator = ShellNavigator::current()) navigator->switchToWaitingView(phoneBookText("pbk_is_disable"));
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kSetUserPreferNotification, [this](const platform::Notification& n) { onSetUserPreferResult(n); });
  AuthModel::sharedObject().setUserPrefer(std::string("0"), phoneBookMatchingKey());
}

void BindContactsViewController::onSetUserPreferResult(const platform::Notification& notification) {
  if (!isMatchingKey(notification.userInfo[kSetUserPreferParamKey])) return;
  platform::NotificationCenter::defaultCenter().removeObserver(this, kSetUserPreferNotification);
  if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
  // Stopped on success and on failure, so no timeout message follows an answer.
  stopTimer();
  if (notification.userInfo[kSetUserPreferParamResult].asInt(-1) == 0) {
    MessageBox::show(phoneBookText("pbk_disable_success"));
    showBindPanel();
    return;
  }
  showAlert(kUnbindAlertTag, phoneBookText("unbind_contacts_title"), phoneBookText("unbind_contacts_failed_try_again"),
            phoneBookText("retry"));
}

void BindContactsViewController::onSetPhonebookEnableTimeout() {
  timer_.reset();
  // Once the timeout has been told, a late answer is no longer handled here, and the panel stays
  // as it was.
  platform::NotificationCenter::defaultCenter().removeObserver(this, kSetUserPreferNotification);
  if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
  MessageBox::error(phoneBookText("pbk_disable_timeout"));
}

void BindContactsViewController::startTimer() {
  // Replaces a timer that is still running, so one attempt cannot time out on behalf of another.
  stopTimer();
  timer_ = platform::Timer::scheduled(kDisableTimeoutSeconds, false, [this] { onSetPhonebookEnableTimeout(); });
}

void BindContactsViewController::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void BindContactsViewController::exit() {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}
