#pragma once
// The two rows of the recharge screens: a row with a choice or expand mark at its right end, and the row
// that holds the field for an amount of the user's own.
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

class KNZhifuRechargeTypeCell : public platform::TableViewCell {
 public:
  explicit KNZhifuRechargeTypeCell(const std::string& reuseIdentifier);
  std::string className() const override { return "KNZhifuRechargeTypeCell"; }

  // Mark kinds; callers pass the row's section number.
  static constexpr uint32_t kChoiceMark = 1;
  static constexpr uint32_t kExpandMark = 2;
  // Kind 1: "cell_selected" / "cell_noselect"; kind 2: "cell_arrow_up" / "cell_arrow_down"; any other kind
  // leaves the mark as it is.
  void setSelectStatus(uint32_t kind, bool selected);
  void clearMark();
  // The image name the mark shows, "" for none.
  const std::string& markName() const { return markName_; }
  platform::ImageView* markView() const { return mark_.get(); }

 private:
  void showMark(const std::string& name);
  std::shared_ptr<platform::ImageView> mark_;
  std::string markName_;
};

class KNZhifuRechargeCustemPayCell : public platform::TableViewCell {
 public:
  explicit KNZhifuRechargeCustemPayCell(const std::string& reuseIdentifier);
  std::string className() const override { return "KNZhifuRechargeCustemPayCell"; }

  platform::TextField* customPayText() const { return field_.get(); }
  // Ends the field's editing when it is being edited.
  void gestureTouch();

 private:
  std::shared_ptr<platform::TextField> field_;
};
