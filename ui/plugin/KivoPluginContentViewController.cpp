#include "ui/plugin/KivoPluginContentViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"
#include "service/plugin/PluginModel.h"
#include "ui/plugin/PluginListRows.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/ImageViewerController.h"
#include "utils/files/FileUtils.h"

using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kRootHeight = 480 - 20 - 44;
constexpr float kInnerWidth = kWidth - 20;
constexpr const char* kLoadingRowIdentifier = "PluginContentLoadingRow";

std::shared_ptr<platform::TextView> textView(float y) {
  auto v = std::make_shared<platform::TextView>(Rect(10, y, kInnerWidth, 40));
  v->editable = false;
  v->setUserInteractionEnabled(false);
  v->font = platform::Font::systemFontOfSize(15);
  v->setBackgroundColor(platform::Color::clear());
  return v;
}

}  // namespace

KivoPluginContentItemCell::KivoPluginContentItemCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

void KivoPluginContentItemCell::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto cell = std::make_shared<KivoPluginContentItemCell>();
    cell->setFrame(Rect(0, 0, kWidth, 300));
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->preTextView = textView(10);
    cell->contentView()->addSubview(cell->preTextView);
    cell->contentImageView = std::make_shared<PluginHttpImageView>(Rect(10, 60, kInnerWidth, 200));
    cell->contentImageView->setContentMode(platform::ContentMode::ScaleAspectFit);
    cell->contentView()->addSubview(cell->contentImageView);
    cell->postTextView = textView(270);
    cell->contentView()->addSubview(cell->postTextView);
    return platform::Layouts::Objects{cell};
  });
}

std::shared_ptr<KivoPluginContentItemCell> KivoPluginContentItemCell::loadFromNib() {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, nullptr);
  return objects.empty() ? nullptr : std::dynamic_pointer_cast<KivoPluginContentItemCell>(objects.front());
}

std::string KivoPluginContentItemCell::imagePath(int64_t appId) const {
  if (!contentItem || !contentItem->imageUrl()) return {};
  return PluginHttpImageView::imageFilePath(*contentItem->imageUrl(), appId, PluginHttpImageView::kImageTypeContent);
}

float KivoPluginContentItemCell::relayoutCell(int64_t appId) {
  float position = kGap;
  if (!contentItem) return position;
  auto place = [&](platform::TextView& v, const std::optional<std::string>& text) {
    if (!text) {
      v.setHidden(true);
      return;
    }
    v.setText(*text);
    Rect f = v.frame();
    f.origin.y = position;
    v.setFrame(f);
    f.size.height = v.textContentSize().height;
    v.setFrame(f);
    v.setHidden(false);
    position += f.height() + kGap;
  };
  place(*preTextView, contentItem->preText());
  if (contentItem->imageUrl()) {
    Rect f = contentImageView->frame();
    float height = kUnknownPictureHeight;
    const std::string path = imagePath(appId);
    if (FileUtils::isFileExists(path)) {
      const auto size = platform::Image::pixelSizeOfFile(path);
      if (size && size->width > 0 && size->height > 0)
        height = static_cast<float>(size->height) * f.width() / static_cast<float>(size->width);
    }
    f.origin.y = position;
    f.size.height = height;
    contentImageView->setFrame(f);
    contentImageView->setHidden(false);
    position += height + kGap;
  } else {
    contentImageView->setHidden(true);
  }
  place(*postTextView, contentItem->postText());
  return position;
}

void KivoPluginContentItemCell::loadImage(int64_t appId) {
  if (contentItem && contentItem->imageUrl())
    contentImageView->setImageUrl(contentItem->imageUrl(), appId, PluginHttpImageView::kImageTypeContent);
}

void KivoPluginContentViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* o) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kRootHeight));
    root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    auto table = std::make_shared<platform::TableView>(root->bounds());
    table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(table);
    if (auto* owner = dynamic_cast<KivoPluginContentViewController*>(o)) owner->tableView = table;
    return platform::Layouts::Objects{root};
  });
}

KivoPluginContentViewController::KivoPluginContentViewController(std::shared_ptr<PluginOutlineItem> outline,
                                                                 std::weak_ptr<PluginModel> model)
    : ViewController(kLayoutName), outlineItem_(std::move(outline)), model_(std::move(model)) {
  registerLayouts();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kContentsChangedNotification, [this](const platform::Notification& n) { onContentListChanged(n); });
}

KivoPluginContentViewController::~KivoPluginContentViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  for (const auto& weak : pictureViews_)
    if (auto v = weak.lock()) v->setDelegate(nullptr);
  if (tableView) {
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
  }
}

void KivoPluginContentViewController::viewDidLoad() {
  calculateHeightCell_ = KivoPluginContentItemCell::loadFromNib();
  navigationItem().titleView =
      Kivo2NavigationTitleView::titleViewWithTitle(outlineItem_ ? outlineItem_->title().value_or("") : std::string());
  tableView->setDataSource(this);
  tableView->setDelegate(this);
  loadMoreContentItems();
}

void KivoPluginContentViewController::loadMoreContentItems() {
  if (isLoading_) return;
  auto model = model_.lock();
  if (!model || !outlineItem_) return;
  isLoading_ = true;
  const int64_t contentId = outlineItem_->contentId().value_or(0);
  const int64_t start = contentList_.empty() ? -1 : contentList_.back()->itemId().value_or(0);
  std::weak_ptr<platform::Object> weak = weak_from_this();
  model->loadContentList(contentId, start, kPageSize, [weak, contentId, start](PluginModel::Items items) {
    auto self = std::static_pointer_cast<KivoPluginContentViewController>(weak.lock());
    if (!self) return;
    if (items.empty()) {
      // Nothing more stored: the web service's page; the load runs until it arrives.
      if (auto m = self->model_.lock()) m->queryContentList(contentId, start, kPageSize);
      return;
    }
    self->uniqueAddContentItemList(items);
    self->tableView->reloadData();
    self->isLoading_ = false;
  });
}

void KivoPluginContentViewController::uniqueAddContentItemList(
    const std::vector<std::shared_ptr<PluginContentItem>>& items) {
  for (const auto& item : items) {
    for (const auto& held : contentList_)
      if (held->isEqual(item.get())) return;
    contentList_.push_back(item);
  }
}

void KivoPluginContentViewController::onContentListChanged(const platform::Notification& notification) {
  std::vector<std::shared_ptr<PluginContentItem>> items;
  for (const auto& v : notification.userInfo[kContentItemChangeListKey].asArray())
    if (auto item = std::dynamic_pointer_cast<PluginContentItem>(v.asObject())) items.push_back(item);
  hasMoreItem_ = !items.empty();
  uniqueAddContentItemList(items);
  if (tableView) tableView->reloadData();
  isLoading_ = false;
}

int KivoPluginContentViewController::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(contentList_.size()) + 1;
}

std::shared_ptr<platform::TableViewCell> KivoPluginContentViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  if (indexPath.row >= static_cast<int>(contentList_.size())) {
    auto cell = pluginLoadingRow(table, kLoadingRowIdentifier, kLoadingRowHeight, hasMoreItem_);
    if (hasMoreItem_) loadMoreContentItems();
    return cell;
  }
  std::shared_ptr<platform::TableViewCell> cell =
      table.dequeueReusableCellWithIdentifier(KivoPluginContentItemCell::kReuseIdentifier);
  if (!cell) {
    auto made = KivoPluginContentItemCell::loadFromNib();
    if (!made) return std::make_shared<platform::TableViewCell>();
    made->contentImageView->setDelegate(this);
    pictureViews_.push_back(made->contentImageView);
    cell = made;
  }
  if (auto* row = dynamic_cast<KivoPluginContentItemCell*>(cell.get())) {
    row->setContentItem(contentList_[indexPath.row]);
    row->relayoutCell(appId());
    row->loadImage(appId());
  }
  return cell;
}

float KivoPluginContentViewController::heightForRowAtIndexPath(platform::TableView&,
                                                               const platform::IndexPath& indexPath) {
  if (indexPath.row >= static_cast<int>(contentList_.size()) || !calculateHeightCell_) return kLoadingRowHeight;
  calculateHeightCell_->setContentItem(contentList_[indexPath.row]);
  return calculateHeightCell_->relayoutCell(appId());
}

void KivoPluginContentViewController::didSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, false);
  if (indexPath.row >= static_cast<int>(contentList_.size()) || !calculateHeightCell_) return;
  calculateHeightCell_->setContentItem(contentList_[indexPath.row]);
  const std::string path = calculateHeightCell_->imagePath(appId());
  auto image = path.empty() ? nullptr : platform::Image::imageWithContentsOfFile(path);
  if (!image) return;
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(ImageViewerController::initWithImage(image), true);
}

void KivoPluginContentViewController::onImageLoad(PluginHttpImageView&, bool isInCache) {
  if (!isInCache && tableView) tableView->reloadData();
}
