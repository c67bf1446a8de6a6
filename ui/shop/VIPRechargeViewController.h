#pragma once
// The VIP purchase screen: the account and its Kv coin balance, the two pay types and the collapsible list
// of VIP offers read from the offer file on the VIP download host; the next step hands the chosen offer and
// pay type to the VIP confirmation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class VIPRechargeViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
 public:
  VIPRechargeViewController();
  ~VIPRechargeViewController() override;
  std::string className() const override { return "VIPRechargeViewController"; }
  void loadView() override;
  void viewDidLoad() override;

  // Reports how the screen was entered to the statistics.
  void setEnteranceType(uint32_t type);
  void onSureClicked();

  // The offers of an offer file (outside input), in document order: records with "name", "money",
  // "vipDays" and "vipId". An element lacking one of its four attributes is skipped.
  static std::vector<platform::Value::Dictionary> parserXML(const std::string& text);

  platform::Button* confirmButton() const { return confirmButton_.get(); }
  platform::TableView* tableView() const { return VIPRechargeView_.get(); }
  const std::string& balance() const { return balance_; }
  uint32_t payType() const { return payType_; }
  uint32_t payNumberSelectedIndex() const { return payNumberSelectedIndex_; }

  int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  std::string titleForHeaderInSection(platform::TableView& tableView, int section) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return 36; }
  float heightForHeaderInSection(platform::TableView&, int) override { return 30; }
  float heightForFooterInSection(platform::TableView&, int) override { return 0; }
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView&,
                                                              const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

 private:
  void downloadVIPInfo();
  void offerAnswer(int status, const std::string& body);
  std::string offerName(size_t index) const;

  std::vector<std::string> sectionTitleArray_;
  std::string balance_;
  std::vector<std::string> payArray_;
  uint32_t payType_ = 0;
  std::vector<platform::Value::Dictionary> VIPArray_;
  std::vector<platform::Value::Dictionary> testArray_;
  uint32_t payNumberSelectedIndex_ = 0;
  std::shared_ptr<platform::Button> confirmButton_;
  std::shared_ptr<platform::TableView> VIPRechargeView_;
};
