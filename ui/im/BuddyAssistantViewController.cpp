/*
 * Builds the friend assistant screen and feeds its table from one merged list of mixed request
 * objects. viewDidLoad connects the table and the notification observers, then updateAllRequest
 * does the first build: merge, mark as read, reload. Request notices later repeat that build,
 * while user and portrait notices only redraw the rows already held. The table then reads the list
 * back through the row count, height and cell methods, which index it directly, so a change of the
 * list must be followed by a reload. updateType_ keeps a build from starting another one.
 */
#include "ui/im/BuddyAssistantViewController.h"

#include <algorithm>

#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextMetrics.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/LoginUtils.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/BuddyRequest.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/QunAddRequestInfo.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

using platform::Color;
using platform::Rect;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

platform::Layouts::Objects buildAssistant(platform::Object* o) {
  auto* owner = dynamic_cast<BuddyAssistantViewController*>(o);
  // Starts 416 points high; the flexible masks let the root and its table follow the real size
  // later.
  auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 480 - 20 - 44));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));
  auto table = std::make_shared<platform::TableView>(root->bounds());
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->setBackgroundColor(Color::clear());
  root->addSubview(table);
  // As wide as its title within what a bar item takes (60 to 76 points); a longer title is drawn smaller
  // instead of cut.
  const std::string verifyTitle = L("buddy_verify_button");
  // The width is measured in the same 13-point size the button uses. A 30-point title gives 42 and
  // is raised to 60, a 58-point one gives 70, and a 90-point one gives 102, is held at 76 and has
  // its font shrunk, down to 9 points at the least.
  const float titleWidth =
      platform::TextMetrics::current().sizeOfText(verifyTitle, platform::Font::systemFontOfSize(13)).width;
  auto verify = Kivo2NavigationBarButtonItem::textButton(verifyTitle, std::clamp(titleWidth + 12, 60.0f, 76.0f), 13);
  verify->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  verify->titleLabel()->setMinimumFontSize(9);
  // For an object of another class the cast gives null: the views are still built and returned,
  // but no outlet, action or view is set.
  if (owner) {
    owner->tableViewInController = table;
    owner->buddyVerifyButton = verify;
    verify->addTarget(owner,
                      platform::Selector("onBuddyVerifyButtonPressed", [owner] { owner->onBuddyVerifyButtonPressed(); }),
                      platform::ControlEventTouchUpInside);
    owner->setView(root);
  }
  // The button is no subview of the root, so it is returned beside it; viewDidLoad puts it into
  // the navigation bar.
  return {root, verify};
}

}  // namespace

// Every constructor calls this, and the check keeps the screen's layout from being registered
// twice. The cell's layout is registered here too, because the screen loads its cells from it.
void BuddyAssistantViewController::registerLayouts() {
  if (!platform::Layouts::has(kLayoutName)) platform::Layouts::registerLayout(kLayoutName, buildAssistant);
  AddBuddyRequestCustomCell::registerLayouts();
}

BuddyAssistantViewController::BuddyAssistantViewController() : platform::ViewController(kLayoutName) {
  registerLayouts();
}

// The observers' lambdas capture a bare this and the table is given this as data source and
// delegate, so both ties are cut before the object goes.
BuddyAssistantViewController::~BuddyAssistantViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableViewInController) {
    tableViewInController->setDataSource(nullptr);
    tableViewInController->setDelegate(nullptr);
  }
  // The read marks set on the contacts are kept.
  if (auto book = PhoneBookModel::sharedObject()) book->saveContactsToFile();
}

void BuddyAssistantViewController::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("friend_assistent"));
  if (buddyVerifyButton)
    navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(buddyVerifyButton);
  // This cell is never handed to the table; heightForRowAtIndexPath fills it again and again to
  // measure rows.
  calculatorCell_ = AddBuddyRequestCustomCell::loadFromLayout();
  if (tableViewInController) {
    tableViewInController->setDataSource(this);
    tableViewInController->setDelegate(this);
  }
  updateType_ = 1;
  auto& center = platform::NotificationCenter::defaultCenter();
  // These notices change how a row looks, not which rows exist, so a redraw is enough.
  for (const char* name : {kUserPortraitDownloadedNotification, kUserInfoChangeNotification,
                           kUserPortraitQueriedNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { reload(); });
  // These can add, remove or alter requests, so they go through the guarded rebuild.
  for (const char* name :
       {kBuddyRequestChangeNotification, kQunAddRequestNotification, kQunAddRequestResultNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { onBuddyRequestChanged(); });
  updateAllRequest();
}

void BuddyAssistantViewController::viewDidUnload() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableViewInController) {
    tableViewInController->setDataSource(nullptr);
    tableViewInController->setDelegate(nullptr);
  }
  // Without a table reload() does nothing, so a late updateAllRequest still refreshes the list
  // without touching a view. The list itself is kept.
  tableViewInController.reset();
}

void BuddyAssistantViewController::reload() {
  platform::assertMainThread();
  if (tableViewInController) tableViewInController->reloadData();
}

void BuddyAssistantViewController::updateAllRequest() {
  platform::assertMainThread();
  // Marking items read can itself post request-change notices. While this is 0,
  // onBuddyRequestChanged ignores them; otherwise the rebuild would call itself again from within.
  updateType_ = 0;
  ++rebuilds_;
  // The merge comes first because the marking below walks list_, and the reload last so that the
  // rows are drawn from the new list with its marks set.
  list_ = LoginUtils::mergeBuddyAndQunRequest();
  changeRequestToReadState();
  reload();
  updateType_ = 1;
}

void BuddyAssistantViewController::changeRequestToReadState() {
  platform::assertMainThread();
  auto im = ImModel::sharedObject();
  auto quns = QunModel::sharedObject();
  auto book = PhoneBookModel::sharedObject();
  // Covers every incoming buddy request the model holds, whether or not the merge put it into
  // list_.
  if (im)
    for (const auto& request : im->incomingBuddyRequests()) im->markReadedBuddyRequest(request);
  // The list holds plain objects, so the casts pick the model that keeps each one's read mark. An
  // item of another type, or one whose model does not exist, is passed over.
  for (const auto& item : list_) {
    if (auto request = std::dynamic_pointer_cast<BuddyRequest>(item)) {
      if (im) im->markReadedBuddyRequest(request);
    } else if (auto qun = std::dynamic_pointer_cast<QunAddRequestInfo>(item)) {
      if (quns) quns->markReadedQunRequest(qun);
    } else if (auto message = std::dynamic_pointer_cast<PhoneBookMessage>(item)) {
      if (!book) continue;
      // Runs for any phone-book message while the invitation is to be shown, not just for the
      // invitation's own row.
      if (book->showBindPhoneNotify()) book->setPhoneBookNotifyReadState(1);
      auto contact = message->contact();
      // Only a change from 0 to 1 is written: two newly read contacts save the file twice, and
      // opening the screen again with both read saves nothing from here.
      if (contact && contact->recommendReadStatus() == 0) {
        contact->setRecommendReadStatus(1);
        book->saveContactsToFile();
      }
    }
  }
}

void BuddyAssistantViewController::onBuddyRequestChanged() {
  platform::assertMainThread();
  // A notice that arrives during a rebuild is dropped, not queued.
  if (updateType_ == 1) updateAllRequest();
}

void BuddyAssistantViewController::onUserInfoChange() {
  platform::assertMainThread();
  reload();
}
void BuddyAssistantViewController::onPortraitDownloaded() {
  platform::assertMainThread();
  reload();
}

void BuddyAssistantViewController::onBuddyVerifyButtonPressed() {
  platform::assertMainThread();
  // Without a current navigator the press does nothing.
  if (auto* navigator = ShellNavigator::current()) navigator->switchToBuddyVerifySettings();
}

int BuddyAssistantViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(list_.size());
}

std::shared_ptr<platform::TableViewCell> BuddyAssistantViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // A row outside the list gets a blank cell instead of a null pointer or a read past the end.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list_.size()))
    return std::make_shared<platform::TableViewCell>();
  auto cell = std::dynamic_pointer_cast<AddBuddyRequestCustomCell>(
      tableView.dequeueReusableCellWithIdentifier(AddBuddyRequestCustomCell::kReuseIdentifier));
  if (!cell) cell = AddBuddyRequestCustomCell::loadFromLayout();
  if (!cell) return std::make_shared<platform::TableViewCell>();
  // A reused cell still carries the portrait of its former row; clearing it first keeps that
  // picture from showing beside another person's request.
  if (cell->userImageImageView) cell->userImageImageView->setImage(nullptr);
  cell->setRequest(list_[indexPath.row]);
  cell->refreshData();
  return cell;
}

float BuddyAssistantViewController::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // With five items rows 0 to 4 are measured, and row 5 gets height 0, as does every row before
  // viewDidLoad has loaded the measuring cell.
  if (!calculatorCell_ || indexPath.row < 0 || indexPath.row >= static_cast<int>(list_.size())) return 0;
  // The height depends on the cell's contents, for instance on whether the tip is shown, so the
  // request must be set and the cell refreshed before it is asked. These are the same two steps
  // that fill the visible cell, which keeps the height in line with what is drawn.
  calculatorCell_->setRequest(list_[indexPath.row]);
  calculatorCell_->refreshData();
  return calculatorCell_->preferredHeight();
}
