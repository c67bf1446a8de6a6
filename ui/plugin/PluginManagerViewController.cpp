/*
 * Shows the plug-in directory as a grouped table with the enabled plug-ins first and the others
 * after them. The model's list is split into two vectors, and the table's callbacks read those
 * vectors, so they must be rebuilt before each reload. A subscription notification triggers that
 * rebuild from construction until destruction, even while no view is loaded. A tap hands the
 * model's own item to a new detail screen, whose changes come back through the same notification.
 */
#include "ui/plugin/PluginManagerViewController.h"

#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/plugin/PluginModel.h"
#include "ui/plugin/PluginItemViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kRootHeight = 480 - 20 - 44;
constexpr float kLogoSize = 40;

}  // namespace

PluginItemViewCell::PluginItemViewCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

void PluginItemViewCell::registerLayouts() {
  // Layouts are registered under a global name, so a repeated call ends here. That lets
  // loadFromNib call this each time.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto cell = std::make_shared<PluginItemViewCell>();
    cell->setFrame(Rect(0, 0, kWidth, PluginManagerViewController::kRowHeight));
    // The logo is centred in the 56 point row: (56 - 40) / 2 = 8 points above and below. It ends
    // at x 52, and the title starts 12 points later at 64 and runs to 304.
    cell->logoImageView = std::make_shared<PluginHttpImageView>(
        Rect(12, (PluginManagerViewController::kRowHeight - kLogoSize) / 2, kLogoSize, kLogoSize));
    cell->contentView()->addSubview(cell->logoImageView);
    cell->titleLabel = std::make_shared<platform::Label>(Rect(64, 16, kWidth - 80, 24));
    cell->titleLabel->setFont(platform::Font::systemFontOfSize(16));
    cell->contentView()->addSubview(cell->titleLabel);
    return platform::Layouts::Objects{cell};
  });
}

std::shared_ptr<PluginItemViewCell> PluginItemViewCell::loadFromNib() {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, nullptr);
  // Gives null both for an empty layout and for a first object of another type, so callers have to
  // check the result.
  return objects.empty() ? nullptr : std::dynamic_pointer_cast<PluginItemViewCell>(objects.front());
}

void PluginManagerViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* o) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kRootHeight));
    root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    auto table = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::Grouped);
    table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(table);
    // The outlet is set only when the layout is loaded for this controller. With another owner or
    // none, the table lives on through the root alone.
    if (auto* owner = dynamic_cast<PluginManagerViewController*>(o)) owner->tableView = table;
    return platform::Layouts::Objects{root};
  });
}

PluginManagerViewController::PluginManagerViewController() : ViewController(kLayoutName) {
  registerLayouts();
  // Observing starts here and not in viewDidLoad, so a change can arrive before the table exists.
  // This is why onPluginListChanged tests tableView.
  platform::NotificationCenter::defaultCenter().addObserver(this, kPluginSubscribeChangedNotification,
                                                            [this](const platform::Notification&) {
                                                              onPluginListChanged();
                                                            });
}

PluginManagerViewController::~PluginManagerViewController() {
  // The observer's lambda holds a bare this, so it has to be gone before the object is.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The table is shared with the view tree and may outlive this controller. Clearing both raw
  // pointers keeps it from calling back into a destroyed object.
  if (tableView) {
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
  }
}

void PluginManagerViewController::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle("插件管理");
  tableView->setDataSource(this);
  tableView->setDelegate(this);
  loadDataFormModel();
  tableView->reloadData();
}

void PluginManagerViewController::loadDataFormModel() {
  platform::assertMainThread();
  // Both lists are emptied before the model is looked up, so without a model the screen shows two
  // empty groups and not stale rows.
  pluginList_.clear();
  stopedPluginList_.clear();
  auto model = AppModel::sharedObject().pluginModel();
  if (!model) return;
  // One pass keeps the directory order within each group: enabled 7 and 8 with stopped 9 give {7,
  // 8} and {9}. The pointers are shared with the model, not copies of the items.
  for (const auto& item : model->pluginList()) (item->isScribed() ? pluginList_ : stopedPluginList_).push_back(item);
}

void PluginManagerViewController::onPluginListChanged() {
  platform::assertMainThread();
  loadDataFormModel();
  if (tableView) tableView->reloadData();
}

const std::vector<std::shared_ptr<PluginItem>>* PluginManagerViewController::listOf(int section) const {
  // Any section other than 0 and 1 gives null, which the callers treat as an empty list.
  return section == 0 ? &pluginList_ : section == 1 ? &stopedPluginList_ : nullptr;
}

int PluginManagerViewController::numberOfSectionsInTableView(platform::TableView&) {
  platform::assertMainThread();
  return 2;
}

int PluginManagerViewController::numberOfRowsInSection(platform::TableView&, int section) {
  platform::assertMainThread();
  const auto* list = listOf(section);
  return list ? static_cast<int>(list->size()) : 0;
}

std::string PluginManagerViewController::titleForHeaderInSection(platform::TableView&, int section) {
  platform::assertMainThread();
  return section == 0 ? "已经启用的插件" : section == 1 ? "未启用的插件" : "";
}

float PluginManagerViewController::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) {
  platform::assertMainThread();
  return kRowHeight;
}

std::shared_ptr<platform::TableViewCell> PluginManagerViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  // A reused cell still carries the logo and name of its former row, so both are set again below.
  std::shared_ptr<platform::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(PluginItemViewCell::kReuseIdentifier);
  if (!cell) cell = PluginItemViewCell::loadFromNib();
  auto* row = dynamic_cast<PluginItemViewCell*>(cell.get());
  if (!row) return std::make_shared<platform::TableViewCell>();
  const auto* list = listOf(indexPath.section);
  // An index path outside the current list gets the cell unfilled, which avoids reading past the
  // end of the vector.
  if (!list || indexPath.row < 0 || indexPath.row >= static_cast<int>(list->size())) return cell;
  const auto& item = (*list)[indexPath.row];
  auto& logo = *row->logoImageView;
  // Half the width as radius makes the square logo a circle, 40 / 2 = 20. The clipping below is
  // what cuts the picture to it.
  logo.layer().cornerRadius = logo.frame().width() / 2;
  logo.setClipsToBounds(true);
  logo.setImageUrl(item->logoUrl(), item->appId(), PluginHttpImageView::kImageTypeLogo);
  row->titleLabel->setText(item->name().value_or(""));
  return cell;
}

void PluginManagerViewController::didSelectRowAtIndexPath(platform::TableView& table,
                                                          const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // Done before the range check, so the highlight goes away even when the row opens nothing.
  table.deselectRowAtIndexPath(indexPath, true);
  const auto* list = listOf(indexPath.section);
  if (!list || indexPath.row < 0 || indexPath.row >= static_cast<int>(list->size())) return;
  auto detail = std::make_shared<PluginItemViewController>();
  detail->setPluginItem((*list)[indexPath.row]);
  // Without a current navigator the new screen is simply released when this method returns.
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(detail, true);
}
