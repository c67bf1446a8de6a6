/*
 * Shows the live categories in a table and tells the delegate which one is chosen. Requests go to
 * the model, and the answer comes back as a notification that replaces liveCategoryList_, the copy
 * behind the rows, the index lookups and the total. Two remembered ids steer selection:
 * lastSelectId_ keeps a refresh from reporting the same category twice, while userSelectId_ lets a
 * refresh find the row the user tapped.
 */
#include "ui/directory/LiveCategoryViewController.h"

#include <cstdio>

#include "platform/core/Log.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextMetrics.h"
#include "service/statistics/StatisticModel.h"
#include "ui/directory/DirectoryLayouts.h"

using platform::IndexPath;

// Cells are reused, so the hidden state is written both ways on each call; otherwise a row could
// inherit the count badge of the category it showed before.
void LiveCategoryTableViewCell::setCategoryName(const std::string& name, std::optional<int64_t> count) {
  if (categoryNameLabel) {
    const platform::Font font = platform::Font::fontWithName("Arial", kNameFontSize);
    categoryNameLabel->setFont(font);
    categoryNameLabel->setText(name);
    platform::Rect f = categoryNameLabel->frame();
    f.origin.y = 0;
    // The label is made exactly as wide as its text, measured in the same font that was just set
    // on it.
    f.size.width = platform::TextMetrics::current().sizeOfText(name, font).width;
    categoryNameLabel->setFrame(f);
  }
  if (countLabel) countLabel->setHidden(!count);
  if (countBackground) countBackground->setHidden(!count);
  if (count && countLabel) countLabel->setText(std::to_string(static_cast<int32_t>(*count)));
}

LiveCategoryViewController::LiveCategoryViewController(std::shared_ptr<LiveModel> model) : model_(std::move(model)) {}

LiveCategoryViewController::~LiveCategoryViewController() {
  // The observer block captures this, so it must be gone before the object is. The table is shared
  // and could outlive the controller, hence its two pointers are cleared as well.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableView) {
    tableView->setDelegate(nullptr);
    tableView->setDataSource(nullptr);
  }
}

void LiveCategoryViewController::loadView() {
  // Comes before the base class loads the view, so the layouts are already registered by then.
  registerDirectoryLayouts();
  ViewController::loadView();
}

void LiveCategoryViewController::viewDidLoad() {
  if (tableView) {
    tableView->setDataSource(this);
    tableView->setDelegate(this);
  }
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kLiveCategoryRequestedNotification, [this](const platform::Notification& n) { OnLiveCategoryLoaded(n); });
  // Requested only after the observer is in place, so even an answer posted during this call is
  // received.
  model_->requestLiveCategory();
}

void LiveCategoryViewController::viewDidUnload() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LiveCategoryViewController::viewWillShow() { model_->requestLiveCategory(); }

bool LiveCategoryViewController::showsCount(std::optional<int64_t> cateId) {
  // A category without an id is looked up as -1, which is not in the list, so its count is shown.
  switch (cateId.value_or(-1)) {
    case 100: case 1000: case 1007: case 1008: case 1009: case 1010: case 1012: return false;
    default: return true;
  }
}

void LiveCategoryViewController::selectCategory(const std::shared_ptr<LiveCategory>& category, bool forced) {
  if (!category) return;
  const int64_t id = category->cateId().value_or(0);
  // If category 100 was reported last, a refresh that selects it again stays silent, while a tap
  // passes forced and reports it again. A missing id counts as 0.
  if (id == lastSelectId_ && !forced) return;
  // Stored before the delegate is called, so an unforced selection of the same category from
  // inside the callback stops at the check above.
  lastSelectId_ = id;
  if (delegate_) delegate_->liveCategoryViewControllerDidSelectLiveCategory(*this, category);
}

std::shared_ptr<LiveCategory> LiveCategoryViewController::categoryByIndex(int index) const {
  // The negative test must come before the cast, which would turn -1 into a huge unsigned value.
  if (index < 0 || static_cast<size_t>(index) >= liveCategoryList_.size()) return nullptr;
  return liveCategoryList_[index];
}

int64_t LiveCategoryViewController::getCategoryIndex(std::optional<int64_t> cateId) const {
  // An absent id finds nothing, even if a category also lacks one, because two empty optionals
  // would otherwise compare as equal. With duplicate ids the first row wins.
  for (size_t i = 0; i < liveCategoryList_.size(); ++i)
    if (cateId && liveCategoryList_[i]->cateId() == cateId) return static_cast<int64_t>(i);
  return kNotFound;
}

int64_t LiveCategoryViewController::getLiveCount() const {
  int64_t total = 0;
  // Adds up all categories, including those whose rows hide their count; a missing count adds 0.
  for (const auto& c : liveCategoryList_) total += static_cast<int32_t>(c->liveCount().value_or(0));
  return total;
}

void LiveCategoryViewController::setUserCount(int count) {
  char text[64];
  std::snprintf(text, sizeof text, "共 %d 个直播", count);
  if (userCountLabel) userCountLabel->setText(text);
}

void LiveCategoryViewController::OnLiveCategoryLoaded(const platform::Notification& n) {
  if (!n.userInfo.isDictionary()) return;
  const auto& list = model_->liveCategorys();
  // An empty answer leaves the previous rows, total and selection as they were.
  if (!list || list->empty()) {
    logInfo(__func__, "%s", kEmptyListLog);
    return;
  }
  liveCategoryList_ = *list;
  // The table must reload before a row is selected below, since the row number refers to the new
  // list.
  if (tableView) tableView->reloadData();
  setUserCount(static_cast<int>(getLiveCount()));
  int row = 0;
  const int64_t index = getCategoryIndex(userSelectId_);
  // With no tapped category, or one that has left the list, the first category is reported and row
  // 0 highlighted. If the tapped one is now at index 3, row 3 is highlighted and the delegate is
  // not called from here.
  if (!userSelectId_ || index == kNotFound) {
    selectCategory(liveCategoryList_.front(), false);
  } else {
    row = static_cast<int>(index);
  }
  if (tableView)
    tableView->selectRowAtIndexPath(IndexPath::forRow(row, 0), true, platform::TableViewScrollPosition::Bottom);
}

std::shared_ptr<platform::TableViewCell> LiveCategoryViewController::cellForRowAtIndexPath(
    platform::TableView& table, const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<LiveCategoryTableViewCell>(
      table.dequeueReusableCellWithIdentifier(LiveCategoryTableViewCell::kIdentifier));
  if (!cell) {
    registerDirectoryLayouts();
    cell = platform::Layouts::first<LiveCategoryTableViewCell>(
        platform::Layouts::loadNibNamed(LiveCategoryTableViewCell::kIdentifier, nullptr));
  }
  auto category = categoryByIndex(indexPath.row);
  // The table needs a cell for every row, so a layout that yields none is replaced by a blank
  // cell.
  if (!cell) return std::make_shared<platform::TableViewCell>();
  cell->selectionStyle = platform::TableViewCellSelectionStyle::Gray;
  if (category) {
    cell->setCategoryName(category->cateName().value_or(""),
                          showsCount(category->cateId()) ? category->liveCount() : std::nullopt);
  }
  return cell;
}

void LiveCategoryViewController::didSelectRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
  auto category = categoryByIndex(indexPath.row);
  if (!category) return;
  StatisticModel::sharedObject().openLiveCategoryContents(static_cast<int32_t>(category->cateId().value_or(0)));
  selectCategory(category, true);
  // Remembered by id and not by row, so the choice survives a refresh that reorders the list.
  userSelectId_ = category->cateId();
}
