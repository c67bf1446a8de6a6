#include "ui/profile/ChangePasswordController.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/LoginUtils.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "utils/codec/HashUtils.h"
#include "utils/text/Utf16.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The input background behind a field, stretched between its caps.
void addInputBackground(platform::TextField* field) {
  if (!field || !field->superview()) return;
  auto image = platform::imageNamed(ChangePasswordController::kInputBackground);
  auto background = std::make_shared<platform::ImageView>(field->frame().insetBy(-4, -4));
  if (image) background->setImage(image->stretchableImage(8, 8));
  field->superview()->insertSubviewBelowSubview(background, field);
}

}  // namespace

ChangePasswordController::ChangePasswordController() {
  registerProfileLayouts();
  shouldShowPassword_ = false;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kChangePasswordAckNotification,
      [this](const platform::Notification& n) { onChangePasswordAck(n.userInfo[kChangePasswordResultKey].asInt(-1)); });
}

ChangePasswordController::~ChangePasswordController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void ChangePasswordController::viewDidLoad() {
  for (auto* field : {passwordTextField.get(), repeatPasswordTextField.get()}) {
    addInputBackground(field);
    if (field) field->secureTextEntry = true;
  }
  if (passwordTextField) passwordTextField->becomeFirstResponder();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("title_set_password"));
  if (submitButton) navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(submitButton);
}

void ChangePasswordController::viewDidAppear(bool) {
  // The view had no window when it loaded, so the password field takes the keyboard once it is shown.
  const bool editing = (passwordTextField && passwordTextField->isFirstResponder()) ||
                       (repeatPasswordTextField && repeatPasswordTextField->isFirstResponder());
  if (!editing && passwordTextField) passwordTextField->becomeFirstResponder();
}

std::optional<std::string> ChangePasswordController::verifyPassword(const std::optional<std::string>& password) {
  if (!password || password->empty()) return std::string("密码不能为空");
  const std::u16string units = utf16FromUtf8(*password);
  if (units.size() < kMinLength || units.size() > kMaxLength) return std::string("密码必须在6－20字符");
  if (std::any_of(units.begin(), units.end(), [](char16_t u) { return u >= 256; }))
    return std::string("密码不能使用中文或全角符号");
  if (std::all_of(units.begin(), units.end(), [](char16_t u) { return u >= u'0' && u <= u'9'; }))
    return std::string("密码不得全部为数字");
  if (std::all_of(units.begin(), units.end(), [&](char16_t u) { return u == units.front(); }))
    return std::string("密码不得所有字符一样");
  bool ascending = true;
  for (size_t i = 1; i < units.size() && ascending; ++i) ascending = units[i] == units[i - 1] + 1;
  if (ascending) return std::string("密码不得是顺序字");
  return std::nullopt;
}

void ChangePasswordController::onSubmitButtonPressed() {
  const std::string first = passwordTextField ? passwordTextField->text() : "";
  const std::string repeated = repeatPasswordTextField ? repeatPasswordTextField->text() : "";
  if (first != repeated) {
    MessageBox::warning("两次输入密码不一致！");
    return;
  }
  if (auto message = verifyPassword(repeated)) {
    MessageBox::warning(*message);
    return;
  }
  auto auth = AppModel::sharedObject().authModel();
  if (!auth || !auth->loggedIn()) return;
  auth->changePassword(HashUtils::sha1HexString(repeated), LoginUtils::getMobileNumber(std::nullopt).value_or(""),
                       kVerifyCode, LoginUtils::getIntLocalIp());
}

void ChangePasswordController::onChangePasswordAck(int64_t result) {
  auto keep = sharedController();
  auto* navigator = ShellNavigator::current();
  if (navigator) navigator->hideWaitingView();
  switch (result) {
    case 0:
      MessageBox::warning("密码更改成功");
      if (navigator) navigator->popViewController(this, true);
      break;
    case 1: MessageBox::warning("服务器错误，请稍候再试"); break;
    case 2: MessageBox::warning("验证码错误，请重新获取验证码"); break;
    case 3: MessageBox::warning("无效的密码，请重新设置密码"); break;
    case 4: MessageBox::warning("无效的用户名，请重新设置用户名"); break;
    default: MessageBox::warning("未知错误"); break;
  }
}

void ChangePasswordController::onShowPassword() {
  shouldShowPassword_ = !shouldShowPassword_;
  for (auto* field : {passwordTextField.get(), repeatPasswordTextField.get()})
    if (field) field->resignFirstResponder();
  if (showPasswordButton)
    showPasswordButton->setImage(platform::imageNamed(shouldShowPassword_ ? kShownImage : kHiddenImage),
                                 platform::ControlStateNormal);
  for (auto* field : {passwordTextField.get(), repeatPasswordTextField.get()})
    if (field) field->secureTextEntry = !shouldShowPassword_;
  if (passwordTextField) passwordTextField->becomeFirstResponder();
}
