/*
 * Drives the table of free-talk speakers from ChannelModel's list and from notifications. Row
 * counts and cells are read from the model's current list, while speakerArray_ keeps the list as
 * last taken over, and onSpeakerListChanged compares the two to find the rows to remove and add.
 * VIP marks take another path: refreshVipInfo empties vipInfo_ and queries UserInfoModel, and
 * onUserInfoChanged fills the map from the users announced. The methods that touch the table
 * belong on the main thread.
 */
#include "ui/channel/ChannelSpeakerListViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "ui/channel/ChannelSpeakerLayouts.h"
#include "ui/channel/ChannelSpeakerListCell.h"

namespace {

bool holdsUid(const ChannelSpeakerListViewController::Entries& entries, int32_t uid) {
  return std::any_of(entries.begin(), entries.end(), [uid](const auto& e) { return e && e->uid == uid; });
}

const ChannelSpeakerListViewController::Entries& currentSpeakers() {
  return ChannelModel::sharedObject().freeStyleSpeakingUserList();
}

}  // namespace

// Compares by uid alone, so a new order or a changed speaking state yields nothing. Deleted
// indexes refer to before and run from the highest down; inserted ones refer to after and run
// upward. With uids 5, 7, 9 before and 7, 4 after, deleted is {2, 0} and inserted is {1}.
ChannelSpeakerListViewController::RowChanges ChannelSpeakerListViewController::rowChanges(const Entries& before,
                                                                                          const Entries& after) {
  RowChanges changes;
  for (int i = static_cast<int>(before.size()) - 1; i >= 0; --i)
    if (before[i] && !holdsUid(after, before[i]->uid)) changes.deleted.push_back(i);
  for (int i = 0; i < static_cast<int>(after.size()); ++i)
    if (after[i] && !holdsUid(before, after[i]->uid)) changes.inserted.push_back(i);
  return changes;
}

ChannelSpeakerListViewController::ChannelSpeakerListViewController()
    : platform::ViewController("ChannelSpeakerListViewController") {
  registerChannelSpeakerLayouts();
}

// The observers capture this and the table points back to it as data source and delegate. Both
// ties are cut here, since the table is shared and may outlive the controller.
ChannelSpeakerListViewController::~ChannelSpeakerListViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (speakerTableView) {
    speakerTableView->setDataSource(nullptr);
    speakerTableView->setDelegate(nullptr);
  }
}

void ChannelSpeakerListViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelFreeTalkUserListChangedNotification,
                     [this](const auto&) { onSpeakerListChanged(); });
  center.addObserver(this, kChannelFreeTalkUserListInfoChangedNotification, [this](const auto&) { refreshVipInfo(); });
  center.addObserver(this, kChannelUserSpeakingChangedNotification, [this](const auto&) { refreshVipInfo(); });
  center.addObserver(this, kUserInfoChangeNotification,
                     [this](const platform::Notification& n) { onUserInfoChanged(n.userInfo); });
}

void ChannelSpeakerListViewController::viewDidLoad() {
  platform::assertMainThread();
  vipInfo_.clear();
  // A screen 568 points high gets the 252-point view, one of exactly 480 the 164-point view.
  const bool tall = platform::Screen::mainScreen().bounds().size.height > 480;
  view()->setFrame(platform::Rect(0, 44, 320, tall ? 252 : 164));
  if (speakerTableView) {
    speakerTableView->setDataSource(this);
    speakerTableView->setDelegate(this);
  }
  snapshot();
  if (speakerTableView) speakerTableView->reloadData();
  resetTableFrame();
  // Observing starts last, so the first notification finds speakerArray_ already filled.
  observe();
}

void ChannelSpeakerListViewController::snapshot() { speakerArray_ = currentSpeakers(); }

void ChannelSpeakerListViewController::resetView() {
  platform::assertMainThread();
  view();
  snapshot();
  if (speakerTableView) speakerTableView->reloadData();
}

// The bottom edge stays at kTableBottom and the table grows upward: no rows give height 0 at
// kTableBottom, three rows start 3 * kRowHeight above it.
std::pair<float, float> ChannelSpeakerListViewController::tableSpanForRows(size_t rows) {
  const float height = kRowHeight * static_cast<float>(rows);
  return {kTableBottom - height, height};
}

// Growing takes kRowAnimationSeconds for each row height the top edge moves, so going from one row
// to three takes twice that; shrinking takes it once, however many rows go.
double ChannelSpeakerListViewController::resizeDuration(const platform::Rect& from, const platform::Rect& to) {
  if (to.size.height <= from.size.height) return kRowAnimationSeconds;
  return std::fabs(from.origin.y - to.origin.y) / kRowHeight * kRowAnimationSeconds;
}

void ChannelSpeakerListViewController::resetTableFrame() {
  platform::assertMainThread();
  if (!speakerTableView) return;
  const auto [y, height] = tableSpanForRows(currentSpeakers().size());
  const auto from = speakerTableView->frame();
  // An unchanged frame starts no animation, so a repeated call within one update does nothing
  // more.
  if (from.origin.y == y && from.size.height == height) return;
  auto to = from;
  to.origin.y = y;
  to.size.height = height;
  platform::Animations::beginAnimations(kResizeAnimation);
  platform::Animations::setAnimationDelegate(this);
  platform::Animations::setAnimationDuration(resizeDuration(from, to));
  speakerTableView->setFrame(to);
  platform::Animations::commitAnimations();
}

void ChannelSpeakerListViewController::onSpeakerListChanged() {
  platform::assertMainThread();
  const auto changes = rowChanges(speakerArray_, currentSpeakers());
  if (changes.deleted.empty() && changes.inserted.empty()) {
    // The same speakers, one of whom started or stopped: the model changes the entry after announcing the
    // speaking change, so the rows are shown again here to keep their speaking frames true.
    if (speakerTableView) speakerTableView->reloadData();
    return;
  }
  if (speakerTableView) {
    std::vector<platform::IndexPath> deleted, inserted;
    for (int row : changes.deleted) deleted.push_back(platform::IndexPath::forRow(row, 0));
    for (int row : changes.inserted) inserted.push_back(platform::IndexPath::forRow(row, 0));
    // The data source already answers with the new count, so deletions and insertions go in as one
    // batch that must account for the whole difference: going from 3 rows to 2 may be two deleted
    // and one inserted.
    speakerTableView->beginUpdates();
    resetTableFrame();
    if (!deleted.empty()) speakerTableView->deleteRowsAtIndexPaths(deleted, platform::TableViewRowAnimation::Fade);
    resetTableFrame();
    if (!inserted.empty()) speakerTableView->insertRowsAtIndexPaths(inserted, platform::TableViewRowAnimation::Bottom);
    speakerTableView->endUpdates();
  }
  // Taken only after the comparison, so that the next change is measured from the rows just shown.
  snapshot();
}

void ChannelSpeakerListViewController::refreshVipInfo() {
  platform::assertMainThread();
  // The map starts empty for each query; a speaker counts as no VIP until onUserInfoChanged brings
  // his grade.
  vipInfo_.clear();
  UserInfoModel::UidList uids;
  for (const auto& e : currentSpeakers())
    if (e) uids.push_back(static_cast<uint32_t>(e->uid));
  if (auto model = UserInfoModel::sharedObject()) model->queryUserVipInfo(uids);
  snapshot();
  if (speakerTableView) speakerTableView->reloadData();
}

void ChannelSpeakerListViewController::onUserInfoChanged(const platform::Value& info) {
  platform::assertMainThread();
  for (const auto& v : info[kUserInfoKeyUserList].asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(v.asObject());
    // Users with no uid or no grade above 0 are skipped, so this loop adds or updates entries and
    // never removes one.
    if (!user || !user->uid() || !user->vipGrade() || *user->vipGrade() <= 0) continue;
    vipInfo_[*user->uid()] = static_cast<uint32_t>(*user->vipGrade());
  }
  if (speakerTableView) speakerTableView->reloadData();
}

int ChannelSpeakerListViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(currentSpeakers().size());
}

std::shared_ptr<platform::TableViewCell> ChannelSpeakerListViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  const auto& speakers = currentSpeakers();
  // A row outside the current list gets a plain empty cell instead of an out-of-range access.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= speakers.size())
    return std::make_shared<platform::TableViewCell>();
  auto cell = std::dynamic_pointer_cast<ChannelSpeakerListCell>(
      tableView.dequeueReusableCellWithIdentifier(ChannelSpeakerListCell::kReuseIdentifier));
  if (!cell) {
    cell = platform::Layouts::last<ChannelSpeakerListCell>(platform::Layouts::loadNibNamed("ChannelSpeakerListCell", this));
    if (!cell) return std::make_shared<platform::TableViewCell>();
  }
  const auto& entry = speakers[indexPath.row];
  const uint32_t uid = static_cast<uint32_t>(entry->uid);
  auto vip = vipInfo_.find(uid);
  cell->updateCell(ChannelModel::sharedObject().getUserInfo(uid), entry, vip != vipInfo_.end() && vip->second != 0);
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  return cell;
}
