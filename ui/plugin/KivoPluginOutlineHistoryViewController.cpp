/*
 * Pages back through one plug-in's outlines, newest first. The outline set before the view loads
 * becomes the first row, and the last row's content id is the cursor for each query. A query hands
 * nothing back directly: the page arrives as a notification, which clears the loading flag,
 * appends the outlines and reloads the table. When the table then asks for its loading row again,
 * that row starts the next query, until a page ends the history.
 */
#include "ui/plugin/KivoPluginOutlineHistoryViewController.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/plugin/PluginModel.h"
#include "ui/plugin/KivoPluginOutlineViewController.h"
#include "ui/plugin/PluginListRows.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

constexpr const char* kLoadingRowIdentifier = "PluginHistoryLoadingRow";

}  // namespace

void KivoPluginOutlineHistoryViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* o) {
    // The address of the owner's tableView is handed on for the layout to fill in; an owner of
    // another class gives nullptr.
    auto* owner = dynamic_cast<KivoPluginOutlineHistoryViewController*>(o);
    return pluginOutlineListLayout(owner ? &owner->tableView : nullptr);
  });
}

KivoPluginOutlineHistoryViewController::KivoPluginOutlineHistoryViewController() : ViewController(kLayoutName) {
  registerLayouts();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kOutlineListChangedNotification,
      [this](const platform::Notification& n) { onPluginOutlineListChanged(n); });
}

KivoPluginOutlineHistoryViewController::~KivoPluginOutlineHistoryViewController() {
  // The observer's handler and the table both hold this screen as a bare pointer, so both links
  // are cut here; the table is a shared object and may outlive the screen.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableView) {
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
  }
}

void KivoPluginOutlineHistoryViewController::viewDidLoad() {
  platform::assertMainThread();
  calculateCell_ = KivoPluginOutlineItemViewCell::loadFromNib();
  // Must come before the load below, which takes its cursor from the last row and does nothing on
  // an empty list.
  if (localOutlineList_.empty() && outlineItem_) localOutlineList_.push_back(outlineItem_);
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle("查看历史消息");
  tableView->setDataSource(this);
  tableView->setDelegate(this);
  loadMoreLatestOutline();
}

void KivoPluginOutlineHistoryViewController::loadMoreLatestOutline() {
  platform::assertMainThread();
  if (isLoading_) return;
  auto model = AppModel::sharedObject().pluginModel();
  if (!model || !outlineItem_ || localOutlineList_.empty()) return;
  // Only the list-changed notification clears this, so the loading row can be built again in the
  // meantime without sending a second query for the same page.
  isLoading_ = true;
  model->queryOutLineList(outlineItem_->appId().value_or(0), localOutlineList_.back()->contentId().value_or(0),
                          kPageSize);
}

void KivoPluginOutlineHistoryViewController::onPluginOutlineListChanged(const platform::Notification& notification) {
  platform::assertMainThread();
  isLoading_ = false;
  std::vector<std::shared_ptr<PluginOutlineItem>> page;
  for (const auto& v : notification.userInfo[kOutlineChangedListKey].asArray())
    if (auto outline = std::dynamic_pointer_cast<PluginOutlineItem>(v.asObject())) page.push_back(outline);
  std::stable_sort(page.begin(), page.end(), [](const auto& a, const auto& b) {
    return a->contentId().value_or(0) > b->contentId().value_or(0);
  });
  hasMoreItem_ = !page.empty();
  for (const auto& outline : page) {
    // Read afresh for each outline, so content ids in the list go strictly down. If the last row
    // is 40, a page of 38 and 39 is sorted to 39, 38 and both are appended, while a page whose
    // highest id is 40 adds nothing. A missing id counts as 0.
    const int64_t last = localOutlineList_.empty() ? INT64_MAX : localOutlineList_.back()->contentId().value_or(0);
    if (outline->contentId().value_or(0) >= last) {
      // A page that comes back to rows already shown ends the history.
      hasMoreItem_ = false;
      break;
    }
    localOutlineList_.push_back(outline);
  }
  if (tableView) tableView->reloadData();
}

int KivoPluginOutlineHistoryViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  // The extra row is the loading row; it stays at the end even once the history has ended.
  return static_cast<int>(localOutlineList_.size()) + 1;
}

std::shared_ptr<platform::TableViewCell> KivoPluginOutlineHistoryViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  if (indexPath.row >= static_cast<int>(localOutlineList_.size())) {
    auto cell = pluginLoadingRow(table, kLoadingRowIdentifier, kLoadingRowHeight, hasMoreItem_);
    if (hasMoreItem_) loadMoreLatestOutline();
    return cell;
  }
  std::shared_ptr<platform::TableViewCell> cell =
      table.dequeueReusableCellWithIdentifier(KivoPluginOutlineItemViewCell::kReuseIdentifier);
  if (!cell) cell = KivoPluginOutlineItemViewCell::loadFromNib();
  if (auto* card = dynamic_cast<KivoPluginOutlineItemViewCell*>(cell.get()))
    card->setPlutOutlineItem(localOutlineList_[indexPath.row]);
  return cell ? cell : std::make_shared<platform::TableViewCell>();
}

float KivoPluginOutlineHistoryViewController::heightForRowAtIndexPath(platform::TableView&,
                                                                      const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  if (indexPath.row >= static_cast<int>(localOutlineList_.size())) return kLoadingRowHeight;
  // This card is never shown. It runs the same layout as the visible cards, so the measured height
  // fits what they draw.
  return calculateCell_ ? calculateCell_->layoutWithItem(*localOutlineList_[indexPath.row]) : 0;
}

void KivoPluginOutlineHistoryViewController::didSelectRowAtIndexPath(platform::TableView& table,
                                                                     const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  table.deselectRowAtIndexPath(indexPath, true);
  // The loading row has no outline behind it, so a tap there only loses its highlight.
  if (indexPath.row < static_cast<int>(localOutlineList_.size())) openPluginContent(localOutlineList_[indexPath.row]);
}
