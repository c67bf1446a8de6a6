#include "ui/profile/FolloweesAndFansViewController.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserInfo.h"
#include "service/types/account/UserStatus.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRecords.h"
#include "service/live/LiveRequestNames.h"
#include "ui/im/PortraitImageView.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "utils/files/FileUtils.h"

namespace {

using Records = std::vector<std::shared_ptr<LiveUserRecord>>;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

LiveModel* liveModel() { return AppModel::sharedObject().liveModel().get(); }
ShellNavigator* navigator() { return ShellNavigator::current(); }

// Replaces the placeholders of a format, in order, by the given texts ("%@" takes a text, "%d" and "%u" a
// number already written out); the texts never reach a printf-style call.
std::string fill(std::string format, const std::vector<std::string>& values) {
  size_t from = 0;
  for (const auto& v : values) {
    size_t at = std::string::npos;
    for (const char* mark : {"%@", "%d", "%u"}) at = std::min(at, format.find(mark, from));
    if (at == std::string::npos) break;
    format.replace(at, 2, v);
    from = at + v.size();
  }
  return format;
}

template <class T>
Records records(const std::vector<std::shared_ptr<T>>& list) {
  return Records(list.begin(), list.end());
}

std::string unsignedText(std::optional<int64_t> value) {
  return std::to_string(static_cast<uint32_t>(value.value_or(0)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The user cell.

std::shared_ptr<FolloweesAndFansCell> FolloweesAndFansCell::loadFromNib() {
  registerFolloweesAndFansLayouts();
  auto objects = platform::Layouts::loadNibNamed(kIdentifier, nullptr);
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<FolloweesAndFansCell>(objects.front());
}

void FolloweesAndFansCell::setFolloweeInfo(const std::shared_ptr<LiveUserRecord>& info) {
  platform::assertMainThread();
  if (info == followeeInfo_) return;
  followeeInfo_ = info;
  if (!info) return;
  if (nicknameLabel) nicknameLabel->setText(info->nick().value_or(""));
  const bool flowers = static_cast<int>(info->flowerNum().value_or(0)) != 0;
  if (flowerTitleLabel) flowerTitleLabel->setHidden(!flowers);
  if (flowerCountLabel) {
    flowerCountLabel->setHidden(!flowers);
    if (flowers) flowerCountLabel->setText(unsignedText(info->flowerNum()));
  }
  const bool live = info->sidSsid().has_value();
  accessoryType = live ? platform::TableViewCellAccessoryType::None : platform::TableViewCellAccessoryType::DisclosureIndicator;
  if (nicknameLabel) {
    platform::Rect frame = nicknameLabel->frame();
    if (live && livingButtonView)
      frame.size.width = livingButtonView->frame().x() - frame.x() - 10;
    else
      frame.size.width = bounds().width() - frame.x() - 25;
    nicknameLabel->setFrame(frame);
    nicknameLabel->setTextColor(static_cast<int>(info->isVip().value_or(0)) > 0 ? platform::Color::rgba(217.0f / 255, 0, 0)
                                                                               : nicknameNormalColor);
  }
  if (livingButtonView) livingButtonView->setHidden(!live);
  if (fansCountLabel) fansCountLabel->setText(unsignedText(info->fansNum()));
  if (portraitImageView) {
    std::shared_ptr<UserInfo> user;
    if (auto users = UserInfoModel::sharedObject(); users && info->uid())
      user = users->retrieveUserInfo(static_cast<uint32_t>(*info->uid()));
    portraitImageView->setUserInfo(user ? user : briefUserInfoFromFolloweeInfo(*info));
  }
}

std::shared_ptr<UserInfo> FolloweesAndFansCell::briefUserInfoFromFolloweeInfo(const LiveUserRecord& info) {
  auto user = std::make_shared<UserInfo>();
  if (info.uid()) user->setUid(static_cast<uint32_t>(*info.uid()));
  user->setNickName(info.nick());
  if (info.sex()) user->setGender(static_cast<int32_t>(*info.sex()));
  user->setFansCount(info.fansNum());
  user->setFlowerCount(info.flowerNum());
  auto status = std::make_shared<UserStatus>();
  status->setState(0);
  user->setStatus(status);
  auto portrait = std::make_shared<RemoteFile>();
  portrait->setRemoteUrl(info.headUrl());
  if (info.headUrl()) portrait->setLocalFile(FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, *info.headUrl()));
  user->setPortrait(portrait);
  return user;
}

void FolloweesAndFansCell::onLivingButtonTapped() {
  platform::assertMainThread();
  if (!followeeInfo_ || !followeeInfo_->sidSsid()) return;
  const std::string& text = *followeeInfo_->sidSsid();
  auto number = [](const std::string& part) -> std::optional<int64_t> {
    if (part.empty()) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(part.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    return v;
  };
  const size_t colon = text.find(':');
  std::optional<int64_t> sid, subSid;
  if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    sid = number(text.substr(0, colon));
    subSid = number(text.substr(colon + 1));
  }
  if (!sid || !subSid) {
    logError("FolloweesAndFansCell::onLivingButtonTapped", kInvalidSidSsidLog, text.c_str());
    return;
  }
  auto live = std::make_shared<LiveInfo>();
  live->setSid(sid);
  live->setSubSid(subSid);
  if (auto* nav = navigator()) nav->joinLiveChannel(live);
}

// ---------------------------------------------------------------------------------------------------------
// The loading row.

void FansLoadingMoreCell::startLoading() {
  platform::assertMainThread();
  isLoading_ = true;
  if (loadingIndicator) loadingIndicator->startAnimating();
}

void FansLoadingMoreCell::stopLoading() {
  platform::assertMainThread();
  isLoading_ = false;
  if (loadingIndicator) loadingIndicator->stopAnimating();
}

// ---------------------------------------------------------------------------------------------------------
// The screen.

FolloweesAndFansViewController::FolloweesAndFansViewController(std::shared_ptr<UserInfo> owner) {
  registerFolloweesAndFansLayouts();
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  owner_ = owner ? std::move(owner) : me;
  isMySelf_ = owner_ && me && static_cast<int32_t>(owner_->uid().value_or(0)) == static_cast<int32_t>(me->uid().value_or(0));
  using F = FolloweesAndFansViewController;
  if (isMySelf_) {
    ownerString_ = "我的";
    emptyFolloweesText_ = "你还未关注任何人";
    emptyFansText_ = "你还没有粉丝 :(";
    observe(kMyFolloweeRequestedNotification, &F::onFolloweesRequested);
    observe(kMyFanRequestedNotification, &F::onFansRequested);
    observe(kMyFanCountRequestedNotification, &F::onFanCountRequested);
    observe(kFollowLiveRequestedNotification, &F::onFollowLiveRequested);
    observe(kCancelFollowLiveRequestedNotification, &F::onCancelFollowLiveRequested);
  } else {
    ownerString_ = "TA的";
    emptyFolloweesText_ = "TA还未关注任何人";
    emptyFansText_ = "TA还没有粉丝";
    observe(kOtherFolloweeRequestedNotification, &F::onFolloweesRequested);
    observe(kOtherFanRequestedNotification, &F::onFansRequested);
    observe(kOtherFanCountRequestedNotification, &F::onFanCountRequested);
  }
}

FolloweesAndFansViewController::~FolloweesAndFansViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(&observerKey_);
  for (auto* table : {followeeTableView.get(), fanTableView.get()}) {
    if (!table) continue;
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
}

void FolloweesAndFansViewController::observe(const char* name,
                                             void (FolloweesAndFansViewController::*handler)(const platform::Notification&)) {
  platform::NotificationCenter::defaultCenter().addObserver(
      &observerKey_, name, [this, handler](const platform::Notification& n) { (this->*handler)(n); });
}

int64_t FolloweesAndFansViewController::ownerUid() const {
  return owner_ ? static_cast<int64_t>(owner_->uid().value_or(0)) : 0;
}

void FolloweesAndFansViewController::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("followees_and_fans"));
  const auto background = platform::Color::withPatternImage(platform::imageNamed("common_background.png"));
  for (auto* table : {followeeTableView.get(), fanTableView.get()}) {
    if (!table) continue;
    table->setBackgroundColor(background);
    table->setDataSource(this);
    table->setDelegate(this);
    table->rowHeight = kRowHeight;
  }
  for (auto* button : {followeeButton.get(), fansButton.get()})
    if (button) button->setTitleColor(button->titleColorForState(platform::ControlStateNormal), platform::ControlStateHighlighted);
  if (emptyFolloweesPrompt) emptyFolloweesPrompt->setText(emptyFolloweesText_);
  if (emptyFansPrompt) emptyFansPrompt->setText(emptyFansText_);
  currentIndex_ = 0;
  setTabTitle(followeeButton.get(), fill("%@关注", {ownerString_}));
  setTabTitle(fansButton.get(), fill("%@粉丝", {ownerString_}));
}

void FolloweesAndFansViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  selectTab(currentIndex_);
}

void FolloweesAndFansViewController::viewDidUnload() {
  platform::assertMainThread();
  for (auto* table : {followeeTableView.get(), fanTableView.get()}) {
    if (!table) continue;
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
  followeeButton.reset();
  fansButton.reset();
  blueBottomImage.reset();
  followeeTableView.reset();
  fanTableView.reset();
  fansLoadingMoreCell.reset();
  emptyFolloweesCell.reset();
  emptyFansCell.reset();
  emptyFolloweesPrompt.reset();
  emptyFansPrompt.reset();
}

void FolloweesAndFansViewController::selectTab(unsigned index) {
  platform::assertMainThread();
  currentIndex_ = index;
  if (followeeTableView) followeeTableView->setHidden(index != 0);
  if (fanTableView) fanTableView->setHidden(index == 0);
  loadFansCount();
  moveUnderline(index == 0 ? followeeButton.get() : fansButton.get(), true);
  if (index == 0 && !followeesList_) loadFollowees();
  if (index == 1 && !fansList_) loadFans();
}

void FolloweesAndFansViewController::moveUnderline(platform::Button* button, bool animated) {
  if (!button || !blueBottomImage) return;
  button->layoutIfNeeded();
  auto* title = button->titleLabel();
  float x = button->frame().x();
  float width = button->frame().width();
  if (title) {
    // Under the title's text: the button's title label may be laid wider than its text, which it centres.
    width = std::min(title->sizeThatFits(platform::Size{0, 0}).width, title->frame().width());
    x += title->frame().x();
    if (title->textAlignment() == platform::TextAlignment::Center) x += (title->frame().width() - width) / 2;
    else if (title->textAlignment() == platform::TextAlignment::Right) x += title->frame().width() - width;
  }
  platform::Rect frame = blueBottomImage->frame();
  frame.size.width = width;
  blueBottomImage->setFrame(frame);
  frame.origin.x = x;
  auto underline = blueBottomImage;
  auto move = [underline, frame] { underline->setFrame(frame); };
  if (animated)
    platform::Animations::animateWithDuration(kUnderlineSeconds, move);
  else
    move();
}

void FolloweesAndFansViewController::setTabTitle(platform::Button* button, const std::string& title) {
  if (!button) return;
  button->setTitle(title, platform::ControlStateNormal);
  button->setTitle(title, platform::ControlStateHighlighted);
}

void FolloweesAndFansViewController::refreshFolloweeTitle() {
  const size_t n = followeesList_ ? followeesList_->size() : 0;
  setTabTitle(followeeButton.get(), fill("%@关注(%d)", {ownerString_, std::to_string(n)}));
  if (currentIndex_ == 0) moveUnderline(followeeButton.get(), true);
}

void FolloweesAndFansViewController::refreshFansTitle() {
  setTabTitle(fansButton.get(), fill("%@粉丝(%d)", {ownerString_, unsignedText(fansCount_)}));
  if (currentIndex_ == 1) moveUnderline(fansButton.get(), true);
}

void FolloweesAndFansViewController::loadFollowees() {
  auto* model = liveModel();
  if (!model) return;
  std::optional<Records> cached;
  if (isMySelf_) {
    if (model->myFollowees()) cached = records(*model->myFollowees());
  } else if (const auto* list = model->otherFolloweesByUid(ownerUid())) {
    cached = records(*list);
  }
  if (!cached) {
    if (isMySelf_)
      model->requestMyFollowee();
    else
      model->requestOtherFolloweeByUid(ownerUid());
  } else {
    // Live anchors first; the order among the live ones and among the others is kept.
    std::stable_sort(cached->begin(), cached->end(), [](const auto& a, const auto& b) {
      return a->sidSsid().has_value() && !b->sidSsid().has_value();
    });
    followeesList_ = std::move(cached);
    if (followeeTableView) followeeTableView->reloadData();
  }
  refreshFolloweeTitle();
}

void FolloweesAndFansViewController::loadFansCount() {
  if (!fansCount_) {
    if (auto* model = liveModel()) {
      if (isMySelf_)
        model->requestMyFanCount();
      else
        model->requestOtherFanCountByUid(ownerUid());
    }
  }
  refreshFansTitle();
}

void FolloweesAndFansViewController::loadFans() {
  auto* model = liveModel();
  if (!model) return;
  std::optional<Records> cached;
  if (isMySelf_) {
    if (model->myFans()) cached = records(*model->myFans());
  } else if (const auto* list = model->otherFansByUid(ownerUid())) {
    cached = records(*list);
  }
  if (!cached) {
    if (isMySelf_)
      model->requestMyFan();
    else
      model->requestOtherFanByUid(ownerUid());
  } else {
    if (isMySelf_) fansCount_ = static_cast<int64_t>(cached->size());
    fansList_ = std::move(cached);
    if (fanTableView) fanTableView->reloadData();
  }
  refreshFansTitle();
}

bool FolloweesAndFansViewController::fansHaveMore() const {
  auto* model = liveModel();
  if (!model) return false;
  auto pageCtrl = isMySelf_ ? model->myFanPageCtrl() : model->otherFanPageCtrlWithUid(ownerUid());
  return pageCtrl && pageCtrl->hasMoreData();
}

// ---- Notices of the live model.

void FolloweesAndFansViewController::onFolloweesRequested(const platform::Notification& n) {
  platform::assertMainThread();
  if (n.userInfo.has(kLiveRequestError)) {
    if (fansLoadingMoreCell) fansLoadingMoreCell->stopLoading();
    return;
  }
  loadFollowees();
}

void FolloweesAndFansViewController::onFansRequested(const platform::Notification& n) {
  platform::assertMainThread();
  if (fansLoadingMoreCell) fansLoadingMoreCell->stopLoading();
  if (n.userInfo.has(kLiveRequestError)) return;
  loadFans();
}

void FolloweesAndFansViewController::onFanCountRequested(const platform::Notification& n) {
  platform::assertMainThread();
  if (n.userInfo.has(kLiveRequestError)) {
    if (fansLoadingMoreCell) fansLoadingMoreCell->stopLoading();
    return;
  }
  const char* key = isMySelf_ ? kMyFanCount : kOtherFanCount;
  if (n.userInfo.has(key)) fansCount_ = n.userInfo[key].asInt();
  refreshFansTitle();
}

void FolloweesAndFansViewController::onFollowLiveRequested(const platform::Notification& n) {
  platform::assertMainThread();
  if (!n.userInfo.has(kLiveRequestError)) loadFollowees();
}

void FolloweesAndFansViewController::onCancelFollowLiveRequested(const platform::Notification& n) {
  platform::assertMainThread();
  auto* nav = navigator();
  if (nav && nav->isControllerInTop(this)) {
    std::optional<int64_t> code;
    if (n.userInfo.has(kLiveRequestError)) {
      auto error = std::dynamic_pointer_cast<HTTPCoreError>(n.userInfo[kLiveRequestError].asObject());
      code = error ? error->error().code : 0;
    }
    if (!code || *code == -101)
      MessageBox::error(L("del_fan"));
    else
      MessageBox::warning(L("del_fan_error"));
  }
  loadFollowees();
}

// ---- The tables.

int FolloweesAndFansViewController::numberOfRowsInSection(platform::TableView& table, int) {
  platform::assertMainThread();
  if (&table == followeeTableView.get()) {
    const size_t n = followeesList_ ? followeesList_->size() : 0;
    table.separatorColor = n ? platform::Color::white(0.88f) : platform::Color::clear();
    return n ? static_cast<int>(n) : 1;
  }
  const size_t n = fansList_ ? fansList_->size() : 0;
  if (fansHaveMore()) return static_cast<int>(n) + 1;
  table.separatorColor = n ? platform::Color::white(0.88f) : platform::Color::clear();
  return n ? static_cast<int>(n) : 1;
}

std::shared_ptr<platform::TableViewCell> FolloweesAndFansViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
  const Records* list = nullptr;
  if (&table == followeeTableView.get()) {
    if (followeesList_) list = &*followeesList_;
  } else if (fansList_) {
    list = &*fansList_;
  }
  const size_t row = static_cast<size_t>(ip.row);
  std::shared_ptr<platform::TableViewCell> out;
  if (list && row < list->size()) {
    auto cell = std::dynamic_pointer_cast<FolloweesAndFansCell>(
        table.dequeueReusableCellWithIdentifier(FolloweesAndFansCell::kIdentifier));
    if (!cell) cell = FolloweesAndFansCell::loadFromNib();
    if (!cell) cell = std::make_shared<FolloweesAndFansCell>();
    cell->setFolloweeInfo((*list)[row]);
    out = cell;
  } else if (&table == followeeTableView.get()) {
    out = emptyFolloweesCell;
  } else if (fansHaveMore()) {
    // The loading row asked for: the next page, once while it loads.
    auto* model = liveModel();
    auto pageCtrl = !model ? nullptr : isMySelf_ ? model->myFanPageCtrl() : model->otherFanPageCtrlWithUid(ownerUid());
    if (pageCtrl && !pageCtrl->isLoading()) {
      if (fansLoadingMoreCell) fansLoadingMoreCell->startLoading();
      pageCtrl->loadNextPage();
    }
    out = fansLoadingMoreCell;
  } else {
    out = emptyFansCell;
  }
  if (!out) out = std::make_shared<platform::TableViewCell>();
  out->selectionStyle = platform::TableViewCellSelectionStyle::Blue;
  return out;
}

float FolloweesAndFansViewController::heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) {
  platform::assertMainThread();
  if (&table == fanTableView.get()) {
    const size_t n = fansList_ ? fansList_->size() : 0;
    if (static_cast<size_t>(ip.row) >= n && fansLoadingMoreCell) return fansLoadingMoreCell->frame().height();
  }
  return kRowHeight;
}

void FolloweesAndFansViewController::didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) {
  platform::assertMainThread();
  table.deselectRowAtIndexPath(ip, true);
  const Records* list = &table == followeeTableView.get() ? (followeesList_ ? &*followeesList_ : nullptr)
                                                          : (fansList_ ? &*fansList_ : nullptr);
  const size_t row = static_cast<size_t>(ip.row);
  if (!list || row >= list->size()) return;
  const auto& user = (*list)[row];
  if (auto* nav = navigator(); nav && user->uid()) nav->showFriendOrStrangerInfoByUid(static_cast<uint32_t>(*user->uid()));
}

bool FolloweesAndFansViewController::canEditRowAtIndexPath(platform::TableView& table, const platform::IndexPath&) {
  platform::assertMainThread();
  return &table == followeeTableView.get() && isMySelf_ && followeesList_ && !followeesList_->empty();
}

platform::TableViewCellEditingStyle FolloweesAndFansViewController::editingStyleForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
  return canEditRowAtIndexPath(table, ip) ? platform::TableViewCellEditingStyle::Delete
                                          : platform::TableViewCellEditingStyle::None;
}

std::string FolloweesAndFansViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView&,
                                                                                               const platform::IndexPath&) {
  return "取消关注";
}

void FolloweesAndFansViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                                                        const platform::IndexPath& ip) {
  if (style != platform::TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(table, ip)) return;
  const size_t row = static_cast<size_t>(ip.row);
  if (row >= followeesList_->size()) return;
  auto* nav = navigator();
  if (!nav || !nav->isOnline(true) || nav->isGuest()) return;
  const auto uid = (*followeesList_)[row]->uid();
  if (auto* model = liveModel(); model && uid) model->requestCancelFollowLive(static_cast<int>(*uid));
}
