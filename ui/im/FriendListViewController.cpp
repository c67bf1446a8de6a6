/*
 * Shows the buddy list screen and answers two tables that share one data source: the section table
 * reads from the user list model, the results table from the last search answer, and the methods
 * tell them apart by comparing the table's address with searchResultsTableView. The constructor
 * registers the layout and subscribes to notifications, the layout block fills the outlets, and
 * viewDidLoad then wires delegates and starts the index and channel queries. Notifications do not
 * change rows themselves; they make the tables or the own summary read the models again. Search
 * text goes to the search queue and comes back to the main queue, where an answer counts only if
 * it still matches the bar. Work that outlives a call holds a weak reference to alive_, so it can
 * tell that the screen is gone.
 */
#include "ui/im/FriendListViewController.h"

#include <map>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/UserStatus.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/im/model/UserListModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImUserGroup.h"
#include "service/types/im/ImUserInfo.h"
#include "service/types/im/QunInfo.h"
#include "ui/im/FriendListViewCell.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/QunConversationViewController.h"
#include "ui/im/SearchNewFriendViewController.h"
#include "ui/im/SearchUtils.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "utils/files/FileUtils.h"

using platform::Color;
using platform::Rect;

namespace {

const Color kTableColour = Color::rgba(0.921f, 0.937f, 0.96f);
const Color kOddRowColour = Color::white(251.0f / 255);

// May be null, so callers test the result before they navigate.
ShellNavigator* navigator() { return ShellNavigator::current(); }

// False for a guest as well as for nobody logged in, which is why a guest who taps the own summary
// is sent to the login screen.
bool isAccountLogin() {
  auto& auth = AuthModel::sharedObject();
  return auth.loggedIn() && auth.loginType() == LoginTypeUser;
}

std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& colour) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(colour);
  l->setBackgroundColor(Color::clear());
  return l;
}

// A copy of the buddies, taken on the main thread, for work on another queue.
std::vector<std::shared_ptr<ImUserInfo>> allBuddies() {
  // Null groups and null buddies are dropped here, so callers may dereference the entries
  // directly. A buddy who sits in two groups appears twice.
  std::vector<std::shared_ptr<ImUserInfo>> out;
  auto im = ImModel::sharedObject();
  if (!im) return out;
  for (const auto& group : im->buddyGroups())
    if (group)
      for (const auto& buddy : group->userList())
        if (buddy) out.push_back(buddy);
  return out;
}

// Folds a null user, a user without base info and an unset uid into one empty result, so callers
// need a single test.
std::optional<uint32_t> uidOf(const std::shared_ptr<ImUserInfo>& user) {
  auto info = user ? user->baseInfo() : nullptr;
  return info ? info->uid() : std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Layout.

void FriendListViewController::registerLayouts() {
  // The constructor calls this for every new screen; only the first call registers.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* owner) {
    auto* screen = dynamic_cast<FriendListViewController*>(owner);
    auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
    // Position is reset to the origin and 44 points come off the height. An application frame of
    // 320 x 460 gives a root of 320 x 416. The width and table height below are read from this
    // reduced frame.
    root->setFrame(Rect(0, 0, root->frame().width(), root->frame().height() - 44));
    root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->setBackgroundColor(kTableColour);
    const float width = root->frame().width();
    // With an owner of another type there are no outlets to fill, so the bare root is the whole
    // result.
    if (!screen) return platform::Layouts::Objects{root};

    // This button is not added to root: viewDidLoad places it in the navigation bar, and until
    // then the outlet alone keeps it.
    screen->closeButton = std::make_shared<platform::Button>(Rect(0, 0, 45, 40));
    screen->closeButton->setImage(platform::imageNamed("fanhui.png"), platform::ControlStateNormal);
    screen->closeButton->addTarget(screen, platform::Selector("onCloseButtonPressed", [screen] { screen->onCloseButtonPressed(); }),
                                   platform::ControlEventTouchUpInside);

    screen->mineInfoView = std::make_shared<platform::View>(Rect(0, 0, width, 70));
    screen->mineInfoView->setBackgroundColor(Color::whiteColor());
    root->addSubview(screen->mineInfoView);
    // Fills the whole summary row and is added first, so the icon and labels lie above it. No
    // outlet refers to it; its parent view keeps it.
    auto myinfo = std::make_shared<platform::Button>(screen->mineInfoView->bounds());
    myinfo->addTarget(screen, platform::Selector("myinfoButtonPressed", [screen] { screen->myinfoButtonPressed(); }),
                      platform::ControlEventTouchUpInside);
    screen->mineInfoView->addSubview(myinfo);
    screen->mineIconContainerView = std::make_shared<platform::View>(Rect(10, 10, 50, 50));
    screen->mineInfoView->addSubview(screen->mineIconContainerView);
    screen->mineIconImageView = std::make_shared<platform::ImageView>(screen->mineIconContainerView->bounds());
    screen->mineIconContainerView->addSubview(screen->mineIconImageView);
    // Starting at 70 with width - 80 leaves a margin of 10 on the right: for a width of 320 the
    // label is 240 wide and ends at 310.
    screen->mineTitleLabel = label(Rect(70, 12, width - 80, 22), 16, Color::white(30.0f / 255));
    screen->mineInfoView->addSubview(screen->mineTitleLabel);
    screen->flowerAndFansLabel = label(Rect(70, 38, width - 80, 18), 13, Color::white(100.0f / 255));
    screen->mineInfoView->addSubview(screen->flowerAndFansLabel);

    screen->titleBar = std::make_shared<platform::View>(Rect(0, 70, width, 2));
    screen->titleBarFengexianImageView = std::make_shared<platform::ImageView>(screen->titleBar->bounds());
    screen->titleBarFengexianImageView->setImage(platform::imageNamed("topbar_devide_line.png"));
    screen->titleBar->addSubview(screen->titleBarFengexianImageView);
    root->addSubview(screen->titleBar);

    screen->searchBar = std::make_shared<platform::SearchBar>(Rect(0, 72, width, 44));
    root->addSubview(screen->searchBar);
    // A child of root, not of the search bar, so its frame is in root coordinates. The bar spans
    // 72 to 116, and 84 to 104 centres the indicator in it.
    screen->searchProgressIndicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
    // Inside the right end of the search field, clear of the cancel button the bar shows while searching.
    screen->searchProgressIndicator->setFrame(Rect(width - 100, 84, 20, 20));
    screen->searchProgressIndicator->setHidden(true);
    root->addSubview(screen->searchProgressIndicator);

    // 116 is the sum of the rows above: 70 for the summary, 2 for the divider and 44 for the
    // search bar. A root 416 high leaves 300 for the table. Changing the height of one row means
    // moving all frames below it.
    const Rect tableFrame(0, 116, width, root->frame().height() - 116);
    screen->tableView = std::make_shared<platform::TableView>(tableFrame);
    screen->tableView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(screen->tableView);
    // Same frame as the section table and added after it, so showing it covers the sections
    // without hiding them. It stays hidden until doSearch has a text.
    screen->searchResultsTableView = std::make_shared<platform::TableView>(tableFrame);
    screen->searchResultsTableView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    screen->searchResultsTableView->setHidden(true);
    screen->searchResultsTableView->setBackgroundColor(Color::whiteColor());
    root->addSubview(screen->searchResultsTableView);
    return platform::Layouts::Objects{root};
  });
}

// ---------------------------------------------------------------------------------------------------------
// Life.

FriendListViewController::FriendListViewController()
    : platform::ViewController(kLayoutName), userListModel_(UserListModel::sharedObject()) {
  // The base class has already received the layout name, but the layout itself is registered only
  // here, so it must not be needed before this body runs.
  registerLayouts();
  FriendListViewCell::registerLayouts();
  // Subscribing this early means a notice can arrive before the view is loaded, or after it is
  // unloaded. That is why the refresh methods test their outlets first.
  observe();
}

// Headers, tables and the search bar hold plain pointers back to this screen, and the observers
// capture this. All of these links are cut here because the shared views may be kept by someone
// else after the screen is gone.
FriendListViewController::~FriendListViewController() {
  // The table may keep a header view a little longer than the screen.
  for (auto& header : sectionHeaderList_) header->setDelegate(nullptr);
  sectionHeaderList_.clear();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  for (auto* table : {tableView.get(), searchResultsTableView.get()})
    if (table) {
      table->setDelegate(nullptr);
      table->setDataSource(nullptr);
    }
  if (searchBar) searchBar->setDelegate(nullptr);
}

// The handlers capture this without ownership; they are valid only because the destructor removes
// the observer.
void FriendListViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // A list change can alter the number of buddies as well as the rows, so the count in the
  // placeholder is renewed together with the tables.
  center.addObserver(this, kUserListChangedNotification, [this](const platform::Notification&) {
    refreshPlaceholder();
    reloadTables();
  });
  for (const char* name : {kMyInfoChangeNotification, kImLoggedinNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { refreshMineInfoAndIcon(); });
  for (const char* name : {kImUserInfoChangeNotification, kUserInfoChangeNotification, kBuddyRequestChangeNotification,
                           kQunAddRequestNotification, kQunAddRequestResultNotification,
                           kIconBadgeShouldChangeNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { reloadTables(); });
  center.addObserver(this, kLoginEventNotification, [this](const platform::Notification& n) {
    const int64_t event = n.userInfo[kLoginEventKey].asInt(0);
    if (event == 3 || event == 4 || event == 5) refreshMineInfoAndIcon();
  });
  center.addObserver(this, kUserStatusChangedNotification, [this](const platform::Notification&) {
    // Every notice schedules its own reload.
    std::weak_ptr<bool> alive = alive_;
    // The delayed block is not cancelled when the screen closes. alive_ has its only owner in the
    // screen, so the weak reference expires with it and the block leaves this untouched.
    platform::DispatchQueue::main()->after(kStatusReloadDelaySeconds, [this, alive] {
      if (!alive.expired()) reloadTables();
    });
  });
}

// Runs once the layout has filled the outlets. Each group of outlets is still tested, and what is
// wired here is undone in viewDidUnload, so a later load can wire the new views again.
void FriendListViewController::viewDidLoad() {
  navigationItem().leftBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(closeButton);
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(kTitle);
  addFriendButton = std::make_shared<platform::Button>(Rect(0, 0, 45.0f, 40.0f));
  addFriendButton->setImage(platform::imageNamed("add_friend.png"), platform::ControlStateNormal);
  addFriendButton->setImage(platform::imageNamed("add_friend_press.png"), platform::ControlStateHighlighted);
  addFriendButton->addTarget(this, platform::Selector("onAddFirendButtonPressed", [this] { onAddFirendButtonPressed(); }),
                             platform::ControlEventTouchUpInside);
  navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(addFriendButton);
  refreshMineInfoAndIcon();
  if (mineIconImageView && mineIconContainerView) {
    // Half the width of a square view makes a circle: 50 x 50 gives a radius of 25. Without
    // clipping, the picture would still be drawn with its square corners.
    mineIconImageView->layer().cornerRadius = mineIconImageView->frame().width() / 2;
    mineIconImageView->setClipsToBounds(true);
    mineIconContainerView->layer().cornerRadius = mineIconContainerView->frame().width() / 2;
    mineIconContainerView->setClipsToBounds(true);
  }
  for (auto* table : {tableView.get(), searchResultsTableView.get()})
    if (table) {
      table->setDataSource(this);
      table->setDelegate(this);
    }
  if (tableView) tableView->setBackgroundColor(kTableColour);
  if (searchBar) {
    searchBar->tintColor = kTableColour;
    searchBar->setDelegate(this);
  }
  // Both calls copy what they need from the models before they hand work to another queue, so
  // viewDidLoad does not wait for either.
  rebuildSearchIndex();
  queryFriendsChannelInfo();
}

void FriendListViewController::viewWillAppear(bool) { refreshPlaceholder(); }

// Delegates are cleared before the outlets are dropped, since a view may live on elsewhere and
// would still call back. With searchBar null, isInSearchMode is false and pending search answers
// are discarded.
void FriendListViewController::viewDidUnload() {
  for (auto* table : {tableView.get(), searchResultsTableView.get()})
    if (table) {
      table->setDelegate(nullptr);
      table->setDataSource(nullptr);
    }
  if (searchBar) searchBar->setDelegate(nullptr);
  closeButton.reset();
  mineInfoView.reset();
  mineIconContainerView.reset();
  mineIconImageView.reset();
  mineTitleLabel.reset();
  flowerAndFansLabel.reset();
  titleBar.reset();
  titleBarFengexianImageView.reset();
  searchBar.reset();
  searchProgressIndicator.reset();
  tableView.reset();
  searchResultsTableView.reset();
}

// The results table is reloaded only while the bar holds text. Outside search mode it is covered
// by nothing to show, and doSearch reloads it when it brings it back.
void FriendListViewController::reloadTables() {
  if (tableView) tableView->reloadData();
  if (searchResultsTableView && isInSearchMode()) searchResultsTableView->reloadData();
}

void FriendListViewController::refreshPlaceholder() {
  if (!searchBar) return;
  char text[64];
  // The count is 0 without a model. In UTF-8 the fixed text takes 21 bytes and an int at most 11,
  // so with the terminator 33 of the 64 bytes are used at most.
  std::snprintf(text, sizeof text, "在%d个好友中查找", userListModel_ ? userListModel_->totalBuddyCount() : 0);
  searchBar->setPlaceholder(text);
}

// ---------------------------------------------------------------------------------------------------------
// Own summary.

void FriendListViewController::refreshMineInfoAndIcon() {
  // Covers three states: an account, a guest and nobody logged in. An account whose own info has
  // not arrived yet shows an empty name and zero counts until a notice calls this again.
  if (!mineTitleLabel || !flowerAndFansLabel) return;
  auto& auth = AuthModel::sharedObject();
  if (auth.loggedIn() && auth.loginType() == LoginTypeUser) {
    auto im = ImModel::sharedObject();
    auto me = im ? im->myInfo() : nullptr;
    mineTitleLabel->setText(me ? me->nickName().value_or("") : "");
    char text[96];
    std::snprintf(text, sizeof text, "鲜花 %d    粉丝 %d", me ? static_cast<int>(me->flowerCount().value_or(0)) : 0,
                  me ? static_cast<int>(me->fansCount().value_or(0)) : 0);
    flowerAndFansLabel->setText(text);
  } else if (auth.loggedIn()) {
    mineTitleLabel->setText("游客登录");
    flowerAndFansLabel->setText("");
  } else {
    mineTitleLabel->setText("尚未登录");
  }
  refreshMineIcon();
}

// Tries the sources in turn. Without portrait data it asks for them and leaves the current
// picture; with a local file it shows that; with data but no file it starts the download and shows
// a default picture meanwhile. A later refresh picks up what has arrived.
void FriendListViewController::refreshMineIcon() {
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  if (!me || !mineIconImageView) return;
  auto users = UserInfoModel::sharedObject();
  auto portrait = me->portrait();
  if (!portrait) {
    if (me->uid() && users) users->queryUserPortrait({*me->uid()});
    return;
  }
  const std::string path = portrait->localFile().value_or("");
  if (!path.empty() && FileUtils::isFileExists(path)) {
    // If the file exists but cannot be read as an image, the failure is logged and the picture on
    // screen stays; no new download starts on this path.
    if (auto picture = platform::Image::imageWithContentsOfFile(path))
      mineIconImageView->setImage(picture);
    else
      logError("FriendListViewController::refreshMineIcon", "get my protrait from file fail.");
    return;
  }
  if (users) users->downloadUserPortrait(me);
  // An unset gender counts as 0 and so gets the same picture as a stored 0; any other value gets
  // the male one.
  mineIconImageView->setImage(
      platform::imageNamed(me->gender().value_or(0) != 0 ? "male_kivo_bear.png" : "female_kivo_bear.png"));
}

// Asks which channel the online friends are in. The filtering runs on a background queue, then the
// request returns to the main queue. Neither block uses this; the weak flag only drops the request
// once the screen is gone.
void FriendListViewController::queryFriendsChannelInfo() {
  auto section = userListModel_ ? userListModel_->friendSection() : nullptr;
  if (!section) return;
  // The rows are copied here on the main thread; the background queue only reads the copy.
  auto rows = std::make_shared<UserListSection::RowList>(section->dataArray());
  std::weak_ptr<bool> alive = alive_;
  platform::DispatchQueue::global()->async([rows, alive] {
    auto uids = std::make_shared<UserInfoModel::UidList>();
    for (const auto& row : *rows) {
      auto user = std::dynamic_pointer_cast<ImUserInfo>(row);
      auto info = user ? user->baseInfo() : nullptr;
      auto status = info ? info->status() : nullptr;
      // Offline friends and those without a status or uid are left out, so the request carries
      // only uids worth asking about.
      if (status && status->isOnline() && info->uid()) uids->push_back(*info->uid());
    }
    // With nobody online there is nothing to ask, and the hop back to the main queue is saved.
    if (uids->empty()) return;
    platform::DispatchQueue::main()->async([uids, alive] {
      if (alive.expired()) return;
      if (auto users = UserInfoModel::sharedObject()) users->queryUserCurrentChannel(*uids);
    });
  });
}

// ---------------------------------------------------------------------------------------------------------
// Touches.

void FriendListViewController::onCloseButtonPressed() {
  // Cuts the headers loose before the pop, so that none calls back while the screen is leaving.
  // Should the table ask for its sections again before that, rebuildHeadersIfNeeded makes a new
  // set.
  for (auto& header : sectionHeaderList_) header->setDelegate(nullptr);
  sectionHeaderList_.clear();
  if (auto* n = navigator()) n->popViewControllerFromBottom(this);
}

void FriendListViewController::onAddFirendButtonPressed() {
  if (auto* n = navigator()) n->pushViewController(std::make_shared<SearchNewFriendViewController>(), true);
}

void FriendListViewController::loginButtonPressed() {
  // The login screen lives above the IM screens: the application delegate makes and pushes it.
  if (auto* n = navigator()) n->switchToLoginView();
}

void FriendListViewController::myinfoButtonPressed() {
  // An account whose uid is not known yet gets no reaction at all, not the login screen; that is
  // for guests and logged-out users.
  if (isAccountLogin()) {
    auto im = ImModel::sharedObject();
    auto me = im ? im->myInfo() : nullptr;
    if (me && me->uid())
      if (auto* n = navigator()) n->showFriendOrStrangerInfoByUid(*me->uid());
    return;
  }
  loginButtonPressed();
}

// Called by a section header with its own index and the new state. The state goes into the model
// first, because the reload reads the rows from there.
void FriendListViewController::section(int index, bool opened) {
  auto section = userListModel_ ? userListModel_->sectionAtIndex(index) : nullptr;
  if (!section || !tableView) return;
  section->setIsOpened(opened);
  tableView->reloadData();
  // The table is asked after its reload, so the scroll targets a row it really has. Opening an
  // empty group changes the state but does not scroll. With position None the table should move no
  // further than needed to show the first row.
  if (opened && !section->dataArray().empty() && index < tableView->numberOfSections() &&
      tableView->numberOfRowsInSection(index) > 0)
    tableView->scrollToRowAtIndexPath({index, 0}, platform::TableViewScrollPosition::None, true);
}

// ---------------------------------------------------------------------------------------------------------
// Table.

void FriendListViewController::rebuildHeadersIfNeeded(platform::TableView& table) {
  // Requires a model: numberOfSectionsInTableView, the only caller, has tested it. While the
  // number of sections is unchanged the header objects are kept, so a reload after opening a group
  // does not replace the header just tapped. Old headers lose their delegate before they are
  // released.
  const auto& sections = userListModel_->getSectionList();
  if (sections.size() == sectionHeaderList_.size()) return;
  for (auto& header : sectionHeaderList_) header->setDelegate(nullptr);
  sectionHeaderList_.clear();
  for (size_t i = 0; i < sections.size(); ++i)
    sectionHeaderList_.push_back(std::make_shared<FriendListSectionHeaderView>(
        Rect(0, 0, table.frame().width(), kHeaderHeight), static_cast<int>(i), sections[i]->isOpened(), this,
        sections[i]));
}

// Also prepares the headers. This has to come before viewForHeaderInSection, which only looks into
// the list by index and makes nothing itself.
int FriendListViewController::numberOfSectionsInTableView(platform::TableView& table) {
  if (&table == searchResultsTableView.get()) return 1;
  if (!userListModel_) return 0;
  rebuildHeadersIfNeeded(table);
  return static_cast<int>(userListModel_->getSectionList().size());
}

// The results are an optional list: before the first answer, and after the text is cleared, there
// is none and the table has 0 rows.
int FriendListViewController::numberOfRowsInSection(platform::TableView& table, int index) {
  if (&table == searchResultsTableView.get()) return friendArrayForSearch_ ? static_cast<int>(friendArrayForSearch_->size()) : 0;
  auto section = userListModel_ ? userListModel_->sectionAtIndex(index) : nullptr;
  return section ? static_cast<int>(section->count()) : 0;
}

float FriendListViewController::heightForHeaderInSection(platform::TableView& table, int) {
  return &table == searchResultsTableView.get() ? 0.0f : kHeaderHeight;
}

// The results table gets an empty view to match its header height of 0. For the sections, the
// title is set on each request, so a kept header follows a changed title in the model.
std::shared_ptr<platform::View> FriendListViewController::viewForHeaderInSection(platform::TableView& table, int index) {
  if (&table == searchResultsTableView.get()) return std::make_shared<platform::View>(Rect(0, 0, 0, 0));
  if (index < 0 || index >= static_cast<int>(sectionHeaderList_.size())) return nullptr;
  auto header = sectionHeaderList_[index];
  if (auto section = userListModel_ ? userListModel_->sectionAtIndex(index) : nullptr) header->setTitle(section->title());
  return header;
}

// Gives null for a missing model, an unknown section or a row out of range. The model can change
// between a reload and a tap, so callers must expect null for a row the table still shows.
std::shared_ptr<platform::Object> FriendListViewController::getDataFromSection(int index, int row) const {
  auto section = userListModel_ ? userListModel_->sectionAtIndex(index) : nullptr;
  if (!section || row < 0 || row >= static_cast<int>(section->dataArray().size())) return nullptr;
  return section->dataArray()[row];
}

// Tries a reused cell, then a new one from the layout, then a plain cell. cellForRowAtIndexPath
// recognises the plain one by its failed cast and returns it unfilled.
std::shared_ptr<platform::TableViewCell> FriendListViewController::dequeueCell(platform::TableView& table, int row) {
  auto reused = table.dequeueReusableCellWithIdentifier(FriendListViewCell::kReuseIdentifier);
  auto cell = std::dynamic_pointer_cast<FriendListViewCell>(reused);
  if (!cell) cell = FriendListViewCell::loadFromLayout();
  if (!cell) return std::make_shared<platform::TableViewCell>();
  // Set on every use, because a reused cell brings the colour of its former row. Row 0 is white,
  // row 1 tinted, row 2 white again.
  cell->cellContentView->setBackgroundColor(row % 2 == 1 ? kOddRowColour : Color::whiteColor());
  return cell;
}

// The section's type decides how the object is read. A row without data or of another section type
// is reset, since a reused cell could otherwise go on showing its former buddy or group.
void FriendListViewController::initCell(FriendListViewCell& cell, int index,
                                        const std::shared_ptr<platform::Object>& data) {
  auto section = userListModel_ ? userListModel_->sectionAtIndex(index) : nullptr;
  if (!data || !section) {
    cell.resetCell();
  } else if (section->type() == UserListSectionTypeBuddyGroup) {
    cell.reloadUserInfo(std::dynamic_pointer_cast<ImUserInfo>(data), false);
  } else if (section->type() == UserListSectionTypeQun) {
    cell.reloadQunInfo(std::dynamic_pointer_cast<QunInfo>(data));
  } else {
    cell.resetCell();
  }
}

std::shared_ptr<platform::TableViewCell> FriendListViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  auto cell = dequeueCell(table, indexPath.row);
  auto* friendCell = dynamic_cast<FriendListViewCell*>(cell.get());
  if (!friendCell) return cell;
  if (&table == searchResultsTableView.get()) {
    // The section number plays no part in the results, which form a single section. The range test
    // covers results that were replaced or dropped after the table last counted its rows.
    if (friendArrayForSearch_ && indexPath.row >= 0 && indexPath.row < static_cast<int>(friendArrayForSearch_->size())) {
      friendCell->reloadUserInfo((*friendArrayForSearch_)[indexPath.row], true);
      friendCell->highlightSearchKeyWord(searchBar ? searchBar->text() : "");
    } else {
      friendCell->resetCell();
    }
    return cell;
  }
  initCell(*friendCell, indexPath.section, getDataFromSection(indexPath.section, indexPath.row));
  return cell;
}

// Shared by taps in the sections and in the results. A null buddy is allowed: uidOf turns it into
// an empty uid and nothing opens, which also covers a failed cast in the caller.
void FriendListViewController::openBuddy(const std::shared_ptr<ImUserInfo>& buddy) {
  auto im = ImModel::sharedObject();
  const auto uid = uidOf(buddy);
  if (!im || !uid) return;
  im->loadIntoTimeMap(*uid);
  if (auto* n = navigator()) n->pushViewController(ImConversation2ViewController::conversationWithPeer(buddy, true), true);
}

// Navigation is done here, before any selection takes place. Every path returns nullopt, which
// refuses the selection, so no row is left highlighted when the user comes back.
std::optional<platform::IndexPath> FriendListViewController::willSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  if (&table == searchResultsTableView.get()) {
    if (friendArrayForSearch_ && indexPath.row >= 0 && indexPath.row < static_cast<int>(friendArrayForSearch_->size()))
      openBuddy((*friendArrayForSearch_)[indexPath.row]);
    return std::nullopt;
  }
  auto section = userListModel_ ? userListModel_->sectionAtIndex(indexPath.section) : nullptr;
  auto data = getDataFromSection(indexPath.section, indexPath.row);
  if (!section || !data) return std::nullopt;
  if (section->type() == UserListSectionTypeQun) {
    auto qun = std::dynamic_pointer_cast<QunInfo>(data);
    auto model = QunModel::sharedObject();
    if (!qun || !model) return std::nullopt;
    auto screen = std::make_shared<QunConversationViewController>();
    // The screen must exist first, because the model is given a plain pointer to it when the
    // conversation is opened. The conversation is set before the push, so the screen has it by the
    // time it appears.
    screen->setConv(model->openQunConversation(qun, screen.get()));
    if (auto* n = navigator()) n->pushViewController(screen, true);
  } else if (section->type() == UserListSectionTypeBuddyGroup) {
    openBuddy(std::dynamic_pointer_cast<ImUserInfo>(data));
  }
  return std::nullopt;
}

// Derived from the editing style, so the two answers cannot disagree. A change to which rows can
// be deleted belongs in editingStyleForRowAtIndexPath.
bool FriendListViewController::canEditRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) {
  return editingStyleForRowAtIndexPath(table, indexPath) == platform::TableViewCellEditingStyle::Delete;
}

// Only rows of buddy groups in the section table can be deleted; search results and the user's
// groups cannot.
platform::TableViewCellEditingStyle FriendListViewController::editingStyleForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  if (&table == searchResultsTableView.get()) return platform::TableViewCellEditingStyle::None;
  auto section = userListModel_ ? userListModel_->sectionAtIndex(indexPath.section) : nullptr;
  return section && section->type() == UserListSectionTypeBuddyGroup ? platform::TableViewCellEditingStyle::Delete
                                                                     : platform::TableViewCellEditingStyle::None;
}

void FriendListViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                                                  const platform::IndexPath& indexPath) {
  // The style is worked out again at commit time, so a section that is no longer a buddy group is
  // left alone.
  if (style != platform::TableViewCellEditingStyle::Delete ||
      editingStyleForRowAtIndexPath(table, indexPath) != platform::TableViewCellEditingStyle::Delete)
    return;
  // The row goes when the model's rebuilt list arrives.
  auto buddy = std::dynamic_pointer_cast<ImUserInfo>(getDataFromSection(indexPath.section, indexPath.row));
  auto im = ImModel::sharedObject();
  if (buddy && im) im->removeImBuddy(buddy);
}

// ---------------------------------------------------------------------------------------------------------
// Search.

void FriendListViewController::rebuildSearchIndex() {
  // Texts and uids are collected here as plain values and moved to the search queue, so that the
  // task there does not touch the model or the buddies.
  std::vector<std::pair<std::optional<std::string>, int32_t>> sentences;
  for (const auto& buddy : allBuddies()) {
    auto info = buddy->baseInfo();
    const auto uid = uidOf(buddy);
    if (!info || !uid) continue;
    const auto token = static_cast<int32_t>(*uid);
    // Nickname and remark become two entries with one token, so either finds the buddy. For uid
    // 1001 both entries carry 1001.
    sentences.emplace_back(info->nickName(), token);
    sentences.emplace_back(info->remark(), token);
  }
  SearchUtils::queue()->async([sentences = std::move(sentences)] {
    // Clearing and refilling form one task; the old entries go first so that former names do not
    // stay findable.
    SearchUtils::removeAllSentences();
    for (const auto& [text, token] : sentences) SearchUtils::addSentence(text, SearchUtils::kNameSentenceFlag, token);
  });
}

// Depends on the text alone, not on the keyboard: after the keyboard is put away the results stay
// as long as the bar holds text.
bool FriendListViewController::isInSearchMode() const { return searchBar && !searchBar->text().empty(); }

// An empty text ends the search at once. Any other text shows the results table, takes the buddies
// on the calling thread, searches on the search queue and delivers on the main queue.
void FriendListViewController::doSearch(const std::string& text) {
  if (text.empty()) {
    // Resetting, not just emptying, returns to the state before the first search, so the next
    // search does not start by showing old results.
    friendArrayForSearch_.reset();
    if (searchResultsTableView) searchResultsTableView->setHidden(true);
    if (searchProgressIndicator) {
      searchProgressIndicator->stopAnimating();
      searchProgressIndicator->setHidden(true);
    }
    if (tableView) tableView->reloadData();
    return;
  }
  if (searchProgressIndicator) {
    searchProgressIndicator->setHidden(false);
    searchProgressIndicator->startAnimating();
  }
  // A search text puts the screen in search mode at once: the results (the last ones, none before the first
  // answer) cover the sections while the search runs.
  if (searchResultsTableView && searchResultsTableView->isHidden()) {
    searchResultsTableView->setHidden(false);
    searchResultsTableView->reloadData();
  }
  // Uses the same narrowing to int32_t as the index, so large uids still match: 3000000000 becomes
  // -1294967296 on both sides. emplace keeps the first entry, so a buddy in two groups is held
  // once.
  std::map<int32_t, std::shared_ptr<ImUserInfo>> byUid;
  for (const auto& buddy : allBuddies())
    if (auto uid = uidOf(buddy)) byUid.emplace(static_cast<int32_t>(*uid), buddy);
  std::weak_ptr<bool> alive = alive_;
  // this is carried along but not used on the search queue. It is touched only in the main queue
  // block, after the alive test.
  SearchUtils::queue()->async([this, alive, text, byUid = std::move(byUid)] {
    auto found = std::make_shared<std::vector<std::shared_ptr<ImUserInfo>>>();
    for (int32_t token : SearchUtils::search(text, SearchUtils::kNameSearchMode)) {
      // The index may still know a buddy who has since left the list. Such a token has no entry in
      // the map and is skipped. The others keep the order the search gave them.
      auto it = byUid.find(token);
      if (it != byUid.end()) found->push_back(it->second);
    }
    platform::DispatchQueue::main()->async([this, alive, text, found] {
      // Searches may finish in any order: only the answer for the text now in the bar is shown.
      if (alive.expired() || !searchBar || searchBar->text() != text) return;
      friendArrayForSearch_ = *found;
      // Reached only by the answer that matches the bar. If the user goes from "ab" to "abc", the
      // answer for "ab" is dropped above and the indicator keeps turning until the one for "abc"
      // arrives.
      if (searchProgressIndicator) {
        searchProgressIndicator->stopAnimating();
        searchProgressIndicator->setHidden(true);
      }
      if (searchResultsTableView) {
        searchResultsTableView->setHidden(false);
        searchResultsTableView->reloadData();
      }
    });
  });
}

// Restores only the look of the bar and gives up the keyboard. Text and results are left alone, so
// the cancel handler has to clear those before calling this.
void FriendListViewController::cancelSearch() {
  if (!searchBar) return;
  searchBar->setShowsCancelButton(false, true);
  searchBar->resignFirstResponder();
  if (titleBar) titleBar->setHidden(false);
}

// The button may not exist while the bar does not show it. This is therefore called once editing
// has begun, after searchBarShouldBeginEditing has switched it on.
void FriendListViewController::dealSearchBarCancelButton(platform::SearchBar& bar) {
  auto* cancel = bar.cancelButton();
  if (!cancel) return;
  cancel->setClipsToBounds(true);
  cancel->setBackgroundImage(platform::imageNamed("quxiao_gerenzhongxin.png"), platform::ControlStateNormal);
  cancel->setTitleColor(Color::black(), platform::ControlStateNormal);
  cancel->setTitleShadowColor(Color::clear(), platform::ControlStateNormal);
}

bool FriendListViewController::searchBarShouldBeginEditing(platform::SearchBar& bar) {
  bar.setShowsCancelButton(true, true);
  return true;
}

void FriendListViewController::searchBarTextDidBeginEditing(platform::SearchBar& bar) {
  dealSearchBarCancelButton(bar);
  if (searchResultsTableView) searchResultsTableView->separatorColor = Color::clear();
}

void FriendListViewController::textDidChange(platform::SearchBar&, const std::string& text) { doSearch(text); }

void FriendListViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
  // Runs the search again for the present text, then only puts the keyboard away; the text stays,
  // and with it the results.
  doSearch(bar.text());
  bar.resignFirstResponder();
}

void FriendListViewController::searchBarCancelButtonClicked(platform::SearchBar& bar) {
  // The text must go first: a search still running then no longer matches the bar and cannot bring
  // the results table back after doSearch has hidden it.
  bar.setText("");
  doSearch("");
  cancelSearch();
}

bool FriendListViewController::searchBarShouldEndEditing(platform::SearchBar& bar) {
  // With text left in the bar the results are still on screen, so the cancel button stays as the
  // way out of them.
  if (bar.text().empty()) {
    // Without a text the bar returns to its resting look (cancelSearch ends editing itself).
    bar.setShowsCancelButton(false, true);
    if (titleBar) titleBar->setHidden(false);
  }
  return true;
}
