/*
 * Shows one contact's name, number and status and offers that contact a fixed invitation through
 * the phone's text composer. viewWillAppear fills the labels from the contact, so setContact has
 * to come before the screen is shown. The invite action builds the text and opens a composer with
 * this screen as its delegate. The outcome comes back to messageComposeViewController, which tells
 * the user and lets go of the composer.
 */
#include "ui/im/InvitePhonbookFriend.h"

#include "ui/im/PhoneBookLayouts.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/shell/ShellConfig.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

namespace {

constexpr const char* kInvitationStart = "我正在用手机Kivo，打电话完全免费！快来下载安装吧：";
constexpr const char* kInvitationEnd = " 装好后加我为Kivo好友，记得给我打个电话哦！";

}  // namespace

InvitePhonbookFriend::InvitePhonbookFriend() : platform::ViewController("InvitePhonbookFriend") {
  registerPhoneBookLayouts();
}

InvitePhonbookFriend::~InvitePhonbookFriend() {
  // The composer has this screen as its delegate and may be held elsewhere too, so it is detached
  // before the screen goes.
  if (composer_) composer_->setMessageComposeDelegate(nullptr);
  contact_.reset();
}

std::string InvitePhonbookFriend::invitationText() {
  return kInvitationStart + ShellConfig::current().downloadPageUrl() + kInvitationEnd;
}

std::optional<std::string> InvitePhonbookFriend::statusText(const std::string& name, int32_t userStatus) {
  switch (userStatus) {
    case 0: return name + "尚未安装手机Kivo";
    case 1: return name + "已经安装手机Kivo";
    case 2: return name + "已经成为好友";
    default: return std::nullopt;
  }
}

void InvitePhonbookFriend::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::withPatternImage(platform::imageNamed("kivo_win_bg.png")));
  if (inviteButton) {
    // The 12 points at the left edge keep their shape while the picture stretches to the button's
    // width.
    if (auto image = inviteButton->backgroundImageForState(platform::ControlStateNormal))
      inviteButton->setBackgroundImage(image->stretchableImage(12, 0), platform::ControlStateNormal);
  }
  if (nameBackgroundView) nameBackgroundView->layer().cornerRadius = 5;
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(phoneBookText("phonebook_friend_invite"));
}

void InvitePhonbookFriend::viewWillAppear(bool) {
  if (!contact_) return;
  const std::string name = contact_->name().value_or("");
  if (friendNameLabel) friendNameLabel->setText(name);
  if (friendMobileLabel) friendMobileLabel->setText(contact_->phone().value_or(""));
  // State 1 for 小明 gives 小明已经安装手机Kivo; state 5 gives nullopt, and the label keeps the text it had.
  if (auto status = statusText(name, contact_->userStatus()); status && friendStatusLabel)
    friendStatusLabel->setText(*status);
}

void InvitePhonbookFriend::sendSMSButtonPressed() {
  if (!contact_) return;
  sendSMSToServer(contact_->phone().value_or(""), invitationText());
}

void InvitePhonbookFriend::backButtonPressed() {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void InvitePhonbookFriend::sendSMSToServer(const std::string& phone, const std::string& message) {
  if (!platform::SmsComposer::canSendText()) {
    MessageBox::warning("终端不支持短信");
    return;
  }
  // An earlier composer is detached first, so its outcome can no longer reach this screen.
  if (composer_) composer_->setMessageComposeDelegate(nullptr);
  composer_ = std::make_shared<platform::SmsComposer>();
  composer_->setMessageComposeDelegate(this);
  composer_->setBody(message);
  composer_->setRecipients({phone});
  composer_->present(true);
}

void InvitePhonbookFriend::messageComposeViewController(platform::SmsComposer& composer,
                                                        platform::MessageComposeResult result) {
  // A cancelled message gets the failure text too, since only Sent counts as success.
  if (result == platform::MessageComposeResult::Sent)
    MessageBox::show("短信发送成功");
  else
    MessageBox::warning("短信发送失败");
  composer.dismiss(true);
  composer.setMessageComposeDelegate(nullptr);
  // Stays the last step, because it may release the last reference to the very object the
  // parameter names.
  if (composer_.get() == &composer) composer_.reset();
}
