#pragma once
// The second step of a Kv coin recharge by Alipay or UnionPay: the account, the amount and the pay method,
// and the confirm button that asks the gateway for a pay page and opens it in the in-app browser. The
// gateway's answer is awaited behind the waiting overlay for 30 one-second ticks; a later answer is still
// handled.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/shop/ShopProductInfo.h"

class KNZhiFuBaoRechargeConfirmViewController : public platform::ViewController,
                                                public platform::TableViewDataSource,
                                                public platform::TableViewDelegate {
 public:
  static constexpr double kWaitTick = 1.0;
  static constexpr float kWaitLimit = 30;

  // `customMoney` is the amount of the user's own in yuan, 0 when a product was chosen.
  KNZhiFuBaoRechargeConfirmViewController(std::shared_ptr<ShopProductInfo> product, uint32_t customMoney,
                                          uint32_t payType);
  ~KNZhiFuBaoRechargeConfirmViewController() override;
  std::string className() const override { return "KNZhiFuBaoRechargeConfirmViewController"; }
  static void registerLayouts();

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  const std::shared_ptr<ShopProductInfo>& pro() const { return pro_; }
  void setPro(std::shared_ptr<ShopProductInfo> product) { pro_ = std::move(product); }
  platform::TableView* myTableView() const { return myTableView_.get(); }
  void setMyTableView(std::shared_ptr<platform::TableView> table) { myTableView_ = std::move(table); }
  platform::Button* confirmButton() const { return confirmButton_.get(); }
  void setConfirmButton(std::shared_ptr<platform::Button> button) { confirmButton_ = std::move(button); }
  void onConfirmButtonPressed();
  void onLeftButtonPressed();
  float webWaitTime() const { return webWaitTime_; }

  int numberOfRowsInSection(platform::TableView&, int) override { return 3; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 36; }
  float heightForHeaderInSection(platform::TableView&, int) override { return 20; }
  float heightForFooterInSection(platform::TableView&, int) override { return 0; }
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView&,
                                                              const platform::IndexPath& indexPath) override;

 private:
  void handleWaitTimer();
  void stopWaiting();

  std::shared_ptr<ShopProductInfo> pro_;
  uint32_t customMoney_ = 0;
  uint32_t payType_ = 0;
  float webWaitTime_ = 0;
  std::shared_ptr<platform::Button> confirmButton_;
  std::shared_ptr<platform::TableView> myTableView_;
};
