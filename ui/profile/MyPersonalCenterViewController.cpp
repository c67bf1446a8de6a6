/*
 * Runs the signed-in user's own homepage on top of the shared personal-center screen. The loading
 * hooks read local data or send requests, and the results come back as notifications whose
 * handlers update lists, counts and title. Some work noticed while the screen is hidden is left in
 * flags and done when it next appears. Login and logout both reset the page and then load the
 * content that fits the new state. A portrait change goes from tap to sheet, picker and upload,
 * and ends with the result notice or a timer. Deferred callbacks test a weak reference to alive_
 * before using the object.
 */
#include "ui/profile/MyPersonalCenterViewController.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRecords.h"
#include "service/live/LiveRequestNames.h"
#include "service/live/PageCtrl.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "ui/profile/PersonalCenterChannelCell.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/profile/SettingsViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shop/VIPRechargeConfirmViewController.h"
#include "ui/shop/VIPWebViewControllers.h"
#include "ui/widgets/MessageBox.h"

namespace {

constexpr const char* kWho = "MyPersonalCenterViewController";
constexpr int32_t kGuildOwnerRole = 255;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// May be null, and each caller checks for that; without a live model a request is simply not sent.
LiveModel* liveModel() { return AppModel::sharedObject().liveModel().get(); }

// Being logged in is not enough: the login must also be of the user type. With another login type
// the page shows the login/register view and no number in the title.
bool signedInWithAccount() {
  auto& auth = AuthModel::sharedObject();
  return auth.loggedIn() && auth.loginType() == LoginTypeUser;
}

std::string describe(const std::shared_ptr<UserInfo>& user) {
  if (!user) return "(null)";
  return "uid " + (user->uid() ? std::to_string(*user->uid()) : std::string("(none)")) + ", imid " +
         (user->imid() ? std::to_string(*user->imid()) : std::string("(none)"));
}

}  // namespace

MyPersonalCenterViewController::MyPersonalCenterViewController()
    : PersonalCenterViewController(kPersonalCenterOwnerMine) {
  registerMyHomepageLayouts();
}

MyPersonalCenterViewController::~MyPersonalCenterViewController() {
  *alive_ = false;
  stopUploadTimer();
  // Delegates are cleared before the dismissal, so a sheet closing now cannot call back into an
  // object that is being destroyed.
  for (auto* sheet : {quitGuildConfirmationActionSheet_.get(), changePortraitActionSheet_.get()}) {
    if (!sheet) continue;
    sheet->setDelegate(nullptr);
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  }
  if (imagePicker_) imagePicker_->setDelegate(nullptr);
  // The observer blocks hold a bare this, so none may stay registered past this point.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void MyPersonalCenterViewController::viewDidLoad() {
  PersonalCenterViewController::viewDidLoad();
  observe();
  if (channelHeaderTitleLabel) channelHeaderTitleLabel->setText(L("my_channel"));

  settingsButton_ = std::make_shared<platform::Button>(platform::Rect(0, 0, 50, 40));
  settingsButton_->setImage(platform::imageNamed("gerenshezhi.png"), platform::ControlStateNormal);
  settingsButton_->setImage(platform::imageNamed("gerenshezhi_press.png"), platform::ControlStateHighlighted);
  settingsButton_->setAccessibilityLabel("settings");
  settingsButton_->addTarget(this, platform::Selector("onSettingsButtonTapped", [this] { onSettingsButtonTapped(); }),
                             platform::ControlEventTouchUpInside);
  navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(settingsButton_);

  titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("my_homepage"));
  updateSubTitle();
  navigationItem().titleView = titleView;
  if (followButton) followButton->setHidden(true);
  needToRefreshMyFollowees_ = false;
  if (userPortraitView) {
    userPortraitTapGestureRecognizer_ = std::make_shared<platform::TapGestureRecognizer>();
    userPortraitTapGestureRecognizer_->addTarget(this, [this](platform::GestureRecognizer&) { onUserPortraitTapped(); });
    userPortraitView->setUserInteractionEnabled(true);
    userPortraitView->addGestureRecognizer(userPortraitTapGestureRecognizer_);
  }
  isNeedRefreshVIP_ = false;
  // The tab's screen is made on first use, often after the IM login it would take the uid from: the own
  // uid is taken now, or the portrait downloaded for this screen would not be recognised as the own.
  auto im = ImModel::sharedObject();
  if (im && im->myInfo() && signedInWithAccount()) setUidInternal(im->myInfo()->uid());
}

// The blocks capture this without a guard, which holds because the destructor removes the
// registrations. The notices for the recent and the own channel lists share one handler, since it
// sets both lists whichever has been read.
void MyPersonalCenterViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  using N = const platform::Notification&;
  center.addObserver(this, kImLoggedinNotification, [this](N) { onImLoggedin(); });
  center.addObserver(this, kMyInfoChangeNotification, [this](N) { onMyInfoChanged(); });
  center.addObserver(this, kLogoutNotification, [this](N) { onLogout(); });
  center.addObserver(this, kRecentChannelListReadNotification, [this](N) { onChannelListsRead(); });
  center.addObserver(this, kMyChannelListReadNotification, [this](N) { onChannelListsRead(); });
  center.addObserver(this, kMyLiveRequestedNotification, [this](N n) { onMyLiveRequested(n.userInfo); });
  center.addObserver(this, kMyFolloweeRequestedNotification, [this](N n) { onMyFolloweeRequested(n.userInfo); });
  center.addObserver(this, kFollowLiveRequestedNotification, [this](N n) { onFollowLiveRequested(n.userInfo); });
  center.addObserver(this, kDeleteLiveRecordNotification, [this](N n) { onDeleteLiveRecord(n.userInfo); });
  center.addObserver(this, kSubscribeNotifyChangedNotification, [this](N) { onSubscribeNotifyChanged(); });
  center.addObserver(this, kUserVipRefreshNotification, [this](N) { isNeedRefreshVIP_ = true; });
  center.addObserver(this, kMyPortraitUploadResultNotification,
                     [this](N n) { onPortraitUploadResult(n.userInfo); });
}

void MyPersonalCenterViewController::viewDidUnload() {
  // A sheet still on screen may outlive the reset below, so it must lose its delegate first.
  for (auto* sheet : {quitGuildConfirmationActionSheet_.get(), changePortraitActionSheet_.get()})
    if (sheet) sheet->setDelegate(nullptr);
  quitGuildConfirmationActionSheet_.reset();
  changePortraitActionSheet_.reset();
  if (imagePicker_) imagePicker_->setDelegate(nullptr);
  imagePicker_.reset();
  userPortraitTapGestureRecognizer_.reset();
  settingsButton_.reset();
  PersonalCenterViewController::viewDidUnload();
}

// ---------------------------------------------------------------------------------------------------------
// Loading hooks.

void MyPersonalCenterViewController::readChannelsFromLocalData() {
  // Nothing is returned to the caller: the lists come to the table through onChannelListsRead when
  // the model posts its read notices.
  auto& channels = ChannelCategoryModel::sharedObject();
  channels.readHistoryChannels();
  channels.readMyChannels();
}

void MyPersonalCenterViewController::requestChannelsFromServer() {
  auto& channels = ChannelCategoryModel::sharedObject();
  channels.queryMyGuild();
  channels.queryFavorite();
}

void MyPersonalCenterViewController::requestFolloweesFromServer() {
  // Without a live model nothing is sent and needToRefreshMyFollowees_ stays as it was. An answer
  // is what clears it, so a pending refresh is tried again at the next appearance.
  if (auto* live = liveModel()) live->requestMyFollowee();
}

void MyPersonalCenterViewController::requestWorksFromServer() {
  if (auto* live = liveModel()) live->requestMyLive();
}

void MyPersonalCenterViewController::readFolloweesFromLocalData() {
  auto* live = liveModel();
  if (live && live->myFollowees()) updateLivingCountByFolloweeArray(*live->myFollowees());
  else updateLivingCountByFolloweeArray({});
}

// ---------------------------------------------------------------------------------------------------------
// Login state.

bool MyPersonalCenterViewController::checkLoginStatus() {
  auto& auth = AuthModel::sharedObject();
  auto im = ImModel::sharedObject();
  const std::string me = describe(im ? im->myInfo() : nullptr);
  // The result tells centerViewWillAppear whether there is an account to fill the page for. By
  // then the matching content has already been loaded, either the detail or the login/register
  // view.
  if (signedInWithAccount()) {
    logInfo(kWho, "[Loggined] %d, %d, %s", auth.loggedIn() ? 1 : 0, static_cast<int>(auth.loginType()), me.c_str());
    loadPersonalCenterDetail();
    return true;
  }
  if (titleView) titleView->setSubTitle("");
  logInfo(kWho, "[Not Loggined] %d, %d, %s", auth.loggedIn() ? 1 : 0, static_cast<int>(auth.loginType()), me.c_str());
  loadLoginRegisterView();
  return false;
}

void MyPersonalCenterViewController::updateSubTitle() {
  if (!titleView) return;
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  // The number needs both the account login and a known IM id: with imid 101002 the title reads
  // Kivo号:101002. While the id is unset no number is shown, and onMyInfoChanged calls again when
  // the information changes.
  if (signedInWithAccount() && me && me->imid())
    titleView->setSubTitle("Kivo号:" + std::to_string(*me->imid()));
  else
    titleView->setSubTitle("");
}

void MyPersonalCenterViewController::updateSetPasswordTipView() {
  if (!setPasswordTipView || !contentTableView) return;
  const auto& accounts = AuthModel::sharedObject().accountList();
  // Just the first account in the list is asked; an empty list, a null entry or an unset flag
  // means no tip.
  const bool wanted = !accounts.empty() && accounts.front() && accounts.front()->needSetPassword().value_or(false);
  const float tip = setPasswordTipView->frame().height();
  platform::Rect table = contentTableView->frame();
  // The tip's hidden state doubles as the record of whether the table has been moved, so repeated
  // calls shift it once only. With a 30 point tip, a table at y 0 and 400 high goes to y 30 and
  // 370 high, and the other branch undoes exactly that.
  if (wanted && setPasswordTipView->isHidden()) {
    setPasswordTipView->setAlpha(0.8f);
    setPasswordTipView->setHidden(false);
    auto& layer = setPasswordTipView->layer();
    layer.shadowColor = platform::Color::black();
    layer.shadowOpacity = 0.3f;
    layer.shadowOffset = platform::Size{0, 0.5f};
    layer.shadowRadius = 2;
    contentTableView->setFrame(platform::Rect(table.x(), table.y() + tip, table.width(), table.height() - tip));
  } else if (!wanted && !setPasswordTipView->isHidden()) {
    setPasswordTipView->setHidden(true);
    contentTableView->setFrame(platform::Rect(table.x(), table.y() - tip, table.width(), table.height() + tip));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Appearing and disappearing.

void MyPersonalCenterViewController::centerViewWillAppear() {
  // Set before anything else: onMyInfoChanged and onSubscribeNotifyChanged choose by it between
  // acting now and leaving the work for the next appearance.
  viewIsAppeared_ = true;
  if (defaultBackground) defaultBackground->setHidden(false);
  if (checkLoginStatus()) {
    refreshBasicInformationQueryAbsentInfo(true);
    refreshUserPortraitQueryAbsentInfo(true);
    // A photo kept from the last time is shown again without loading. The pointer is null after a
    // logout, or when the first album photo changed while the page was hidden, and that is what
    // leads to the loading branch.
    if (slidingPhoto_) setPhotoImageForSliding(slidingPhoto_);
    else loadFirstPhotoIfPossible(true);
    // Channel lists are only read locally here; their server queries go out at IM login. The
    // followees are requested again just when a follow or subscription change has left the flag
    // set.
    readChannelsFromLocalData();
    readFolloweesFromLocalData();
    updateSetPasswordTipView();
    if (needToRefreshMyFollowees_) requestFolloweesFromServer();
  }
  if (isNeedRefreshVIP_) {
    const uint32_t uid = AuthModel::sharedObject().myUid();
    if (uid != 0) {
      if (auto model = UserInfoModel::sharedObject()) model->queryUserVipInfo(UserInfoModel::UidList{uid});
    } else {
      isNeedRefreshVIP_ = false;
    }
  }
}

void MyPersonalCenterViewController::centerViewDidDisappear() {
  viewIsAppeared_ = false;
  platform::Animations::setAnimationDelegate(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Account events.

void MyPersonalCenterViewController::onImLoggedin() {
  // The former account's content goes first, and the uid is set before the loading below, so that
  // what arrives is matched to the new user.
  resetUI();
  if (contentTableView) contentTableView->setContentOffset(platform::Point{0, 0});
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  setUidInternal(me ? me->uid() : std::nullopt);
  updateSubTitle();
  worksCount = 0;
  photoCount = 0;
  setPhotoAndWorksCount(0);
  checkLoginStatus();
  updateSetPasswordTipView();
  readChannelsFromLocalData();
  requestChannelsFromServer();
  requestFolloweesFromServer();
  requestWorksFromServer();
  loadFirstPhotoIfPossible(true);
  std::weak_ptr<bool> alive = alive_;
  // Deferred until this handler has returned. The screen may be gone by then, so the block tests
  // the weak reference before touching this.
  platform::dispatchAsyncMain([this, alive] {
    if (alive.expired()) return;
    refreshBasicInformationQueryAbsentInfo(true);
    refreshUserPortraitQueryAbsentInfo(true);
  });
}

void MyPersonalCenterViewController::onMyInfoChanged() {
  updateSubTitle();
  // The VIP check-in row follows the own information: a grade that came or went redraws the table.
  if (contentTableView && contentTableView->numberOfSections() > 0 &&
      contentTableView->numberOfRowsInSection(0) != numberOfRowsInSection(*contentTableView, 0))
    contentTableViewReload();
  if (viewIsAppeared_) {
    std::weak_ptr<bool> alive = alive_;
    platform::dispatchAsyncMain([this, alive] {
      if (alive.expired()) return;
      // With false, missing fields are not queried from here, unlike on appearing, so a change
      // notice does not set off requests for them.
      refreshBasicInformationQueryAbsentInfo(false);
      loadFirstPhotoIfPossible(false);
    });
    return;
  }
  // Hidden: forget the shown photo when the first album photo changed, so the next appearance loads it.
  const auto first = firstPhotoID();
  // Both ids must be known. With photo 5 kept and 7 now first, id and image are dropped together;
  // otherwise the next appearance would find slidingPhoto_ and show 5 again.
  if (first && slidingPhotoId_ && *slidingPhotoId_ != *first) {
    slidingPhotoId_.reset();
    slidingPhoto_.reset();
  }
}

void MyPersonalCenterViewController::onLogout() {
  resetUI();
  setDefaultUserIcon(nullptr);
  setUidInternal(std::nullopt);
  // If kept, it would be shown to the next account, since an appearance reuses a photo that is
  // present.
  slidingPhoto_.reset();
  // The account model announces the logout before its own state changes, so the login state cannot be
  // asked here: the notice itself means the account is gone.
  if (titleView) titleView->setSubTitle("");
  logInfo(kWho, "[Not Loggined] logout");
  loadLoginRegisterView();
}

// ---------------------------------------------------------------------------------------------------------
// Lists and counts.

void MyPersonalCenterViewController::onChannelListsRead() {
  auto& channels = ChannelCategoryModel::sharedObject();
  // The favorite array holds the history of visited channels, which is section 1 of the table; the
  // channel array is section 2. A list the model does not have yet becomes an empty one.
  setFavoriteArray(channels.historyChannels().value_or(ChannelCategoryModel::ChannelList{}));
  setChannelArray(channels.myChannels().value_or(ChannelCategoryModel::ChannelList{}));
  contentTableViewReload();
}

void MyPersonalCenterViewController::onMyLiveRequested(const platform::Value& info) {
  const platform::Value& lives = info[kLiveData];
  if (!lives.isArray()) {
    logError(kWho, "my Live Array is nil.");
    return;
  }
  // The answer may hold just one page, so the larger of its size and the page control's amount
  // counts: 20 records with an amount of 57 give 57, and with no amount known they give 20.
  int64_t count = static_cast<int64_t>(lives.asArray().size());
  if (auto* live = liveModel())
    if (auto page = live->myLivePageCtrl(); page && page->amount()) count = std::max(count, *page->amount());
  worksCount = static_cast<int32_t>(count);
  setPhotoAndWorksCount(worksCount + photoCount);
}

void MyPersonalCenterViewController::onDeleteLiveRecord(const platform::Value& info) {
  logInfo(kWho, "Delete My Live Result:%s", info.toJson().c_str());
  if (info.has(kLiveRequestError)) return;
  worksCount -= 1;
  // The count can already be 0 when a deletion is reported, for instance after a login has reset
  // it; -1 is then brought back to 0 before it goes into the total.
  if (worksCount < 0) {
    logError(kWho, "Works Count Error, less than 0.");
    worksCount = 0;
  }
  setPhotoAndWorksCount(worksCount + photoCount);
}

void MyPersonalCenterViewController::onMyFolloweeRequested(const platform::Value& info) {
  std::vector<std::shared_ptr<MyFolloweeInfo>> followees;
  for (const auto& entry : info[kMyFolloweeData].asArray())
    if (auto followee = std::dynamic_pointer_cast<MyFolloweeInfo>(entry.asObject())) followees.push_back(followee);
  updateLivingCountByFolloweeArray(followees);
  needToRefreshMyFollowees_ = false;
}

void MyPersonalCenterViewController::onFollowLiveRequested(const platform::Value& info) {
  // A successful follow change is only noted, even while the page is visible; the new list is
  // fetched at the next appearance.
  if (!info.has(kLiveRequestError)) needToRefreshMyFollowees_ = true;
}

void MyPersonalCenterViewController::onSubscribeNotifyChanged() {
  if (viewIsAppeared_) requestFolloweesFromServer();
  else needToRefreshMyFollowees_ = true;
}

// ---------------------------------------------------------------------------------------------------------
// Table: a check-in row for VIP users, recent channels deleted and guilds quit by swiping.

bool MyPersonalCenterViewController::isVipRow(const platform::IndexPath& indexPath) const {
  // Goes by position alone. That is enough because numberOfRowsInSection gives section 0 a second
  // row for VIP users only, so the two have to change together.
  return indexPath.section == 0 && indexPath.row == 1;
}

bool MyPersonalCenterViewController::isQuittableGuild(const platform::IndexPath& indexPath) const {
  auto& self = const_cast<MyPersonalCenterViewController&>(*this);
  const auto& list = self.channelArray();
  if (indexPath.section != 2 || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= list.size()) return false;
  const auto& channel = list[static_cast<size_t>(indexPath.row)];
  // A missing channel or role counts as 0. Roles 0 and 255 give false, one such as 100 gives true.
  // A true result also proves that the row is in range and the channel is not null, which
  // commitEditingStyle relies on.
  const int32_t role = channel ? channel->role().value_or(0) : 0;
  return role > 0 && role != kGuildOwnerRole;
}

int MyPersonalCenterViewController::numberOfRowsInSection(platform::TableView& tableView, int section) {
  if (section == 0) {
    // No user yet means one row. onMyInfoChanged compares this number with the table's to see
    // whether the check-in row has come or gone.
    auto me = relatedUserInfo();
    return me && me->isVip() ? 2 : 1;
  }
  return PersonalCenterViewController::numberOfRowsInSection(tableView, section);
}

float MyPersonalCenterViewController::heightForRowAtIndexPath(platform::TableView& tableView,
                                                              const platform::IndexPath& indexPath) {
  if (isVipRow(indexPath)) return kVipSignRowHeight;
  return PersonalCenterViewController::heightForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<platform::TableViewCell> MyPersonalCenterViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  if (!isVipRow(indexPath)) return PersonalCenterViewController::cellForRowAtIndexPath(tableView, indexPath);
  const auto objects = platform::Layouts::loadNibNamed(kVipSignCellLayout, nullptr);
  std::shared_ptr<platform::TableViewCell> cell;
  if (!objects.empty()) cell = std::dynamic_pointer_cast<PersonalCenterSingleLineCell>(objects.front());
  if (!cell) cell = std::make_shared<platform::TableViewCell>();
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  return cell;
}

void MyPersonalCenterViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                             const platform::IndexPath& indexPath) {
  if (!isVipRow(indexPath)) return PersonalCenterViewController::didSelectRowAtIndexPath(tableView, indexPath);
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(std::make_shared<VipSignViewController>(), true);
}

bool MyPersonalCenterViewController::canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  // Each recent channel can be deleted, but a guild can be swiped only when it can be quit, so the
  // owner's own guild offers no button.
  if (indexPath.section == 1) return true;
  return isQuittableGuild(indexPath);
}

platform::TableViewCellEditingStyle MyPersonalCenterViewController::editingStyleForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath&) {
  return platform::TableViewCellEditingStyle::Delete;
}

std::string MyPersonalCenterViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  if (indexPath.section == 1) return kDeleteTitle;
  if (indexPath.section == 2) return kQuitGuildTitleShort;
  return {};
}

void MyPersonalCenterViewController::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle,
                                                        const platform::IndexPath& indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  // The list may have been reloaded since the swipe, so the row is checked again. A row past the
  // end in section 1 falls through and stops at isQuittableGuild, which accepts section 2 only.
  if (indexPath.section == 1 && indexPath.row >= 0 && row < favoriteArray().size()) {
    // The model reads the history again; its notice refreshes the list.
    const auto& channel = favoriteArray()[row];
    if (channel) ChannelCategoryModel::sharedObject().removeChannelHistory(channel->sid().value_or(0));
    return;
  }
  if (!isQuittableGuild(indexPath)) return;
  const auto& channel = channelArray()[row];
  if (quitGuildConfirmationActionSheet_) quitGuildConfirmationActionSheet_->setDelegate(nullptr);
  quitGuildConfirmationActionSheet_ =
      std::make_shared<platform::ActionSheet>(kQuitGuildTitle, this, L("cancel"), kQuitGuildButton);
  // The sid travels with the sheet instead of the row: a reload while the question is open could
  // put another guild at that row.
  quitGuildConfirmationActionSheet_->setTag(channel->sid().value_or(0));
  quitGuildConfirmationActionSheet_->showInWindow();
}

void MyPersonalCenterViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  if (&sheet == quitGuildConfirmationActionSheet_.get()) {
    // Read before the reset, which may release the last reference to the sheet.
    const int32_t sid = static_cast<int32_t>(sheet.tag());
    quitGuildConfirmationActionSheet_.reset();
    if (index == 0) ChannelCategoryModel::sharedObject().leaveGuild(sid);
    return;
  }
  if (&sheet == changePortraitActionSheet_.get()) {
    changePortraitActionSheet_.reset();
    // The indexes follow the order of the titles in onUserPortraitTapped: gallery is 0, camera is
    // 1. Cancel opens nothing.
    if (index == 0) presentPicker(platform::ImagePickerSourceType::PhotoLibrary);
    else if (index == 1) presentPicker(platform::ImagePickerSourceType::Camera);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Portrait change.

void MyPersonalCenterViewController::onUserPortraitTapped() {
  if (changePortraitActionSheet_) changePortraitActionSheet_->setDelegate(nullptr);
  changePortraitActionSheet_ = std::make_shared<platform::ActionSheet>(
      L("select_photo_source"), this, L("cancel"), "",
      std::vector<std::string>{L("select_from_local_gallery"), L("select_from_camera")});
  changePortraitActionSheet_->showInWindow();
}

void MyPersonalCenterViewController::presentPicker(platform::ImagePickerSourceType source) {
  auto* window = platform::Window::keyWindow();
  auto* root = window ? window->rootViewController().get() : nullptr;
  if (!root) return;
  imagePicker_ = std::make_shared<platform::ImagePickerController>();
  imagePicker_->setSourceType(source);
  // Lets the user edit the picture, and is why the finished pick is searched for an edited image
  // before the original.
  imagePicker_->allowsEditing = true;
  imagePicker_->setDelegate(this);
  root->presentViewController(imagePicker_, true);
}

void MyPersonalCenterViewController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
  if (&picker != imagePicker_.get()) return;
  // Moving the pointer out clears the member at once, yet keeps the picker alive until its
  // dismissal has been asked for.
  auto done = std::move(imagePicker_);
  if (auto* presenter = done->presentingViewController()) presenter->dismissViewControllerAnimated(true);
}

void MyPersonalCenterViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                                   const platform::Value& info) {
  // The picker is used down to the end of the method, so this reference must hold it once the
  // member is reset.
  auto keep = picker.sharedController();
  if (&picker == imagePicker_.get()) imagePicker_.reset();
  auto image = std::dynamic_pointer_cast<platform::Image>(info[platform::kImagePickerEditedImage].asObject());
  if (!image) image = std::dynamic_pointer_cast<platform::Image>(info[platform::kImagePickerOriginalImage].asObject());
  // A library photo is already stored; only a new camera picture gets saved. The callback ignores
  // the outcome, so the upload does not depend on it.
  if (image && picker.sourceType() == platform::ImagePickerSourceType::Camera)
    platform::saveImageToSavedPhotosAlbum(image, [](const std::string&) {});
  std::weak_ptr<bool> alive = alive_;
  // Handed to the dismissal as its completion, or called at once when nothing presents the picker,
  // so the waiting view comes up after the picker has closed. Without an image it does nothing.
  auto upload = [this, alive, image] {
    if (!alive.expired() && image) uploadPortrait(image);
  };
  if (auto* presenter = picker.presentingViewController()) presenter->dismissViewControllerAnimated(true, upload);
  else upload();
}

void MyPersonalCenterViewController::uploadPortrait(const std::shared_ptr<platform::Image>& image) {
  if (auto* navigator = ShellNavigator::current()) navigator->switchToWaitingView(kUploadingText);
  waitingForUpload_ = true;
  // The window-wide waiting view takes every tap, and the IM model may never answer (an upload that cannot
  // start posts nothing): the wait is bounded.
  stopUploadTimer();
  std::weak_ptr<bool> alive = alive_;
  uploadTimer_ = platform::Timer::scheduled(kPortraitUploadTimeout, false, [this, alive] {
    if (!alive.expired()) onPortraitUploadTimedOut();
  });
  // Started last, so that an immediate result finds the flag and the timer in place. Without an IM
  // model nothing is sent and the timer ends the wait.
  if (auto im = ImModel::sharedObject()) im->uploadPortrait(image);
}

void MyPersonalCenterViewController::stopUploadTimer() {
  if (uploadTimer_) uploadTimer_->invalidate();
  uploadTimer_.reset();
}

void MyPersonalCenterViewController::onPortraitUploadTimedOut() {
  uploadTimer_.reset();
  if (!waitingForUpload_) return;
  waitingForUpload_ = false;
  logError(kWho, "No portrait upload result within %.0f s", kPortraitUploadTimeout);
  if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
  MessageBox::error(L("portrait_upload_failed"));
}

void MyPersonalCenterViewController::onPortraitUploadResult(const platform::Value& info) {
  stopUploadTimer();
  // Kept before the flag is cleared, since it decides below whether a failure is shown. A success
  // is announced in either case, even after the time-out has reported a failure, because the
  // portrait has then changed after all.
  const bool wasWaiting = waitingForUpload_;
  waitingForUpload_ = false;
  if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
  if (info[kMyPortraitUploadResultKey].asBool()) {
    MessageBox::show(L("portrait_upload_succeed"));
    refreshUserPortraitQueryAbsentInfo(true);
  } else if (wasWaiting) {
    // A failure after the time-out was already told.
    MessageBox::error(L("portrait_upload_failed"));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Settings.

void MyPersonalCenterViewController::onSettingsButtonTapped() {
  // The settings screen is given the login type as it stands at the tap, so a screen opened after
  // a new login gets the new type.
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(
        std::make_shared<SettingsViewController>(static_cast<int>(AuthModel::sharedObject().loginType())), true);
}
