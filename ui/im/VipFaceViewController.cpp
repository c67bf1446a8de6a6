/*
 * Lays out one category's faces in a scrolling grid and lets each cell run its own download. A
 * cell loads the face's picture, offers the download once that picture has arrived, then turns the
 * notifications of the face's HTTP task into a progress bar and a final mark. Whether a cell takes
 * touches doubles as the sign that its face is on offer, and the download-all button picks its
 * cells by it. Cells find their task by the face's database key, so they need no link to the
 * controller.
 */
#include "ui/im/VipFaceViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/VipFaceCatalogue.h"
#include "service/channel/VipFaceModel.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/storage/channel/VipFace.h"
#include "utils/files/FileUtils.h"

struct VipFaceListViewCellLayout {
  static std::shared_ptr<VipFaceListViewCell> build(std::shared_ptr<VipFaceModel> model) {
    auto cell = std::make_shared<VipFaceListViewCell>(std::move(model));
    cell->setFrame(platform::Rect(0, 0, 56, 70));
    cell->httpImageView_ = std::make_shared<HttpImageView>(platform::Rect(3, 0, 50, 50));
    cell->addSubview(cell->httpImageView_);
    cell->downloadingBk_ = std::make_shared<platform::ImageView>(platform::Rect(0, 56, 56, 8));
    cell->downloadingBk_->setImage(platform::imageNamed("vipface_download_bg"));
    // Starts with width 0 over the grey track at the same place; setProgress widens it.
    cell->progressImage_ = std::make_shared<platform::ImageView>(platform::Rect(0, 56, 0, 8));
    cell->progressImage_->setImage(platform::imageNamed("vipface_progress"));
    cell->downloadingJiantou_ = std::make_shared<platform::ImageView>(platform::Rect(40, 36, 16, 16));
    cell->downloadingJiantou_->setImage(platform::imageNamed("vipface_download_arrow"));
    // Shares the arrow's spot, as setProgress shows one of the two at a time.
    cell->downloaded_ = std::make_shared<platform::ImageView>(platform::Rect(40, 36, 16, 16));
    cell->downloaded_->setImage(platform::imageNamed("vipface_downloaded"));
    // Nothing is shown until the face's state is known; setVipFace or the picture's arrival
    // reveals what applies.
    for (auto* v : {cell->downloadingBk_.get(), cell->progressImage_.get(), cell->downloadingJiantou_.get(),
                    cell->downloaded_.get()})
      v->setHidden(true);
    cell->addSubview(cell->downloadingBk_);
    cell->addSubview(cell->progressImage_);
    cell->addSubview(cell->downloadingJiantou_);
    cell->addSubview(cell->downloaded_);
    cell->tapButton_ = std::make_shared<platform::Button>(platform::Rect(0, 0, 56, 70));
    // The button belongs to the cell, so its action holds a bare pointer; a shared one would make
    // a cycle and the cell would never be freed. The button covers the whole cell and is added
    // last, above the images.
    auto* raw = cell.get();
    cell->tapButton_->addTarget(raw, platform::Selector("onViewClicked:", [raw] { raw->onViewClicked(); }),
                                platform::ControlEventTouchUpInside);
    cell->addSubview(cell->tapButton_);
    return cell;
  }
};

void VipFaceListViewCell::registerLayouts() {}  // built in code with the model it follows

std::shared_ptr<VipFaceListViewCell> VipFaceListViewCell::loadFromNib(std::shared_ptr<VipFaceModel> model) {
  return VipFaceListViewCellLayout::build(std::move(model));
}

VipFaceListViewCell::VipFaceListViewCell(std::shared_ptr<VipFaceModel> model) : model_(std::move(model)) {}

// Notifications and the image view both call back through a bare pointer to this cell, so both
// links are cut here.
VipFaceListViewCell::~VipFaceListViewCell() {
  stopObserving();
  if (httpImageView_) httpImageView_->setDelegate(nullptr);
}

// Clearing the names makes a second call do nothing, so setVipFace and the destructor can both
// call it freely.
void VipFaceListViewCell::stopObserving() {
  for (const auto& name : observed_) platform::NotificationCenter::defaultCenter().removeObserver(this, name);
  observed_.clear();
}

// Drops the former face's notifications first, or its progress would move this face's bar. With a
// null face or no model the cell ends up following nothing and taking no touches.
void VipFaceListViewCell::setVipFace(const std::shared_ptr<VipFace>& face) {
  stopObserving();
  vipFace_ = face;
  // Set before the picture is requested, so a load that finishes at once still reaches
  // didHttpImageDownloaded.
  httpImageView_->setDelegate(this);
  // Touches stay off until the picture has arrived and the face proves to be on offer.
  setUserInteractionEnabled(false);
  if (!face || !model_) return;
  if (model_->isFaceDownloaded(*face)) {
    httpImageView_->setImage(platform::Image::imageWithContentsOfFile(model_->getVipFacePng(*face)));
    setProgress(100);
  } else {
    httpImageView_->setImageUrl(model_->getFacePngUrl(*face), "vipface_loading", false);
  }
  // The model must run the download under this same key, or neither notification reaches the cell.
  // Both are observed whatever the face's state, so a download begun before this cell was made is
  // followed too.
  const std::string task = face->keyInDatabase().value_or("");
  auto& center = platform::NotificationCenter::defaultCenter();
  const std::string done = HTTPCore::completedNotificationNameWithTaskName(task);
  const std::string progress = HTTPCore::progressNotificationNameWithTaskName(task);
  center.addObserver(this, done, [this](const platform::Notification& n) { onFileDownloaded(n.userInfo); });
  center.addObserver(this, progress, [this](const platform::Notification& n) { onFileDownloading(n.userInfo); });
  observed_ = {done, progress};
}

// Decides what the cell offers once its picture is there: nothing new for a downloaded face, the
// bar for one on its way, the arrow and touches for the rest.
void VipFaceListViewCell::didHttpImageDownloaded(HttpImageView&) {
  if (!vipFace_ || !model_) return;
  if (model_->isFaceDownloaded(*vipFace_)) return;  // already shows the downloaded mark
  if (model_->isFaceDownloading(*vipFace_)) {
    // The amount received so far is not known here; the next progress notification moves the bar
    // from 0 to its true place.
    setProgress(0);
    return;
  }
  progressImage_->setHidden(true);
  downloadingBk_->setHidden(false);
  downloadingJiantou_->setHidden(false);
  setUserInteractionEnabled(true);
}

void VipFaceListViewCell::onViewClicked() {
  if (!vipFace_ || !model_) return;
  model_->downloadFace(vipFace_);
  // Keeps a second tap, or the download-all button, from asking for the same face again.
  setUserInteractionEnabled(false);
  setProgress(0);
}

void VipFaceListViewCell::onFileDownloading(const platform::Value& info) {
  const int64_t received = info[kHTTPCoreKeyBytesReceivedSoFar].asInt(0);
  const int64_t expected = info[kHTTPCoreKeyExpectedDataLength].asInt(0);
  // Multiplies before dividing, in 64 bits, so the fraction is not lost: 1500 of 4000 bytes gives
  // 150000 / 4000 = 37. A missing or zero length leaves the bar as it is.
  if (expected != 0) setProgress(static_cast<int>(received * 100 / expected));
}

// The file on disk decides, not the notification alone: without a path, or with no file at it, the
// cell stays as it was.
void VipFaceListViewCell::onFileDownloaded(const platform::Value& info) {
  const std::string path = info[kHTTPCoreKeyDownloadPath].asString();
  if (!path.empty() && FileUtils::isFileExists(path)) setProgress(100);
}

// Each call first restores the arrow and hides the mark, so the value may also go down. The bar is
// a share of the cell's width: at 56 wide, 25 percent gives 14. Exactly 100 swaps the arrow for
// the mark.
void VipFaceListViewCell::setProgress(int percent) {
  downloadingBk_->setHidden(false);
  progressImage_->setHidden(false);
  downloadingJiantou_->setHidden(false);
  downloaded_->setHidden(true);
  auto f = progressImage_->frame();
  f.size.width = frame().width() * static_cast<float>(percent) / 100;
  progressImage_->setFrame(f);
  if (percent == 100) {
    downloadingJiantou_->setHidden(true);
    downloaded_->setHidden(false);
  }
}

VipFaceViewController::VipFaceViewController(std::shared_ptr<VipFaceModel> model,
                                             std::shared_ptr<VipFaceCategory> category)
    : model_(std::move(model)), vipFaceCategory_(std::move(category)) {}

void VipFaceViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  root->setBackgroundColor(platform::Color::whiteColor());
  scrollView_ = std::make_shared<platform::ScrollView>(root->bounds());
  scrollView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(scrollView_);
  // Not added to the view here; viewDidLoad places it in the navigation bar.
  downloadAllButton_ = std::make_shared<platform::Button>(platform::Rect(0, 0, 70, 30));
  downloadAllButton_->setTitle("全部下载", platform::ControlStateNormal);
  downloadAllButton_->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  downloadAllButton_->setTitleColor(platform::Color::rgba(0.2f, 0.45f, 0.85f), platform::ControlStateNormal);
  downloadAllButton_->addTarget(this, platform::Selector("onDownloadAllButtonPressed:", [this] { onDownloadAllButtonPressed(); }),
                                platform::ControlEventTouchUpInside);
  setView(root);
}

void VipFaceViewController::viewDidLoad() {
  navigationItem().title = vipFaceCategory_ ? vipFaceCategory_->name() : "";
  navigationItem().rightBarButtonItem = std::make_shared<platform::BarButtonItem>(downloadAllButton_);
  // Cells are 56 by 70 with gaps of 15, so the columns start at 25, 96, 167 and 238, and the rows
  // at 15, 100, 185 and so on.
  float x = 25, y = 15;
  int inRow = 0;
  if (vipFaceCategory_ && model_) {
    for (const auto& face : vipFaceCategory_->vipFaces()) {
      // Skipped before anything is counted, so a built-in or null face leaves no gap in the grid.
      if (!face || model_->isFaceBuildIn(*face)) continue;
      auto cell = VipFaceListViewCell::loadFromNib(model_);
      cell->setVipFace(face);
      const auto size = cell->frame().size;
      cell->setFrame(platform::Rect(x, y, size.width, size.height));
      scrollView_->addSubview(cell);
      cellArray_.push_back(cell);
      x += size.width + 15;
      if (++inRow == 4) {
        inRow = 0;
        x = 25;
        y += size.height + 15;
      }
    }
  }
  // y is the top of the row being filled. Five faces leave it at 100, so the content is 180 high
  // and the last row, ending at 170, scrolls fully into view.
  scrollView_->setContentSize(platform::Size{scrollView_->frame().width(), y + 80});
}

// Touches are on just for faces on offer, so cells that are done, downloading or still waiting for
// their picture are passed over.
void VipFaceViewController::onDownloadAllButtonPressed() {
  for (auto& cell : cellArray_)
    if (cell->isUserInteractionEnabled()) cell->onViewClicked();
}
