/*
 * Keeps the queue table and its button in step with the channel model. Notifications registered in
 * viewDidLoad lead to handlers that refresh the button, reload the table or do both, and the table
 * then pulls its rows from the model's current queue. The button's title is also state:
 * micButtonPressed reads it to tell a wish to join from a wish to leave. Speaking flags and VIP
 * grades arrive only through notifications, so they are kept here and looked up by uid while a row
 * is built.
 */
#include "ui/channel/ChannelMicqueueViewController.h"

#include <algorithm>

#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "ui/channel/ChannelMicqueueCell.h"
#include "ui/channel/ChannelSpeakerLayouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace {

// checkIfCanJoinMicQueu's answers.
constexpr int kMayJoin = 0;
constexpr int kGuestsMayNotJoin = 2;
constexpr int kQueueClosed = 3;
// joinMicQueu's answers beyond the check's.
constexpr int kJoinSent = 0;
// joinMicQueu can also return the check's 2 and 3, so the switch in micButtonPressed mixes both
// groups and their values must stay distinct.
constexpr int kJoinNotSent = 1;
constexpr int kNoCurrentChannel = 4;

// Returns a copy, so a caller's indexes stay valid while it works even if the model changes. With
// no current channel the list is empty and the table has no rows.
std::vector<uint32_t> queueUids() {
  auto info = ChannelModel::sharedObject().curChannelInfo();
  return info ? info->micqueueUsers() : std::vector<uint32_t>{};
}

}  // namespace

ChannelMicqueueViewController::ChannelMicqueueViewController()
    : platform::ViewController("ChannelMicqueueViewController") {
  registerChannelSpeakerLayouts();
}

ChannelMicqueueViewController::~ChannelMicqueueViewController() {
  // The table is shared and may outlive this controller, so its pointers back are cleared. The
  // observers and the delayed enabling also capture this and have to go before the object does.
  if (micqueueTableView) {
    micqueueTableView->setDataSource(nullptr);
    micqueueTableView->setDelegate(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
}

void ChannelMicqueueViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kUserInfoChangeNotification,
                     [this](const platform::Notification& n) { onUserInfoChanged(n.userInfo); });
  center.addObserver(this, kChannelMicqueueChangedNotification, [this](const auto&) { onChannelMicqueueChanged(); });
  // A fetched picture takes the same path as a queue change, so it also clears the VIP grades and
  // queries them again.
  center.addObserver(this, kUserPhotoFetchedNotification, [this](const auto&) { onChannelMicqueueChanged(); });
  // These events bear on whether the user may join, so they refresh the button alone; the last
  // group below changes only what rows show and reloads the table alone.
  for (const char* name : {kChannelMicqueueForbiddenNotification, kChannelMyRoleChangedNotification,
                           kSubChannelDetailChangedNotification, kSubChannelChangedNotification})
    center.addObserver(this, name, [this](const auto&) { refreshStatusLabel(); });
  center.addObserver(this, kChannelMicqueueSelfJoinNotification, [this](const auto&) { onChannelMicqueueSelfJoin(); });
  center.addObserver(this, kChannelUserSpeakingChangedNotification,
                     [this](const platform::Notification& n) { onUserSpeakingChanged(n.userInfo); });
  for (const char* name :
       {kChannelCanTakeMicChangedNotification, kSessionChorusListChanged, kChannelUserListChangedNotification})
    center.addObserver(this, name, [this](const auto&) { reload(); });
}

void ChannelMicqueueViewController::viewDidLoad() {
  platform::assertMainThread();
  vipInfo_.clear();
  auto frame = view()->frame();
  float height = frame.size.height;
  // A 568-point screen is 88 points taller than a 480-point one, and the panel takes up exactly
  // that difference.
  if (platform::Screen::mainScreen().bounds().size.height > 480) height += kTallScreenExtraHeight;
  view()->setFrame(platform::Rect(0, 240, 320, height));
  if (micqueueTableView) {
    micqueueTableView->setDataSource(this);
    micqueueTableView->setDelegate(this);
  }
  refreshStatusLabel();
  observe();
  speakerUserStateDict_.clear();
}

// Notifications can still arrive after this, which is why each use of the button and its icon
// tests for null.
void ChannelMicqueueViewController::viewDidUnload() {
  platform::assertMainThread();
  vipInfo_.clear();
  micButton.reset();
  micIconOnButton.reset();
}

void ChannelMicqueueViewController::didReceiveMemoryWarning() {
  platform::assertMainThread();
  vipInfo_.clear();
}

void ChannelMicqueueViewController::reload() {
  platform::assertMainThread();
  if (micqueueTableView) micqueueTableView->reloadData();
}

void ChannelMicqueueViewController::setTitle(const char* title) {
  if (micButton) micButton->setTitle(title, platform::ControlStateNormal);
}

// Being queued is tested first and settles the matter: a queued user can leave even when the check
// would refuse a new join. The icon is hidden up front and comes back only when joining is
// allowed.
void ChannelMicqueueViewController::refreshStatusLabel() {
  platform::assertMainThread();
  if (micIconOnButton) micIconOnButton->setHidden(true);
  auto& channel = ChannelModel::sharedObject();
  if (channel.selfPositionInMicqueue() != ChannelModel::kNotInMicqueue) {
    setTitle(kLeaveTitle);
    if (micButton) micButton->setEnabled(true);
    return;
  }
  switch (channel.checkIfCanJoinMicQueu()) {
    case kMayJoin:
      if (micButton) micButton->setEnabled(true);
      setTitle(kJoinTitle);
      if (micIconOnButton) micIconOnButton->setHidden(false);
      break;
    case kGuestsMayNotJoin:
      setTitle(kNoGuestsTitle);
      if (micButton) micButton->setEnabled(false);
      break;
    case kQueueClosed:
      setTitle(kClosedTitle);
      if (micButton) micButton->setEnabled(false);
      break;
    default:
      if (micButton) micButton->setEnabled(true);
      break;
  }
}

// Title and model are compared before anything is sent. Join title and not queued sends a join;
// join title but queued only corrects the title; another title and not queued refreshes the
// button; another title and queued leaves.
void ChannelMicqueueViewController::micButtonPressed() {
  platform::assertMainThread();
  auto* navigator = ShellNavigator::current();
  if (!navigator || navigator->isGuest()) return;
  auto& channel = ChannelModel::sharedObject();
  const bool join = micButton && micButton->titleForState(platform::ControlStateNormal) == kJoinTitle;
  const bool queued = channel.selfPositionInMicqueue() != ChannelModel::kNotInMicqueue;
  if (join && !queued) {
    switch (channel.joinMicQueu()) {
      case kJoinSent:
        // Disabled so that a second tap doesn't send a second join. onChannelMicqueueSelfJoin
        // enables it again and cancels the timer; if that notification doesn't come, the timer
        // enables it after 3 seconds. The selector name is what ties the timer to that cancel.
        if (micButton) micButton->setEnabled(false);
        platform::RunLoop::main().performAfter(
            this, platform::Selector(kEnableSelector, [this] { delayEnableJoinMicBtn(); }), kJoinReenableDelay);
        break;
      case kJoinNotSent:
        MessageBox::warning(kNoNetworkWarning);
        break;
      case kGuestsMayNotJoin:
        MessageBox::warning(kNoGuestsTitle);
        break;
      case kQueueClosed:
      case kNoCurrentChannel:
        MessageBox::warning(kJoinFailedWarning);
        break;
      default:
        break;
    }
    return;
  }
  if (join) {  // a stale title: the user is queued already
    setTitle(kLeaveTitle);
    if (micButton) micButton->setEnabled(false);
    return;
  }
  if (!queued) {
    refreshStatusLabel();
    return;
  }
  // A failed leave returns before the title is touched, so the button still offers to leave and
  // the user can try again.
  if (!channel.leaveMicQueu()) {
    MessageBox::warning(kLeaveFailedWarning);
    return;
  }
  if (channel.checkIfCanJoinMicQueu() == kGuestsMayNotJoin) {
    setTitle(kNoGuestsTitle);
    if (micButton) micButton->setEnabled(false);
  } else {
    setTitle(kJoinTitle);
  }
}

void ChannelMicqueueViewController::delayEnableJoinMicBtn() {
  platform::assertMainThread();
  if (micButton) micButton->setEnabled(true);
}

// A uid with no entry counts as silent, the same as one stored as false.
bool ChannelMicqueueViewController::getSpeakerUserState(uint32_t uid) const {
  platform::assertMainThread();
  auto it = speakerUserStateDict_.find(uid);
  return it != speakerUserStateDict_.end() && it->second;
}

bool ChannelMicqueueViewController::isInMultiMic(uint32_t uid) const {
  platform::assertMainThread();
  const auto& chorus = ChannelModel::sharedObject().sessionChorusList();
  return std::find(chorus.begin(), chorus.end(), uid) != chorus.end();
}

bool ChannelMicqueueViewController::hasMultiMicList() const {
  platform::assertMainThread();
  return !ChannelModel::sharedObject().sessionChorusList().empty();
}

// Dropping only the false entries changes no answer of getSpeakerUserState. With 31 entries of
// which 5 are speaking, 26 go and 5 stay; with 30 nothing happens. The limit isn't a hard cap,
// since speaking users are kept however many they are.
void ChannelMicqueueViewController::cleanSpeakerUserList() {
  platform::assertMainThread();
  if (speakerUserStateDict_.size() <= kSpeakerStateLimit) return;
  for (auto it = speakerUserStateDict_.begin(); it != speakerUserStateDict_.end();)
    it = it->second ? std::next(it) : speakerUserStateDict_.erase(it);
}

void ChannelMicqueueViewController::onUserSpeakingChanged(const platform::Value& info) {
  platform::assertMainThread();
  speakerUserStateDict_[static_cast<uint32_t>(info[kChannelUserSpeakingUidKey].asInt())] =
      info[kChannelUserSpeakingResultKey].asBool();
  reload();
  cleanSpeakerUserList();
}

void ChannelMicqueueViewController::onUserInfoChanged(const platform::Value& info) {
  platform::assertMainThread();
  for (const auto& v : info[kUserInfoKeyUserList].asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(v.asObject());
    // The sign is tested before the cast below, as a negative grade would turn into a large
    // unsigned one. The map therefore holds positive grades only.
    if (!user || !user->uid() || !user->vipGrade() || *user->vipGrade() <= 0) continue;
    vipInfo_[*user->uid()] = static_cast<uint32_t>(*user->vipGrade());
  }
  reload();
}

void ChannelMicqueueViewController::onChannelMicqueueChanged() {
  platform::assertMainThread();
  // Cleared before the query, so grades that come back through onUserInfoChanged are not wiped,
  // and users who left the queue don't linger in the map.
  vipInfo_.clear();
  refreshStatusLabel();
  if (auto model = UserInfoModel::sharedObject()) model->queryUserVipInfo(queueUids());
  reload();
}

void ChannelMicqueueViewController::onChannelMicqueueSelfJoin() {
  platform::assertMainThread();
  const int position = ChannelModel::sharedObject().selfPositionInMicqueue();
  // The not-queued marker must not reach the table as a row number, so the scroll depends on this
  // test.
  const bool found = position != ChannelModel::kNotInMicqueue;
  if (found && micqueueTableView)
    micqueueTableView->scrollToRowAtIndexPath(platform::IndexPath::forRow(position, 0),
                                              platform::TableViewScrollPosition::Bottom, true);
  setTitle(found ? kLeaveTitle : kJoinTitle);
  if (micButton) micButton->setEnabled(true);
  // Left pending, the timer would enable the button later, even if refreshStatusLabel had
  // meanwhile disabled it for a closed queue.
  platform::RunLoop::main().cancelPerforms(this, kEnableSelector);
}

int ChannelMicqueueViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(queueUids().size());
}

std::shared_ptr<platform::TableViewCell> ChannelMicqueueViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  auto cell = std::dynamic_pointer_cast<ChannelMicqueueCell>(
      tableView.dequeueReusableCellWithIdentifier(ChannelMicqueueCell::kReuseIdentifier));
  if (!cell) {
    cell = platform::Layouts::last<ChannelMicqueueCell>(platform::Layouts::loadNibNamed("ChannelMicqueueCell", this));
    if (!cell) return std::make_shared<platform::TableViewCell>();
    // Done once, when the cell is created; reused cells keep the styling. Half the width as radius
    // makes a square picture round: 40 points wide gives 20.
    if (cell->iconImage) {
      auto& layer = cell->iconImage->layer();
      layer.cornerRadius = cell->iconImage->frame().size.width / 2;
      layer.borderColor = platform::Color::whiteColor();
      layer.borderWidth = ChannelMicqueueCell::kPortraitBorderWidth;
      cell->iconImage->setClipsToBounds(true);
    }
  }
  // Reset first, so a reused cell that takes the early return below doesn't keep the uid of the
  // user it showed before.
  cell->uid = 0;
  const auto queue = queueUids();
  // The row count and this call read the queue separately, so it may have shrunk in between. If it
  // went from 5 users to 3, row 4 shows "5." with the loading text and the default face.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= queue.size()) {
    cell->updateWithName(std::nullopt, std::nullopt, indexPath.row, false, false);
    return cell;
  }
  auto& channel = ChannelModel::sharedObject();
  const uint32_t uid = queue[indexPath.row];
  auto user = channel.getUserInfo(uid);
  auto path = ChannelUiModel::sharedObject().getAnyPhoto(uid);
  cell->uid = user ? user->uid : 0;
  const bool me = uid == channel.myUid();
  auto vip = vipInfo_.find(cell->uid);
  // Either source is enough: the channel's own record, or a grade received through
  // onUserInfoChanged.
  const bool isVip = (user && user->isVip()) || (vip != vipInfo_.end() && vip->second > 0);
  // A record made from a flower notice has no nickname yet: shown as still loading.
  const auto name = user && !user->nickname.empty() ? std::optional<std::string>(user->nickname) : std::nullopt;
  cell->updateWithName(name, path, indexPath.row, me, isVip);
  // The first row is marked when the shared list has anyone in it, the other rows only when their
  // own uid is listed. With queue 7, 8, 9 and shared list 9, rows 0 and 2 carry the mark.
  cell->setMultiMicStatus(indexPath.row == 0 ? hasMultiMicList() : isInMultiMic(uid));
  cell->setSpeakingStatus(getSpeakerUserState(uid) ? 1 : 0);
  return cell;
}

void ChannelMicqueueViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                            const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  tableView.deselectRowAtIndexPath(indexPath, true);
  // Read again at the tap, since the queue may be shorter than when the row was drawn; a row past
  // its end opens nothing.
  const auto queue = queueUids();
  if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < queue.size())
    ChannelUiModel::sharedObject().switchToUserInfoView(queue[indexPath.row]);
}
