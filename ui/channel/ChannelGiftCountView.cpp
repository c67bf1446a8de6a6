/*
 * Shows a short table of gift counts and reports the tapped one to a delegate. The constructor
 * picks the counts, sizes the view to them and then loads the table, which reads its rows back
 * through the data source methods. Counts and texts sit in two vectors with matching indexes in
 * ascending order, and both row callbacks reverse the row number with the same formula.
 */
#include "ui/channel/ChannelGiftCountView.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "service/shop/GiftConfigModel.h"
#include "ui/channel/ChannelGiftLayouts.h"

// The counts must stay in ascending order, since initGiftConfig stops at the first one that is
// large enough.
const std::vector<std::pair<int, std::string>>& ChannelGiftCountView::countTable() {
  static const std::vector<std::pair<int, std::string>> table = {
      {1, "1  一心一意"},     {10, "10  十全十美"},   {30, "30     想你..."},  {66, "66 一切顺利"},
      {188, "188    要抱抱"}, {520, "520    我爱你"}, {1314, "1314 一生一世"},
  };
  return table;
}

ChannelGiftCountView::ChannelGiftCountView(int giftType, GiftConfigModel* giftConfig)
    : giftConfig_(giftConfig) {
  registerChannelGiftLayouts();
  // Has to run before setFrame, whose height follows from the number of entries: 4 of them give 4
  // * 30.5 + 19 = 141.
  initGiftConfig(giftType);
  setFrame(
      platform::Rect(0, 0, kWidth, static_cast<float>(giftCountNums_.size()) * kRowHeight + kExtraHeight));
  // Loading with this as the owner connects scrollView, so the table can be set up only after it.
  platform::Layouts::loadNibNamed("GiftCountTableView", this);
  if (scrollView) {
    scrollView->setFrame(bounds());
    scrollView->rowHeight = kRowHeight;
    scrollView->setDataSource(this);
    scrollView->setDelegate(this);
    addSubview(scrollView);
    scrollView->reloadData();
  }
}

ChannelGiftCountView::~ChannelGiftCountView() {
  if (scrollView) {
    scrollView->setDataSource(nullptr);
    scrollView->setDelegate(nullptr);
  }
}

// An entry is added before the test, so the first count to reach the maximum is included: a
// maximum of 66 gives 1, 10, 30 and 66, and 100 adds 188. Without a giftConfig the maximum is 1,
// which leaves one row. A call after construction changes just the vectors, so the caller must
// also resize the view and reload the table.
void ChannelGiftCountView::initGiftConfig(int giftType) {
  const int most = giftConfig_ ? giftConfig_->maxGiftCountWithGiftType(giftType) : 1;
  giftCountNums_.clear();
  giftCountDescs_.clear();
  for (const auto& [count, text] : countTable()) {
    giftCountNums_.push_back(count);
    giftCountDescs_.push_back(text);
    if (count >= most) break;
  }
}

int ChannelGiftCountView::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(giftCountNums_.size());
}

std::shared_ptr<platform::TableViewCell> ChannelGiftCountView::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  static const std::string kReuse = "GiftCountCell";
  auto cell = tableView.dequeueReusableCellWithIdentifier(kReuse);
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kReuse);
    cell->setBackgroundColor(platform::Color::clear());
    cell->setBackgroundView(std::make_shared<platform::ImageView>(platform::imageNamed(kRowImage)));
    cell->selectionStyle = platform::TableViewCellSelectionStyle::Gray;
    cell->textLabel()->setTextAlignment(platform::TextAlignment::Center);
    cell->textLabel()->setFont(platform::Font::systemFontOfSize(15));
    cell->textLabel()->setTextColor(platform::Color::whiteColor());
    cell->textLabel()->setBackgroundColor(platform::Color::clear());
  }
  const int n = static_cast<int>(giftCountDescs_.size());
  const int entry = n - indexPath.row - 1;  // the largest first
  cell->textLabel()->setText(entry >= 0 && entry < n ? giftCountDescs_[entry] : std::string());
  return cell;
}

void ChannelGiftCountView::didSelectRowAtIndexPath(platform::TableView&,
                                                   const platform::IndexPath& indexPath) {
  const int n = static_cast<int>(giftCountNums_.size());
  // Must match the formula in cellForRowAtIndexPath, or a tap would report another count than the
  // row shows. With 4 entries, row 0 is entry 3 and reports 66.
  const int entry = n - indexPath.row - 1;
  if (entry < 0 || entry >= n) return;
  if (delegate_) delegate_->giftCountChosed(giftCountNums_[entry]);
}
