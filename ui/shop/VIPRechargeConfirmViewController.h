#pragma once
// The VIP purchase confirmation: the account, the membership duration and the pay method; confirming
// places the VIP order and opens the gateway's pay page in the in-app browser.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/shop/ShopProductInfo.h"

class VIPPaymodel;

// Posted by the confirmation right after it places an order (sender: the screen, no user info).
inline constexpr const char* kUserVipRefreshNotification = "UserVipRefreshNotification";

class VIPRechargeConfirmViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate {
 public:
  VIPRechargeConfirmViewController(std::shared_ptr<ShopProductInfo> product, uint32_t payType);
  ~VIPRechargeConfirmViewController() override;
  std::string className() const override { return "VIPRechargeConfirmViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void onConfirm();

  platform::Button* confirmButton() const { return confirmButton_.get(); }
  const std::shared_ptr<ShopProductInfo>& product() const { return product_; }

  int numberOfRowsInSection(platform::TableView&, int) override { return 3; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 36; }
  float heightForFooterInSection(platform::TableView&, int) override { return 0; }

 private:
  std::shared_ptr<ShopProductInfo> product_;
  uint32_t payType_;
  std::vector<std::string> payMethodNames_{"支付宝", "银联支付"};
  std::shared_ptr<VIPPaymodel> model_;
  std::shared_ptr<platform::Button> confirmButton_;
  std::shared_ptr<platform::TableView> table_;
};
