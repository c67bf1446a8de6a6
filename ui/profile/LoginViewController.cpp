// The login screen: set-up, the typed and the saved-account logins, the saved-account panel, editing, the
// hidden-login click statistic, the results, leaving as a guest and the hand-over of failed-login reports.
#include "ui/profile/LoginViewController.h"

#include <algorithm>
#include <cinttypes>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/link/NetworkInfo.h"
#include "service/statistics/StatisticModel.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "utils/text/CaseInsensitive.h"

using platform::Notification;
using platform::Value;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// May be null, so every use in this file tests it before touching the navigator.
ShellNavigator* shell() { return ShellNavigator::current(); }

// State 0 counts as no network; any other value lets a login attempt go ahead.
bool networkReachable() { return NetworkInfo::sharedObject().networkState() != 0; }

constexpr const char* kNoNetworkText = "没有找到可用网络，请检查网络连接";
constexpr const char* kLoggingInText = "正在登录";

}  // namespace

// Observing starts at creation, before the view is loaded. The handlers capture a bare this, so
// the destructor has to remove them.
LoginViewController::LoginViewController() {
  registerProfileLayouts();
  auto& c = platform::NotificationCenter::defaultCenter();
  c.addObserver(this, kImLoggedinNotification, [this](const Notification&) { handleLoginSucceeded(); });
  c.addObserver(this, kAnonymousLoginSucceededNotification, [this](const Notification&) { handleAnonymousLoginSucceeded(); });
  c.addObserver(this, kLoginEventNotification, [this](const Notification& n) { handleLoginEvent(n); });
  c.addObserver(this, kLoginFailedNotification, [this](const Notification& n) { handleLoginFailed(n); });
  c.addObserver(this, kRegisterSpNumberQueriedNotification, [this](const Notification& n) { onClientConfigAck(n); });
  c.addObserver(this, kPhoneUserRegisteredNotification, [this](const Notification& n) { onPhoneUserRegistered(n); });
  c.addObserver(this, kPhoneUserRegisteredSMSSentNotification,
                [this](const Notification&) { onPhoneUserRegisteredSMSSent(); });
  // While this screen exists it alone reports failed logins.
  if (auto* navigator = shell()) navigator->setObservesLoginFailures(false);
}

// Undoes whatever could still call into this object: observers, delayed performs, timers and
// delegates. The controls and the alert may be held elsewhere and outlive the screen, so their
// back pointers are cleared.
LoginViewController::~LoginViewController() {
  auto& c = platform::NotificationCenter::defaultCenter();
  c.removeObserver(this);
  // Observations are removed by the key they were registered under, so those made under this
  // second key need their own call.
  c.removeObserver(&myInfoObserver_);
  platform::RunLoop::main().cancelPerforms(this);
  invalidateLoginTimer();
  invalidateSpTimer();
  if (alert_) alert_->setDelegate(nullptr);
  if (table_) {
    table_->setDelegate(nullptr);
    table_->setDataSource(nullptr);
  }
  if (checkBox_) checkBox_->setDelegate(nullptr);
  // Hands the reporting of failed logins back to the navigator, the counterpart of the
  // constructor's last step.
  if (auto* navigator = shell()) navigator->setObservesLoginFailures(true);
}

// ---------------------------------------------------------------------------------------------------------
// Set-up.

void LoginViewController::viewDidLoad() {
  platform::assertMainThread();
  invalidateLoginTimer();
  isOneKeyRegisting_ = false;
  tempUserName_.reset();

  for (auto* button : {loginButton_.get(), registerButton_.get()}) {
    if (!button) continue;
    // Both states get a stretchable background with a left cap of 12 and no top cap, so the
    // rounded ends keep their shape at any button width. A state without an image is skipped.
    for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted})
      if (auto image = button->backgroundImageForState(state)) button->setBackgroundImage(image->stretchableImage(12, 0), state);
  }
  if (checkBox_) {
    checkBox_->setTitle("隐身登录", platform::ControlStateNormal);
    // didSelectedCheckBox recognises the box by this tag.
    checkBox_->setTag(kHideLoginCheckBoxTag);
    checkBox_->setDelegate(this);
  }
  hideloginClickStatus_ = false;
  requestSpNumberType_ = 0;
  authModel_ = AppModel::sharedObject().authModel();

  // The first saved account fills the fields. With no saved account they stay as the layout made
  // them and no stored password is held.
  if (authModel_ && !authModel_->accountList().empty()) {
    const auto& recent = *authModel_->accountList().front();
    const std::string name = displayName(recent);
    userName_->setText(name);
    checkBox_->setSelected(hideStatusOf(name));
    // The stored password is kept aside while the field shows just a mask. As long as
    // hashedPassword_ is set and not empty, onLoginPressed logs in with the saved account and
    // ignores the field's text.
    hashedPassword_ = recent.password();
    password_->setText(kStoredPasswordMask);
  }
  // The two targets work as a pair: each change of the name clears the hidden mark, and the end of
  // editing sets it from the flag remembered for the finished name.
  if (userName_) {
    userName_->addTarget(this, platform::Selector("finishAccountInput", [this] { finishAccountInput(); }),
                         platform::ControlEventEditingDidEnd);
    userName_->addTarget(this, platform::Selector("changeAccount", [this] { changeAccount(); }),
                         platform::ControlEventEditingChanged);
  }
  // The parent is checked so that a panel already in a view is not added again.
  if (panel_ && !panel_->superview()) view()->addSubview(panel_);
  // Opening the screen ends the current login. If the user then leaves without a new one,
  // onLeftButtonPressed starts a guest login.
  if (authModel_) authModel_->logout();
  if (table_) {
    table_->setDataSource(this);
    table_->setDelegate(this);
    // The table stays in editing mode throughout, which is how its rows offer deletion.
    table_->setEditing(true, false);
  }
  // The table reads accountList_ and not the model, so the copy must be renewed before the reload.
  refreshAccountList();
  if (table_) table_->reloadData();

  // setHideBackBtn may have been called before the view was loaded, so the remembered choice is
  // applied here again.
  navigationItem().setHidesBackButton(hideBackBtn_, false);
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle("登录");
}

void LoginViewController::setHideBackBtn(bool hide) {
  platform::assertMainThread();
  hideBackBtn_ = hide;
  navigationItem().setHidesBackButton(hide, false);
}

// onLeftButtonPressed pops the screen itself and may start the guest login. Returning false keeps
// the navigator from popping a second time.
bool LoginViewController::willPerformPopAction() {
  platform::assertMainThread();
  onLeftButtonPressed();
  return false;
}

// An account registered by phone is shown by its mobile number, any other by its user name, and a
// missing value gives an empty text. The result is for display; logins use the user name.
std::string LoginViewController::displayName(const LoggedInAccount& account) {
  if (account.isPhoneRegister().value_or(false)) return account.mobile().value_or("");
  return account.username().value_or("");
}

// A missing configuration and a name without a remembered flag both count as not hidden.
bool LoginViewController::hideStatusOf(const std::string& username) const {
  auto config = AppModel::sharedObject().configModel();
  return config && config->getHideStatusByUsername(username).value_or(false);
}

// Stores the box's present state for this name; without a box, false is stored.
void LoginViewController::saveHideLoginStatus(const std::string& username) {
  if (auto config = AppModel::sharedObject().configModel())
    config->saveHideLoginStatus(username, checkBox_ && checkBox_->isSelected());
}

// Passes the remembered flag, not the box, to the IM model. A new choice therefore has to go
// through saveHideLoginStatus first, or the login would use the old one.
void LoginViewController::updateHideLoginStatus(const std::string& username) {
  if (auto im = ImModel::sharedObject()) im->setImStateHide(hideStatusOf(username));
}

void LoginViewController::resignFields() {
  if (userName_) userName_->resignFirstResponder();
  if (password_) password_->resignFirstResponder();
}

// Takes a copy of the model's list. Row numbers index this copy, so a change in the model does not
// shift them until the next refresh.
void LoginViewController::refreshAccountList() {
  accountList_ = authModel_ ? authModel_->accountList() : AuthModel::AccountList{};
}

// Announces that a login is about to start. It is sent before the guest login as well as before
// user logins.
void LoginViewController::postPreLogin() {
  platform::NotificationCenter::defaultCenter().post(kPreLoginNotification, sharedController(),
                                                     Value(Value::Dictionary{{kPreLoginMethodKey, Value(1)}}));
}

// One observation of the IM login at a time: the one made at creation is replaced at each attempt and
// ends with the attempt's success or failure.
void LoginViewController::observeLoginSucceeded() {
  auto& c = platform::NotificationCenter::defaultCenter();
  // Removing by name drops the IM login observation alone and leaves the other notifications in
  // place. Without it, repeated attempts would pile up handlers and one success would be handled
  // several times.
  c.removeObserver(this, kImLoggedinNotification);
  c.addObserver(this, kImLoggedinNotification, [this](const Notification&) { handleLoginSucceeded(); });
}

void LoginViewController::stopObservingLoginSucceeded() {
  platform::NotificationCenter::defaultCenter().removeObserver(this, kImLoggedinNotification);
}

void LoginViewController::startLoginTimer() {
  invalidateLoginTimer();
  // The timer's action may run after the screen is gone. The weak flag lets it notice that and do
  // nothing.
  std::weak_ptr<bool> alive = alive_;
  mTimeLogin_ = platform::Timer::scheduled(kLoginTimeout, false, [this, alive] {
    if (!alive.expired()) onLoginTimeout();
  });
}

void LoginViewController::invalidateLoginTimer() {
  if (mTimeLogin_) mTimeLogin_->invalidate();
  mTimeLogin_.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Logging in.

std::shared_ptr<LoggedInAccount> LoginViewController::findPhoneAccountWithUserName(const std::string& text) const {
  // Compares the exact text with the mobile numbers of phone-registered accounts. An account
  // without a number never matches, and the first match wins.
  for (const auto& account : accountList_)
    if (account && account->isPhoneRegister().value_or(false) && account->mobile() == text) return account;
  return nullptr;
}

void LoginViewController::onLoginPressed() {
  platform::assertMainThread();
  isOneKeyRegisting_ = false;
  const std::string typedName = userName_ ? userName_->text() : "";
  const std::string typedPassword = password_ ? password_->text() : "";
  // An empty field ends the attempt before any observer, timer or waiting view has been set up.
  if (typedName.empty() || typedPassword.empty()) {
    MessageBox::show("请输入用户名和密码！");
    return;
  }
  // An earlier attempt's success or failure has removed this observation, so without renewing it a
  // second attempt's success would go unnoticed.
  observeLoginSucceeded();
  resignFields();
  if (!networkReachable()) {
    MessageBox::show(kNoNetworkText);
    return;
  }
  refreshAccountList();
  std::string loginName = typedName;
  // A phone account is shown by its number but logs in by its user name. If an account with mobile
  // 100 has the user name u7, typing 100 logs in as u7, and a text that matches no number is used
  // as typed.
  if (auto phone = findPhoneAccountWithUserName(typedName)) loginName = phone->username().value_or(typedName);
  // The flag is saved before updateHideLoginStatus below reads it back, under the resolved login
  // name.
  saveHideLoginStatus(loginName);
  startLoginTimer();
  postPreLogin();
  updateHideLoginStatus(loginName);
  reportHideloginClickStat();
  if (authModel_) {
    // With a stored password the field holds only the mask, which must not be sent as a password.
    // After an edit hashedPassword_ is empty and the typed text is used.
    if (hashedPassword_ && !hashedPassword_->empty()) authModel_->loginWithExistingUser(loginName);
    else authModel_->login(loginName, typedPassword);
  }
  if (auto* navigator = shell()) navigator->switchToWaitingView(kLoggingInText);
}

void LoginViewController::onLeftButtonPressed() {
  platform::assertMainThread();
  // The pop may release the navigator's reference to this screen. This one keeps the object alive
  // for the member accesses that follow.
  auto keep = sharedController();
  if (auto* navigator = shell()) navigator->popViewController(this, true);
  // A user who is already logged in keeps that login; otherwise leaving continues as a guest.
  if (authModel_ && !authModel_->loggedIn()) {
    postPreLogin();
    authModel_->anonymousLogin();
    reportHideloginClickStat();
  }
}

void LoginViewController::didSelectedCheckBox(UICheckButton& box, bool checked) {
  platform::assertMainThread();
  // Ticking is what counts: clearing the box again does not take the mark back.
  if (box.tag() == kHideLoginCheckBoxTag && checked) hideloginClickStatus_ = true;
}

// Sends one click for the ticks since the last report and clears the mark, so a repeated attempt
// without a new tick reports nothing. The mark is cleared even when there is no statistics model.
void LoginViewController::reportHideloginClickStat() {
  platform::assertMainThread();
  if (!hideloginClickStatus_) return;
  if (auto* statistics = AppModel::sharedObject().statisticModel()) statistics->clickReport(kHideLoginClickEvent);
  hideloginClickStatus_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Editing.

void LoginViewController::onUserNameChanged() {
  platform::assertMainThread();
  // The stored password belongs to the previous name. Keeping it would send the new name down the
  // saved-account login.
  hashedPassword_.reset();
  if (password_) password_->setText("");
}

void LoginViewController::onPasswordChanged() {
  platform::assertMainThread();
  // From the first edit on, the field's own text is the password and the stored one is dropped.
  hashedPassword_.reset();
}

void LoginViewController::changeAccount() {
  platform::assertMainThread();
  if (checkBox_) checkBox_->setSelected(false);
}

void LoginViewController::finishAccountInput() {
  platform::assertMainThread();
  if (checkBox_ && userName_) checkBox_->setSelected(hideStatusOf(userName_->text()));
}

// ---------------------------------------------------------------------------------------------------------
// The saved-account panel.

void LoginViewController::selectLoginUserButtonPressed() {
  platform::assertMainThread();
  refreshAccountList();
  // Without saved accounts the panel stays closed and the keyboard is left as it is.
  if (accountList_.empty()) return;
  resignFields();
  if (panel_) {
    panel_->setHidden(false);
    if (panel_->superview()) panel_->superview()->bringSubviewToFront(panel_.get());
  }
  if (table_) table_->reloadData();
}

void LoginViewController::selectLoginUserCloseButtonPressed() {
  platform::assertMainThread();
  if (panel_) panel_->setHidden(true);
  if (userName_) userName_->becomeFirstResponder();
}

int LoginViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  // The list may be longer than the panel shows; rows beyond kMaxListedAccounts are cut off.
  return static_cast<int>(std::min(accountList_.size(), kMaxListedAccounts));
}

std::shared_ptr<platform::TableViewCell> LoginViewController::cellForRowAtIndexPath(platform::TableView& tableView,
                                                                                    const platform::IndexPath& ip) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kSelectUserCellIdentifier);
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kSelectUserCellIdentifier);
  const size_t row = static_cast<size_t>(ip.row);
  // A row beyond the current copy gets the plain cell, as there is no account to fill it from.
  if (row >= accountList_.size()) return cell;
  const auto& account = *accountList_[row];
  const char* background = selectUserRowBackground(accountList_.size(), row);
  auto image = platform::imageNamed(background);
  auto backgroundView = std::make_shared<platform::ImageView>(image ? image->stretchableImage(12, 0) : nullptr);
  backgroundView->setAccessibilityLabel(background);
  cell->setBackgroundView(backgroundView);
  cell->textLabel()->setText(displayName(account));
  // The account's name must be present before the comparison: two missing names would compare
  // equal and mark an account while nobody is known to the model.
  const bool current = authModel_ && account.username() && account.username() == authModel_->username();
  // The mark is set in both cases because a reused cell still carries that of its previous row.
  cell->accessoryType = current ? platform::TableViewCellAccessoryType::Checkmark : platform::TableViewCellAccessoryType::None;
  return cell;
}

std::string LoginViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView&,
                                                                                  const platform::IndexPath&) {
  return "删除";
}

void LoginViewController::commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                                             const platform::IndexPath& ip) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  const size_t row = static_cast<size_t>(ip.row);
  if (row >= accountList_.size()) return;
  // This is an own reference to the account, so it stays valid when the list is replaced further
  // down.
  auto account = accountList_[row];
  // If the deleted account is the one in the fields, they are emptied along with its stored
  // password, so that the login button cannot use it any more.
  if (userName_ && displayName(*account) == userName_->text()) {
    userName_->setText("");
    if (password_) password_->setText("");
    hashedPassword_.reset();
  }
  if (authModel_) authModel_->removeAccount(account);
  // The copy is renewed after the removal and before the reload; otherwise the table would still
  // show the deleted row.
  refreshAccountList();
  tableView.reloadData();
  // Deleting the last account closes the panel and moves the input to the user name.
  if (accountList_.empty()) selectLoginUserCloseButtonPressed();
}

// Choosing an account fills the fields and logs in at once, without the login button. The index
// path is returned in every case, so the row's selection goes ahead.
std::optional<platform::IndexPath> LoginViewController::willSelectRowAtIndexPath(platform::TableView&,
                                                                                const platform::IndexPath& ip) {
  platform::assertMainThread();
  const size_t row = static_cast<size_t>(ip.row);
  if (row >= accountList_.size()) {
    if (panel_) panel_->setHidden(true);
    return ip;
  }
  auto account = accountList_[row];
  userName_->setText(displayName(*account));
  // Keeping the stored password lets the login button repeat this login later, for instance after
  // the network check below has stopped it.
  hashedPassword_ = account->password();
  password_->setText(kStoredPasswordMask);
  if (panel_) panel_->setHidden(true);
  if (!networkReachable()) {
    MessageBox::show(kNoNetworkText);
    return ip;
  }
  const std::string username = account->username().value_or("");
  // The remembered flag is loaded when another account is picked than last time. Picking the same
  // one again, ignoring case, keeps the box as the user left it: pick A, tick the box, pick A
  // again, and the tick is kept and saved below.
  if (!tempUserName_ || !equalsIgnoringCase(*tempUserName_, username)) checkBox_->setSelected(hideStatusOf(username));
  startLoginTimer();
  // As in onLoginPressed, saving comes before updating, which reads the saved flag.
  saveHideLoginStatus(username);
  updateHideLoginStatus(username);
  tempUserName_ = username;
  if (auto* navigator = shell()) navigator->switchToWaitingView(kLoggingInText);
  postPreLogin();
  // The observation is renewed before the login starts, so its success cannot be missed.
  observeLoginSucceeded();
  if (authModel_) authModel_->loginWithExistingUser(username);
  return ip;
}

// ---------------------------------------------------------------------------------------------------------
// Results.

void LoginViewController::handleLoginSucceeded() {
  platform::assertMainThread();
  // The notice can also belong to a login that is not a user's; such a login must not close the
  // screen.
  if (!authModel_ || authModel_->loginType() != LoginTypeUser) return;
  // The IM model stores the IM id in the own record right after this notice: it is looked at on the next
  // turn of the main queue. Logging in again at once, as a record without it asked for, would drop the
  // login just made (and the channel entered again with it).
  stopObservingLoginSucceeded();
  // The screen may be popped before the queued block runs. A weak reference does not prolong its
  // life, and an empty one passes through the cast as null.
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::DispatchQueue::main()->async([weak] {
    auto self = std::static_pointer_cast<LoginViewController>(weak.lock());
    if (self) self->didCompleteImLogin();
  });
}

void LoginViewController::didCompleteImLogin() {
  platform::assertMainThread();
  // Checked again because the login may have changed between the notice and this turn of the
  // queue.
  if (!authModel_ || authModel_->loginType() != LoginTypeUser) return;
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  if (!me || !me->imid()) {
    // handleLoginSucceeded removed the observation, so it is put back before the new login or that
    // one's success would be lost. The login timer is not stopped on this path, so the timeout
    // still covers the repeated attempt.
    observeLoginSucceeded();
    authModel_->reloginWithCurrentUser();
    return;
  }
  // Stores the box's state under the name the model reports for the finished login.
  if (auto name = authModel_->username()) saveHideLoginStatus(*name);
  invalidateLoginTimer();
  if (auto* navigator = shell()) {
    navigator->hideWaitingView();
    auto result = resultScreen_.lock();
    // The screen stays when a one-key registration is running or its result screen is in the
    // stack; otherwise a finished login closes it. The result screen is held weakly, so one
    // already released counts as not shown.
    const bool resultShown = result && navigator->isControllerInStack(result.get());
    if (!isOneKeyRegisting_ && !resultShown) navigator->popViewController(this, true);
  }
}

// Ends the waiting state and leaves the navigation alone, since onLeftButtonPressed has already
// popped the screen when it starts the guest login.
void LoginViewController::handleAnonymousLoginSucceeded() {
  platform::assertMainThread();
  invalidateLoginTimer();
  if (auto* navigator = shell()) navigator->hideWaitingView();
}

void LoginViewController::handleLoginEvent(const Notification& n) {
  platform::assertMainThread();
  // The event counts as an answer, so the timeout message must not follow it.
  invalidateLoginTimer();
  logInfo("LoginViewController::handleLoginEvent", "Login event:%" PRId64 ", note:%s", n.userInfo[kLoginEventKey].asInt(),
          n.userInfo[kLoginEventKickNoteKey].asString().c_str());
}

void LoginViewController::handleLoginFailed(const Notification& n) {
  platform::assertMainThread();
  invalidateLoginTimer();
  // The attempt is over. The next one, by button or by row, observes again.
  stopObservingLoginSucceeded();
  if (auto* navigator = shell()) navigator->hideWaitingView();
  const int64_t result = n.userInfo[kLoginResultKey].asInt();
  // The text is looked up by result code: code 3 asks for the key "LoginResult_3".
  MessageBox::error(L("LoginResult_" + std::to_string(result)));
  logInfo("LoginViewController::handleLoginFailed", "Login failed:%" PRId64, result);
}

void LoginViewController::onLoginTimeout() {
  platform::assertMainThread();
  // The timer fires once and has just done so, so it is dropped without being invalidated.
  mTimeLogin_.reset();
  if (auto* navigator = shell()) navigator->hideWaitingView();
  // The network is checked at the moment of the timeout, so a connection lost while waiting gives
  // the network text and not the timeout text. The success observation stays, and a late login is
  // still handled.
  MessageBox::error(networkReachable() ? std::string("登录超时") : L("NetWorkUnAvailable"));
}
