#pragma once
// The contact-matching settings: the user switches phone-book matching of his bound number on or off and opens the
// phone-book friends list.
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

// The contact-matching settings: whether matching is on for the bound number (the unbind panel, with the
// number) or off (the bind panel); switching it off (the preference "0"; the number stays bound), the
// binding that switches it on, and the phone-book friends list. The state known on the phone shows first;
// the answers of the bound-number and preference queries correct it. From the layout
// "BindContactsViewController".
class BindContactsViewController : public platform::ViewController, public platform::AlertViewDelegate {
 public:
  static constexpr double kDisableTimeoutSeconds = 30;
  static constexpr int kBindAlertTag = 0;
  static constexpr int kUnbindAlertTag = 1;

  BindContactsViewController();
  ~BindContactsViewController() override;
  std::string className() const override { return "BindContactsViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void onBindButtonClicked();
  void onUnbindButtonClicked();
  void onOpenContactsButtonClicked();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void onQueryBindMobileAck(const platform::Notification& notification);
  void onGetUserPreferResult(const platform::Notification& notification);
  void onSetUserPreferResult(const platform::Notification& notification);
  void onSetPhonebookEnableTimeout();
  void phonebookMatchDisable();
  void startTimer();
  void stopTimer();
  void exit();

  bool isUnbindPanelShown() const { return unbindView && !unbindView->isHidden(); }
  bool isBindPanelShown() const { return bindView && !bindView->isHidden(); }

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> mobileLabel;
  std::shared_ptr<platform::View> unbindView;
  std::shared_ptr<platform::Button> unbindButton;
  std::shared_ptr<platform::Button> bindButton;
  std::shared_ptr<platform::Button> openContactsButton;
  std::shared_ptr<platform::View> bindView;

 private:
  void showUnbindPanel(const std::string& number);
  void showBindPanel();
  void showKnownState();
  void askPreference();
  void showAlert(int tag, const std::string& title, const std::string& message, const std::string& other);

  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<platform::AlertView> alert_;
};
