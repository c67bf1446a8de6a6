#pragma once
// The drop-down list of the room's gift picker where the user chooses how many of the chosen gift to send.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class GiftConfigModel;

class ChannelGiftCountViewDelegate {
 public:
  virtual ~ChannelGiftCountViewDelegate() = default;
  virtual void giftCountChosed(int /*count*/) {}
};

// The short list of counts the gift picker offers for a gift: the fixed counts up to the first that
// reaches the gift's largest count, the largest first. Its table comes from the layout resource
// "GiftCountTableView".
class ChannelGiftCountView : public platform::View,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate {
 public:
  static constexpr float kWidth = 123;
  static constexpr float kRowHeight = 30.5f;
  static constexpr float kExtraHeight = 19;
  static constexpr const char* kRowImage = "bg_giftcount_mid.png";

  // The fixed counts and their row texts, in order.
  static const std::vector<std::pair<int, std::string>>& countTable();

  ChannelGiftCountView(int giftType, GiftConfigModel* giftConfig);
  ~ChannelGiftCountView() override;
  std::string className() const override { return "ChannelGiftCountView"; }

  void initGiftConfig(int giftType);
  ChannelGiftCountViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ChannelGiftCountViewDelegate* delegate) { delegate_ = delegate; }
  const std::vector<int>& giftCountNums() const { return giftCountNums_; }
  const std::vector<std::string>& giftCountDescs() const { return giftCountDescs_; }

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  // Outlet connected by the layout.
  std::shared_ptr<platform::TableView> scrollView;

 private:
  GiftConfigModel* giftConfig_;
  ChannelGiftCountViewDelegate* delegate_ = nullptr;
  std::vector<std::string> giftCountDescs_;
  std::vector<int> giftCountNums_;
};
