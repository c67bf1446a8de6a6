#include "ui/profile/PersonalInformationViewController.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/shop/ShopModel.h"
#include "ui/profile/ProfileEditing.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/FirstResponderView.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shop/KNZhiFuBaoRechargeViewController.h"
#include "ui/shop/VIPRechargeViewController.h"
#include "ui/widgets/ButtonBackground.h"
#include "ui/widgets/MessageBox.h"
#include "utils/date/DateUtils.h"

namespace {

std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

void setText(platform::Label* label, const std::string& text) {
  if (label) label->setText(text);
}

}  // namespace

PersonalInformationViewController::PersonalInformationViewController(std::shared_ptr<UserInfo> userInfo,
                                                                     uint32_t ownerType)
    : ViewController("PersonalInformationViewController"), userInfo_(std::move(userInfo)), ownerType_(ownerType) {
  registerInformationLayouts();
}

PersonalInformationViewController::~PersonalInformationViewController() {
  *alive_ = false;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  hideAllPickersAndActionSheets();
  if (genderPicker_) genderPicker_->setDelegate(nullptr);
  if (birthdayPicker_) birthdayPicker_->setDelegate(nullptr);
  if (locationPicker_) locationPicker_->setDelegate(nullptr);
  genderPicker_.reset();
  birthdayPicker_.reset();
  locationPicker_.reset();
  if (signatureTextView) signatureTextView->setDelegate(nullptr);
  if (nickNameTextField) nickNameTextField->setDelegate(nullptr);
  if (speedUpAlertView_) {
    speedUpAlertView_->setDelegate(nullptr);
    speedUpAlertView_->dismissWithClickedButtonIndex(0, false);
  }
}

// ---- Set-up

void PersonalInformationViewController::viewDidLoad() {
  platform::assertMainThread();
  vipImageArray_[0] = "icon_vip";
  for (size_t i = 1; i < vipImageArray_.size(); ++i) vipImageArray_[i] = "icon_vip_rank_" + std::to_string(i);
  if (personalInformationScrollView && personalInformationMiscView)
    personalInformationScrollView->setContentSize(personalInformationMiscView->bounds().size);

  for (platform::Button* b : {genderSettingButton.get(), birthdaySettingButton.get(), locationSettingButton.get()})
    if (b) strengthBackgroundImage(*b);
  if (nickNameTextField) {
    nickNameTextField->enablesReturnKeyAutomatically = true;
    nickNameTextField->setDelegate(this);
  }
  if (signatureTextView) signatureTextView->setDelegate(this);

  const bool own = isOwn();
  if (nickNameTextField) nickNameTextField->setEnabled(own);
  for (platform::Button* b : {genderSettingButton.get(), birthdaySettingButton.get(), locationSettingButton.get()})
    if (b) b->setEnabled(own);
  if (signatureTextView) signatureTextView->editable = own;
  for (platform::View* v : {static_cast<platform::View*>(genderSettingClosure.get()),
                            static_cast<platform::View*>(appleOrRenewVipButton.get()),
                            static_cast<platform::View*>(speedUpWay.get())})
    if (v) v->setHidden(!own);

  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kUserInfoChangeNotification,
                     [this](const platform::Notification& n) { onUserInfoChanged(n); });

  auto users = UserInfoModel::sharedObject();
  if (own) {
    refreshMyInfoAndQueryAbsentInfo(true);
    auto me = ownProfile();
    if (users) users->queryUserDetail(me ? me->uid() : std::nullopt);
    if (KvCoinChargeButton)
      KvCoinChargeButton->setTitleColor(platform::Color::rgba(1, 0.5f, 0), platform::ControlStateHighlighted);
    center.addObserver(this, kWapShopDidRefreshBalanceNotification,
                       [this](const platform::Notification& n) { didRefreshKvBBalance(n); });
  } else if (ownerType_ == HomepageOwnerBuddy || ownerType_ == HomepageOwnerStranger) {
    refreshFriendOrStrangerInfo(userInfo_, true);
    if (users) users->queryUserDetail(userInfo_ ? userInfo_->uid() : std::nullopt);
    if (signatureTextView) signatureTextView->setInputAccessoryView(nullptr);
    if (nickNameTextField) nickNameTextField->setPlaceholder("");
    closeUpOtherUsersRows();
  } else {
    logError("PersonalInformationViewController::viewDidLoad", "unknown owner type %u", ownerType_);
  }

  navigationItem().titleView =
      Kivo2NavigationTitleView::titleViewWithTitle(L(own ? "my_information" : "kivoer_information"));
  showVipBadge();
}

void PersonalInformationViewController::closeUpOtherUsersRows() {
  for (platform::View* v : {static_cast<platform::View*>(signaturePlaceholder.get()), accountItemView.get(),
                            KvCoinItemView.get()})
    if (v) v->setHidden(true);
  if (!accountItemView || !imIdItemView || !rankItemView || !experienceItemView) return;
  const float d = imIdItemView->frame().y() - accountItemView->frame().y();
  for (platform::View* v : {imIdItemView.get(), rankItemView.get(), experienceItemView.get()}) {
    platform::Rect frame = v->frame();
    frame.origin.y -= d;
    v->setFrame(frame);
  }
  if (flowerItemView) flowerItemView->setHidden(false);
  for (platform::View* v : {accountInfoPane.get(), accountDetailView.get(), personalInformationMiscView.get()}) {
    if (!v) continue;
    platform::Rect frame = v->frame();
    frame.size.height -= d;
    v->setFrame(frame);
  }
  if (personalInformationScrollView && personalInformationMiscView)
    personalInformationScrollView->setContentSize(personalInformationMiscView->bounds().size);
}

void PersonalInformationViewController::showVipBadge() {
  const bool vip = userInfo_ && userInfo_->isVip();
  if (vipImage) {
    if (vip) {
      const int32_t grade = userInfo_->vipGrade().value_or(0);
      vipImage->setImage(platform::imageNamed(vipImageArray_[grade < 8 ? grade : 0]));
    }
    vipImage->setHidden(!vip);
  }
  if (appleOrRenewVipButton) {
    const char* title = vip ? kRenewVipTitle : kBecomeVipTitle;
    appleOrRenewVipButton->setTitle(title, platform::ControlStateNormal);
    appleOrRenewVipButton->setTitle(title, platform::ControlStateHighlighted);
  }
}

void PersonalInformationViewController::viewWillAppear(bool animated) {
  platform::assertMainThread();
  ViewController::viewWillAppear(animated);
  if (!personalInformationScrollView || !personalInformationMiscView) return;
  platform::Size size = personalInformationScrollView->contentSize();
  size.height = std::max(personalInformationScrollView->frame().height() + 2,
                         personalInformationMiscView->frame().height());
  personalInformationScrollView->setContentSize(size);
}

void PersonalInformationViewController::viewWillDisappear(bool animated) {
  platform::assertMainThread();
  ViewController::viewWillDisappear(animated);
  hideAllPickersAndActionSheets();
  if (nickNameTextField && nickNameTextField->text().empty()) {
    auto me = ownProfile();
    nickNameTextField->setText(me ? me->nickName().value_or("") : std::string());
  }
}

void PersonalInformationViewController::viewDidUnload() {
  platform::assertMainThread();
  personalInformationScrollView.reset();
  personalInformationMiscView.reset();
  nickNameTextField.reset();
  genderSettingButton.reset();
  genderLabel.reset();
  genderSettingClosure.reset();
  birthdaySettingButton.reset();
  birthdayLabel.reset();
  locationSettingButton.reset();
  locationLabel.reset();
  signatureTextView.reset();
  signaturePlaceholder.reset();
  keyboardToolbar.reset();
  keyboardToolbarDoneButton.reset();
  keyboardToolbarCancelButton.reset();
  accountInfoPane.reset();
  accountDetailView.reset();
  accountItemView.reset();
  passportLabel.reset();
  phoneNumberLabel.reset();
  phoneAccountIcon.reset();
  fetchPCAccountButton.reset();
  KvCoinItemView.reset();
  KvCoinLabel.reset();
  KvCoinChargeButton.reset();
  imIdItemView.reset();
  imIdLabel.reset();
  rankItemView.reset();
  rankView.reset();
  experienceItemView.reset();
  experienceLabel.reset();
  flowerItemView.reset();
  flowerLabel.reset();
  vipImage.reset();
  appleOrRenewVipButton.reset();
  speedUpWay.reset();
}

// ---- Filling

void PersonalInformationViewController::refreshMyInfoAndQueryAbsentInfo(bool query) {
  platform::assertMainThread();
  refreshUserInfo(ownProfile(), query);
}

void PersonalInformationViewController::refreshUserInfo(const std::shared_ptr<UserInfo>& user, bool query) {
  platform::assertMainThread();
  if (!user || !user->uid()) {
    for (platform::Label* l : {genderLabel.get(), birthdayLabel.get(), locationLabel.get(), experienceLabel.get(),
                               passportLabel.get(), imIdLabel.get()})
      setText(l, "");
    if (nickNameTextField) nickNameTextField->setText("");
    if (signatureTextView) signatureTextView->setText("");
    if (rankView) rankView->setExperience(0);
    return;
  }
  const uint32_t uid = *user->uid();
  auto users = UserInfoModel::sharedObject();
  if (query && users && (!user->nickName() || !user->signature() || !user->gender())) users->queryUserInfo({uid});

  if (nickNameTextField) nickNameTextField->setText(user->nickName().value_or(""));
  if (signatureTextView) signatureTextView->setText(user->signature().value_or(""));
  updateSignaturePlaceholder();
  setText(genderLabel.get(), user->gender() ? genderText(*user->gender()) : std::string());
  setText(birthdayLabel.get(), user->birthday() ? DateUtils::getBirthdayString(*user->birthday()) : std::string());
  setText(locationLabel.get(),
          user->province() && user->city() ? cityName(*user->city(), *user->province()) : std::string());
  if (const auto experience = user->experience()) {
    setText(experienceLabel.get(), std::to_string(*experience) + "分");
    if (rankView) rankView->setExperience(*experience);
  } else {
    setText(experienceLabel.get(), "");
    if (rankView) rankView->setExperience(0);
  }
  if (const auto flowers = user->flowerCount()) {
    setText(flowerLabel.get(), std::to_string(*flowers));
  } else if (query && users) {
    users->queryUserFlowers({uid});
  }
  if (isOwn()) {
    showOwnAccount(passportLabel.get(), phoneNumberLabel.get(), phoneAccountIcon.get(), fetchPCAccountButton.get());
    updateMyKvBBalance();
  }
  if (const auto imid = user->imid()) {
    setText(imIdLabel.get(), std::to_string(*imid));
  } else {
    setText(imIdLabel.get(), "");
    if (query && users) users->queryUserImid({uid});
  }
}

void PersonalInformationViewController::onUserInfoChanged(const platform::Notification& n) {
  platform::assertMainThread();
  if (!userInfo_ || !userInfo_->uid()) return;
  for (const auto& entry : n.userInfo[kUserInfoKeyUserList].asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(entry.asObject());
    if (!user || user->uid() != userInfo_->uid()) continue;
    userInfo_ = user;
    logInfo("PersonalInformationViewController::onUserInfoChanged", "onUserInfoChanged: %s", n.name.c_str());
    refreshUserInfo(user, false);
    // A membership bought or ended while the screen is open (the VIP purchase comes back to it) shows at
    // once, not only when the screen is opened again; answers without the grade leave the badge as it is.
    if (user->vipGrade()) showVipBadge();
    return;
  }
}

// ---- Nickname

bool PersonalInformationViewController::textFieldShouldBeginEditing(platform::TextField& field) {
  platform::assertMainThread();
  return &field != nickNameTextField.get() || isOwn();
}

bool PersonalInformationViewController::textFieldShouldEndEditing(platform::TextField& field) {
  platform::assertMainThread();
  return &field != nickNameTextField.get() || !field.text().empty();
}

bool PersonalInformationViewController::textFieldShouldReturn(platform::TextField& field) {
  platform::assertMainThread();
  field.resignFirstResponder();
  return false;
}

bool PersonalInformationViewController::shouldChangeCharactersInRange(platform::TextField& field,
                                                                      platform::Range range,
                                                                      const std::string& replacement) {
  platform::assertMainThread();
  if (&field != nickNameTextField.get()) return true;
  return widthLimitAccepts(field.text(), platform::replaceRange(field.text(), range, replacement),
                           kNickNameMaxWidth);
}

void PersonalInformationViewController::onNickNameEditDone() {
  platform::assertMainThread();
  if (!isOwn() || !nickNameTextField) return;
  hideAllPickersAndActionSheets();
  const std::string nick = trimSpaces(nickNameTextField->text());
  auto me = ownProfile();
  if (!me || me->nickName() == std::optional<std::string>(nick)) return;
  me->setNickName(nick);
  saveOwnProfile();
}

// ---- Signature

bool PersonalInformationViewController::shouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                                const std::string& replacement) {
  platform::assertMainThread();
  if (&view != signatureTextView.get()) return true;
  if (!isOwn()) return false;
  if (replacement == "\n") {
    submitSignatureIfNecessary();
    return false;
  }
  return widthLimitAccepts(view.text(), platform::replaceRange(view.text(), range, replacement),
                           kSignatureMaxWidth);
}

void PersonalInformationViewController::textViewDidChange(platform::TextView& view) {
  platform::assertMainThread();
  if (&view == signatureTextView.get()) updateSignaturePlaceholder();
}

void PersonalInformationViewController::updateSignaturePlaceholder() {
  if (!signaturePlaceholder) return;
  signaturePlaceholder->setHidden(!isOwn() || (signatureTextView && !signatureTextView->text().empty()));
}

void PersonalInformationViewController::submitSignatureIfNecessary() {
  platform::assertMainThread();
  if (!signatureTextView) return;
  signatureTextView->resignFirstResponder();
  auto me = ownProfile();
  if (!isOwn() || !me) return;
  const std::string text = signatureTextView->text();
  if (me->signature() == std::optional<std::string>(text)) return;
  me->setSignature(text);
  saveOwnProfile();
}

void PersonalInformationViewController::dismissSignatureChange() {
  platform::assertMainThread();
  if (!signatureTextView) return;
  signatureTextView->resignFirstResponder();
  auto me = ownProfile();
  if (me && me->signature()) {
    signatureTextView->setText(*me->signature());
    updateSignaturePlaceholder();
  }
}

// ---- Gender, birthday and location

void PersonalInformationViewController::onGenderSettingButtonTapped() {
  platform::assertMainThread();
  hideAllPickersAndActionSheets();
  genderPicker_ = std::make_shared<platform::ActionSheet>(L("settings_select_gender"), this, L("cancel"), "",
                                                          std::vector<std::string>{L("male"), L("female")});
  genderPicker_->showInWindow();
}

void PersonalInformationViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  platform::assertMainThread();
  if (&sheet != genderPicker_.get()) return;
  const int male = sheet.firstOtherButtonIndex();
  if (index == male || index == male + 1) {
    const int32_t gender = index == male ? 1 : 0;
    if (auto me = ownProfile()) {
      me->setGender(gender);
      saveOwnProfile();
    }
    setText(genderLabel.get(), genderText(gender));
  }
}

void PersonalInformationViewController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int) {
  platform::assertMainThread();
  if (&sheet == genderPicker_.get()) genderPicker_.reset();
}

void PersonalInformationViewController::onBirthdaySettingButtonTapped() {
  platform::assertMainThread();
  hideAllPickersAndActionSheets();
  birthdayPicker_ = std::make_shared<DatePicker>(this);
  auto me = ownProfile();
  birthdayPicker_->setDate(me ? me->birthday() : std::nullopt, 1);
  birthdayPicker_->showInView(MessageBox::applicationWindow());
  scrollToShowView(birthdaySettingButton.get(),
                   birthdayPicker_->panel() ? birthdayPicker_->panel()->frame() : birthdayPicker_->frame());
}

void PersonalInformationViewController::onDatePickCanceled(DatePicker& picker) {
  platform::assertMainThread();
  if (&picker == birthdayPicker_.get()) birthdayPicker_.reset();
}

void PersonalInformationViewController::onDatePickDone(DatePicker& picker, const platform::Date& date) {
  platform::assertMainThread();
  if (&picker != birthdayPicker_.get()) return;
  birthdayPicker_.reset();
  if (auto me = ownProfile()) {
    me->setBirthday(date);
    saveOwnProfile();
  }
  setText(birthdayLabel.get(), DateUtils::getBirthdayString(date));
}

void PersonalInformationViewController::onLocationSettingButtonTapped() {
  platform::assertMainThread();
  hideAllPickersAndActionSheets();
  locationPicker_ = std::make_shared<LocationPicker>(this);
  auto me = ownProfile();
  std::optional<int64_t> province, city;
  if (me && me->province()) province = *me->province();
  if (me && me->city()) city = *me->city();
  locationPicker_->setProvince(province, city);
  locationPicker_->showInView(MessageBox::applicationWindow());
  scrollToShowView(locationSettingButton.get(),
                   locationPicker_->panel() ? locationPicker_->panel()->frame() : locationPicker_->frame());
}

void PersonalInformationViewController::onLocationPickCanceled(LocationPicker& picker) {
  platform::assertMainThread();
  if (&picker == locationPicker_.get()) locationPicker_.reset();
}

void PersonalInformationViewController::onLocationPickDone(LocationPicker& picker, int64_t provinceId,
                                                           int64_t cityId) {
  platform::assertMainThread();
  if (&picker != locationPicker_.get()) return;
  locationPicker_.reset();
  if (auto me = ownProfile()) {
    me->setProvince(static_cast<uint32_t>(provinceId));
    me->setCity(static_cast<uint32_t>(cityId));
    saveOwnProfile();
  }
  setText(locationLabel.get(), cityName(static_cast<uint32_t>(cityId), static_cast<uint32_t>(provinceId)));
}

void PersonalInformationViewController::scrollToShowView(platform::View* v, const platform::Rect& frame) {
  auto* scroll = personalInformationScrollView.get();
  if (!v || !v->superview() || !scroll) return;
  platform::Rect r = v->superview()->convertRectToView(v->frame(), scroll);
  r.size.height = std::min(r.height() + frame.height(), scroll->frame().height());
  scroll->scrollRectToVisible(r, true);
}

void PersonalInformationViewController::hideAllPickersAndActionSheets() {
  platform::assertMainThread();
  if (isViewLoaded())
    if (auto* responder = firstResponderView(view().get())) responder->resignFirstResponder();
  // Dropped before they are closed, so their answers while closing find no open picker.
  auto sheet = std::move(genderPicker_);
  auto birthday = std::move(birthdayPicker_);
  auto location = std::move(locationPicker_);
  if (sheet) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  if (birthday) birthday->hide();
  if (location) location->hide();
}

// ---- Coin balance and VIP

void PersonalInformationViewController::updateMyKvBBalance() {
  platform::assertMainThread();
  queryOwnBalance(alive_, [this](const std::string& text) { setText(KvCoinLabel.get(), text); });
}

void PersonalInformationViewController::didRefreshKvBBalance(const platform::Notification& n) {
  platform::assertMainThread();
  if (!KvCoinItemView || KvCoinItemView->isHidden()) return;
  auto balance = std::dynamic_pointer_cast<DecimalNumber>(n.userInfo[kWapShopBalanceKey].asObject());
  if (balance) setText(KvCoinLabel.get(), balanceText(*balance));
}

void PersonalInformationViewController::onChargeKvCoin() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(KNRechargeFactory::createRechargeViewCtrl(), true);
}

void PersonalInformationViewController::onSpeedUpWay() {
  platform::assertMainThread();
  if (speedUpAlertView_) speedUpAlertView_->setDelegate(nullptr);
  speedUpAlertView_ = std::make_shared<platform::AlertView>("", kSpeedUpMessage, this, kSpeedUpCancel,
                                                            std::vector<std::string>{kSpeedUpJoin});
  speedUpAlertView_->setTag(kSpeedUpAlertTag);
  speedUpAlertView_->show();
}

void PersonalInformationViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  if (alert.tag() == kSpeedUpAlertTag && index == alert.firstOtherButtonIndex()) pushVipPurchase(kSpeedUpEntrance);
}

void PersonalInformationViewController::didDismissWithButtonIndex(platform::AlertView& alert, int) {
  platform::assertMainThread();
  if (&alert == speedUpAlertView_.get()) speedUpAlertView_.reset();
}

void PersonalInformationViewController::onAppleOrRenewClick() {
  platform::assertMainThread();
  pushVipPurchase(kVipButtonEntrance);
}

void PersonalInformationViewController::pushVipPurchase(uint32_t entranceType) {
  auto* navigator = ShellNavigator::current();
  if (!navigator) return;
  auto purchase = std::make_shared<VIPRechargeViewController>();
  navigator->pushViewController(purchase, true);
  purchase->setEnteranceType(entranceType);
}
