#include "ui/profile/RemarkViewController.h"

#include "platform/core/MainThread.h"
#include "platform/text/Utf16.h"
#include "service/types/account/UserInfo.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/ImUserInfo.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

RemarkViewController::RemarkViewController() { registerProfileLayouts(); }

RemarkViewController::~RemarkViewController() {
  if (textField) textField->resignFirstResponder();
}

void RemarkViewController::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(kTitle);
  reset();
}

void RemarkViewController::viewDidAppear(bool) {
  platform::assertMainThread();
  // The field takes the keyboard once the screen is in the window (it has none while loading).
  if (!keyboardRaised_ && textField) {
    keyboardRaised_ = true;
    textField->becomeFirstResponder();
  }
}

void RemarkViewController::viewDidUnload() {
  platform::assertMainThread();
  titleLabel.reset();
  textField.reset();
}

std::shared_ptr<ImUserInfo> RemarkViewController::buddy() const {
  auto im = ImModel::sharedObject();
  return im ? im->findFriendByUid(static_cast<uint32_t>(uid_)) : nullptr;
}

void RemarkViewController::reset() {
  platform::assertMainThread();
  auto friendInfo = buddy();
  auto base = friendInfo ? friendInfo->baseInfo() : nullptr;
  if (titleLabel) {
    // The nickname goes in as text: it never reaches a format.
    std::string prompt = kPromptFormat;
    const std::string nick = base ? base->nickName().value_or("") : "";
    prompt.replace(prompt.find("%@"), 2, nick);
    titleLabel->setText(prompt);
  }
  if (textField) textField->setText(base ? base->remark().value_or("") : "");
}

bool RemarkViewController::checkLength() const {
  if (textField && utf16Length(textField->text()) > kMaxRemarkUnits) {
    MessageBox::show(kTooLongText);
    return false;
  }
  return true;
}

void RemarkViewController::saveIfChanged() {
  platform::assertMainThread();
  if (!textField) return;
  auto friendInfo = buddy();
  auto base = friendInfo ? friendInfo->baseInfo() : nullptr;
  const std::string text = textField->text();
  if (base && base->remark().value_or("") == text) return;
  updateRemark(text);
}

void RemarkViewController::textFieldEndEditing() {
  platform::assertMainThread();
  if (!checkLength()) return;
  saveIfChanged();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

bool RemarkViewController::willPerformPopAction() {
  platform::assertMainThread();
  if (!checkLength()) return false;
  saveIfChanged();
  return true;
}

void RemarkViewController::updateRemark(const std::string& remark) {
  platform::assertMainThread();
  auto friendInfo = buddy();
  auto base = friendInfo ? friendInfo->baseInfo() : nullptr;
  auto users = UserInfoModel::sharedObject();
  if (!base || !users) return;
  base->setRemark(remark);
  users->updateUserInfo(base);
  users->updateRemark(uid_, remark);
}
