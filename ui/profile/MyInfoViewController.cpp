/*
 * Shows one user's homepage and, when ownerType_ is HomepageOwnerMine, writes edits into the
 * record that ownProfile() returns. viewDidLoad wires the delegates and picks the mode, and
 * refreshUserInfo fills whichever outlets are connected. A click on gender, birthday or location
 * opens a popup, and its delegate callback stores the choice, saves and updates the label.
 * Callbacks that change the profile first compare the popup's address with the one currently held,
 * so a replaced popup has no effect. The content view sits in the single row of a table, which
 * scrolls to keep the edited row in sight.
 */
#include "ui/profile/MyInfoViewController.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/shop/ShopModel.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/KivoRankUtil.h"
#include "ui/profile/ProfileEditing.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/FirstResponderView.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/TextHelpers.h"
#include "ui/shop/KNZhiFuBaoRechargeViewController.h"
#include "ui/widgets/LocationKit.h"
#include "ui/widgets/MessageBox.h"
#include "utils/date/DateUtils.h"

namespace {

std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

platform::Window* applicationWindow() { return MessageBox::applicationWindow(); }

}  // namespace

MyInfoViewController::MyInfoViewController() : MyInfoViewController(HomepageOwnerMine) {}

MyInfoViewController::MyInfoViewController(int ownerType)
    : ViewController("MyInfoViewController"), ownerType_(ownerType) {
  registerHomepageLayouts();
}

// alive_ is shared with the balance query started in viewWillAppear, whose callback captures a
// bare this; setting the flag to false signals that the controller is gone.
MyInfoViewController::~MyInfoViewController() {
  *alive_ = false;
  // The observers added in viewDidLoad also capture this, so they must not outlast the controller.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // Popups and views are shared objects that another holder may keep alive longer than the
  // controller, while their delegate pointers refer back to it.
  if (genderSheet_) genderSheet_->setDelegate(nullptr);
  if (birthdayPicker_) birthdayPicker_->setDelegate(nullptr);
  if (locationPicker_) locationPicker_->setDelegate(nullptr);
  if (albumView) albumView->setDelegate(nullptr);
  if (workTableView) {
    workTableView->setDataSource(nullptr);
    workTableView->setDelegate(nullptr);
  }
}

// userInfo_ has to be set beforehand for a buddy or stranger, otherwise the fields start blank. An
// owner type outside the three constants gets its delegates but no filling and no mode.
void MyInfoViewController::viewDidLoad() {
  if (albumView) albumView->setDelegate(this);
  if (workTableView) {
    workTableView->setDataSource(this);
    workTableView->setDelegate(this);
  }
  if (signatureTextView) signatureTextView->setDelegate(this);
  if (ownerType_ == HomepageOwnerMine) {
    refreshMyInfo();
    if (nickNameEditor) nickNameEditor->setEnabled(true);
    if (signatureTextView) signatureTextView->editable = true;
    // The casts give the braced list a single element type, View*, without which the range-for
    // could not deduce it.
    for (platform::View* v :
         {static_cast<platform::View*>(genderButton.get()),
          static_cast<platform::View*>(genderButtonArrowImageView.get()),
          static_cast<platform::View*>(birthdayButton.get()),
          static_cast<platform::View*>(locationButton.get()), accountItemView.get(), kvbItemView.get()})
      if (v) v->setHidden(false);
    if (kvbChargeButton)
      kvbChargeButton->setTitleColor(platform::Color::rgba(1, 0.5f, 0), platform::ControlStateHighlighted);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kWapShopDidRefreshBalanceNotification,
                       [this](const platform::Notification& n) { didRefreshKvBBalance(n); });
    center.addObserver(this, platform::kKeyboardWillShowNotification,
                       [this](const platform::Notification& n) { onKeyboardWillShow(n); });
  } else if (ownerType_ == HomepageOwnerBuddy || ownerType_ == HomepageOwnerStranger) {
    // Passing true asks for an absent album or IM id as soon as the view loads.
    refreshUserInfo(userInfo_, true);
    if (nickNameEditor) nickNameEditor->setEnabled(false);
    if (signatureTextView) signatureTextView->editable = false;
    for (platform::View* v :
         {static_cast<platform::View*>(genderButton.get()),
          static_cast<platform::View*>(genderButtonArrowImageView.get()),
          static_cast<platform::View*>(birthdayButton.get()),
          static_cast<platform::View*>(locationButton.get()), accountItemView.get(), kvbItemView.get()})
      if (v) v->setHidden(true);
    // Hiding a row does not free its space, so the remaining rows are moved up separately.
    closeUpOtherUsersRows();
  }
}

void MyInfoViewController::closeUpOtherUsersRows() {
  // The distances come from all five rows, so with one of them unconnected nothing is moved at
  // all.
  if (!accountItemView || !imIdItemView || !rankItemView || !experienceItemView || !kvbItemView) return;
  // The frames are copied before any row moves, because each row takes the old place of the row
  // above it.
  const platform::Rect account = accountItemView->frame();
  const platform::Rect imId = imIdItemView->frame();
  const platform::Rect rank = rankItemView->frame();
  const platform::Rect experience = experienceItemView->frame();
  const platform::Rect balance = kvbItemView->frame();
  // Sums the heights given up by the account and balance rows. With rows at y 0, 44, 88, 132 and
  // 176, d is 44 + 44 = 88, and the IM id, rank and experience rows end up at 0, 44 and 88.
  const float d = (imId.y() - account.y()) + (balance.y() - experience.y());
  imIdItemView->setFrame(account);
  rankItemView->setFrame(imId);
  experienceItemView->setFrame(rank);
  // Each connected container shrinks by the same d. The content view is among them, and
  // heightForRowAtIndexPath reads its height, so the table row becomes shorter too.
  for (platform::View* v : {accountDetailView.get(), accountInfoPane.get(), view().get()}) {
    if (!v) continue;
    platform::Rect frame = v->frame();
    frame.size.height -= d;
    v->setFrame(frame);
  }
}

void MyInfoViewController::viewWillAppear(bool) {
  // Every homepage asks for the signed-in user's balance; only the own one shows the row.
  queryOwnBalance(alive_, [this](const std::string& text) { showBalance(text); });
}

void MyInfoViewController::showBalance(const std::string& text) {
  if (kvbValueLabel) kvbValueLabel->setText(text);
}

// Ignored while the balance row is absent or hidden. A payload that is missing or not a
// DecimalNumber leaves the text already shown in place.
void MyInfoViewController::didRefreshKvBBalance(const platform::Notification& n) {
  if (!kvbItemView || kvbItemView->isHidden()) return;
  auto balance = std::dynamic_pointer_cast<DecimalNumber>(n.userInfo[kWapShopBalanceKey].asObject());
  if (!balance) return;
  showBalance(balanceText(*balance));
}

void MyInfoViewController::viewDidUnload() {
  miscView.reset();
  signatureTextView.reset();
  genderButton.reset();
  birthdayButton.reset();
  locationButton.reset();
  genderButtonArrowImageView.reset();
  accountDetailView.reset();
  accountItemView.reset();
  imIdItemView.reset();
  rankItemView.reset();
  experienceItemView.reset();
}

void MyInfoViewController::didReceiveMemoryWarning() {
  logInfo("MyInfoViewController::didReceiveMemoryWarning", "My info view receives memory warning.");
  ViewController::didReceiveMemoryWarning();
}

// ---- Filling

bool MyInfoViewController::refreshMyInfo() { return refreshMyInfoAndQueryAbsentInfo(true); }

bool MyInfoViewController::refreshMyInfoAndQueryAbsentInfo(bool query) {
  return refreshUserInfo(ownProfile(), query);
}

// The user is stored before filling, so a call made before the view has loaded still counts:
// viewDidLoad fills from userInfo_.
bool MyInfoViewController::refreshFriendOrStrangerInfo(const std::shared_ptr<UserInfo>& user, bool query) {
  userInfo_ = user;
  return refreshUserInfo(userInfo_, query);
}

// Each outlet is checked for null, so this can run with a partly connected layout. A null user
// blanks the profile fields and returns false, meaning nothing is reported as missing.
bool MyInfoViewController::refreshUserInfo(const std::shared_ptr<UserInfo>& user, bool query) {
  if (!user) {
    for (platform::Label* label : {genderLabel.get(), birthdayLabel.get(), locationLabel.get(),
                                   expLabel.get(), passportLabel.get(), imidLabel.get()})
      if (label) label->setText("");
    if (nickNameEditor) nickNameEditor->setText("");
    if (signatureTextView) signatureTextView->setText("");
    if (rankView) rankView->setExperience(0);
    return false;
  }
  bool missing = false;
  auto users = UserInfoModel::sharedObject();
  // The request needs a uid, and it does not affect the result: an absent album is not counted as
  // missing.
  if (!user->album() && query && user->uid() && users) users->queryUserAlbum({*user->uid()});
  if (albumView) albumView->setOwner(user);
  if (nickNameEditor) nickNameEditor->setText(user->nickName().value_or(""));
  if (genderLabel) {
    if (const auto gender = user->gender()) {
      genderLabel->setText(genderText(*gender));
    } else {
      genderLabel->setText("");
      missing = true;
    }
  }
  // An absent birthday only blanks the label; it does not set missing.
  if (birthdayLabel)
    birthdayLabel->setText(user->birthday() ? DateUtils::getBirthdayString(*user->birthday())
                                            : std::string());
  // Both ids are needed to name a place, so a province without a city shows blank and counts as
  // missing.
  if (user->province() && user->city()) {
    if (locationLabel) locationLabel->setText(cityName(*user->city(), *user->province()));
  } else {
    if (locationLabel) locationLabel->setText("");
    missing = true;
  }
  if (signatureTextView) signatureTextView->setText(user->signature().value_or(""));
  if (const auto experience = user->experience()) {
    if (expLabel) expLabel->setText(std::to_string(*experience) + "分");
    if (rankView) rankView->setExperience(*experience);
  } else {
    if (expLabel) expLabel->setText("");
    if (rankView) rankView->setExperience(0);
    missing = true;
  }
  // This depends on the controller's owner type and not on the user passed in; the account row is
  // filled without reading that user.
  if (ownerType_ == HomepageOwnerMine) {
    showOwnAccount(passportLabel.get(), phoneNumberLabel.get(), phoneAccountIcon.get(),
                   fetchPCAccountButton.get());
  }
  if (imidLabel) {
    if (const auto imid = user->imid()) {
      imidLabel->setText(std::to_string(*imid));
    } else {
      imidLabel->setText("");
      // Like the album, an absent IM id is requested but does not set missing.
      if (query && user->uid() && users) users->queryUserImid({*user->uid()});
    }
  }
  return missing;
}

// ---- Actions

void MyInfoViewController::onChargeKvB() {
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(KNRechargeFactory::createRechargeViewCtrl(), true);
}

void MyInfoViewController::onFetchPCAccountButtonClicked() {
  auto& auth = AuthModel::sharedObject();
  // The hint applies to accounts registered by phone; for others the click does nothing.
  if (!auth.isPhoneRegister()) return;
  pcAccountAlert_ = std::make_shared<platform::AlertView>(
      L("pc_account_alert_title"),
      localizedFormat("pc_account_alert_message_format", auth.passport().value_or("")), nullptr,
      L("pc_account_alert_cancel_button_text"));
  pcAccountAlert_->show();
}

// Stores the trimmed text without comparing it with the old name, so finishing an edit saves even
// when nothing changed.
void MyInfoViewController::onNickNameEditDone() {
  if (ownerType_ != HomepageOwnerMine || !nickNameEditor) return;
  hideAllPopup();
  auto me = ownProfile();
  if (!me) return;
  me->setNickName(trimSpaces(nickNameEditor->text()));
  saveOwnProfile();
}

size_t MyInfoViewController::signatureWeight(const std::string& text) { return fullWidth(text); }

// Decides on the signature view only; other text views may change freely. A lone newline is taken
// as the end of input: it is rejected and the view gives up focus, which leads to
// textViewDidEndEditing. The length is not limited here, so typing can run past the maximum until
// editing ends.
bool MyInfoViewController::shouldChangeTextInRange(platform::TextView& view, platform::Range,
                                                   const std::string& replacement) {
  if (&view != signatureTextView.get()) return true;
  if (ownerType_ != HomepageOwnerMine) return false;
  if (replacement == "\n") {
    view.resignFirstResponder();
    return false;
  }
  return true;
}

void MyInfoViewController::textViewDidEndEditing(platform::TextView& view) {
  if (&view != signatureTextView.get() || ownerType_ != HomepageOwnerMine) return;
  hideAllPopup();
  const std::string text = trimSpaces(view.text());
  // The limit itself is allowed: 20 characters of weight 2 make 40 and pass, while 21 make 42 and
  // are refused. The refused text stays in the view but is not stored.
  if (signatureWeight(text) > kSignatureMaxWeight) {
    MessageBox::warning(L("signature_out_of_range"));
    return;
  }
  auto me = ownProfile();
  // An unchanged signature skips the save. An empty text still differs from an unset signature, so
  // it is stored.
  if (!me || me->signature() == std::optional<std::string>(text)) return;
  me->setSignature(text);
  saveOwnProfile();
}

void MyInfoViewController::onGenderItemClicked() {
  hideAllPopup();
  // hideAllPopup may already have led to the sheet's release through didDismissWithButtonIndex,
  // hence the check. Detaching an old sheet keeps its late callbacks away from the new one.
  if (genderSheet_) genderSheet_->setDelegate(nullptr);
  genderSheet_ = std::make_shared<platform::ActionSheet>(L("settings_select_gender"), this, L("cancel"), "",
                                                         std::vector<std::string>{L("male"), L("female")});
  genderSheet_->showInWindow();
}

void MyInfoViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  if (&sheet != genderSheet_.get()) return;
  // "male" stores 1 and "female" 0; the cancel button changes nothing.
  const int male = sheet.firstOtherButtonIndex();
  // Relies on the order of titles in onGenderItemClicked, male then female. If the first other
  // button has index 1, then 1 stores male, 2 stores female and anything else returns.
  if (index != male && index != male + 1) return;
  auto me = ownProfile();
  if (!me) return;
  const int32_t gender = index == male ? 1 : 0;
  me->setGender(gender);
  saveOwnProfile();
  if (genderLabel) genderLabel->setText(genderText(gender));
}

void MyInfoViewController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int) {
  // The address check keeps a late dismissal of an older sheet from dropping a newer one.
  if (&sheet == genderSheet_.get()) genderSheet_.reset();
}

void MyInfoViewController::onBirthdayItemClicked() {
  hideAllPopup();
  if (birthdayPicker_) birthdayPicker_->setDelegate(nullptr);
  birthdayPicker_ = std::make_shared<DatePicker>(this);
  auto me = ownProfile();
  birthdayPicker_->setDate(me ? me->birthday() : std::nullopt, 1);
  birthdayPicker_->showInView(applicationWindow());
  // The panel's frame is preferred because its height is what the scrolling allows for; the
  // picker's own frame is the fallback. This comes after showInView.
  scrollToShowView(birthdayButton.get(),
                   birthdayPicker_->panel() ? birthdayPicker_->panel()->frame() : birthdayPicker_->frame());
}

void MyInfoViewController::onDatePickCanceled(DatePicker& picker) {
  if (&picker == birthdayPicker_.get()) birthdayPicker_.reset();
}

void MyInfoViewController::onDatePickDone(DatePicker& picker, const platform::Date& date) {
  if (&picker != birthdayPicker_.get()) return;
  birthdayPicker_.reset();
  auto me = ownProfile();
  if (!me) return;
  me->setBirthday(date);
  saveOwnProfile();
  if (birthdayLabel) birthdayLabel->setText(DateUtils::getBirthdayString(date));
}

void MyInfoViewController::onLocationItemClicked() {
  hideAllPopup();
  if (locationPicker_) locationPicker_->setDelegate(nullptr);
  locationPicker_ = std::make_shared<LocationPicker>(this);
  auto me = ownProfile();
  std::optional<int64_t> province, city;
  if (me && me->province()) province = *me->province();
  if (me && me->city()) city = *me->city();
  locationPicker_->setProvince(province, city);
  locationPicker_->showInView(applicationWindow());
  scrollToShowView(locationButton.get(),
                   locationPicker_->panel() ? locationPicker_->panel()->frame() : locationPicker_->frame());
}

void MyInfoViewController::onLocationPickCanceled(LocationPicker&) {}

void MyInfoViewController::onLocationPickDone(LocationPicker& picker, int64_t provinceId, int64_t cityId) {
  if (&picker != locationPicker_.get()) return;
  auto me = ownProfile();
  if (!me) return;
  // The picker reports 64-bit ids while the profile keeps 32-bit ones, so both are narrowed.
  me->setProvince(static_cast<uint32_t>(provinceId));
  me->setCity(static_cast<uint32_t>(cityId));
  saveOwnProfile();
  if (locationLabel)
    locationLabel->setText(cityName(static_cast<uint32_t>(cityId), static_cast<uint32_t>(provinceId)));
}

// Called before a new popup opens and when an edit ends, so that keyboard, sheet and pickers do
// not overlap.
void MyInfoViewController::hideAllPopup() {
  if (auto* responder = firstResponderView(view().get())) responder->resignFirstResponder();
  // Dismissing with the cancel index makes sure no gender is stored, since clickedButtonAtIndex
  // ignores that index.
  if (genderSheet_) genderSheet_->dismissWithClickedButtonIndex(genderSheet_->cancelButtonIndex(), true);
  if (birthdayPicker_) birthdayPicker_->hide();
  if (locationPicker_) locationPicker_->hide();
}

// ---- Keeping the edited row in sight

void MyInfoViewController::onKeyboardWillShow(const platform::Notification& n) {
  // Only the height of this rectangle is used later, not its position.
  const platform::Rect keyboard =
      platform::rectFromValue(n.userInfo[platform::kKeyboardFrameBeginUserInfoKey]);
  // The editor's superview is passed so that the whole surrounding row is brought into sight.
  for (platform::View* editor : {static_cast<platform::View*>(nickNameEditor.get()),
                                 static_cast<platform::View*>(signatureTextView.get())})
    if (editor && editor->isFirstResponder()) scrollToShowView(editor->superview(), keyboard);
}

void MyInfoViewController::scrollToShowView(platform::View* v, const platform::Rect& frame) {
  if (!v || !v->superview() || !workTableView) return;
  // A view's frame is in its superview's coordinates, so the conversion starts from there.
  platform::Rect r = v->superview()->convertRectToView(v->frame(), workTableView.get());
  // Extends the row downwards by the covered height, so that making the whole rectangle visible
  // lifts the row above the popup. A 44 high row with a 216 high keyboard asks for 260; in a table
  // 200 high this is capped at 200.
  r.size.height = std::min(r.height() + frame.height(), workTableView->frame().height());
  workTableView->scrollRectToVisible(r, true);
}

// ---- The table of one row and the album strip's resizing

int MyInfoViewController::numberOfRowsInSection(platform::TableView&, int) { return 1; }

std::shared_ptr<platform::TableViewCell> MyInfoViewController::cellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath&) {
  // One cell is kept and reused, since the table has a single row.
  if (!contentCell_) {
    contentCell_ = std::make_shared<platform::TableViewCell>();
    contentCell_->selectionStyle = platform::TableViewCellSelectionStyle::None;
  }
  // The frame is taken again on each call because the album strip can change the content height.
  contentCell_->setFrame(view()->frame());
  if (view()->superview() != contentCell_->contentView()) contentCell_->contentView()->addSubview(view());
  return contentCell_;
}

float MyInfoViewController::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) {
  return view()->frame().height();
}

// Called before the strip takes its new frame, so strip.frame() still gives the old height.
void MyInfoViewController::albumViewFrameWillChange(AlbumView& strip, const platform::Rect& newFrame,
                                                    double duration) {
  if (&strip != albumView.get()) return;
  // d is negative when the strip shrinks. Growing from 80 to 160 gives 80: a content view 400 high
  // becomes 480, and miscView moves down by 80.
  const float d = newFrame.height() - strip.frame().height();
  platform::Rect viewFrame = view()->frame();
  viewFrame.size.height += d;
  platform::Rect miscFrame = miscView ? miscView->frame() : platform::Rect();
  miscFrame.origin.y += d;
  // The animation block captures shared pointers and ready-made frames instead of this, so it does
  // not depend on the controller staying alive.
  auto content = view();
  auto misc = miscView;
  platform::Animations::animateWithDuration(duration, [content, misc, viewFrame, miscFrame] {
    content->setFrame(viewFrame);
    if (misc) misc->setFrame(miscFrame);
  });
  // The host receives the final frame and the duration, which lets it resize in step with the
  // animation.
  if (delegate_) delegate_->frameWillChange(*this, viewFrame, duration);
}
