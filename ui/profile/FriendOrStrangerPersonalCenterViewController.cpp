#include "ui/profile/FriendOrStrangerPersonalCenterViewController.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/im/core/ImBuddyConfirmationPolicy.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImUserInfo.h"
#include "service/link/NetworkInfo.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "service/live/PageCtrl.h"
#include "service/statistics/StatisticModel.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/BuddyQueryResultTexts.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/RemarkViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

namespace {

constexpr const char* kLogTag = "FriendOrStrangerPersonalCenterViewController";

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }
LiveModel* liveModel() { return AppModel::sharedObject().liveModel().get(); }

std::string subTitleFor(const std::string& imid) {
  std::string text = FriendOrStrangerPersonalCenterViewController::kSubTitleFormat;
  return text.replace(text.find("%@"), 2, imid);
}

// The live-show service's result code of a failed answer, none when the answer has no error.
std::optional<int64_t> errorCode(const platform::Notification& n) {
  if (!n.userInfo.has(kLiveRequestError)) return std::nullopt;
  auto error = std::dynamic_pointer_cast<HTTPCoreError>(n.userInfo[kLiveRequestError].asObject());
  return error ? error->error().code : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The "more" panels.

void FriendMoreActionView::doAction(unsigned index) {
  if (delegate) delegate->friendMoreactionViewDidSelectAction(*this, index);
}
void FriendMoreActionView::onViewTapped() {
  if (delegate) delegate->friendMoreActionViewWasDismissed(*this);
}
void StrangerMoreActionView::doAction(unsigned index) {
  if (delegate) delegate->strangerMoreactionViewDidSelectAction(*this, index);
}
void StrangerMoreActionView::onViewTapped() {
  if (delegate) delegate->strangerMoreActionViewWasDismissed(*this);
}

// ---------------------------------------------------------------------------------------------------------
// Construction.

std::shared_ptr<FriendOrStrangerPersonalCenterViewController> FriendOrStrangerPersonalCenterViewController::initWithUid(
    uint32_t uid) {
  auto& auth = AuthModel::sharedObject();
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  if (auth.loggedIn() && auth.loginType() == LoginTypeUser && me && me->uid() && *me->uid() == uid) {
    logError(kLogTag, "This is me!");
    return nullptr;
  }
  const bool buddy = im && im->isFriendUid(uid);
  return std::make_shared<FriendOrStrangerPersonalCenterViewController>(
      buddy ? kPersonalCenterOwnerBuddy : kPersonalCenterOwnerStranger, uid);
}

FriendOrStrangerPersonalCenterViewController::FriendOrStrangerPersonalCenterViewController(PersonalCenterOwnerType ownerType,
                                                                                           uint32_t uid)
    : PersonalCenterViewController(ownerType) {
  registerMoreActionLayouts();
  setUidInternal(uid);
}

FriendOrStrangerPersonalCenterViewController::~FriendOrStrangerPersonalCenterViewController() {
  *alive_ = false;
  if (informActionSheet_ && informActionSheet_->isVisible())
    informActionSheet_->dismissWithClickedButtonIndex(informActionSheet_->cancelButtonIndex(), false);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---------------------------------------------------------------------------------------------------------
// View life.

void FriendOrStrangerPersonalCenterViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  auto on = [&](const char* name, void (FriendOrStrangerPersonalCenterViewController::*handler)(const platform::Notification&)) {
    center.addObserver(this, name, [this, handler](const platform::Notification& n) { (this->*handler)(n); });
  };
  on(kUserInfoChangeNotification, &FriendOrStrangerPersonalCenterViewController::onUserInfoChanged);
  on(kUserChannelListReadNotification, &FriendOrStrangerPersonalCenterViewController::onUserChannelListRead);
  on(kFollowLiveRequestedNotification, &FriendOrStrangerPersonalCenterViewController::onFollowAnswer);
  on(kCancelFollowLiveRequestedNotification, &FriendOrStrangerPersonalCenterViewController::onCancelFollowAnswer);
  on(kLivesByUidRequestedNotification, &FriendOrStrangerPersonalCenterViewController::onLivesByUidRequested);
  center.addObserver(this, kMyFolloweeRequestedNotification, [this](const platform::Notification&) { checkFollowStatus(); });
}

void FriendOrStrangerPersonalCenterViewController::viewDidLoad() {
  PersonalCenterViewController::viewDidLoad();
  observe();

  std::shared_ptr<UserInfo> cached;
  if (auto users = UserInfoModel::sharedObject()) cached = users->retrieveUserInfo(uidInternal());
  titleView = (cached && cached->imid())
                  ? Kivo2NavigationTitleView::titleViewWithTitle(L("kivoer_homepage"), subTitleFor(std::to_string(*cached->imid())))
                  : Kivo2NavigationTitleView::titleViewWithTitle(L("kivoer_homepage"));
  navigationItem().titleView = titleView;

  moreButton = std::make_shared<platform::Button>(platform::Rect(0, 0, 50, 40));
  moreButton->setImage(platform::imageNamed("gengduo.png"), platform::ControlStateNormal);
  moreButton->setImage(platform::imageNamed("gengduo_press.png"), platform::ControlStateHighlighted);
  moreButton->setAccessibilityLabel("more");
  moreButton->addTarget(this, platform::Selector("onMoreButtonTapped", [this] { onMoreButtonTapped(); }),
                        platform::ControlEventTouchUpInside);
  navigationItem().rightBarButtonItem = std::make_shared<Kivo2NavigationBarButtonItem>(moreButton);

  loadPersonalCenterDetail();
  if (channelHeaderTitleLabel) channelHeaderTitleLabel->setText(L("kivoer_channel"));
  if (followButton)
    followButton->addTarget(this, platform::Selector("onFollowButtonTapped", [this] { onFollowButtonTapped(); }),
                            platform::ControlEventTouchUpInside);
  if (cancelFollowButton)
    cancelFollowButton->addTarget(this,
                                  platform::Selector("onCancelFollowButtonTapped", [this] { onCancelFollowButtonTapped(); }),
                                  platform::ControlEventTouchUpInside);
  checkFollowStatus();

  firstAppear_ = true;
  if (detailInformationResponseButton && followButton) {
    const platform::Rect f = detailInformationResponseButton->frame();
    detailInformationResponseButton->setFrame(
        platform::Rect(f.x(), f.y(), followButton->frame().x() - f.x() - 20, f.height()));
  }
}

void FriendOrStrangerPersonalCenterViewController::viewWillAppear(bool animated) {
  PersonalCenterViewController::viewWillAppear(animated);
  if (defaultBackground) defaultBackground->setHidden(false);
  if (firstAppear_) {
    refreshBasicInformationQueryAbsentInfo(true);
    refreshUserPortraitQueryAbsentInfo(true);
    loadFirstPhotoIfPossible(true);
    firstAppear_ = false;
  }
  if (slidingPhoto_)
    setPhotoImageForSliding(slidingPhoto_);
  else
    loadFirstPhotoIfPossible(true);
  readChannelsFromLocalData();
  readFolloweesFromLocalData();
}

void FriendOrStrangerPersonalCenterViewController::viewDidDisappear(bool animated) {
  if (photoImageView) photoImageView->setImage(nullptr);
  PersonalCenterViewController::viewDidDisappear(animated);
}

void FriendOrStrangerPersonalCenterViewController::viewDidUnload() {
  PersonalCenterViewController::viewDidUnload();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  policyObserved_ = false;
  if (moreActionView_) moreActionView_->removeFromSuperview();
  moreActionView_.reset();
  informActionSheet_.reset();
  moreButton.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Loading hooks.

void FriendOrStrangerPersonalCenterViewController::readChannelsFromLocalData() {
  if (uidInternal()) ChannelCategoryModel::sharedObject().readUserChannels(*uidInternal());
}

void FriendOrStrangerPersonalCenterViewController::requestChannelsFromServer() {
  if (uidInternal()) ChannelCategoryModel::sharedObject().queryGuild(*uidInternal());
}

void FriendOrStrangerPersonalCenterViewController::requestFolloweesFromServer() {
  auto* live = liveModel();
  if (uidInternal() && live && !live->myFollowees()) live->requestMyFollowee();
}

void FriendOrStrangerPersonalCenterViewController::requestWorksFromServer() {
  if (auto* live = liveModel(); uidInternal() && live) live->requestLivesByUid(static_cast<int>(*uidInternal()));
}

// ---------------------------------------------------------------------------------------------------------
// Notifications.

void FriendOrStrangerPersonalCenterViewController::setSubTitleFromImid(const std::shared_ptr<UserInfo>& user) {
  if (!titleView) return;
  titleView->setSubTitle(user && user->imid() ? subTitleFor(std::to_string(*user->imid())) : std::string());
}

void FriendOrStrangerPersonalCenterViewController::onUserInfoChanged(const platform::Notification& n) {
  if (!uidInternal()) return;
  for (const auto& entry : n.userInfo[kUserInfoKeyUserList].asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(entry.asObject());
    if (!user || !user->uid() || *user->uid() != *uidInternal()) continue;
    setSubTitleFromImid(user);
    auto* navigator = ShellNavigator::current();
    if (navigator && navigator->isControllerInTop(this)) {
      std::weak_ptr<bool> alive = alive_;
      platform::dispatchAsyncMain([this, alive] {
        if (alive.expired()) return;
        refreshBasicInformationQueryAbsentInfo(false);
        loadFirstPhotoIfPossible(false);
      });
    } else if (auto first = firstPhotoID(); first && slidingPhotoId_ && *slidingPhotoId_ != *first) {
      slidingPhotoId_.reset();
      slidingPhoto_.reset();
    }
    return;
  }
}

void FriendOrStrangerPersonalCenterViewController::onUserChannelListRead(const platform::Notification&) {
  if (!uidInternal()) return;
  setFavoriteArray({});
  setChannelArray(ChannelCategoryModel::sharedObject().getUserChannels(*uidInternal()).value_or(
      ChannelCategoryModel::ChannelList{}));
  contentTableViewReload();
}

bool FriendOrStrangerPersonalCenterViewController::answerIsMine(const platform::Notification& n) const {
  const platform::Value& id = n.userInfo[kLiveID];
  return uidInternal() && id.isNumber() && static_cast<uint32_t>(id.asInt()) == *uidInternal();
}

void FriendOrStrangerPersonalCenterViewController::onLivesByUidRequested(const platform::Notification& n) {
  if (!answerIsMine(n)) return;
  if (!n.userInfo.has(kLiveData)) {
    logError(kLogTag, "my Live Array is nil.");
    return;
  }
  int64_t count = static_cast<int64_t>(n.userInfo[kLiveData].asArray().size());
  if (auto page = std::dynamic_pointer_cast<PageCtrl>(n.userInfo[kPageCtrl].asObject()); page && page->amount())
    count = std::max(count, *page->amount());
  worksCount = static_cast<int32_t>(count);
  setPhotoAndWorksCount(worksCount + photoCount);
}

// ---------------------------------------------------------------------------------------------------------
// Follow and unfollow.

void FriendOrStrangerPersonalCenterViewController::setFollowed(bool followed) {
  if (followButton) followButton->setHidden(followed);
  if (cancelFollowButton) cancelFollowButton->setHidden(!followed);
}

void FriendOrStrangerPersonalCenterViewController::checkFollowStatus() {
  auto* live = liveModel();
  setFollowed(live && uidInternal() && live->checkUidInMyFollowees(static_cast<int64_t>(*uidInternal())));
}

void FriendOrStrangerPersonalCenterViewController::onFollowButtonTapped() {
  auto* navigator = ShellNavigator::current();
  if (!uidInternal() || !navigator || !navigator->isOnline(true) || navigator->isGuest()) return;
  if (auto* live = liveModel()) live->requestFollowLive(static_cast<int>(*uidInternal()));
  if (auto* statistics = AppModel::sharedObject().statisticModel())
    statistics->followForType(2, static_cast<int32_t>(*uidInternal()));
}

void FriendOrStrangerPersonalCenterViewController::onCancelFollowButtonTapped() {
  auto* navigator = ShellNavigator::current();
  if (!uidInternal() || !navigator || !navigator->isOnline(true) || navigator->isGuest()) return;
  if (auto* live = liveModel()) live->requestCancelFollowLive(static_cast<int>(*uidInternal()));
}

void FriendOrStrangerPersonalCenterViewController::onFollowAnswer(const platform::Notification& n) {
  if (!answerIsMine(n)) return;
  const auto code = errorCode(n);
  if (!code || *code == kFollowSucceededAlready) {
    MessageBox::show(L("add_fan"));
    setFollowed(true);
  } else if (*code == kFollowTooMany) {
    MessageBox::warning(L("add_fan_too_many"));
  } else {
    MessageBox::warning(L("add_fan_error"));
  }
}

void FriendOrStrangerPersonalCenterViewController::onCancelFollowAnswer(const platform::Notification& n) {
  if (!answerIsMine(n)) return;
  const auto code = errorCode(n);
  if (!code || *code == kUnfollowSucceededAlready) {
    MessageBox::error(L("del_fan"));
    setFollowed(false);
  } else {
    MessageBox::warning(L("del_fan_error"));
  }
}

// ---------------------------------------------------------------------------------------------------------
// The "more" panel and its actions.

void FriendOrStrangerPersonalCenterViewController::onMoreButtonTapped() {
  if (moreActionView_) {
    moreActionView_->removeFromSuperview();
    moreActionView_.reset();
    return;
  }
  const bool buddy = ownerType() == kPersonalCenterOwnerBuddy;
  auto objects = platform::Layouts::loadNibNamed(buddy ? "FriendMoreActionView" : "StrangerMoreActionView", nullptr);
  if (objects.empty()) return;
  std::shared_ptr<platform::View> panel;
  if (buddy) {
    auto friendPanel = std::dynamic_pointer_cast<FriendMoreActionView>(objects.front());
    if (!friendPanel) return;
    friendPanel->delegate = this;
    panel = friendPanel;
  } else {
    auto strangerPanel = std::dynamic_pointer_cast<StrangerMoreActionView>(objects.front());
    if (!strangerPanel) return;
    strangerPanel->delegate = this;
    panel = strangerPanel;
  }
  panel->setFrame(view()->bounds());
  view()->addSubview(panel);
  moreActionView_ = panel;
}

bool FriendOrStrangerPersonalCenterViewController::takePanel(const platform::View& panel) {
  if (!moreActionView_ || moreActionView_.get() != &panel) return false;
  auto keep = moreActionView_;  // the panel calling us lives until its call returns
  moreActionView_->removeFromSuperview();
  moreActionView_.reset();
  platform::dispatchAsyncMain([keep] {});
  return true;
}

void FriendOrStrangerPersonalCenterViewController::friendMoreActionViewWasDismissed(FriendMoreActionView& panel) {
  takePanel(panel);
}

void FriendOrStrangerPersonalCenterViewController::strangerMoreActionViewWasDismissed(StrangerMoreActionView& panel) {
  takePanel(panel);
}

void FriendOrStrangerPersonalCenterViewController::friendMoreactionViewDidSelectAction(FriendMoreActionView& panel,
                                                                                      unsigned action) {
  if (!takePanel(panel)) return;
  auto* navigator = ShellNavigator::current();
  switch (action) {
    case FriendMoreActionView::StartChat:
      if (auto chat = ImConversation2ViewController::conversationWithPeerId(uidInternal(), true); chat && navigator)
        navigator->pushViewController(chat, true);
      break;
    case FriendMoreActionView::AlterRemarks: {
      auto remark = std::make_shared<RemarkViewController>();
      remark->setUid(static_cast<int32_t>(uidInternal().value_or(0)));
      if (navigator) navigator->pushViewController(remark, true);
      break;
    }
    case FriendMoreActionView::DeleteFriend: {
      auto related = relatedUserInfo();
      if (!related || !navigator || !navigator->isOnline(true)) break;
      auto user = std::make_shared<ImUserInfo>();
      user->setBaseInfo(related);
      if (auto im = ImModel::sharedObject()) im->removeImBuddy(user);
      auto* nav = navigationController();
      if (nav) {
        const auto& stack = nav->viewControllers();
        auto it = std::find_if(stack.begin(), stack.end(), [this](const auto& s) { return s.get() == this; });
        const auto index = static_cast<size_t>(it - stack.begin());
        if (it != stack.end() && index >= 2 &&
            dynamic_cast<ImConversation2ViewController*>(stack[index - 1].get())) {
          auto target = stack[index - 2];
          nav->popToViewController(target.get(), true);
          break;
        }
      }
      navigator->popViewController(this, true);
      break;
    }
    case FriendMoreActionView::InformUser:
      showInformSheet();
      break;
    default:
      break;
  }
}

void FriendOrStrangerPersonalCenterViewController::strangerMoreactionViewDidSelectAction(StrangerMoreActionView& panel,
                                                                                        unsigned action) {
  if (!takePanel(panel)) return;
  auto* navigator = ShellNavigator::current();
  switch (action) {
    case StrangerMoreActionView::AddFriend:
      if (navigator && !navigator->isGuest()) requestAddBuddy();
      break;
    case StrangerMoreActionView::BlackUser: {
      if (!navigator || navigator->isGuest()) break;
      auto related = relatedUserInfo();
      if (!related) {
        logError(kLogTag, "user info is not found!");
        break;
      }
      auto user = std::make_shared<ImUserInfo>();
      user->setBaseInfo(related);
      if (auto im = ImModel::sharedObject()) im->moveUserToBlackList(user);
      break;
    }
    case StrangerMoreActionView::InformUser:
      showInformSheet();
      break;
    default:
      break;
  }
}

// A report goes nowhere: no service takes it, so it is logged and nothing claims it was sent.
void FriendOrStrangerPersonalCenterViewController::showInformSheet() {
  informActionSheet_ = std::make_shared<platform::ActionSheet>(
      kInformSheetTitle, this, L("cancel"), "", std::vector<std::string>{kInformIllegal, kInformVulgar});
  informActionSheet_->showInWindow();
}

void FriendOrStrangerPersonalCenterViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  if (!informActionSheet_ || &sheet != informActionSheet_.get()) return;
  auto keep = informActionSheet_;
  informActionSheet_.reset();
  platform::dispatchAsyncMain([keep] {});
  const int first = sheet.firstOtherButtonIndex();
  if (index == first || index == first + 1)
    logInfo(kLogTag, "report about user %u: %s", uidInternal().value_or(0), sheet.buttonTitleAtIndex(index).c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Buddy request to a stranger.

void FriendOrStrangerPersonalCenterViewController::requestAddBuddy() {
  auto related = relatedUserInfo();
  if (!related) {
    logError(kLogTag, "user info is not found!");
    return;
  }
  if (queriedImUserInfo_ && !queriedPolicy_ && queriedImUserInfo_->baseInfo() &&
      queriedImUserInfo_->baseInfo()->uid() == related->uid())
    return;
  queriedImUserInfo_ = std::make_shared<ImUserInfo>();
  queriedImUserInfo_->setBaseInfo(related);
  queriedPolicy_.reset();
  auto& center = platform::NotificationCenter::defaultCenter();
  if (!policyObserved_)
    center.addObserver(this, kImBuddyConfirmationPolicyQueriedNotification,
                       [this](const platform::Notification& n) { onPolicyQueried(n); });
  policyObserved_ = true;
  if (auto im = ImModel::sharedObject()) im->queryImBuddyConfirmationPolicy(queriedImUserInfo_);
}

void FriendOrStrangerPersonalCenterViewController::onPolicyQueried(const platform::Notification& n) {
  platform::NotificationCenter::defaultCenter().removeObserver(this, kImBuddyConfirmationPolicyQueriedNotification);
  policyObserved_ = false;
  const int64_t result = n.userInfo[kImRequestKeyResult].asInt(-1);
  if (result == 0) {
    auto answered = std::dynamic_pointer_cast<ImUserInfo>(n.userInfo[kImRequestKeyUserInfo].asObject());
    auto queriedBase = queriedImUserInfo_ ? queriedImUserInfo_->baseInfo() : nullptr;
    if (answered && answered->baseInfo() && queriedBase && answered->baseInfo()->uid() == queriedBase->uid()) {
      queriedPolicy_ = std::dynamic_pointer_cast<ImBuddyConfirmationPolicy>(n.userInfo[kImRequestKeyPolicy].asObject());
      queriedImUserInfo_ = answered;
      if (!queriedPolicy_)
        MessageBox::error(L("QueryImBuddyConfirmationPolicyResultUnknownError"));
      else
        addBuddy();
    }
  } else {
    MessageBox::error(L(policyResultKey(result)));
  }
  queriedImUserInfo_.reset();
  queriedPolicy_.reset();
}

// The policy's checks (the minimal experience, a user who accepts nobody) are the add-buddy screen's own.
void FriendOrStrangerPersonalCenterViewController::addBuddy() {
  if (!queriedImUserInfo_ || !queriedPolicy_ || !queriedPolicy_->type()) return;
  AddBuddyViewController::addBuddy(queriedImUserInfo_, queriedPolicy_);
}
