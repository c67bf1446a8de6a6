#pragma once
// The login screen: the user signs in with a saved or typed account and password, or starts one-key registration or
// a password reset by text message.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/account/core/AuthModel.h"
#include "ui/shell/UICheckButton.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

// The login screen: signs in with a saved account (the panel of the most recent eight) or with a typed
// user name, or the mobile number of a phone-registered account, and password, optionally hidden from
// buddies; leaving it signs in as a guest. It also starts the one-key registration by text message and the
// password reset by text message. It closes itself once the IM login is complete. While a login screen
// exists it, not the application delegate, reports failed logins. Main thread only.
class LoginViewController : public platform::ViewController,
                            public Kivo2NavigationHooks,
                            public UICheckButtonDelegate,
                            public platform::AlertViewDelegate,
                            private platform::TableViewDataSource,
                            private platform::TableViewDelegate {
 public:
  LoginViewController();
  ~LoginViewController() override;
  std::string className() const override { return "LoginViewController"; }
  static std::shared_ptr<LoginViewController> create() { return std::make_shared<LoginViewController>(); }

  void viewDidLoad() override;

  // Back button hidden and the swipe back refused.
  void setHideBackBtn(bool hide);
  bool hideBackBtn() const { return hideBackBtn_; }
  bool forbiddenRightSlidingBack() override { return hideBackBtn_; }
  // The back button leaves as a guest (the screen pops itself).
  bool willPerformPopAction() override;

  // ---- Actions.
  void onLoginPressed();
  void onLeftButtonPressed();
  void selectLoginUserButtonPressed();
  void selectLoginUserCloseButtonPressed();
  void onUserNameChanged();
  void onPasswordChanged();
  void finishAccountInput();
  void changeAccount();
  void didSelectedCheckBox(UICheckButton& checkBox, bool checked) override;
  void reportHideloginClickStat();

  // ---- Results.
  void handleLoginSucceeded();
  void handleAnonymousLoginSucceeded();
  void handleLoginEvent(const platform::Notification& notification);
  void handleLoginFailed(const platform::Notification& notification);
  void onLoginTimeout();

  // ---- One-key registration (1) and password reset (2) by text message.
  void onBtnRegisterNewUser();
  void onBtnGetBackPassword();
  void startGetSp();
  void onTimerSp();
  void onClientConfigAck(const platform::Notification& notification);
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  bool sendMessge(bool checkOnly);
  bool sendSMSToServer();
  void onPhoneUserRegisteredSMSSent();
  void onPhoneUserRegistered(const platform::Notification& notification);
  void onMyInfoChange();
  void switchToBBSView();

  // ---- State, for the layout and for tests.
  platform::TextField* userNameField() const { return userName_.get(); }
  platform::TextField* passwordField() const { return password_.get(); }
  UICheckButton* checkBox() const { return checkBox_.get(); }
  platform::View* selectUserPanel() const { return panel_.get(); }
  platform::TableView* selectUserTable() const { return table_.get(); }
  const std::optional<std::string>& hashedPassword() const { return hashedPassword_; }
  bool isOneKeyRegisting() const { return isOneKeyRegisting_; }
  int requestSpNumberType() const { return requestSpNumberType_; }
  platform::AlertView* shownAlert() const { return alert_.get(); }
  bool isLoginTimerRunning() const { return mTimeLogin_ && mTimeLogin_->isValid(); }
  bool isSpTimerRunning() const { return mTimeGetSpNumber_ && mTimeGetSpNumber_->isValid(); }

  static constexpr double kLoginTimeout = 15;
  static constexpr double kSpNumberTimeout = 30;
  static constexpr int kHideLoginCheckBoxTag = 1;
  static constexpr size_t kMaxListedAccounts = 8;
  // What the password field shows for a saved account's stored password.
  static constexpr const char* kStoredPasswordMask = "***************";
  static constexpr const char* kSelectUserCellIdentifier = "LoginSelectUserCellIdentifier";
  static constexpr const char* kHideLoginClickEvent = "0x10000868";
  static constexpr const char* kRegisterFailedTitle = "注册失败";

  // Outlets the layout connects.
  std::shared_ptr<platform::TextField> userName_;
  std::shared_ptr<platform::TextField> password_;
  std::shared_ptr<platform::Button> loginButton_;
  std::shared_ptr<platform::Button> registerButton_;
  std::shared_ptr<platform::Button> getBackPasswordButton_;
  std::shared_ptr<platform::Button> selectUserButton_;
  std::shared_ptr<UICheckButton> checkBox_;
  std::shared_ptr<platform::View> panel_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::Button> panelCloseButton_;

 private:
  // TableViewDataSource / TableViewDelegate of the saved-account panel.
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return true; }
  void commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& tableView,
                                                              const platform::IndexPath& indexPath) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView& tableView,
                                                                const platform::IndexPath& indexPath) override;

  void observeLoginSucceeded();
  void stopObservingLoginSucceeded();
  // The IM login's end, one turn after its notice: the screen closes once the own record has its IM id.
  void didCompleteImLogin();
  void startLoginTimer();
  void invalidateLoginTimer();
  void invalidateSpTimer();
  void postPreLogin();
  void updateHideLoginStatus(const std::string& username);
  void saveHideLoginStatus(const std::string& username);
  bool hideStatusOf(const std::string& username) const;
  void resignFields();
  void refreshAccountList();
  std::shared_ptr<LoggedInAccount> findPhoneAccountWithUserName(const std::string& text) const;
  void showAlert(std::shared_ptr<platform::AlertView> alert);
  void showRegisterFailedAlert();
  void beginOneKeyRoad(int type);
  static std::string displayName(const LoggedInAccount& account);

  std::shared_ptr<AuthModel> authModel_;
  std::optional<std::string> hashedPassword_;
  bool hideloginClickStatus_ = false;
  int requestSpNumberType_ = 0;
  bool isOneKeyRegisting_ = false;
  std::optional<std::string> tempUserName_;
  std::shared_ptr<platform::Timer> mTimeLogin_;
  std::shared_ptr<platform::Timer> mTimeGetSpNumber_;
  std::string mSMSDestNumber_;
  int queryUserPassAckresult_ = 0;
  AuthModel::AccountList accountList_;
  bool hideBackBtn_ = false;
  std::shared_ptr<platform::AlertView> alert_;
  int myInfoObserver_ = 0;          // the key of the "MyInfoChangeNotification" observation of the new account
  // The registration result screen this screen pushed; while it is on the stack above this screen, a
  // later IM login does not close this screen (that would take the result screen with it).
  std::weak_ptr<platform::ViewController> resultScreen_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
