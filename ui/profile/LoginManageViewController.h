#pragma once
// The terminal management screen: the user sees where his account is online, sets this phone online or hidden, and
// kicks his other clients off.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/im/core/ImClientInfo.h"
#include "service/im/core/ImWrapperDelegate.h"

class LoginManageTableViewCell;

class LoginManageTableViewCellDelegate {
 public:
  virtual ~LoginManageTableViewCellDelegate() = default;
  // The cell's kick button was tapped.
  virtual void didkickButtonClicked(LoginManageTableViewCell& cell) = 0;
};

// One terminal of the signed-in account: its text and, for another client, the kick button.
class LoginManageTableViewCell : public platform::TableViewCell {
 public:
  LoginManageTableViewCell();
  std::string className() const override { return "LoginManageTableViewCell"; }
  // The first cell of the layout resource "LoginManageTableViewCell".
  static std::shared_ptr<LoginManageTableViewCell> loadFromNib();

  const std::shared_ptr<ImClientInfo>& clientInfo() const { return clientInfo_; }
  // Stores the record and sets the row text.
  void setClientInfo(std::shared_ptr<ImClientInfo> info);
  // True hides the kick button (this phone's row); the current-online label is hidden either way.
  void setCurrentOnline(bool current);
  void onKickButtonClicked();
  LoginManageTableViewCellDelegate* delegate() const { return delegate_; }
  void setDelegate(LoginManageTableViewCellDelegate* delegate) { delegate_ = delegate; }

  // The row text of a client; `hidden` is this phone's remembered hidden flag.
  static std::string rowText(const ImClientInfo& info, bool hidden);
  // The status text of another client's status.
  static std::string statusText(std::optional<uint32_t> userStatus);

  static constexpr const char* kIdentifier = "LoginManageTableViewCell";

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> name;
  std::shared_ptr<platform::Button> button;
  std::shared_ptr<platform::Label> currentOnlineLabel;

 private:
  std::shared_ptr<ImClientInfo> clientInfo_;
  LoginManageTableViewCellDelegate* delegate_ = nullptr;
};

// The terminals on which the signed-in account is online: this phone first, where the account goes online
// or hidden for IM, then its other clients with their status and a kick button each. Everything goes
// through the IM model; after the first answer only list changes pushed by the service rebuild the rows.
class LoginManageViewController : public platform::ViewController,
                                  public LoginManageTableViewCellDelegate,
                                  public platform::ActionSheetDelegate,
                                  private platform::TableViewDataSource,
                                  private platform::TableViewDelegate {
 public:
  LoginManageViewController();
  ~LoginManageViewController() override;
  std::string className() const override { return "LoginManageViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void handleOtherClientsOnlineStatus(unsigned queryWay);
  void handleSetHideStatus(bool result, bool hidden);
  void didkickButtonClicked(LoginManageTableViewCell& cell) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

  const std::optional<ImClientInfoList>& otherClients() const { return otherClients_; }
  bool isFirstQueryOtherStatus() const { return isFirstQueryOtherStatus_; }
  platform::ActionSheet* shownSheet() const { return sheet_.get(); }

  static constexpr const char* kThisPhoneDescription = "iPhone";
  static constexpr const char* kHideClickEvent = "0x10000869";

  // Outlet the layout connects.
  std::shared_ptr<platform::TableView> tableView;

 private:
  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  void stopObserving();

  std::optional<ImClientInfoList> otherClients_;
  bool isFirstQueryOtherStatus_ = false;
  std::shared_ptr<platform::ActionSheet> sheet_;
};
