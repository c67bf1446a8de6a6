// The login screen's one-key registration and password reset by text message: the carrier check, the
// service-number query with its time-out, the confirmation, sending through the account model, the
// registration result, logging the new account in and the result screen, and the web registration page
// whenever the text-message road is not possible.
//
// A road that ends without an account (the confirmation cancelled, the failure alert, a result other than
// 0, the web registration page) clears `isOneKeyRegisting`: a saved-account login afterwards must close
// the screen again.
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/SmsComposer.h"
#include "platform/foundation/Bundle.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/OneKeyRegOk.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/nettype.h"
#include "ui/widgets/MessageBox.h"

using platform::Notification;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

ShellNavigator* shell() { return ShellNavigator::current(); }

constexpr int kTypeRegister = 1;
constexpr int kTypeResetPassword = 2;
constexpr double kResultScreenReloadDelay = 0.2;

}  // namespace

void LoginViewController::onBtnRegisterNewUser() {
  platform::assertMainThread();
  beginOneKeyRoad(kTypeRegister);
}

void LoginViewController::onBtnGetBackPassword() {
  platform::assertMainThread();
  beginOneKeyRoad(kTypeResetPassword);
}

void LoginViewController::beginOneKeyRoad(int type) {
  requestSpNumberType_ = type;
  resignFields();
  isOneKeyRegisting_ = true;
  startGetSp();
}

void LoginViewController::startGetSp() {
  platform::assertMainThread();
  if (nettype::GetCurrentMobileType() == kMobileTypeOther) {
    switchToBBSView();
    return;
  }
  if (authModel_ && authModel_->queryRegisterSpNumber()) {
    invalidateSpTimer();
    std::weak_ptr<bool> alive = alive_;
    mTimeGetSpNumber_ = platform::Timer::scheduled(kSpNumberTimeout, false, [this, alive] {
      if (!alive.expired()) onTimerSp();
    });
    if (auto* navigator = shell()) navigator->switchToWaitingView("正在查询服务号码...");
    return;
  }
  isOneKeyRegisting_ = false;
  MessageBox::error("该手机无短信功能\n请核对");
}

void LoginViewController::invalidateSpTimer() {
  if (mTimeGetSpNumber_) mTimeGetSpNumber_->invalidate();
  mTimeGetSpNumber_.reset();
}

void LoginViewController::onClientConfigAck(const Notification& n) {
  platform::assertMainThread();
  const platform::Value& number = n.userInfo[kRegisterSpNumberKey];
  logInfo("LoginViewController::onClientConfigAck", "SP %s", number.isString() ? number.asString().c_str() : "(null)");
  invalidateSpTimer();
  if (auto* navigator = shell()) navigator->hideWaitingView();
  if (number.isString()) mSMSDestNumber_ = number.asString();
  const char* message =
      requestSpNumberType_ == kTypeResetPassword
          ? "重置密码（仅支持一键注册账号）：手机Kivo需要发送一条短信完成验证，仅需向运营商支付普通短信费，是否发送？"
          : "手机Kivo需要向服务器发送一条短信来完成注册，注册免费，只需要向运营商支付普通短信费，是否注册？";
  showAlert(std::make_shared<platform::AlertView>("", message, this, L("cancel"), std::vector<std::string>{"发送短信"}));
}

void LoginViewController::onTimerSp() {
  platform::assertMainThread();
  invalidateSpTimer();
  if (auto* navigator = shell()) navigator->hideWaitingView();
  if (requestSpNumberType_ == kTypeResetPassword) {
    isOneKeyRegisting_ = false;
    MessageBox::error("获取服务号失败，请稍后重试");
  } else {
    showRegisterFailedAlert();
  }
}

void LoginViewController::showAlert(std::shared_ptr<platform::AlertView> alert) {
  if (alert_) alert_->setDelegate(nullptr);
  alert_ = std::move(alert);
  alert_->show();
}

void LoginViewController::showRegisterFailedAlert() {
  showAlert(std::make_shared<platform::AlertView>(kRegisterFailedTitle, "您可以稍后重试，也可以立即使用普通方式注册", this,
                                                  "稍后重试", std::vector<std::string>{"使用普通注册"}));
}

void LoginViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  auto keep = alert_;
  if (&alert == alert_.get()) alert_.reset();
  if (alert.title() == kRegisterFailedTitle) {
    isOneKeyRegisting_ = false;
    if (index != alert.cancelButtonIndex()) switchToBBSView();
    return;
  }
  if (index == 1) {
    sendMessge(false);
  } else if (index == alert.cancelButtonIndex()) {
    isOneKeyRegisting_ = false;
  }
}

bool LoginViewController::sendMessge(bool checkOnly) {
  platform::assertMainThread();
  if (platform::SmsComposer::canSendText()) return checkOnly ? true : sendSMSToServer();
  switchToBBSView();
  return false;
}

bool LoginViewController::sendSMSToServer() {
  platform::assertMainThread();
  if (mSMSDestNumber_.empty()) {
    switchToBBSView();
    return false;
  }
  if (authModel_) authModel_->registerPhoneUser(sharedController(), mSMSDestNumber_);
  // The road goes on (also after a late service number): the login it ends with must not close the screen.
  isOneKeyRegisting_ = true;
  return true;
}

void LoginViewController::onPhoneUserRegisteredSMSSent() {
  platform::assertMainThread();
  if (auto* navigator = shell()) navigator->switchToWaitingView("正在注册...");
}

void LoginViewController::onPhoneUserRegistered(const Notification& n) {
  platform::assertMainThread();
  queryUserPassAckresult_ = static_cast<int>(n.userInfo[kPhoneUserRegisteredResultKey].asInt());
  auto* navigator = shell();
  if (navigator) navigator->hideWaitingView();
  if (queryUserPassAckresult_ != PhoneRegisterResultRegistered) {
    isOneKeyRegisting_ = false;
    if (!isViewLoaded() || !view()->superview()) return;
    if (requestSpNumberType_ == kTypeResetPassword) MessageBox::error("短信发送失败，请稍后重试");
    else showRegisterFailedAlert();
    return;
  }
  const std::string username = n.userInfo[kPhoneUserRegisteredUsernameKey].asString();
  updateHideLoginStatus(username);
  postPreLogin();
  if (authModel_) authModel_->loginWithExistingUser(username);
  reportHideloginClickStat();
  auto& c = platform::NotificationCenter::defaultCenter();
  c.removeObserver(&myInfoObserver_);
  c.addObserver(&myInfoObserver_, kMyInfoChangeNotification, [this](const Notification&) { onMyInfoChange(); });
}

void LoginViewController::onMyInfoChange() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().removeObserver(&myInfoObserver_);
  auto keep = sharedController();
  auto* navigator = shell();
  if (requestSpNumberType_ == kTypeResetPassword) {
    if (navigator) navigator->popViewController(this, false);
  } else {
    auto result = std::make_shared<OneKeyRegOk>();
    resultScreen_ = result;
    if (navigator) navigator->pushViewController(result, false);
    const std::string username = authModel_ ? authModel_->username().value_or("") : "";
    std::weak_ptr<OneKeyRegOk> weak = result;
    platform::RunLoop::main().performAfter(this, platform::Selector("reloadResultScreen", [weak, username] {
                                             if (auto screen = weak.lock()) screen->Reload(username);
                                           }),
                                           kResultScreenReloadDelay);
  }
  isOneKeyRegisting_ = false;
}

void LoginViewController::switchToBBSView() {
  platform::assertMainThread();
  invalidateSpTimer();
  isOneKeyRegisting_ = false;
  if (auto* navigator = shell()) navigator->openWebView("", L("register"));
}
