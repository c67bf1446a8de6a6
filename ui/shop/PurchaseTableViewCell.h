#pragma once
// A row of a list of coin offers: the coin amount, the price and a get button. The cell is always 290
// points wide and centred in the view that holds it.
// No offer list shows it yet; it stays as the finished row of such a list.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class PurchaseTableViewCellProtocol {
 public:
  virtual ~PurchaseTableViewCellProtocol() = default;
  // The get button of the row at `index` was tapped.
  virtual void onClick(uint32_t index) = 0;
};

class PurchaseTableViewCell : public platform::TableViewCell {
 public:
  static constexpr float kWidth = 290;

  explicit PurchaseTableViewCell(const std::string& reuseIdentifier);
  std::string className() const override { return "PurchaseTableViewCell"; }

  void setKvBi(const std::string& text);
  // The price; the label shows "¥ %@".
  void setPay(const std::string& price);
  void setIndex(uint32_t index) { index_ = index; }
  uint32_t index() const { return index_; }
  PurchaseTableViewCellProtocol* delegate() const { return delegate_; }
  void setDelegate(PurchaseTableViewCellProtocol* delegate) { delegate_ = delegate; }
  void onClick();

  platform::Label* kvbiLabel() const { return kvbiLabel_.get(); }
  platform::Label* payLabel() const { return payLabel_.get(); }
  platform::Button* buyButton() const { return buyButton_.get(); }

  // Every frame keeps its y and height and becomes 290 wide, centred in the holding view; the table's
  // own placements are corrected when the cell is laid out.
  void setFrame(const platform::Rect& frame);
  void layoutSubviews() override;

 private:
  platform::Rect centred(const platform::Rect& frame) const;
  std::shared_ptr<platform::Label> kvbiLabel_;
  std::shared_ptr<platform::Label> payLabel_;
  std::shared_ptr<platform::Button> buyButton_;
  uint32_t index_ = 0;
  PurchaseTableViewCellProtocol* delegate_ = nullptr;
};
