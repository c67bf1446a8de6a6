/*
 * Runs the refresh and paging cycles that concrete lists plug their requests into. A pull, or
 * autoReload() through an animated scroll to -65, reaches the header, whose trigger calls
 * reloadTableViewDataSource() and so the refresh() hook. The cycle ends through stopLoading(),
 * reset() or the time-out. Paging is armed by checkHasMore(), after which scrolling near the end
 * calls loadMore() once until loading ends. Ending either cycle clears hasMore_, so checkHasMore()
 * has to run again before another page can load.
 */
#include "ui/directory/RecommendChannelTableView.h"

#include <algorithm>

#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "service/link/NetworkInfo.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/widgets/MessageBox.h"

using platform::Point;
using platform::Rect;

namespace {
// The name lets doneLoadingTableViewData() cancel the pending time-out alone, without touching
// other delayed calls of the same list.
constexpr const char* kCheckRefreshTimeout = "checkRefreshTimeout";
constexpr const char* kDoneLoadingTableViewData = "doneLoadingTableViewData";
}  // namespace

std::string directoryLocalized(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

void RecommendChannelTableViewLoadMoreView::setLoading(bool loading) {
  platform::assertMainThread();
  loading_ = loading;
  if (!spinner) return;
  if (loading) spinner->startAnimating();
  else spinner->stopAnimating();
}

RecommendChannelTableView::RecommendChannelTableView(const Rect& frame) : View(frame) {}

RecommendChannelTableView::~RecommendChannelTableView() {
  // Pending delayed calls capture this, and the header and table were given it as a plain pointer
  // while others may still own them, so these links are cut before the list goes.
  platform::RunLoop::main().cancelPerforms(this);
  if (refreshHeaderView_) refreshHeaderView_->setDelegate(nullptr);
  if (tableView_) {
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
  }
}

void RecommendChannelTableView::makeTable() {
  // A table that is already set is kept. This has to run before setup(), which builds the header
  // only when there is a table.
  if (tableView_) return;
  auto table = std::make_shared<platform::TableView>(bounds());
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  setTableView(table);
  addSubview(table);
}

void RecommendChannelTableView::setTableView(std::shared_ptr<platform::TableView> table) {
  platform::assertMainThread();
  tableView_ = std::move(table);
  if (!tableView_) return;
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
}

void RecommendChannelTableView::setup() {
  platform::assertMainThread();
  registerDirectoryLayouts();
  setClipsToBounds(true);
  if (tableView_) {
    tableView_->scrollsToTop = true;
    const float h = tableView_->frame().size.height;
    // The header is as tall as the table and ends at y 0: for a table 480 high it spans -480 to 0,
    // out of view until the content is pulled down.
    refreshHeaderView_ = std::make_shared<TavoRefreshTableHeaderView>(Rect(0, -h, bounds().size.width, h));
    refreshHeaderView_->setDelegate(this);
    tableView_->addSubview(refreshHeaderView_);
    tableView_->separatorColor = platform::Color::clear();
  }
  loadMoreView_ = platform::Layouts::first<RecommendChannelTableViewLoadMoreView>(
      platform::Layouts::loadNibNamed(kLoadMoreLayout, this));
  reloading_ = false;
  hasMore_ = false;
}

void RecommendChannelTableView::reloadTableViewDataSource() {
  platform::assertMainThread();
  reloading_ = true;
  refresh();
  platform::RunLoop::main().performAfter(this, platform::Selector(kCheckRefreshTimeout, [this] { checkRefreshTimeout(); }),
                                         kRefreshTimeoutSeconds);
}

void RecommendChannelTableView::autoReload() {
  platform::assertMainThread();
  autoReload_ = true;
  if (delegate_) delegate_->tableViewDidPanned(*this, -1);
  viewFrashData();
  lastReloadTime_ = platform::Date::now();
}

// Only autoReload() stamps the time, so a pull by hand does not postpone the next automatic
// refresh. The first call, and the first after reset(), refresh at once. With 30 s, a call exactly
// 30 s later does nothing, as the gap must be larger.
void RecommendChannelTableView::reloadWithTimeInterval(double seconds) {
  platform::assertMainThread();
  if (!lastReloadTime_) {
    autoReload();
    return;
  }
  if (platform::Date::now().timeIntervalSince1970() - lastReloadTime_->timeIntervalSince1970() > seconds) autoReload();
}

void RecommendChannelTableView::viewFrashData() {
  platform::assertMainThread();
  if (tableView_) tableView_->setContentOffset(Point{0, -kRefreshOffset}, true);
  lastPanPointY_ = -kRefreshOffset;
}

// Replays a drag and its release to the header at the offset where a scroll animation ended: -65
// after viewFrashData(), 0 after backToTop(). The header decides from that whether to trigger a
// refresh, so autoReload() sends no request itself.
void RecommendChannelTableView::doneManualRefresh() {
  platform::assertMainThread();
  if (!tableView_ || !refreshHeaderView_) return;
  refreshHeaderView_->tavoRefreshScrollViewDidScroll(*tableView_);
  refreshHeaderView_->tavoRefreshScrollViewDidEndDragging(*tableView_);
}

void RecommendChannelTableView::doneLoadingTableViewData() {
  platform::assertMainThread();
  reloading_ = false;
  platform::RunLoop::main().cancelPerforms(this, kCheckRefreshTimeout);
  if (refreshHeaderView_ && tableView_) refreshHeaderView_->tavoRefreshScrollViewDataSourceDidFinishedLoading(*tableView_);
}

// Does nothing once the refresh has ended. refreshTimedOut() runs while reloading_ is still true,
// because stopLoading() clears it only after a delay of 0.4 s.
void RecommendChannelTableView::checkRefreshTimeout() {
  platform::assertMainThread();
  if (!reloading_) return;
  if (NetworkInfo::sharedObject().networkState() != kNetworkStateNotReachable) MessageBox::error(kServerFailedText);
  else MessageBox::error(directoryLocalized("NetWorkIsPoor"));
  stopLoading();
  refreshTimedOut();
}

void RecommendChannelTableView::endLoading(bool doneAtOnce) {
  if (loadMoreView_) loadMoreView_->setLoading(false);
  if (doneAtOnce) {
    doneLoadingTableViewData();
  } else {
    platform::RunLoop::main().performAfter(
        this, platform::Selector(kDoneLoadingTableViewData, [this] { doneLoadingTableViewData(); }),
        kDoneLoadingDelaySeconds);
  }
  if (tableView_) {
    auto table = tableView_;
    platform::Animations::animateWithDuration(kInsetAnimationSeconds,
                                              [table] { table->setContentInset(platform::EdgeInsets{}); });
  }
  lastPanPointY_ = 0;
  hasMore_ = false;
  removeFooterView();
  autoReload_ = false;
}

void RecommendChannelTableView::stopLoading() {
  platform::assertMainThread();
  endLoading(false);
}

void RecommendChannelTableView::reset() {
  platform::assertMainThread();
  endLoading(true);
  lastReloadTime_.reset();
}

// Call this after the table has its new rows, since the footer is placed from contentSize. The
// hook's answer is stored, and scrolling then reads the stored value instead of asking again.
void RecommendChannelTableView::checkHasMore() {
  platform::assertMainThread();
  hasMore_ = hasMore();
  if (hasMore_) setFooterView();
  else removeFooterView();
}

void RecommendChannelTableView::setFooterView() {
  platform::assertMainThread();
  if (!loadMoreView_ || !tableView_) return;
  Rect f = loadMoreView_->frame();
  // Content 2000 high puts the footer at 2000; content 300 high in a table of 480 puts it at 480,
  // just below the visible part.
  f.origin = Point{0, std::max(tableView_->contentSize().height, tableView_->frame().size.height)};
  loadMoreView_->setFrame(f);
  if (!loadMoreView_->superview()) tableView_->addSubview(loadMoreView_);
}

void RecommendChannelTableView::removeFooterView() {
  platform::assertMainThread();
  if (loadMoreView_ && loadMoreView_->superview()) loadMoreView_->removeFromSuperview();
}

void RecommendChannelTableView::backToTop() {
  platform::assertMainThread();
  if (tableView_) tableView_->setContentOffset(Point{tableView_->contentOffset().x, 0}, true);
  lastPanPointY_ = 0;
}

void RecommendChannelTableView::layoutSubviews() {
  platform::assertMainThread();
  if (tableView_) tableView_->setFrame(bounds());
}

std::shared_ptr<platform::TableViewCell> RecommendChannelTableView::cellForRowAtIndexPath(platform::TableView&,
                                                                                         const platform::IndexPath&) {
  platform::assertMainThread();
  return std::make_shared<platform::TableViewCell>();
}

void RecommendChannelTableView::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                        const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  tableView.deselectRowAtIndexPath(indexPath, false);
}

void RecommendChannelTableView::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  lastPanPointY_ = scrollView.contentOffset().y;
  autoReload_ = false;
}

void RecommendChannelTableView::scrollViewDidScroll(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  if (refreshHeaderView_) refreshHeaderView_->tavoRefreshScrollViewDidScroll(scrollView);
  const float y = scrollView.contentOffset().y;
  // Only movement under the finger is reported, not coasting or animated scrolling. Going from 100
  // to 130 reports 30, and then back to 90 reports -40.
  if (scrollView.isTracking() && scrollView.isDragging()) {
    if (delegate_ && y != 0) delegate_->tableViewDidPanned(*this, y - lastPanPointY_);
    lastPanPointY_ = y;
  }
  // With content 2000 high in a frame of 480, paging starts past y 1520. Content 300 high gives a
  // limit of -180, so a short list asks for its next page on nearly any scroll.
  if (hasMore_ && loadMoreView_ && y > scrollView.contentSize().height - frame().size.height &&
      !loadMoreView_->loading()) {
    // Set before loadMore() so the scroll events that follow do not ask for the same page again;
    // endLoading() clears it.
    loadMoreView_->setLoading(true);
    const float bottom = loadMoreView_->frame().size.height;
    platform::ScrollView* table = &scrollView;
    platform::Animations::animateWithDuration(kInsetAnimationSeconds,
                                              [table, bottom] { table->setContentInset(platform::EdgeInsets{0, 0, bottom, 0}); });
    loadMore();
  }
}

void RecommendChannelTableView::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
  platform::assertMainThread();
  if (refreshHeaderView_) refreshHeaderView_->tavoRefreshScrollViewDidEndDragging(scrollView);
}

void RecommendChannelTableView::scrollViewDidEndScrollingAnimation(platform::ScrollView&) {
  platform::assertMainThread();
  doneManualRefresh();
}
