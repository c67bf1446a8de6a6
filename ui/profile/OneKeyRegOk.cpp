/*
 * Lets a newly registered user settle a nick and a gender. The choice lives in mIsGirl_ and in the
 * text field until onSubmit copies both into the IM model's own-info object and asks for an
 * update. With a logged-in account the screen then goes back to the root; without one it starts a
 * new login and stays, so the user has to confirm again.
 */
#include "ui/profile/OneKeyRegOk.h"

#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/LoginUtils.h"
#include "service/types/im/ImModelNotifications.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"
#include "utils/text/Utf16.h"

namespace {

// The 8-unit caps keep the corners of the background undistorted when the button is larger than
// its image.
void stretch(platform::Button* button, uint32_t state) {
  if (!button) return;
  if (auto image = button->backgroundImageForState(state)) button->setBackgroundImage(image->stretchableImage(8, 8), state);
}

}  // namespace

OneKeyRegOk::OneKeyRegOk() { registerProfileLayouts(); }

OneKeyRegOk::~OneKeyRegOk() {
  // The observer's lambda captures a bare this, so it must not outlive the screen; the same goes
  // for the field's delegate pointer.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (mNickname) mNickname->setDelegate(nullptr);
}

void OneKeyRegOk::viewDidLoad() {
  stretch(mBtnOk.get(), platform::ControlStateNormal);
  stretch(mBtnOk.get(), platform::ControlStateHighlighted);
  if (mNickname) mNickname->setDelegate(this);
  mIsGirl_ = true;
  showGender(true);
}

void OneKeyRegOk::Reload(const std::string& accountName) {
  // An account name that yields no mobile number is shown whole.
  if (mLabUserName) mLabUserName->setText("账号：" + LoginUtils::getMobileNumber(accountName).value_or(accountName));
  if (mIconView) mIconView->setImage(platform::imageNamed(kGirlPortrait));
}

void OneKeyRegOk::showGender(bool girl) {
  if (mIconView) mIconView->setImage(platform::imageNamed(girl ? kGirlPortrait : kBoyPortrait));
  if (mGBBk) mGBBk->setImage(platform::imageNamed(girl ? kGirlBackground : kBoyBackground));
  if (mGirl) mGirl->setSelected(girl);
  if (mBoy) mBoy->setSelected(!girl);
}

void OneKeyRegOk::onSelGirl() {
  mIsGirl_ = true;
  showGender(true);
}

void OneKeyRegOk::onSelBoy() {
  mIsGirl_ = false;
  showGender(false);
}

bool OneKeyRegOk::shouldChangeCharactersInRange(platform::TextField& field, platform::Range, const std::string& replacement) {
  // Measures the text before the edit: at 20 units an insertion is refused, while a deletion,
  // whose replacement is empty, passes. A paste into a shorter text can still exceed 20, so
  // onSubmit measures again.
  return !(utf16Length(field.text()) >= kMaxNickLength && !replacement.empty());
}

void OneKeyRegOk::onSubmit() {
  auto keep = sharedController();  // going back to the root releases this screen
  const std::string nick = mNickname ? mNickname->text() : "";
  if (utf16Length(nick) > kMaxNickLength) {
    MessageBox::warning("姓名不要超过20字符");
    return;
  }
  auto auth = AppModel::sharedObject().authModel();
  if (auth && auth->loggedIn()) {
    ChannelUiModel::sharedObject().quitChannel();
    auto im = ImModel::sharedObject();
    if (auto me = im ? im->myInfo() : nullptr) {
      me->setNickName(nick.empty() ? std::string(kDefaultNick) : nick);
      me->setGender(mIsGirl_ ? 0 : 1);
    }
    if (mNickname) mNickname->resignFirstResponder();
    auto& c = platform::NotificationCenter::defaultCenter();
    // Removing first keeps a single observer when the user confirms twice, and registering before
    // updateMyInfo means a notification sent during that call is not missed.
    c.removeObserver(this, kMyInfoChangeNotification);
    c.addObserver(this, kMyInfoChangeNotification, [this](const platform::Notification&) { onMyInfoChange(); });
    if (im) im->updateMyInfo();
    if (auth->loggedIn())
      if (auto* navigator = ShellNavigator::current()) navigator->popToRootViewController(true);
    return;
  }
  platform::NotificationCenter::defaultCenter().post(
      kPreLoginNotification, sharedController(),
      platform::Value(platform::Value::Dictionary{{kPreLoginMethodKey, platform::Value(1)}}));
  if (auth) auth->reloginWithCurrentUser();
  MessageBox::warning("正在重新登录，请稍候再试");
}

void OneKeyRegOk::onMyInfoChange() {
  auto keep = sharedController();
  if (auto* navigator = ShellNavigator::current()) navigator->popToRootViewController(true);
}
