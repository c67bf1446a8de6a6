#pragma once
// The coin recharge screen: the account and its Kv coin balance, the three pay types (Alipay, UnionPay,
// SMS charge) and the amount (a gateway product, an amount of the user's own, or a fixed SMS amount), and
// the next step: the confirmation for Alipay and UnionPay, the phone-number screen for SMS.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/shop/ShopProductInfo.h"

class KNZhifuRechargeCustemPayCell;

class KNZhiFuBaoRechargeViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public platform::TextFieldDelegate {
 public:
  enum PayType : uint32_t { kAlipay = 0, kUnionPay = 1, kSms = 2 };
  static constexpr uint32_t kMaxAmount = 2000;

  KNZhiFuBaoRechargeViewController();
  ~KNZhiFuBaoRechargeViewController() override;
  std::string className() const override { return "KNZhiFuBaoRechargeViewController"; }
  static void registerLayouts();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Outlets and actions of the layout.
  platform::TableView* myTableView() const { return myTableView_.get(); }
  void setMyTableView(std::shared_ptr<platform::TableView> table) { myTableView_ = std::move(table); }
  platform::Button* rechargeButton() const { return rechargeButton_.get(); }
  void setRechargeButton(std::shared_ptr<platform::Button> button) { rechargeButton_ = std::move(button); }
  void onRechargeButtonPressed();

  const std::string& balance() const { return balance_; }
  void setBalance(std::string balance) { balance_ = std::move(balance); }
  void changeContent(const std::string& text) { customPayNumber_ = text; }

  uint32_t payType() const { return payType_; }
  uint32_t payNumberSelectedIndex() const { return payNumberSelectedIndex_; }
  bool isCheckCustomPay() const { return isCheckCustomPay_; }
  const std::vector<std::string>& titleForSections() const { return titleForSections_; }
  const std::shared_ptr<ShopProductInfo>& currentProductInfo() const { return currentProductInfo_; }
  // The amount text of a row of the amount section.
  std::string getPayDescribe(int row) const;
  void backgroundClick();

  // Table.
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  std::string titleForHeaderInSection(platform::TableView& tableView, int section) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 36; }
  float heightForHeaderInSection(platform::TableView& tableView, int section) override;
  float heightForFooterInSection(platform::TableView&, int) override { return 0; }
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& tableView,
                                                              const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  // Field.
  void textFieldDidBeginEditing(platform::TextField& field) override;

 private:
  bool isSms() const { return payType_ == kSms; }
  size_t amountRowCount() const;
  void didSelectedMSMRecharge();
  void didSelectedNormalRecharge(int row);
  void reloadTable();
  void showCustomPaySection();
  void hideCustomPaySection();
  void updateRechargeButton();
  void keyboardWillShow(const platform::Value& info);
  void keyboardWillHide(const platform::Value& info);
  void alert(const std::string& message);

  std::vector<std::string> payArray_;
  std::vector<uint32_t> SMSChargeArray_;
  std::vector<uint32_t> tempSMSChargeArray_;
  std::vector<std::shared_ptr<ShopProductInfo>> productList_;
  std::vector<std::shared_ptr<ShopProductInfo>> allProductList_;
  std::shared_ptr<ShopProductInfo> currentProductInfo_;
  uint32_t payType_ = kAlipay;
  uint32_t payNumberSelectedIndex_ = 0;
  int sectionNumber_ = 3;
  std::vector<std::string> titleForSections_;
  std::string customPayNumber_;
  bool isCheckCustomPay_ = false;
  bool productsArrived_ = false;
  platform::TextField* textField_ = nullptr;  // the custom cell's field while it is edited
  std::shared_ptr<KNZhifuRechargeCustemPayCell> customCell_;
  std::string balance_;
  std::shared_ptr<platform::Button> rechargeButton_;
  std::shared_ptr<platform::TableView> myTableView_;
  std::shared_ptr<platform::AlertView> alert_;
};

// Makes the coin recharge screen for the screens that open it.
class KNRechargeFactory {
 public:
  static std::shared_ptr<platform::ViewController> createRechargeViewCtrl();
};
