/*
 * Keeps a table and a title in step with the shared ChannelModel by asking it for data and
 * redrawing when notifications arrive. Queries go out from viewDidLoad, viewWillAppear and the
 * timer; the handlers for the answers rewrite the title and reload the table, after copying the
 * user list when that is what changed. The table callbacks read this copy, curUsersArray_, so row
 * numbers stay matched to it until the next copy. The same handlers start the refresh timer, which
 * viewDidLoad itself leaves off. Observers and table links made in viewDidLoad are undone in both
 * viewDidUnload and the destructor.
 */
#include "ui/channel/ChannelFriendsViewController.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/UserInfoModel.h"
#include "ui/channel/ChannelFriendCell.h"
#include "ui/channel/ChannelRoomLayouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "utils/timer/TimerUtils.h"

namespace {

constexpr const char* kTitleFormat = "%d人在现场";
constexpr const char* kFetchingTitle = "正在获取中";
const platform::Color kOddRowColor = platform::Color::rgba(251 / 255.f, 251 / 255.f, 251 / 255.f);
const platform::Color kVipNameColor = platform::Color::rgba(217 / 255.f, 0, 0);
const platform::Color kNameColor = platform::Color::rgba(60 / 255.f, 60 / 255.f, 60 / 255.f);

}  // namespace

ChannelFriendsViewController::ChannelFriendsViewController()
    : platform::ViewController("ChannelFriendsViewController") {
  registerChannelRoomLayouts();
}

// The observers and the timer work on a bare this, and the table may be held elsewhere through its
// shared pointer, so these links are cut here as well, in case viewDidUnload did not run.
// stopRefreshUserTimer asserts the main thread, so the last reference must be dropped there.
ChannelFriendsViewController::~ChannelFriendsViewController() {
  if (friendsTableView) {
    friendsTableView->setDataSource(nullptr);
    friendsTableView->setDelegate(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stopRefreshUserTimer();
}

// A fetched signature takes the same path as a list change, since a row reads its signature while
// it is built and needs a reload to show a new one. Each call adds five observers, so
// removeObserver must run before viewDidLoad does so again.
void ChannelFriendsViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelUserListChangedNotification, [this](const auto&) { channelUserListChanged(); });
  center.addObserver(this, kChannelOnlineUserCountChangedNotification,
                     [this](const auto&) { channelOnlineUserCountChanged(); });
  center.addObserver(this, kUserSignatureFetchedNotification, [this](const auto&) { channelUserListChanged(); });
  center.addObserver(this, platform::kApplicationDidBecomeActiveNotification,
                     [this](const auto&) { startRefreshUserTimer(); });
  center.addObserver(this, platform::kApplicationWillResignActiveNotification,
                     [this](const auto&) { stopRefreshUserTimer(); });
}

void ChannelFriendsViewController::viewDidLoad() {
  platform::assertMainThread();
  observe();
  if (friendsTableView) {
    friendsTableView->setDataSource(this);
    friendsTableView->setDelegate(this);
  }
  // On a first load there is no title view yet, so this sets the plain title; the view made below
  // starts from the same text.
  refreshTittleCount();
  refreshCurUserArray();
  // The copy above holds what the model already knows. The answer to this query comes later
  // through channelUserListChanged, which also starts the timer.
  ChannelModel::sharedObject().querySubChannelAllUserInfos();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(currentTitle());
  if (closeButton) navigationItem().leftBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(closeButton);
}

void ChannelFriendsViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  ChannelModel::sharedObject().queryChannelOnlineCount();
}

void ChannelFriendsViewController::viewDidUnload() {
  platform::assertMainThread();
  if (friendsTableView) {
    friendsTableView->setDataSource(nullptr);
    friendsTableView->setDelegate(nullptr);
  }
  // Dropped after the unlinking above, which still needs the pointer.
  friendsTableView.reset();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stopRefreshUserTimer();
}

// A count of 0 is read as not known yet and gives the fetching text.
std::string ChannelFriendsViewController::titleForCount(uint32_t count) {
  if (count == 0) return kFetchingTitle;
  char buf[64];
  std::snprintf(buf, sizeof buf, kTitleFormat, static_cast<int>(count));
  return buf;
}

// Having no current channel counts as 0 people, which also leads to the fetching text.
std::string ChannelFriendsViewController::currentTitle() const {
  auto channel = ChannelModel::sharedObject().curChannelInfo();
  return titleForCount(channel ? channel->count() : 0);
}

void ChannelFriendsViewController::refreshTittleCount() {
  platform::assertMainThread();
  const std::string title = currentTitle();
  navigationItem().title = title;
  if (auto titleView = std::dynamic_pointer_cast<Kivo2NavigationTitleView>(navigationItem().titleView))
    titleView->setTitle(title);
}

// Fills the page's own vector, so the number of rows cannot change under the table when the
// model's list does; the user objects themselves are shared. No channel gives an empty list. It
// does not reload the table, which channelUserListChanged does afterwards.
void ChannelFriendsViewController::refreshCurUserArray() {
  platform::assertMainThread();
  auto channel = ChannelModel::sharedObject().curChannelInfo();
  curUsersArray_ = channel ? channel->users() : std::vector<std::shared_ptr<ChannelUserInfo>>{};
}

// Works as a restart: a call 7 s after the last tick puts the next tick 10 s after the call, not 3
// s. With a sid of 0 the old timer is stopped and none is started until a later call finds another
// sid.
void ChannelFriendsViewController::startRefreshUserTimer() {
  platform::assertMainThread();
  stopRefreshUserTimer();
  if (ChannelModel::sharedObject().sid() == 0) return;
  TimerUtils::startRepeatTimer(kRefreshInterval, this, platform::Selector("timeFunction", [this] { timeFunction(); }));
}

void ChannelFriendsViewController::stopRefreshUserTimer() {
  platform::assertMainThread();
  // Passes the same interval and target as the start call, so the two must change together.
  TimerUtils::stopRepeatTimer(kRefreshInterval, this);
}

void ChannelFriendsViewController::timeFunction() {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  // Adds 10 per tick and reaches 300 on the 30th, which asks for the online count and begins again
  // at 0. Restarts leave the sum alone, so it measures completed ticks, not clock time.
  timeElapse_ += static_cast<int>(kRefreshInterval);
  auto info = channel.curChannelInfo();
  // The limit is inclusive: a list of 49 is asked for again, one of 50 is not.
  if (info && info->users().size() <= kRefreshUserLimit) channel.querySubChannelAllUserInfos();
  if (timeElapse_ >= kOnlineCountRefreshSeconds) {
    channel.queryChannelOnlineCount();
    timeElapse_ = 0;
  }
  // Going through the restart checks the sid again, so the ticking ends once it has become 0.
  startRefreshUserTimer();
}

// The copy must come before reloadData, because the table takes its row count and cells from it.
// The restart keeps the next query a full interval away from the list that has just come in.
void ChannelFriendsViewController::channelUserListChanged() {
  platform::assertMainThread();
  refreshCurUserArray();
  startRefreshUserTimer();
  refreshTittleCount();
  if (friendsTableView) friendsTableView->reloadData();
}

void ChannelFriendsViewController::channelOnlineUserCountChanged() {
  platform::assertMainThread();
  refreshTittleCount();
  startRefreshUserTimer();
  if (friendsTableView) friendsTableView->reloadData();
}

void ChannelFriendsViewController::onCloseButtonPressed() {
  platform::assertMainThread();
  stopRefreshUserTimer();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewControllerFromBottom(this);
}

int ChannelFriendsViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(curUsersArray_.size());
}

std::shared_ptr<platform::TableViewCell> ChannelFriendsViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // A row outside the copied list gets an empty cell instead of a read past the end.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= curUsersArray_.size())
    return std::make_shared<platform::TableViewCell>();
  const auto& user = curUsersArray_[indexPath.row];
  auto& ui = ChannelUiModel::sharedObject();
  const uint32_t sid = ChannelModel::sharedObject().sid();
  const std::string roleIcon = ui.maJiaImagePath(user, sid);
  const std::string signature = ui.getSignatureForUser(user->uid).value_or("");
  // The marker has to be the whole nickname; a longer name that starts with it is shown as it
  // stands.
  const std::string name = user->nickname == kGuestMarker ? std::string(kGuestName) : user->nickname;

  auto cell = std::dynamic_pointer_cast<ChannelFriendCell>(
      tableView.dequeueReusableCellWithIdentifier(ChannelFriendCell::kReuseIdentifier));
  if (!cell) {
    cell = platform::Layouts::first<ChannelFriendCell>(platform::Layouts::loadNibNamed("ChannelFriendCell", this));
    if (!cell) return std::make_shared<platform::TableViewCell>();
    cell->selectionStyle = platform::TableViewCellSelectionStyle::Gray;
    // A radius of half the width makes a square icon round, for example 20 for a width of 40. It
    // is set once, as a reused cell keeps it.
    if (cell->iconImage) cell->iconImage->layer().cornerRadius = cell->iconImage->frame().size.width / 2;
  }
  // Whatever depends on the row is set again from here on, since a reused cell still carries the
  // previous user's values.
  cell->setUid(user->uid);
  if (cell->myPictureView) cell->myPictureView->setImage(platform::imageNamed(roleIcon));
  if (cell->friendName) cell->friendName->setText(name);
  if (cell->friendSignature) cell->friendSignature->setText(signature);
  if (cell->friendImgTag) cell->friendImgTag->setHidden(true);
  cell->setBackgroundColor(indexPath.row % 2 == 1 ? kOddRowColor : platform::Color::whiteColor());
  if (cell->iconImage) {
    std::shared_ptr<platform::Image> portrait;
    // The path may be missing or the file may not load; both end in the default picture, where
    // gender 1 is male and any other value, 0 included, gets the female one.
    if (auto path = UserInfoModel::sharedObject()->getChannelUserPortrait(user->uid))
      portrait = platform::Image::imageWithContentsOfFile(*path);
    if (!portrait) portrait = platform::imageNamed(user->gender == 1 ? kMalePortrait : kFemalePortrait);
    cell->iconImage->setImage(portrait);
  }
  if (cell->friendName) {
    // One nonzero field is enough for the VIP colour. The highlighted colour is the same, so the
    // name does not change while its row is selected.
    const auto& color = user->vipGrade != 0 || user->vipType != 0 ? kVipNameColor : kNameColor;
    cell->friendName->setTextColor(color);
    cell->friendName->setHighlightedTextColor(color);
  }
  return cell;
}

void ChannelFriendsViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                           const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  auto* navigator = ShellNavigator::current();
  // A guest's tap ends here, before the deselect below, so the row stays selected.
  if (!navigator || navigator->isGuest()) return;
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= curUsersArray_.size()) return;
  ChannelUiModel::sharedObject().switchToUserInfoView(curUsersArray_[indexPath.row]->uid);
  tableView.deselectRowAtIndexPath(indexPath, false);
}
