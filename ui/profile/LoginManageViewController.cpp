/*
 * Lists the clients signed in to the account, this phone first, and lets the user hide or show
 * this phone and kick the others. Loading the view asks ImModel for the other clients; its
 * notification rebuilds the row list, from which the table is filled. The action sheet and the
 * kick button only send requests to ImModel. The answer to a hide request is stored in ConfigModel
 * under the user name, and the rows read the phone's state from there, so the text changes with
 * the answer and not with the tap.
 */
#include "ui/profile/LoginManageViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/statistics/StatisticModel.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

constexpr const char* kOnline = "在线";
constexpr const char* kHidden = "隐身";
// Positions in the action sheet's list of buttons; they must follow the order in which
// didSelectRowAtIndexPath() passes the titles.
constexpr int kOnlineButton = 0;
constexpr int kHiddenButton = 1;

// This phone's remembered hidden flag, kept per user name.
bool rememberedHidden() {
  auto& app = AppModel::sharedObject();
  auto auth = app.authModel();
  auto config = app.configModel();
  if (!auth || !config) return false;
  // A user for whom no flag is stored counts as online.
  return config->getHideStatusByUsername(auth->username().value_or("")).value_or(false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The row cell.

LoginManageTableViewCell::LoginManageTableViewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}

std::shared_ptr<LoginManageTableViewCell> LoginManageTableViewCell::loadFromNib() {
  // The layout has to be registered before it can be loaded by its name.
  registerProfileLayouts();
  return platform::Layouts::first<LoginManageTableViewCell>(platform::Layouts::loadNibNamed(kIdentifier, nullptr));
}

std::string LoginManageTableViewCell::statusText(std::optional<uint32_t> userStatus) {
  // A missing status is read as 0 and, like every code without a case of its own, shown as online.
  switch (userStatus.value_or(0)) {
    case 1: return kHidden;
    case 2: return "离线";
    case 3: return "忙碌";
    case 4: return "离开";
    case 5: return "游戏中";
    default: return kOnline;
  }
}

std::string LoginManageTableViewCell::rowText(const ImClientInfo& info, bool hidden) {
  // A missing type becomes UINT32_MAX and so gets the default text; 0 would make it a PC. The
  // phone's row takes its state from the remembered flag and not from userStatus().
  switch (info.clientType().value_or(UINT32_MAX)) {
    case 0: return "PC(" + statusText(info.userStatus()) + ")";
    case kImClientTypePhone: return info.description() + "(" + (hidden ? kHidden : kOnline) + ")";
    default: return "其它";
  }
}

void LoginManageTableViewCell::setClientInfo(std::shared_ptr<ImClientInfo> info) {
  clientInfo_ = std::move(info);
  // The flag is read anew each time a row is filled, so reloading the table is enough to show a
  // changed state.
  if (name) name->setText(clientInfo_ ? rowText(*clientInfo_, rememberedHidden()) : "");
}

void LoginManageTableViewCell::setCurrentOnline(bool current) {
  // The phone's own row offers no kick button. The label is hidden for every row.
  if (button) button->setHidden(current);
  if (currentOnlineLabel) currentOnlineLabel->setHidden(true);
}

void LoginManageTableViewCell::onKickButtonClicked() {
  if (delegate_) delegate_->didkickButtonClicked(*this);
}

// ---------------------------------------------------------------------------------------------------------
// The screen.

LoginManageViewController::LoginManageViewController() { registerProfileLayouts(); }

LoginManageViewController::~LoginManageViewController() {
  // The table, the sheet and the notification center refer to this object by plain pointers, so
  // all of them are detached before it goes.
  if (tableView) {
    tableView->setDelegate(nullptr);
    tableView->setDataSource(nullptr);
  }
  if (sheet_) sheet_->setDelegate(nullptr);
  stopObserving();
}

void LoginManageViewController::stopObserving() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void LoginManageViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("terminal_manage"));
  if (tableView) {
    tableView->setDataSource(this);
    tableView->setDelegate(this);
  }
  isFirstQueryOtherStatus_ = true;
  if (auto im = ImModel::sharedObject()) im->queryOtherClientsOnlineStatus();
  auto& c = platform::NotificationCenter::defaultCenter();
  // Removes earlier registrations first, so that loading the view again does not leave two
  // handlers for one notification.
  stopObserving();
  c.addObserver(this, kImOtherClientsOnlineStatusNotification, [this](const platform::Notification& n) {
    handleOtherClientsOnlineStatus(static_cast<unsigned>(n.userInfo[kImOtherClientQueryWayKey].asInt()));
  });
  c.addObserver(this, kImSetHideStatusNotification, [this](const platform::Notification& n) {
    handleSetHideStatus(n.userInfo[kImSetAnswerResultKey].asBool(), n.userInfo[kImHideStatusKey].asBool());
  });
}

void LoginManageViewController::viewDidUnload() {
  stopObserving();
  if (tableView) {
    tableView->setDelegate(nullptr);
    tableView->setDataSource(nullptr);
  }
  tableView.reset();
}

void LoginManageViewController::handleOtherClientsOnlineStatus(unsigned queryWay) {
  // The first notification is taken whatever its origin. After that, answers to a query are
  // ignored and only the other kinds rebuild the list.
  if (!isFirstQueryOtherStatus_ && queryWay == kImOtherClientQueryWayQuery) return;
  isFirstQueryOtherStatus_ = false;
  ImClientInfoList rows;
  // This phone's entry is made here and put first; the table methods rely on row 0 being this
  // phone.
  auto thisPhone = std::make_shared<ImClientInfo>();
  thisPhone->setClientType(kImClientTypePhone);
  thisPhone->setDescription(kThisPhoneDescription);
  rows.push_back(thisPhone);
  if (auto im = ImModel::sharedObject()) {
    // Clients of the phone type are left out, as the first row already stands for that type.
    for (const auto& client : im->otherOnlineClients())
      if (client && client->clientType() != kImClientTypePhone) rows.push_back(client);
  }
  otherClients_ = std::move(rows);
  if (tableView) tableView->reloadData();
}

void LoginManageViewController::handleSetHideStatus(bool result, bool hidden) {
  // Only a confirmed change is remembered. After a failure the reload shows the old state again.
  if (result) {
    auto& app = AppModel::sharedObject();
    if (app.configModel() && app.authModel())
      app.configModel()->saveHideLoginStatus(app.authModel()->username().value_or(""), hidden);
  }
  if (tableView) tableView->reloadData();
}

int LoginManageViewController::numberOfRowsInSection(platform::TableView&, int) {
  // Before the first notification there is no list and so no row, not even this phone's.
  return otherClients_ ? static_cast<int>(otherClients_->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> LoginManageViewController::cellForRowAtIndexPath(platform::TableView& table,
                                                                                          const platform::IndexPath& ip) {
  // A reused cell is preferred, then one from the layout, then a bare one. The last may lack the
  // label and the button, which the cell's setters allow for.
  auto cell = std::dynamic_pointer_cast<LoginManageTableViewCell>(
      table.dequeueReusableCellWithIdentifier(LoginManageTableViewCell::kIdentifier));
  if (!cell) cell = LoginManageTableViewCell::loadFromNib();
  if (!cell) cell = std::make_shared<LoginManageTableViewCell>();
  const size_t row = static_cast<size_t>(ip.row);
  if (otherClients_ && row < otherClients_->size()) cell->setClientInfo((*otherClients_)[row]);
  cell->setDelegate(this);
  const bool thisPhone = ip.row == 0;
  // Set for every row, because a reused cell may still have the button state and the accessory of
  // another row.
  cell->setCurrentOnline(thisPhone);
  cell->accessoryType =
      thisPhone ? platform::TableViewCellAccessoryType::DisclosureIndicator : platform::TableViewCellAccessoryType::None;
  return cell;
}

void LoginManageViewController::didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) {
  table.deselectRowAtIndexPath(ip, true);
  if (ip.row != 0) return;
  // A sheet still around from an earlier tap loses its delegate, so that a late click on it no
  // longer arrives here.
  if (sheet_) sheet_->setDelegate(nullptr);
  sheet_ = std::make_shared<platform::ActionSheet>("", this, L("取消"), "", std::vector<std::string>{kOnline, kHidden});
  sheet_->showInView(view().get());
}

void LoginManageViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  // The sheet is calling this method, and sheet_ may hold the last reference to it; the copy keeps
  // it alive until the method returns.
  auto keep = sheet_;
  if (&sheet == sheet_.get()) sheet_.reset();
  auto im = ImModel::sharedObject();
  // The cancel button matches neither index, so it only releases the sheet.
  if (index == kHiddenButton) {
    if (im) im->setImStateHide(true);
    if (auto* statistics = AppModel::sharedObject().statisticModel()) statistics->clickReport(kHideClickEvent);
  } else if (index == kOnlineButton) {
    if (im) im->setImStateHide(false);
  }
}

void LoginManageViewController::didkickButtonClicked(LoginManageTableViewCell& cell) {
  auto info = cell.clientInfo();
  // Tests whether a type is present, not its value, since 0 is the PC and may be kicked. The
  // request names only the type, and the row stays until a later status notification rebuilds the
  // list.
  if (!info || !info->clientType()) return;
  if (auto im = ImModel::sharedObject()) im->kickOtherClient(*info->clientType());
}
