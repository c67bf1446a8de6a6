#pragma once
// The SMS recharge: the phone-number screen and the confirmation, which asks the gateway for the charge
// message, shows it in an alert and opens the SMS composer with it; when the composer closes, the flow
// goes back to the screen that opened the recharge.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/SmsComposer.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

class RechargeSMSPhoneInputViewController : public platform::ViewController {
 public:
  explicit RechargeSMSPhoneInputViewController(uint32_t rechargeMoney);
  std::string className() const override { return "RechargeSMSPhoneInputViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void onSureClicked();

  uint32_t rechargeMoney() const { return rechargeMoney_; }
  platform::TextField* rechargeNumberInput() const { return rechargeNumberInput_.get(); }
  platform::Button* confirmButton() const { return confirmButton_.get(); }

 private:
  uint32_t rechargeMoney_;
  std::shared_ptr<platform::Button> confirmButton_;
  std::shared_ptr<platform::Label> rechargeTip_;
  std::shared_ptr<platform::TextField> rechargeNumberInput_;
  std::shared_ptr<platform::Label> supportTip_;
};

class RechargeSMSConfirmViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public platform::AlertViewDelegate,
                                         public platform::SmsComposerDelegate {
 public:
  RechargeSMSConfirmViewController(std::string phoneNumber, uint32_t payLimit);
  ~RechargeSMSConfirmViewController() override;
  std::string className() const override { return "RechargeSMSConfirmViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;
  void onSureClicked();
  void sendSMS();

  platform::Button* confirmButton() const { return confirmButton_.get(); }
  platform::AlertView* confirmAlert() const { return confirmAlert_.get(); }
  platform::SmsComposer* messageComposer() const { return messageComposer_.get(); }

  int numberOfRowsInSection(platform::TableView&, int) override { return 5; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 36; }
  float heightForHeaderInSection(platform::TableView&, int) override { return 30; }
  float heightForFooterInSection(platform::TableView&, int) override { return 0; }
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void messageComposeViewController(platform::SmsComposer& composer, platform::MessageComposeResult result) override;

 private:
  std::string phoneNumber_;
  uint32_t payLimit_;
  std::shared_ptr<platform::Button> confirmButton_;
  std::shared_ptr<platform::TableView> confirmTableView_;
  std::string smsContent_, smsDes_, smsTel_;
  std::shared_ptr<platform::AlertView> confirmAlert_;
  std::shared_ptr<platform::SmsComposer> messageComposer_;
};
