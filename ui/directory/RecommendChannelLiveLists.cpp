/*
 * Fills the live-show tables: the hottest lives, the lives of one category and the newest of one
 * category. A refresh asks the shared LiveModel, and the answer comes back as a notification that
 * the list observes from setup() on; the handler replaces liveList_ and redraws the rows, which
 * cells and taps then read by index. In the hottest and category lists a cached answer only fills
 * the rows, while one from the network or a failure also ends the loading. Category lists need
 * their category set first, as they request nothing without one and drop answers for another.
 */
#include "ui/directory/RecommendChannelLiveLists.h"

#include "platform/core/Log.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/ResourceLoader.h"

using platform::Notification;
using platform::Value;

namespace {

// The mere presence of the error key counts, whatever its value is.
bool failed(const Value& info) { return info.has(kLiveRequestError); }
bool fromNetwork(const Value& info) { return info[kDataFrom].asString() == kDataFromNet; }
bool hasUserInfo(const Notification& n) { return n.userInfo.isDictionary(); }

}  // namespace

// Tries a reused cell first, then the layout, then a plain cell, so callers can use the result
// without a null check. The layouts are registered before the load that looks one up by name.
std::shared_ptr<RecommendChannelTableViewCell> dequeueLiveRow(platform::TableView& table) {
  auto cell = std::dynamic_pointer_cast<RecommendChannelTableViewCell>(
      table.dequeueReusableCellWithIdentifier(RecommendChannelTableViewCell::kIdentifier));
  if (cell) return cell;
  registerDirectoryLayouts();
  cell = platform::Layouts::first<RecommendChannelTableViewCell>(
      platform::Layouts::loadNibNamed(RecommendChannelTableViewCell::kIdentifier, nullptr));
  return cell ? cell : std::make_shared<RecommendChannelTableViewCell>();
}

// ---------------------------------------------------------------------------------------------------------

RecommendChannelLiveListBase::RecommendChannelLiveListBase(const platform::Rect& frame,
                                                           std::shared_ptr<LiveModel> model)
    : RecommendChannelTableView(frame), model_(std::move(model)) {}

// The handlers hold a bare `this`, so they must be gone from the notification centre before the
// list is; otherwise a later post would call into a destroyed object.
RecommendChannelLiveListBase::~RecommendChannelLiveListBase() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Registers under `this`, the key by which the destructor removes every handler at once.
void RecommendChannelLiveListBase::observe(const std::string& name,
                                           std::function<void(const Notification&)> handler) {
  platform::NotificationCenter::defaultCenter().addObserver(this, name, std::move(handler));
}

void RecommendChannelLiveListBase::reloadRows() {
  if (tableView()) tableView()->reloadData();
}

std::shared_ptr<platform::TableViewCell> RecommendChannelLiveListBase::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  auto cell = dequeueLiveRow(table);
  // A reused cell still carries the settings of its former row, so these are set again each time
  // and not only on creation.
  cell->selectionStyle = platform::TableViewCellSelectionStyle::Blue;
  cell->setLiveModel(model_.get());
  cell->setShowCatView(showsCategoryStrip());
  // The row is tested for being negative before the cast, since -1 as size_t would become a huge
  // index.
  if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < liveList_.size())
    cell->setLiveInfo(liveList_[indexPath.row]);
  return cell;
}

void RecommendChannelLiveListBase::didSelectRowAtIndexPath(platform::TableView& table,
                                                           const platform::IndexPath& indexPath) {
  RecommendChannelTableView::didSelectRowAtIndexPath(table, indexPath);
  // The base class hears of the tap in any case; only joining needs a row that still has a live
  // behind it.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= liveList_.size()) return;
  if (auto* navigator = ShellNavigator::current()) navigator->joinLiveChannel(liveList_[indexPath.row]);
}

// ---------------------------------------------------------------------------------------------------------
// Hottest.

void RecommendChannelTableHottestView::setup() {
  RecommendChannelLiveListBase::setup();
  observe(kHottestLiveRequestedNotification,
          [this](const Notification& n) { onHottestLiveLoaded(n); });
  // Rows drawn before the category list came name their categories once it is there.
  observe(kLiveCategoryRequestedNotification, [this](const Notification&) { reloadRows(); });
}

void RecommendChannelTableHottestView::refresh() { model_->requestHottestLive(1); }

// False while a page is loading and before there is a page controller, so no second page is asked
// for on top of a running one.
bool RecommendChannelTableHottestView::hasMore() {
  auto page = model_->hottestPageCtrl();
  return page && !page->isLoading() && page->hasMoreData();
}

void RecommendChannelTableHottestView::loadMore() {
  auto page = model_->hottestPageCtrl();
  if (page && !page->isLoading()) page->loadNextPage();
}

void RecommendChannelTableHottestView::onHottestLiveLoaded(const Notification& n) {
  if (!hasUserInfo(n)) return;
  const Value& info = n.userInfo;
  // A failure is handled before the category id is looked at, so an error that carries no id still
  // ends the loading. Only a reload by the user shows the message.
  if (failed(info)) {
    if (!autoReload_) MessageBox::error(kRefreshFailedText);
    stopLoading();
    // Rows already on screen survive a failed refresh. An empty list takes what the model still
    // holds, and the failure view appears only if that is empty too.
    if (liveList_.empty()) {
      takeLives(model_->hottestLives());
      reloadRows();
    }
    showFailureIfEmpty();
    return;
  }
  if (info[kLiveCategoryID].asInt() != kHottestLiveCategoryId) return;
  takeLives(model_->hottestLives());
  hideFailure();
  reloadRows();
  // After a cached answer the loading goes on, because the network's answer is still expected.
  if (fromNetwork(info)) {
    ResourceLoader::cleanCache();
    stopLoading();
    checkHasMore();
  }
}

// Builds the view on the first failure and keeps it for later ones. It borrows the layout of the
// empty list and puts the failure text into the labels directly below its root.
void RecommendChannelTableHottestView::showFailureIfEmpty() {
  auto* table = tableView();
  if (!table || !liveList_.empty()) return;
  if (!failure_) {
    registerDirectoryLayouts();
    failure_ = platform::Layouts::first<platform::View>(platform::Layouts::loadNibNamed(kEmptyLiveLayout, this));
    if (!failure_) return;
    for (const auto& v : failure_->subviews())
      if (auto* words = dynamic_cast<platform::Label*>(v.get())) words->setText(kLoadFailedText);
  }
  table->setTableHeaderView(failure_);
}

void RecommendChannelTableHottestView::hideFailure() {
  auto* table = tableView();
  // Takes the header away only if it is the failure view, so a different header stays in place.
  if (table && failure_ && table->tableHeaderView() == failure_.get()) table->setTableHeaderView(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Category lists.

void RecommendChannelCategoryListBase::setup() {
  RecommendChannelLiveListBase::setup();
  if (!empty_) {
    registerDirectoryLayouts();
    empty_ = platform::Layouts::first<platform::View>(platform::Layouts::loadNibNamed(kEmptyLiveLayout, this));
  }
}

// The order of the tests matters: the id is read only after the category and its id are known to
// exist. An answer that names no category is refused, so a late one for a category the user has
// left cannot fill the list.
bool RecommendChannelCategoryListBase::answersMyCategory(const Value& info) const {
  return liveCategory_ && liveCategory_->cateId() && info.has(kLiveCategoryID) &&
         info[kLiveCategoryID].asInt() == *liveCategory_->cateId();
}

// Undoes what checkEmpty() did for an empty category. Without this the table would stay deaf to
// touches after a change to the next one.
void RecommendChannelCategoryListBase::takeCategory(const std::shared_ptr<LiveCategory>& category) {
  if (empty_) empty_->setHidden(true);
  if (tableView()) tableView()->setUserInteractionEnabled(true);
  liveCategory_ = category;
}

// An empty list shows the empty view as its header and stops taking touches, so it cannot be
// pulled either, until lives arrive or takeCategory() sets a category.
void RecommendChannelCategoryListBase::checkEmpty() {
  auto* table = tableView();
  if (!table) return;
  if (!liveList_.empty()) {
    if (empty_) empty_->setHidden(true);
    table->setTableHeaderView(nullptr);
    table->setUserInteractionEnabled(true);
    return;
  }
  if (empty_) {
    empty_->setHidden(false);
    table->setTableHeaderView(empty_);
  }
  table->setUserInteractionEnabled(false);
}

void RecommendChannelTableTabView::setup() {
  RecommendChannelCategoryListBase::setup();
  observe(kCategoryLiveRequestedNotification, [this](const Notification& n) { onCategoryLiveLoaded(n); });
}

void RecommendChannelTableTabView::refresh() {
  logInfo(__func__, "Requesting live category data.");
  if (liveCategory_) model_->requestLiveByCategory(liveCategory_, 1);
}

bool RecommendChannelTableTabView::hasMore() {
  auto page = model_->liveCategoryPageCtrl();
  return page && !page->isLoading() && page->hasMoreData();
}

void RecommendChannelTableTabView::loadMore() {
  auto page = model_->liveCategoryPageCtrl();
  if (page && !page->isLoading()) page->loadNextPage();
}

// Only prepares the list; reloadWithLiveCategory() is the one that also starts loading.
void RecommendChannelTableTabView::setLiveCategory(const std::shared_ptr<LiveCategory>& category) {
  reset();
  takeCategory(category);
}

void RecommendChannelTableTabView::reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) {
  doneLoadingTableViewData();
  // The category has to be in place before autoReload(), because refresh() sends nothing without
  // one.
  takeCategory(category);
  autoReload();
}

void RecommendChannelTableTabView::onCategoryLiveLoaded(const Notification& n) {
  logInfo(__func__, "Got live category data: %s.", n.userInfo[kDataFrom].asString().c_str());
  if (!hasUserInfo(n)) return;
  const Value& info = n.userInfo;
  if (!answersMyCategory(info)) return;
  if (failed(info)) {
    takeLives(model_->categoryLives());
    reloadRows();
    if (!autoReload_) MessageBox::error(kRefreshFailedText);
    stopLoading();
    return;
  }
  takeLives(model_->categoryLives());
  reloadRows();
  // Emptiness is judged on the network's answer alone. An empty cache would otherwise show the
  // empty view and block the table while the real answer is on its way.
  if (fromNetwork(info)) {
    stopLoading();
    checkHasMore();
    checkEmpty();
  }
}

void RecommendChannelTableTabNewestView::setup() {
  RecommendChannelCategoryListBase::setup();
  observe(kNewStartLiveNotification, [this](const Notification& n) { onNewStartLiveLoaded(n); });
}

void RecommendChannelTableTabNewestView::refresh() {
  if (liveCategory_) model_->requestNewStartLive(liveCategory_);
}

void RecommendChannelTableTabNewestView::reset() {
  RecommendChannelCategoryListBase::reset();
  liveList_.clear();
  liveCategory_.reset();
  reloadRows();
}

void RecommendChannelTableTabNewestView::setLiveCategory(const std::shared_ptr<LiveCategory>& category) {
  // reset() here also drops the category, so it must come before takeCategory(); the other way
  // round the new category would be lost.
  reset();
  takeCategory(category);
}

void RecommendChannelTableTabNewestView::onNewStartLiveLoaded(const Notification& n) {
  if (!hasUserInfo(n) || !answersMyCategory(n.userInfo)) return;
  const Value& info = n.userInfo;
  // The lives come from the notification itself and not from the model, so the old rows go first,
  // even on a failure. Entries that are not LiveInfo objects are skipped.
  liveList_.clear();
  for (const auto& v : info[kLiveData].asArray())
    if (auto live = std::dynamic_pointer_cast<LiveInfo>(v.asObject())) liveList_.push_back(live);
  reloadRows();
  if (failed(info)) {
    if (!autoReload_) MessageBox::error(kRefreshFailedText);
    stopLoading();
    return;
  }
  // This list has no further pages and does not look at the source: any answer for its category
  // ends the loading.
  stopLoading();
  checkEmpty();
}
