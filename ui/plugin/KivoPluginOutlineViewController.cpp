/*
 * Shows a plug-in's outlines with the oldest at the top and the newest at the bottom, and opens
 * the content page of the one tapped. Loading the view asks the model for a first page from the
 * latest outline and scrolls to its end. Pulling the table down lets the refresh header trigger a
 * load of older outlines, starting from the first row's content id. Each page is merged into one
 * list kept in ascending order, which is why the first row can serve as cursor. A data-clear
 * notification empties that list.
 */
#include "ui/plugin/KivoPluginOutlineViewController.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/plugin/PluginModel.h"
#include "ui/plugin/KivoPluginContentViewController.h"
#include "ui/plugin/PluginItemViewController.h"
#include "ui/plugin/PluginListRows.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

using platform::Rect;

namespace {

// Asked for at each use and not stored, so a call gets whatever model AppModel holds at that
// moment; it can be null, and the callers check.
std::shared_ptr<PluginModel> model() { return AppModel::sharedObject().pluginModel(); }

// An outline without a content id counts as 0 and so sorts ahead of those with positive ids.
bool ascending(const std::shared_ptr<PluginOutlineItem>& a, const std::shared_ptr<PluginOutlineItem>& b) {
  return a->contentId().value_or(0) < b->contentId().value_or(0);
}

}  // namespace

void KivoPluginOutlineViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* o) {
    auto* owner = dynamic_cast<KivoPluginOutlineViewController*>(o);
    return pluginOutlineListLayout(owner ? &owner->tableView : nullptr);
  });
}

KivoPluginOutlineViewController::KivoPluginOutlineViewController() : ViewController(kLayoutName) {
  registerLayouts();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kPluginItemDataClearNotification, [this](const platform::Notification&) { onPluginDateClear(); });
}

KivoPluginOutlineViewController::~KivoPluginOutlineViewController() {
  // The notification handler, the refresh header and the table all point back to this screen
  // without owning it, so each link is cut before the screen goes.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (refreshHeaderView_) refreshHeaderView_->setDelegate(nullptr);
  if (tableView) {
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
  }
}

void KivoPluginOutlineViewController::viewDidLoad() {
  platform::assertMainThread();
  const Rect table = tableView->frame();
  // The header is as tall as the table and ends where the first row begins: for a table 480 high
  // it spans -480 to 0, out of sight until the user pulls down.
  refreshHeaderView_ = std::make_shared<TavoRefreshTableHeaderView>(
      Rect(0, -table.height(), view()->bounds().width(), table.height()));
  refreshHeaderView_->setDelegate(this);
  refreshHeaderView_->setMTextReleaseToUpdate("");
  refreshHeaderView_->setMTextFetchingUpdate("");
  refreshHeaderView_->setMTextPullDownToUpdate("");
  tableView->addSubview(refreshHeaderView_);
  refreshHeaderView_->refreshLastUpdatedDate();
  calculateCell_ = KivoPluginOutlineItemViewCell::loadFromNib();
  tableView->setDataSource(this);
  tableView->setDelegate(this);

  auto m = model();
  std::shared_ptr<PluginItem> plugin =
      m && latestOutlineItem_ && latestOutlineItem_->appId() ? m->getPluginItem(*latestOutlineItem_->appId()) : nullptr;
  navigationItem().titleView =
      Kivo2NavigationTitleView::titleViewWithTitle(plugin ? plugin->name().value_or("") : std::string());
  rightButton_ = std::make_shared<platform::Button>(Rect(0, 0, 50, 40));
  rightButton_->setImage(platform::imageNamed("gerenshezhi.png"), platform::ControlStateNormal);
  rightButton_->setImage(platform::imageNamed("gerenshezhi_press.png"), platform::ControlStateHighlighted);
  rightButton_->addTarget(this, platform::Selector("onRightBarButtonClicked", [this] { onRightBarButtonClicked(); }),
                          platform::ControlEventTouchUpInside);
  navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(rightButton_);

  // The title view and right button are already in place by now; without a model or an app id the
  // screen simply stays without rows.
  if (!m || !latestOutlineItem_ || !latestOutlineItem_->appId()) return;
  // The callback holds the screen weakly, so a page that arrives after the screen is gone is
  // dropped and a pending load does not keep it alive.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  m->loadOutlineList(*latestOutlineItem_->appId(), latestOutlineItem_->contentId().value_or(0), true, kPageSize,
                     [weak](PluginModel::Outlines outlines) {
                       auto self = std::static_pointer_cast<KivoPluginOutlineViewController>(weak.lock());
                       // Leaving on an empty page also keeps the scroll below from asking for row
                       // -1.
                       if (!self || outlines.empty()) return;
                       self->addSorted(outlines);
                       // The table has to learn of the new rows before it can scroll to the last
                       // one.
                       self->tableView->reloadData();
                       self->tableView->scrollToRowAtIndexPath(
                           {0, static_cast<int>(self->localOutlineList_.size()) - 1},
                           platform::TableViewScrollPosition::Bottom, false);
                     });
}

// Merges a page by appending and sorting again: rows 31, 35 and a page of 28, 20 become 20, 28,
// 31, 35, so older outlines land above. Duplicates are not removed, so a page must not repeat
// outlines already in the list.
void KivoPluginOutlineViewController::addSorted(const std::vector<std::shared_ptr<PluginOutlineItem>>& outlines) {
  localOutlineList_.insert(localOutlineList_.end(), outlines.begin(), outlines.end());
  std::stable_sort(localOutlineList_.begin(), localOutlineList_.end(), ascending);
}

void KivoPluginOutlineViewController::onRightBarButtonClicked() {
  platform::assertMainThread();
  auto m = model();
  if (!m || !latestOutlineItem_ || !latestOutlineItem_->appId()) return;
  // Looked up again at the tap, as the plug-in found while loading the view is not kept; if the
  // model no longer has it, the tap does nothing.
  auto plugin = m->getPluginItem(*latestOutlineItem_->appId());
  if (!plugin) return;
  auto detail = std::make_shared<PluginItemViewController>();
  detail->setPluginItem(plugin);
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(detail, true);
}

void KivoPluginOutlineViewController::onPluginDateClear() {
  platform::assertMainThread();
  // With the list empty there is no cursor left, so a later pull ends at once in
  // loadMoreLatestOutline.
  localOutlineList_.clear();
  if (tableView) tableView->reloadData();
}

void KivoPluginOutlineViewController::tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView&) {
  platform::assertMainThread();
  std::weak_ptr<platform::Object> weak = weak_from_this();
  // Deferred to a later turn of the main queue, because loadMoreLatestOutline may tell the header
  // at once that loading has finished, and that would happen while the header is still inside this
  // call.
  platform::DispatchQueue::main()->async([weak] {
    if (auto self = std::static_pointer_cast<KivoPluginOutlineViewController>(weak.lock()))
      self->loadMoreLatestOutline();
  });
}

bool KivoPluginOutlineViewController::tavoRefreshTableHeaderDataSourceIsLoading(TavoRefreshTableHeaderView&) {
  platform::assertMainThread();
  return isLoading_;
}

void KivoPluginOutlineViewController::loadMoreLatestOutline() {
  platform::assertMainThread();
  // No word to the header is needed here, since the load already running will report the finish.
  if (isLoading_) return;
  auto m = model();
  if (localOutlineList_.empty() || !m) {
    // Nothing can be loaded, but the header has already begun its refresh and must still be told
    // that it is over. This is also the path of a pull made before the first page has arrived.
    refreshHeaderView_->tavoRefreshScrollViewDataSourceDidFinishedLoading(*tableView);
    return;
  }
  isLoading_ = true;
  // The front is the oldest outline only because addSorted keeps the list ascending.
  const auto& oldest = localOutlineList_.front();
  std::weak_ptr<platform::Object> weak = weak_from_this();
  m->loadOutlineList(oldest->appId().value_or(0), oldest->contentId().value_or(0), false, kPageSize,
                     [weak](PluginModel::Outlines outlines) {
                       auto self = std::static_pointer_cast<KivoPluginOutlineViewController>(weak.lock());
                       if (!self) return;
                       // Cleared before the header is told, because the header can ask this screen
                       // whether it is still loading. An empty page takes the same path, so the
                       // refresh ends then too.
                       self->isLoading_ = false;
                       self->addSorted(outlines);
                       self->refreshHeaderView_->tavoRefreshScrollViewDataSourceDidFinishedLoading(*self->tableView);
                       self->tableView->reloadData();
                     });
}

int KivoPluginOutlineViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(localOutlineList_.size());
}

std::shared_ptr<platform::TableViewCell> KivoPluginOutlineViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  std::shared_ptr<platform::TableViewCell> cell =
      table.dequeueReusableCellWithIdentifier(KivoPluginOutlineItemViewCell::kReuseIdentifier);
  if (!cell) cell = KivoPluginOutlineItemViewCell::loadFromNib();
  auto* card = dynamic_cast<KivoPluginOutlineItemViewCell*>(cell.get());
  if (card && indexPath.row < static_cast<int>(localOutlineList_.size()))
    card->setPlutOutlineItem(localOutlineList_[indexPath.row]);
  // The table always gets a cell, a blank one if the card's layout could not be loaded.
  return cell ? cell : std::make_shared<platform::TableViewCell>();
}

float KivoPluginOutlineViewController::heightForRowAtIndexPath(platform::TableView&,
                                                               const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // Without the measuring card, or for a row beyond the list, the height is 0.
  if (!calculateCell_ || indexPath.row >= static_cast<int>(localOutlineList_.size())) return 0;
  return calculateCell_->layoutWithItem(*localOutlineList_[indexPath.row]);
}

void KivoPluginOutlineViewController::didSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  table.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row < static_cast<int>(localOutlineList_.size())) openPluginContent(localOutlineList_[indexPath.row]);
}

void KivoPluginOutlineViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  // The table reports its scrolling to this screen as its delegate; the header learns of pulls
  // only through this call and the one for the end of dragging.
  if (refreshHeaderView_) refreshHeaderView_->tavoRefreshScrollViewDidScroll(scrollView);
}

void KivoPluginOutlineViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
  platform::assertMainThread();
  if (refreshHeaderView_) refreshHeaderView_->tavoRefreshScrollViewDidEndDragging(scrollView);
}

// Shared by this screen and the history screen. The content page receives the model as a weak
// pointer, so an open page does not keep it alive. Without a current navigator nothing opens.
void openPluginContent(const std::shared_ptr<PluginOutlineItem>& outline) {
  if (!outline) return;
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(std::make_shared<KivoPluginContentViewController>(outline, model()), true);
}
