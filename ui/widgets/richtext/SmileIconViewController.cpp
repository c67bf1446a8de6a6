/*
 * Lays smiley buttons and VIP face pages side by side in one paging scroll view. The smiley
 * buttons are all built in reloadPages, while a VIP page is made by showPage when it is first
 * reached and then kept in vipPages_ under its VIP page number. VIP pages get their items from the
 * panel through the delegate calls, where faceAt turns an item index into a face of the shared
 * model. Delete mode changes the item count, so switching it goes together with reloadVipPages,
 * which keeps pages, content size and page control in step.
 */
#include "ui/widgets/richtext/SmileIconViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ViewController.h"
#include "service/channel/VipFaceModel.h"
#include "ui/widgets/KivoPageControl.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "utils/files/FileUtils.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

// A seventh of 320 is about 45.7 points and a third of 120 is 40, so 21 cells fill a page.
constexpr float kSmileyCellWidth = SmileIconViewController::kWidth / SmileIconViewController::kColumns;
constexpr float kSmileyCellHeight = SmileIconViewController::kPageHeight / SmileIconViewController::kRows;

// Borrowed from the shared provider and possibly null, so callers check it and fetch it anew
// instead of storing it.
VipFaceModel* faceModel() { return RichTextProviders::sharedObject().vipFaceModel().get(); }

}  // namespace

void SmileIconViewController::registerLayouts() {
  VipFaceItem::registerLayouts();
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    return platform::Layouts::Objects{std::make_shared<SmileIconViewController>()};
  });
}

std::shared_ptr<SmileIconViewController> SmileIconViewController::load() {
  registerLayouts();
  auto panel =
      platform::Layouts::last<SmileIconViewController>(platform::Layouts::loadNibNamed(kLayoutName, nullptr));
  // Pages are built here and not in the constructor: a panel constructed directly stays empty
  // until reloadPages is called.
  if (panel) panel->reloadPages();
  return panel;
}

SmileIconViewController::SmileIconViewController() : View(platform::Rect(0, 0, kWidth, kHeight)) {
  setBackgroundColor(platform::Color::white(0.96f));
  scroll_ = std::make_shared<platform::ScrollView>(platform::Rect(0, 0, kWidth, kPageHeight));
  scroll_->pagingEnabled = true;
  scroll_->showsHorizontalScrollIndicator = false;
  scroll_->setDelegate(this);
  addSubview(scroll_);
  pageControl_ =
      std::make_shared<KivoPageControl>(platform::Rect(0, kPageHeight, kWidth, kHeight - kPageHeight));
  addSubview(pageControl_);
}

SmileIconViewController::~SmileIconViewController() {
  // The scroll view and the VIP pages are shared objects that can outlive the panel, and they were
  // given it as a plain pointer.
  scroll_->setDelegate(nullptr);
  for (auto& [page, view] : vipPages_) view->setDelegate(nullptr);
}

int SmileIconViewController::smileyPageCount() const {
  const int n = static_cast<int>(SmileyTable::sharedObject().smileys().size());
  // Rounds up: 21 smileys give 41 / 21 = 1 page, 22 give 42 / 21 = 2. An empty table still takes
  // one page.
  return std::max(1, (n + kSmileysPerPage - 1) / kSmileysPerPage);
}

bool SmileIconViewController::hasDeleteSwitch() const {
  const VipFaceModel* model = faceModel();
  // The switch disappears once delete mode is on; a background tap or deleting the last downloaded
  // face ends the mode.
  return !deleteMode_ && model && !model->vipFacesDownloaded().empty();
}

int SmileIconViewController::vipItemCount() const {
  const VipFaceModel* model = faceModel();
  // The catalogue item counts even without a model, so there is at least one VIP page. With 4
  // built-in and 2 downloaded faces the total is 1 + 6 + 1 = 8, or 7 in delete mode.
  int n = 1;
  if (model) n += static_cast<int>(model->vipFacesBuildIn().size() + model->vipFacesDownloaded().size());
  return n + (hasDeleteSwitch() ? 1 : 0);
}

int SmileIconViewController::vipPageCount() const {
  return (vipItemCount() + VipFaceView::kItemsPerPage - 1) / VipFaceView::kItemsPerPage;
}

int SmileIconViewController::currentPage() const {
  // Rounds to the nearest page: an offset of 150 is page 0, 170 is page 1.
  return static_cast<int>(std::lround(scroll_->contentOffset().x / kWidth));
}

VipFaceView* SmileIconViewController::vipFaceViewForPage(int vipPage) const {
  auto it = vipPages_.find(vipPage);
  return it == vipPages_.end() ? nullptr : it->second.get();
}

void SmileIconViewController::reloadPages() {
  // Walks a copy of the list, because removing a view changes the list it came from.
  for (auto& v : std::vector<std::shared_ptr<platform::View>>(scroll_->subviews())) v->removeFromSuperview();
  for (auto& [page, view] : vipPages_) view->setDelegate(nullptr);
  vipPages_.clear();
  const auto& smileys = SmileyTable::sharedObject().smileys();
  for (size_t i = 0; i < smileys.size(); ++i) {
    const int page = static_cast<int>(i) / kSmileysPerPage;
    const int slot = static_cast<int>(i) % kSmileysPerPage;
    // Slots fill row by row. Smiley 30 is on page 1 in slot 9, which is column 2 of row 1, so its
    // cell starts at about x = 320 + 91.4 and y = 40.
    auto button = std::make_shared<platform::Button>(
        platform::Rect(page * kWidth + (slot % kColumns) * kSmileyCellWidth,
                       (slot / kColumns) * kSmileyCellHeight, kSmileyCellWidth, kSmileyCellHeight));
    if (auto image = platform::imageNamed(smileys[i].image))
      button->setImage(image, platform::ControlStateNormal);
    else
      button->setTitle(smileys[i].text, platform::ControlStateNormal);
    button->setAccessibilityLabel(smileys[i].text);
    // The tap handler keeps its own copy of the text, so it does not depend on the table entry,
    // and it reads delegate_ only when tapped.
    const std::string text = smileys[i].text;
    button->addTarget(this,
                      platform::Selector("smiley",
                                         [this, text] {
                                           if (delegate_) delegate_->keyboardInputSmile(text);
                                         }),
                      platform::ControlEventTouchUpInside);
    scroll_->addSubview(button);
  }
  const int pages = smileyPageCount() + vipPageCount();
  scroll_->setContentSize(platform::Size{kWidth * pages, kPageHeight});
  pageControl_->setNumberOfPages(pages);
  // The VIP pages were just dropped, so the one in view, if any, has to be made again.
  showPage(currentPage());
}

void SmileIconViewController::showPage(int page) {
  pageControl_->setCurrentPage(page);
  const int vipPage = page - smileyPageCount();
  // Leaves before the map lookup below, which would otherwise insert an empty entry for a smiley
  // page or a page out of range.
  if (vipPage < 0 || vipPage >= vipPageCount()) return;
  auto& view = vipPages_[vipPage];
  if (!view) {
    view = std::make_shared<VipFaceView>(platform::Rect(0, 0, kWidth, kPageHeight));
    view->setDelegate(this);
    view->setPageno(vipPage);
  }
  // Reloads on every arrival, so a kept page picks up faces that changed while it was out of view.
  view->reloadAllFaceItem();
  view->setFrame(platform::Rect(kWidth * page, 0, kWidth, kPageHeight));
  if (view->superview() != scroll_.get()) scroll_->addSubview(view);
}

void SmileIconViewController::reloadVipPages() {
  const int pages = smileyPageCount() + vipPageCount();
  // Pages beyond the last are dropped; the others are emptied and show their items again.
  for (auto it = vipPages_.begin(); it != vipPages_.end();) {
    // Leaving delete mode can add a page and entering it can remove one, as 9 items become 8 when
    // the switch goes.
    if (it->first >= vipPageCount()) {
      it->second->setDelegate(nullptr);
      it->second->removeFromSuperview();
      it = vipPages_.erase(it);
    } else {
      it->second->removeAllFaceItems();
      it->second->reloadAllFaceItem();
      ++it;
    }
  }
  scroll_->setContentSize(platform::Size{kWidth * pages, kPageHeight});
  pageControl_->setNumberOfPages(pages);
  // The offset may still point past the last page after a page was dropped, hence the upper limit.
  showPage(std::min(currentPage(), pages - 1));
}

void SmileIconViewController::scrollViewDidScroll(platform::ScrollView&) {
  const int page = currentPage();
  // Acts only within a point of a page's resting place: 640.5 shows page 2, while 500 is mid-swipe
  // and does nothing. This also covers offsets set from code.
  if (std::fabs(scroll_->contentOffset().x - page * kWidth) < 1) showPage(page);
}

void SmileIconViewController::scrollViewDidEndDecelerating(platform::ScrollView&) { showPage(currentPage()); }

// ---------------------------------------------------------------------------------------------------------
// The VIP face pages.

int SmileIconViewController::vipFaceViewCount(VipFaceView&, int page) {
  const int pages = vipPageCount();
  if (page < 0 || page >= pages) return 0;
  if (page < pages - 1) return VipFaceView::kItemsPerPage;
  // With eight items a page, 9 items leave 1 for the last page; 8 items leave a remainder of 0,
  // which means a full page and not an empty one.
  const int rest = vipItemCount() % VipFaceView::kItemsPerPage;
  return rest == 0 ? VipFaceView::kItemsPerPage : rest;
}

std::shared_ptr<VipFace> SmileIconViewController::faceAt(int index, bool* downloaded) const {
  *downloaded = false;
  const VipFaceModel* model = faceModel();
  // Index 0 is the catalogue item. Rejecting it and negative values here keeps the unsigned
  // subtraction below from wrapping.
  if (!model || index <= 0) return nullptr;
  const auto& buildIn = model->vipFacesBuildIn();
  const auto& loaded = model->vipFacesDownloaded();
  const size_t i = static_cast<size_t>(index - 1);
  if (i < buildIn.size()) return buildIn[i];
  // With 4 built-in and 2 downloaded faces, index 6 gives i = 5 and the second downloaded face;
  // index 7 gives 6 - 4 = 2, past the end, and is left for the switch.
  if (i - buildIn.size() < loaded.size()) {
    *downloaded = true;
    return loaded[i - buildIn.size()];
  }
  return nullptr;
}

std::shared_ptr<platform::Image> SmileIconViewController::pictureOf(const VipFace& face) const {
  const VipFaceModel* model = faceModel();
  if (!model) return nullptr;
  const std::string picture = model->getVipFacePng(face);
  if (picture.empty()) return nullptr;
  // Built-in pictures are looked up by image name, downloaded ones by file path; a missing file
  // gives no picture.
  if (face.isBuildInFace()) return platform::imageNamed(picture);
  return FileUtils::isFileExists(picture) ? platform::Image::imageWithContentsOfFile(picture) : nullptr;
}

std::shared_ptr<VipFaceItem> SmileIconViewController::vipFaceViewForIndex(VipFaceView&, int index) {
  auto item = VipFaceItem::load();
  if (!item) return nullptr;
  item->setTag(index);
  bool downloaded = false;
  if (index == 0) {
    item->setPicture(platform::imageNamed(kCatalogueImage), kCatalogueImage);
  } else if (auto face = faceAt(index, &downloaded)) {
    item->setPicture(pictureOf(*face), face->key().value_or(""));
    // Only a downloaded face in delete mode shows the mark, matching the check in
    // vipFaceViewDeleteWithIndex.
    item->setDeleteMarkHidden(!(downloaded && deleteMode_));
  } else if (hasDeleteSwitch() && index == vipItemCount() - 1) {
    item->setPicture(platform::imageNamed(kDeleteModeImage), kDeleteModeImage);
  }
  return item;
}

void SmileIconViewController::vipFaceViewClickWithIndex(VipFaceView&, int index) {
  if (index == 0) {
    presentCatalogue();
    return;
  }
  bool downloaded = false;
  if (auto face = faceAt(index, &downloaded)) {
    // Membership is checked at each tap. Delete mode makes no difference here, since deleting has
    // its own callback.
    if (VipStatus::isSignedInUserVip()) {
      if (delegate_) delegate_->sendVipMotion(face->key().value_or(""));
    } else {
      showNotVipTip(*face);
    }
    return;
  }
  // hasDeleteSwitch is false in delete mode, so this branch can only turn the mode on.
  if (hasDeleteSwitch() && index == vipItemCount() - 1) setDeleteMode(!deleteMode_);
}

void SmileIconViewController::vipFaceViewDeleteWithIndex(VipFaceView&, int index) {
  bool downloaded = false;
  auto face = faceAt(index, &downloaded);
  VipFaceModel* model = faceModel();
  if (!face || !downloaded || !model) return;
  // Read before the deletion shrinks the list.
  const bool last = model->vipFacesDownloaded().size() == 1;
  model->deleteVipFace(face);
  // Set directly and not through setDeleteMode, so that the pages are reloaded once, below. Left
  // on, the mode would greet the next downloaded face with a delete mark.
  if (last) deleteMode_ = false;
  reloadVipPages();
}

void SmileIconViewController::vipFaceViewClickBackground(VipFaceView&) { setDeleteMode(false); }

void SmileIconViewController::setDeleteMode(bool on) {
  // A background tap outside delete mode ends here without rebuilding the pages.
  if (deleteMode_ == on) return;
  deleteMode_ = on;
  reloadVipPages();
}

void SmileIconViewController::presentCatalogue() {
  if (!catalogue_)
    catalogue_ = RichTextProviders::sharedObject().vipFaceScreens().makeVipFaceRootController();
  // The controller is made once and reused, so a second tap while it is already presented must not
  // present it again.
  if (!catalogue_ || catalogue_->presentingViewController()) return;
  // The panel is the chat input's keyboard and sits in the keyboard's window, which has no screens: the
  // catalogue goes over the application's top screen.
  platform::Window* window = this->window();
  if (!window || !window->rootViewController()) window = platform::Window::keyWindow();
  // Last resort when the key window has no root controller either: the last window in the list
  // that has one wins.
  if (!window || !window->rootViewController())
    for (platform::Window* shown : platform::Window::windows())
      if (shown->rootViewController()) window = shown;
  if (!window || !window->rootViewController()) return;
  // Follows the chain of presented controllers to its end, so the catalogue covers whatever is on
  // top.
  platform::ViewController* top = window->rootViewController().get();
  while (top->presentedViewController()) top = top->presentedViewController();
  top->presentViewController(catalogue_, true);
}

void SmileIconViewController::showNotVipTip(const VipFace& face) {
  // At most one tip is up at a time; a new tap replaces the earlier one.
  if (tip_) tip_->removeFromSuperview();
  tip_ = RichTextProviders::sharedObject().vipFaceScreens().makeNotVipTipView(pictureOf(face));
  if (!tip_) return;
  // Hosted by the window when there is one, so the tip is not tied to the panel's small area.
  platform::View* host = window() ? static_cast<platform::View*>(window()) : this;
  host->addSubview(tip_);
}
