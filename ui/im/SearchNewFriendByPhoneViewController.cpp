/*
 * Lists the address book contacts and offers to add or invite each one, while driving the model
 * through reading, uploading and searching. The model reports its progress by notification, and
 * onPhoneBookProgressNotification turns each event into the next step, a status text or an end. A
 * waiting overlay, a single time-out timer and the pull-to-refresh header run alongside, and the
 * ends of the chain have to close them. Rows are built from the model's current contacts whenever
 * the table reloads.
 */
#include "ui/im/SearchNewFriendByPhoneViewController.h"

#include "service/im/model/ImModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/InvitePhonbookFriend.h"
#include "ui/im/PhoneBookLayouts.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

using platform::Color;
using platform::Rect;

namespace {

std::shared_ptr<PhoneBookModel> model() { return PhoneBookModel::sharedObject(); }

Color grey(int level) { return Color::white(static_cast<float>(level) / 255.0f); }
Color rgb(int r, int g, int b) { return Color::rgba(r / 255.0f, g / 255.0f, b / 255.0f); }

// The frame ends at x = 290, just left of the arrow that cellForRowAtIndexPath puts at 300.
std::shared_ptr<platform::Label> stateLabel(const std::string& text, const Color& colour) {
  auto label = std::make_shared<platform::Label>(Rect(200, 14, 90, 16));
  label->setText(text);
  label->setFont(platform::Font::systemFontOfSize(14));
  label->setTextColor(colour);
  label->setTextAlignment(platform::TextAlignment::Right);
  label->setBackgroundColor(Color::clear());
  label->setTag(SearchNewFriendByPhoneViewController::kStateTag);
  return label;
}

}  // namespace

SearchNewFriendByPhoneViewController::SearchNewFriendByPhoneViewController()
    : platform::ViewController("SearchNewFriendByPhoneViewController") {
  registerPhoneBookLayouts();
}

// The timer, the delayed overlay, the table and the refresh header all hold plain pointers to this
// screen, so each is cut off here before the object goes away.
SearchNewFriendByPhoneViewController::~SearchNewFriendByPhoneViewController() {
  platform::RunLoop::main().cancelPerforms(this);
  if (tableViewInController) {
    platform::RunLoop::main().cancelPerforms(tableViewInController.get());
    tableViewInController->setDelegate(nullptr);
    tableViewInController->setDataSource(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stopTimer();
  if (refreshHeaderView_) refreshHeaderView_->setDelegate(nullptr);
  refreshHeaderView_.reset();
}

// A missing model or contact set gives an empty list, so callers can use the size without null
// checks. The list is fetched anew on each call and may differ between two calls.
PhoneBookContactList SearchNewFriendByPhoneViewController::contacts() const {
  auto phoneBook = model();
  auto set = phoneBook ? phoneBook->phoneBookContacts() : nullptr;
  return set ? set->phoneBookArray() : PhoneBookContactList{};
}

void SearchNewFriendByPhoneViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(phoneBookText("phonebook_friend_list"));
  // The observer is added before any reading starts below, so that the first progress events
  // aren't missed.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kPhoneBookProgressNotification, [this](const platform::Notification& n) { onPhoneBookProgressNotification(n); });
  // The overlay is delayed, and closeWaiterCyleTip cancels it by this selector name, so a load
  // that ends quickly never shows it. The name must stay the same in both places.
  platform::RunLoop::main().performAfter(
      this, platform::Selector("showWaitCyleTip:", [this] { showWaitCyleTip(kRefreshingText); }), kWaitingDelaySeconds);

  if (auto phoneBook = model()) {
    // Without a contact set the address book is read first, and uploadOrSearch follows on the
    // read-over event. With one, the reading is skipped.
    if (!phoneBook->phoneBookContacts())
      phoneBook->readContactsFromPhoneBookInThread();
    else
      uploadOrSearch();
  }

  if (tableViewInController) {
    tableViewInController->setDataSource(this);
    tableViewInController->setDelegate(this);
    tableViewInController->setBackgroundColor(Color::withPatternImage(platform::imageNamed("kivo_win_bg.png")));
    if (!refreshHeaderView_) {
      const Rect bounds = tableViewInController->bounds();
      // The header lies directly above the table's content and shows when the table is pulled
      // down: a 320 by 400 table gives it the frame (0, -400, 320, 400).
      refreshHeaderView_ = std::make_shared<EGORefreshTableHeaderView>(
          Rect(0, -bounds.height(), bounds.width(), bounds.height()));
      refreshHeaderView_->setDelegate(this);
      tableViewInController->addSubview(refreshHeaderView_);
    }
    refreshHeaderView_->refreshLastUpdatedDate();
  }
  refreshData();
}

// Reloading on each appearance lets cellForRowAtIndexPath check again whether a contact has become
// a friend, for example after returning from another screen.
void SearchNewFriendByPhoneViewController::viewWillAppear(bool) { refreshData(); }

void SearchNewFriendByPhoneViewController::viewDidUnload() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableViewInController) {
    tableViewInController->setDelegate(nullptr);
    tableViewInController->setDataSource(nullptr);
  }
  // Delegates are cleared while the pointers are still set. Resetting the header also makes
  // viewDidLoad build a new one if the view is loaded again.
  if (refreshHeaderView_) refreshHeaderView_->setDelegate(nullptr);
  tableViewInController.reset();
  phoneBookNumberLabel.reset();
  noPhoneView.reset();
  refreshHeaderView_.reset();
}

// Chooses the stage after the contacts are known. It runs from viewDidLoad when they already exist
// and from the read-over event otherwise.
void SearchNewFriendByPhoneViewController::uploadOrSearch() {
  auto phoneBook = model();
  if (!phoneBook) return;
  // The model starts no search for an empty address book: nothing more will come, so the overlay closes
  // now instead of at the time-out with its failure toast.
  if (contacts().empty()) {
    later([](SearchNewFriendByPhoneViewController& s) { s.closeWaiterCyleTip(); });
    doneLoadingTableViewData();
    return;
  }
  // With nothing waiting for upload the search starts at once; otherwise it starts from the
  // upload-over event.
  if (phoneBook->getToUploadArrayCount() < 1)
    phoneBook->startSearchContact(0);
  else
    phoneBook->startUploadContact();
}

void SearchNewFriendByPhoneViewController::refreshData() {
  if (tableViewInController) tableViewInController->reloadData();
}

// With 120 contacts and the suffix "人" the label reads "通讯录:120人".
void SearchNewFriendByPhoneViewController::setStatus(const std::string& suffix) {
  if (phoneBookNumberLabel) phoneBookNumberLabel->setText("通讯录:" + std::to_string(contacts().size()) + suffix);
}

// Runs a step in a later turn of the main loop. The weak pointer drops the step if the screen has
// gone by then, and the locked pointer keeps the screen alive until the step returns, which
// matters for a step that pops it.
void SearchNewFriendByPhoneViewController::later(std::function<void(SearchNewFriendByPhoneViewController&)> step) {
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::RunLoop::main().post([weak, step = std::move(step)] {
    auto screen = std::dynamic_pointer_cast<SearchNewFriendByPhoneViewController>(weak.lock());
    if (screen) step(*screen);
  });
}

void SearchNewFriendByPhoneViewController::onPhoneBookProgressNotification(const platform::Notification& notification) {
  const int64_t event = notification.userInfo[kPhoneBookKeyEvent].asInt(-1);
  const size_t n = contacts().size();
  switch (event) {
    case kPhoneBookReadFromLocalFileOver:
      if (n > 0) refreshData();
      break;
    case kPhoneBookReadStart:
      later([](SearchNewFriendByPhoneViewController& s) { s.showWaitCyleTip(kRefreshingText); });
      // The timer restarts with every batch, so the limit applies to the gap between two events
      // and not to the whole reading. A long address book doesn't time out as long as batches keep
      // arriving.
      startTimer(kReadTimeoutSeconds);
      break;
    case kPhoneBookReadOneBatchOver:
      refreshData();
      setStatus("人");
      startTimer(kReadTimeoutSeconds);
      break;
    case kPhoneBookReadOver:
      refreshData();
      setStatus("人");
      // The timer of the last batch is left running here, so it still covers the wait until the
      // next stage reports or the overlay is closed.
      uploadOrSearch();
      break;
    case kPhoneBookUpdateContactStart:
    case kPhoneBookUpdateContactOneBatchOver:
      startTimer(kReadTimeoutSeconds);
      break;
    case kPhoneBookUpdateContactError:
      // A failed upload ends the chain without a search: the overlay and timer are closed and the
      // refresh header is released, as after a failed search.
      MessageBox::warning("更新通讯录失败");
      setStatus(" 上传失败");
      later([](SearchNewFriendByPhoneViewController& s) { s.closeWaiterCyleTip(); });
      doneLoadingTableViewData();
      break;
    case kPhoneBookUpdateContactOver:
      setStatus(" 上传结束");
      // The search follows the upload, so a run with contacts to upload passes through both
      // stages.
      if (auto phoneBook = model()) phoneBook->startSearchContact(0);
      break;
    case kPhoneBookSearchContactStart:
      setStatus(" 开始搜索Kv友");
      startTimer(kSearchTimeoutSeconds);
      break;
    case kPhoneBookSearchContactOver:
      setStatus(" 搜索Kv友结束");
      later([](SearchNewFriendByPhoneViewController& s) { s.closeWaiterCyleTip(); });
      // The reload redraws each row from the user status its contact has after the search.
      refreshData();
      doneLoadingTableViewData();
      break;
    case kPhoneBookSearchContactError:
      MessageBox::warning("搜索安装Kivo的通讯录好友失败");
      setStatus(" 搜索Kv友失败");
      later([](SearchNewFriendByPhoneViewController& s) { s.closeWaiterCyleTip(); });
      doneLoadingTableViewData();
      break;
    case kPhoneBookSearchContactErrorNotBind:
      // The saved contacts are cleared and the file is read again before the screen closes.
      // Closing the overlay and going back share one posted step, which fixes their order.
      if (auto phoneBook = model()) {
        phoneBook->clearContactsInFile();
        phoneBook->readContactsFromFile();
      }
      later([](SearchNewFriendByPhoneViewController& s) {
        s.closeWaiterCyleTip();
        s.backButtonPressed();
      });
      break;
    default:
      break;
  }
}

// Ends the wait on this screen but doesn't stop the model, so a progress event that comes later is
// still handled.
void SearchNewFriendByPhoneViewController::timeOut() {
  timer_.reset();
  closeWaiterCyleTip();
  MessageBox::error("通讯录读取超时");
  doneLoadingTableViewData();
}

void SearchNewFriendByPhoneViewController::startTimer(double seconds) {
  // Stopping the previous timer first keeps at most one time-out pending. The callback holds a
  // plain pointer to this screen, which is why the destructor stops the timer as well.
  stopTimer();
  timer_ = platform::Timer::scheduled(seconds, false, [this] { timeOut(); });
}

void SearchNewFriendByPhoneViewController::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void SearchNewFriendByPhoneViewController::showWaitCyleTip(const std::string& text) {
  if (auto* navigator = ShellNavigator::current()) navigator->switchToWaitingView(text);
}

void SearchNewFriendByPhoneViewController::closeWaiterCyleTip() {
  // An end that comes before the delayed overlay of the loading would otherwise leave that overlay up
  // with no time-out to close it.
  platform::RunLoop::main().cancelPerforms(this, "showWaitCyleTip:");
  if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
  stopTimer();
}

int SearchNewFriendByPhoneViewController::numberOfRowsInSection(platform::TableView&, int) {
  const int n = static_cast<int>(contacts().size());
  // The placeholder follows the row count, so each reload of the table also shows or hides it.
  if (noPhoneView) noPhoneView->setHidden(n != 0);
  return n;
}

std::shared_ptr<platform::TableViewCell> SearchNewFriendByPhoneViewController::cellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  // A new cell is made for each request, so the subviews added below can't pile up on a reused
  // one.
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kCellIdentifier);
  const auto list = contacts();
  // The list is read again here and may have become shorter since the rows were counted; a row
  // past its end gets a blank cell.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list.size())) return cell;
  const auto& contact = list[indexPath.row];
  auto* content = cell->contentView();
  cell->setBackgroundColor(indexPath.row % 2 == 0 ? Color::whiteColor() : grey(251));
  content->setBackgroundColor(Color::clear());

  auto separator = std::make_shared<platform::ImageView>(Rect(0, 42, 320, 2));
  separator->setImage(platform::imageNamed("hengxiang_fengexian.png"));
  content->addSubview(separator);
  auto name = std::make_shared<platform::Label>(Rect(10, 12, 250, 20));
  name->setText(contact->name().value_or(""));
  name->setFont(platform::Font::boldSystemFontOfSize(15));
  name->setTextColor(grey(51));
  name->setBackgroundColor(Color::clear());
  name->setTag(kNameTag);
  content->addSubview(name);

  // The status picks the right-hand side of the row: 2 shows "已添加", 1 shows the add buttons, and
  // any other value shows "邀请".
  int32_t status = contact->userStatus();
  if (status == 1) {
    auto im = ImModel::sharedObject();
    // The uid must be positive before the cast, since a negative one would turn into a large
    // unsigned number.
    if (im && contact->uid() > 0 && im->isFriendUid(static_cast<uint32_t>(contact->uid()))) {
      // Became a buddy since the search.
      contact->setUserStatus(2);
      status = 2;
    }
  }
  if (status == 2) {
    content->addSubview(stateLabel("已添加", grey(153)));
  } else if (status == 1) {
    auto add = std::make_shared<platform::Button>(Rect(250, 0, 53, 44));
    add->setTitle("添加", platform::ControlStateNormal);
    add->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    add->setTitleColor(rgb(125, 201, 67), platform::ControlStateNormal);
    auto icon = std::make_shared<platform::Button>(Rect(240, 15, 15, 15));
    icon->setImage(platform::imageNamed("icon_friends_add.png"), platform::ControlStateNormal);
    icon->setImage(platform::imageNamed("icon_friends_add_down.png"), platform::ControlStateHighlighted);
    // The text and the small icon are two buttons with the same action, so a tap on either adds
    // the contact. The tag carries the uid to addFriendButtonPressed. The handler captures a plain
    // pointer because a shared one, stored in the button itself, would keep the button alive for
    // good.
    for (const auto& button : {add, icon}) {
      platform::Button* raw = button.get();
      button->setTag(contact->uid());
      button->addTarget(this, platform::Selector("addFriendButtonPressed:", [this, raw] { addFriendButtonPressed(*raw); }),
                        platform::ControlEventTouchUpInside);
      content->addSubview(button);
    }
  } else {
    content->addSubview(stateLabel("邀请", rgb(95, 186, 241)));
  }
  auto arrow = std::make_shared<platform::ImageView>(Rect(300, 16, 8, 12));
  arrow->setImage(platform::imageNamed("icon_selfsetting_jiantou@2x.png"));
  content->addSubview(arrow);
  return cell;
}

// Handles the tap itself and returns nullopt in every case, so the row is never left selected.
std::optional<platform::IndexPath> SearchNewFriendByPhoneViewController::willSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  const auto list = contacts();
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list.size())) return std::nullopt;
  const auto contact = list[indexPath.row];
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  // The user's own number is tested first, as it would otherwise open like any other contact. Both
  // uids are compared as 64-bit signed values, so a negative contact uid can't match a large
  // unsigned one.
  if (me && me->uid() && static_cast<int64_t>(*me->uid()) == contact->uid()) {
    MessageBox::warning("该用户为你自己");
  } else if (contact->userStatus() != 0) {
    if (auto* navigator = ShellNavigator::current())
      navigator->showFriendOrStrangerInfoByUid(static_cast<uint32_t>(contact->uid()));
  } else {
    // Status 0 leads to the invitation screen, which needs the contact set before it is pushed.
    auto invite = std::make_shared<InvitePhonbookFriend>();
    invite->setContact(contact);
    if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(invite, true);
  }
  return std::nullopt;
}

void SearchNewFriendByPhoneViewController::addFriendButtonPressed(platform::Button& button) {
  const int uid = button.tag();
  // Holds this screen until the method returns, because contacts() and the loop still run after
  // the other screen has been opened.
  auto keep = sharedController();
  auto screen = AddBuddyViewController::addBuddyWithUid(static_cast<uint32_t>(uid));
  if (!screen) return;
  // The button carries just the uid, so the phone number is looked up in the list; the first
  // contact with that uid supplies it.
  for (const auto& contact : contacts()) {
    if (contact->uid() == uid) {
      screen->setPhoneNumber(contact->phone());
      break;
    }
  }
}

void SearchNewFriendByPhoneViewController::backButtonPressed() {
  // The pop may release the navigator's hold on this screen, so a reference is kept until the
  // method ends.
  auto keep = sharedController();
  stopTimer();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void SearchNewFriendByPhoneViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (refreshHeaderView_) refreshHeaderView_->egoRefreshScrollViewDidScroll(scrollView);
}

void SearchNewFriendByPhoneViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
  if (refreshHeaderView_) refreshHeaderView_->egoRefreshScrollViewDidEndDragging(scrollView);
}

void SearchNewFriendByPhoneViewController::egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&) {
  reloadTableViewDataSource();
}

bool SearchNewFriendByPhoneViewController::egoRefreshTableHeaderDataSourceIsLoading(EGORefreshTableHeaderView&) {
  // True from a pull until doneLoadingTableViewData runs.
  return reloading_;
}

std::optional<platform::Date> SearchNewFriendByPhoneViewController::egoRefreshTableHeaderDataSourceLastUpdated(
    EGORefreshTableHeaderView&) {
  return platform::Date::now();
}

void SearchNewFriendByPhoneViewController::reloadTableViewDataSource() {
  // A pull starts the whole chain again from the reading, and the progress events carry it on to
  // the upload or search.
  if (auto phoneBook = model()) phoneBook->readContactsFromPhoneBookInThread();
  reloading_ = true;
}

// Also runs at the end of loads that no pull started, such as the first one. The header is told
// only while both it and the table exist, as they don't after viewDidUnload.
void SearchNewFriendByPhoneViewController::doneLoadingTableViewData() {
  reloading_ = false;
  if (refreshHeaderView_ && tableViewInController)
    refreshHeaderView_->egoRefreshScrollViewDataSourceDidFinishedLoading(*tableViewInController);
}
