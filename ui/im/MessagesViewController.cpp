/*
 * Turns the state of several shared models into one time-sorted list of entries and serves it to a
 * table. Notices from the models lead to reloadTable(), which builds a fresh list in recentList_;
 * the table callbacks then read rows from that list by index. An entry's dynamic type decides its
 * sort time, its cell contents, the screen a tap opens and whether it may be deleted.
 * viewDidLoad() must run before the list is useful, since it registers the observers and creates
 * two of the fixed entries. Everything runs on the main thread, so the list needs no lock.
 */
#include "ui/im/MessagesViewController.h"

#include "ui/im/BuddyAssistantViewController.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/im/model/ImConversation.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/LoginUtils.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserListModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "service/plugin/PluginModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/directory/MySubscribeViewController.h"
#include "ui/im/CommunityMessageViewController.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/QunConversationViewController.h"
#include "ui/plugin/KivoPluginOutlineViewController.h"
#include "ui/shell/ShellNavigator.h"

namespace {

// Being logged in is not enough: the login must also be of the user type. The request, plug-in and
// live entries depend on this, while conversations and community notices are listed without it.
bool isAccountLogin() {
  auto& auth = AuthModel::sharedObject();
  return auth.loggedIn() && auth.loginType() == LoginTypeUser;
}

// Does nothing when there is no current navigator, so the new screen is simply released.
void push(const std::shared_ptr<platform::ViewController>& screen) {
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(screen, true);
}

// Brings both request kinds to whole seconds since 1970 so they can be compared. A buddy request's
// fraction is cut off, and a missing time or another kind of object counts as 0, the oldest
// possible value here.
int64_t requestTimeOf(const std::shared_ptr<platform::Object>& request) {
  if (auto buddy = std::dynamic_pointer_cast<BuddyRequest>(request)) {
    auto time = buddy->requestTime();
    return time ? static_cast<int64_t>(time->timeIntervalSince1970()) : 0;
  }
  if (auto qun = std::dynamic_pointer_cast<QunAddRequestInfo>(request)) return qun->timestamp().value_or(0);
  return 0;
}

}  // namespace

int32_t TeamAssistantCell::unreadMessageCount() const {
  platform::assertMainThread();
  return CommunityMessageModel::sharedObject().unReadMessageCount();
}

// Without a live model the time is 0, which sorts the entry behind everything that carries a real
// time.
uint32_t LiveShowSubscribeCell::getTimeStamp() const {
  platform::assertMainThread();
  return model_ ? model_->lastSubscribeInfoTime() : 0;
}

int32_t LiveShowSubscribeCell::unreadMessageCount() const {
  platform::assertMainThread();
  auto info = model_ ? model_->subscribeNotifyInfo() : nullptr;
  return info ? info->countOfNewShows() : 0;
}

MessagesViewController::MessagesViewController(std::shared_ptr<LiveModel> liveModel,
                                               std::shared_ptr<PluginModel> pluginModel)
    : liveModel_(std::move(liveModel)), pluginModel_(std::move(pluginModel)) {}

MessagesViewController::~MessagesViewController() {
  // The table holds this controller as delegate and data source, and another owner, such as its
  // parent view, may keep the table alive longer. Clearing both keeps it from calling into a
  // destroyed object. The pointer is null if the view was never loaded or has been unloaded.
  if (tableView_) {
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
  }
  // The observer lambdas capture a plain this, so they must be gone before the object is.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void MessagesViewController::loadView() {
  platform::assertMainThread();
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  tableView_ = std::make_shared<platform::TableView>(root->bounds());
  tableView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(tableView_);
  setView(root);
}

void MessagesViewController::viewDidLoad() {
  platform::assertMainThread();
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  // Observers are registered before the requests below, so that their answers find someone
  // listening.
  observe();
  if (liveModel_) liveModel_->requestMyFolloweeCount();
  CommunityMessageModel::sharedObject().queryCommunityMessageList();
  teamAssistantCell_ = std::make_shared<TeamAssistantCell>();
  subscribeCell_ = std::make_shared<LiveShowSubscribeCell>(liveModel_);
}

// Undoes loadView() and observe(). The entry objects and recentList_ stay, but reloadTable() does
// nothing until a table exists again.
void MessagesViewController::viewDidUnload() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableView_) {
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
  }
  tableView_.reset();
  // The picture belongs to the old table's header. Were it kept, reloadTable() would take it as
  // already installed and a newly loaded table would show no empty-list picture.
  noMsgTipView_.reset();
}

void MessagesViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // One callback serves every notice that changes only what the models report; no payload is read,
  // because the rebuild asks the models again.
  auto rebuild = [this](const platform::Notification&) { reloadTable(); };
  for (const char* name : {kIconBadgeShouldChangeNotification, kUserListChangedNotification,
                           kLatestPluginChangedNotification, kPluginSubscribeChangedNotification,
                           kPluginMessageCountChangedNotification, kSubscribeProgramNotification,
                           kUnsubscribeProgramNotification, kUnsubscribeLiveRequestedNotification})
    center.addObserver(this, name, rebuild);
  for (const char* name : {kBuddyRequestChangeNotification, kImMsgSyncReadNotification, kQunAddRequestNotification,
                           kQunAddRequestResultNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { onBuddyRequestChanged(); });
  center.addObserver(this, kCommunityMessageNotification,
                     [this](const platform::Notification&) { onCommunityMessage(); });
  center.addObserver(this, kSubscribeNotifyChangedNotification, [this](const platform::Notification&) {
    StatisticModel::sharedObject().receiveSubscribeNofitication();
    reloadTable();
  });
  // After a follow or an unfollow the count is taken from the list the live model holds, not
  // adjusted by one. If that list has not been loaded the count becomes 0, even if an earlier
  // answer had said 2; the live entry then depends on the subscribed shows alone.
  auto followees = [this](const platform::Notification&) {
    const auto& list = liveModel_ ? liveModel_->myFollowees() : std::nullopt;
    myFolloweeCount_ = list ? static_cast<uint32_t>(list->size()) : 0;
    reloadTable();
  };
  center.addObserver(this, kFollowLiveRequestedNotification, followees);
  center.addObserver(this, kCancelFollowLiveRequestedNotification, followees);
  center.addObserver(this, kMyFolloweeCountRequestedNotification, [this](const platform::Notification& n) {
    const platform::Value& count = n.userInfo[kMyFolloweeCount];
    // A negative count is raised to 0 before the cast; -1 would otherwise turn into 4294967295 and
    // force the live entry to appear.
    myFolloweeCount_ = static_cast<uint32_t>(std::max<int64_t>(0, count.asInt(0)));
    reloadTable();
  });
}

void MessagesViewController::onBuddyRequestChanged() {
  platform::assertMainThread();
  // Removing the observers does not cancel a block that is already queued. The weak pointer
  // expires together with the controller, so a late block sees that and leaves this untouched.
  // Each notice queues its own rebuild; they are not merged.
  std::weak_ptr<bool> alive = alive_;
  platform::dispatchAfterMain(kRequestRebuildDelaySeconds, [this, alive] {
    if (!alive.expired()) reloadTable();
  });
}

void MessagesViewController::onCommunityMessage() {
  platform::assertMainThread();
  reloadTable();
  // Asks for a badge update only while something is unread. This screen observes the same notice,
  // so the post also leads to a further rebuild here.
  if (CommunityMessageModel::sharedObject().unReadMessageCount() != 0)
    platform::NotificationCenter::defaultCenter().post(kIconBadgeShouldChangeNotification, nullptr);
}

void MessagesViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  reloadTable();
}

void MessagesViewController::viewDidAppear(bool) {
  platform::assertMainThread();
  updateRecentFriendChannelInfo();
}

// The one-to-one peers' current channels. The recent list and the user-information model belong to the
// main thread, so the ids are read and the query started here.
void MessagesViewController::updateRecentFriendChannelInfo() {
  // Either model may be absent, in which case no query is made.
  auto userList = UserListModel::sharedObject();
  auto userInfo = UserInfoModel::sharedObject();
  if (!userList || !userInfo) return;
  UserInfoModel::UidList uids;
  // Group entries fail the cast and users without an id are skipped, so a list of one group and
  // bob asks for bob alone.
  for (const auto& entry : userList->recentList())
    if (auto user = std::dynamic_pointer_cast<ImUserInfo>(entry))
      if (auto info = user->baseInfo(); info && info->uid()) uids.push_back(*info->uid());
  if (!uids.empty()) userInfo->queryUserCurrentChannel(uids);
}

// Scans all requests instead of relying on their order: times 300, 0 and 100 give 300, and an
// empty list gives 0.
int64_t MessagesViewController::newestRequestTime(const std::vector<std::shared_ptr<platform::Object>>& requests) {
  int64_t newest = 0;
  for (const auto& r : requests) newest = std::max(newest, requestTimeOf(r));
  return newest;
}

// Missing times count as 0, so such entries sink to the end instead of failing. requestTime
// matters only for the request entry, which has no time of its own.
int64_t MessagesViewController::sortTimeOf(const Entry& entry, int64_t requestTime) {
  if (auto user = std::dynamic_pointer_cast<ImUserInfo>(entry)) {
    auto info = user->baseInfo();
    return info ? info->timestamp().value_or(0) : 0;
  }
  if (auto qun = std::dynamic_pointer_cast<QunInfo>(entry)) return qun->lastMsgTimestamp().value_or(0);
  if (auto item = std::dynamic_pointer_cast<PluginOutlineItem>(entry)) return static_cast<int64_t>(item->timestamp());
  if (std::dynamic_pointer_cast<FriendHelperEntry>(entry)) return requestTime;
  if (auto live = std::dynamic_pointer_cast<LiveShowSubscribeCell>(entry)) return live->getTimeStamp();
  return 0;  // the community notices
}

// Collects the entries kind by kind into a local list, sorts it, swaps it into recentList_ and
// only then reloads the table, so the callbacks see a complete list. It can be called at any time
// on the main thread and repeats without side effects on the models' lists.
void MessagesViewController::reloadTable() {
  platform::assertMainThread();
  // Notices and delayed rebuilds can arrive while no view is loaded.
  if (!tableView_) return;
  const bool account = isAccountLogin();
  EntryList list;
  if (auto userList = UserListModel::sharedObject()) list = userList->recentList();
  if (account && pluginModel_) {
    for (const auto& item : pluginModel_->pluginMessageList()) {
      if (!item || !item->appId()) continue;
      auto plugin = pluginModel_->getPluginItem(*item->appId());
      // A message is listed only while its plug-in is known and still subscribed; unsubscribing
      // hides it without removing it from the plug-in model.
      if (plugin && plugin->isScribed()) list.push_back(item);
    }
  }
  // The entry sorts by its newest request (the merged list is newest first, but its last element is the
  // oldest, which would keep a new request from lifting the entry).
  const auto requests = LoginUtils::mergeBuddyAndQunRequest();
  const int64_t requestTime = newestRequestTime(requests);
  // The same object is added on every rebuild, so the entry keeps its identity and all requests
  // share a single row.
  if (!requests.empty() && account) list.push_back(friendHelperEntry_);
  if (!CommunityMessageModel::sharedObject().messageArray().empty()) list.push_back(teamAssistantCell_);
  if (account && liveModel_) {
    // Any followed host or subscribed show is enough. With 0 followees and one programme not yet
    // started the sum is 1 and the entry stays; only when every part is 0 does it go. If the
    // subscriptions are not loaded, the followee count decides alone.
    uint64_t sum = myFolloweeCount_;
    if (auto data = liveModel_->mySubscribeData())
      sum += data->notStartProgram().size() + data->playingProgram().size() + data->playingLiveInMyFollows().size();
    if (sum != 0) list.push_back(subscribeCell_);
  }
  // The comparison is strict, as the sort requires, and stability keeps equal times in the order
  // they were added. A community entry and a live entry both at time 0 therefore stay in that
  // order instead of swapping between rebuilds.
  std::stable_sort(list.begin(), list.end(), [requestTime](const Entry& a, const Entry& b) {
    return sortTimeOf(a, requestTime) > sortTimeOf(b, requestTime);
  });
  recentList_ = std::move(list);

  if (recentList_.empty()) {
    // The picture pointer doubles as the record that the header is installed, so repeated rebuilds
    // of an empty list make it only once.
    if (!noMsgTipView_) {
      auto picture = std::make_shared<platform::ImageView>(tableView_->frame());
      picture->setImage(platform::imageNamed(kEmptyImage));
      picture->setContentMode(platform::ContentMode::Center);
      noMsgTipView_ = picture;
      tableView_->setTableHeaderView(noMsgTipView_);
    }
  } else if (noMsgTipView_) {
    tableView_->setTableHeaderView(nullptr);
    noMsgTipView_.reset();
  }
  tableView_->reloadData();
}

int MessagesViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(recentList_.size());
}

// Rows are checked because callers may pass an index from before a rebuild. Null means no such
// row, and callers must allow for it; the section is ignored, as there is only one list.
MessagesViewController::Entry MessagesViewController::entryAt(const platform::IndexPath& indexPath) const {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(recentList_.size())) return nullptr;
  return recentList_[indexPath.row];
}

std::shared_ptr<platform::TableViewCell> MessagesViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  auto cell = std::dynamic_pointer_cast<FriendListViewCell>(
      tableView.dequeueReusableCellWithIdentifier(FriendListViewCell::kReuseIdentifier));
  if (!cell) cell = FriendListViewCell::loadFromLayout();
  // If the layout cannot be loaded, the table still gets a plain cell, since it needs one for each
  // row.
  if (!cell) return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
  fillCell(*cell, entryAt(indexPath));
  return cell;
}

// The row of an entry, by its kind.
void MessagesViewController::fillCell(FriendListViewCell& cell, const Entry& entry) const {
  if (auto qun = std::dynamic_pointer_cast<QunInfo>(entry)) {
    cell.setIsForOpenConversation(true);
    cell.reloadRecentQunInfo(qun);
  } else if (auto user = std::dynamic_pointer_cast<ImUserInfo>(entry)) {
    cell.setIsForOpenConversation(true);
    cell.reloadRecentUserInfo(user);
  } else if (std::dynamic_pointer_cast<FriendHelperEntry>(entry)) {
    cell.reloadFriendHelperInfo();
  } else if (std::dynamic_pointer_cast<TeamAssistantCell>(entry)) {
    cell.reloadTeamAssistantCell();
  } else if (std::dynamic_pointer_cast<LiveShowSubscribeCell>(entry)) {
    cell.reloadSubscribeCell(liveModel_);
  } else if (auto item = std::dynamic_pointer_cast<PluginOutlineItem>(entry)) {
    cell.reloadPluginMessage(item, pluginModel_);
  } else {
    // A null entry ends up here too, because every cast of a null pointer gives null.
    cell.resetCell();
  }
}

std::optional<platform::IndexPath> MessagesViewController::willSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  if (auto entry = entryAt(indexPath)) openEntry(entry);
  // Returning no path refuses the selection, so the row does not stay highlighted after the opened
  // screen is closed.
  return std::nullopt;
}

void MessagesViewController::openEntry(const Entry& entry) {
  if (auto qun = std::dynamic_pointer_cast<QunInfo>(entry)) {
    auto screen = std::make_shared<QunConversationViewController>();
    auto model = QunModel::sharedObject();
    // The screen is handed to the model while the conversation is opened, so it has to exist
    // first. Without a group model it is still pushed, just with no conversation set.
    if (model) screen->setConv(model->openQunConversation(qun, screen.get()));
    if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(screen, true);
    return;
  }
  if (auto user = std::dynamic_pointer_cast<ImUserInfo>(entry)) {
    auto model = ImModel::sharedObject();
    auto info = user->baseInfo();
    if (!model) return;
    if (info && info->uid()) model->loadIntoTimeMap(*info->uid());
    // The conversation comes through a callback that captures nothing of this controller, so it
    // does not matter whether the controller still exists by then. A null conversation opens
    // nothing.
    model->openConversation(user, [](const std::shared_ptr<ImConversation>& conversation) {
      if (conversation) push(ImConversation2ViewController::conversationWithImConversation(conversation, true));
    });
    return;
  }
  if (std::dynamic_pointer_cast<LiveShowSubscribeCell>(entry)) {
    StatisticModel::sharedObject().enterMySubscribe(1);
    push(std::make_shared<MySubscribeViewController>(liveModel_));
    return;
  }
  if (std::dynamic_pointer_cast<TeamAssistantCell>(entry)) {
    push(std::make_shared<CommunityMessageViewController>());
    return;
  }
  if (std::dynamic_pointer_cast<FriendHelperEntry>(entry)) {
    push(std::make_shared<BuddyAssistantViewController>());
    return;
  }
  if (auto item = std::dynamic_pointer_cast<PluginOutlineItem>(entry)) {
    auto screen = std::make_shared<KivoPluginOutlineViewController>();
    screen->setLatestOutlineItem(item);
    push(screen);
    const int64_t appId = item->appId().value_or(0);
    StatisticModel::sharedObject().statEnterPluginOutline(std::to_string(appId), 0);
    // Marking the message as read comes after the screen has been given the item. An item without
    // an app id is handled as id 0.
    if (pluginModel_) pluginModel_->markOutlineItemAsReadStateForAppId(appId);
  }
}

// The request and live entries are left out: they are derived from other models' state and would
// return at the next rebuild. A null entry is not deletable either.
bool MessagesViewController::isDeletable(const Entry& entry) const {
  return std::dynamic_pointer_cast<ImUserInfo>(entry) || std::dynamic_pointer_cast<QunInfo>(entry) ||
         std::dynamic_pointer_cast<TeamAssistantCell>(entry) || std::dynamic_pointer_cast<PluginOutlineItem>(entry);
}

bool MessagesViewController::canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  return isDeletable(entryAt(indexPath));
}

platform::TableViewCellEditingStyle MessagesViewController::editingStyleForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  return isDeletable(entryAt(indexPath)) ? platform::TableViewCellEditingStyle::Delete
                                         : platform::TableViewCellEditingStyle::None;
}

// Deletes from the owning model first and from the screen's list last. The style argument is not
// examined; entries that cannot be deleted, and rows out of range, leave everything unchanged.
void MessagesViewController::commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle,
                                                const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  auto entry = entryAt(indexPath);
  if (!entry) return;
  auto qun = std::dynamic_pointer_cast<QunInfo>(entry);
  auto user = std::dynamic_pointer_cast<ImUserInfo>(entry);
  if (qun || user) {
    auto userList = UserListModel::sharedObject();
    // If the user-list model no longer holds the entry, nothing is deleted and the row stays until
    // a rebuild drops it.
    if (!userList || !userList->removeRecentItem(entry)) return;
    if (qun) {
      if (auto model = QunModel::sharedObject()) model->delRecent(qun);
    } else if (auto model = ImModel::sharedObject()) {
      model->delRecent(user);
    }
  } else if (std::dynamic_pointer_cast<TeamAssistantCell>(entry)) {
    CommunityMessageModel::sharedObject().clearCommunityMessage();
  } else if (auto item = std::dynamic_pointer_cast<PluginOutlineItem>(entry)) {
    if (pluginModel_) pluginModel_->removeMessageListItem(item->appId().value_or(0));
  } else {
    return;
  }
  // The models' own notices may have rebuilt the list meanwhile: the entry leaves wherever it now stands.
  auto at = std::find(recentList_.begin(), recentList_.end(), entry);
  // A rebuild during the model calls may already have dropped the entry and reloaded the table;
  // deleting a row now would remove a neighbour or miscount.
  if (at == recentList_.end()) return;
  const int row = static_cast<int>(at - recentList_.begin());
  // The entry leaves the list before the table is told, so numberOfRowsInSection() already gives
  // the new count: from 3 rows, erasing one makes it report 2, matching the single deleted row.
  recentList_.erase(at);
  tableView.deleteRowsAtIndexPaths({platform::IndexPath::forRow(row, 0)}, platform::TableViewRowAnimation::Fade);
}

namespace {

// Gives null when there is no cell for the row or it is of another class, such as the plain
// fallback cell; both callers check for that.
FriendListViewCell* rowCell(platform::TableView& tableView, const platform::IndexPath& indexPath) {
  return dynamic_cast<FriendListViewCell*>(tableView.cellForRowAtIndexPath(indexPath));
}

}  // namespace

// The time label hides while the delete button shows; the cell keeps its earlier state meanwhile.
void MessagesViewController::willBeginEditingRowAtIndexPath(platform::TableView& tableView,
                                                            const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  if (auto* cell = rowCell(tableView, indexPath)) {
    // Must be saved before the label is hidden, or the state would always read as hidden. A
    // community row, whose label is already hidden, stores 1 and stays hidden afterwards; a
    // conversation with a visible time stores 0 and gets it back.
    cell->setTimeLabelShowState(cell->timeLabel->isHidden() ? 1 : 0);
    cell->timeLabel->setHidden(true);
  }
}

void MessagesViewController::didEndEditingRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // The cell may be gone by now, for instance after its row was deleted, and then there is nothing
  // to restore.
  if (auto* cell = rowCell(tableView, indexPath)) cell->timeLabel->setHidden(cell->timeLabelShowState() != 0);
}
