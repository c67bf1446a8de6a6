/*
 * Runs the VIP face catalogue: a root controller hosts its own navigation controller over a
 * category list, and choosing a row pushes the grid of that category's faces. The list asks the
 * model for the categories, reads them straight after the request and again when the category
 * notification arrives, so it fills whether the answer was already there or comes later. The root
 * puts its working close button into the list's navigation item, since the list's own has no
 * action. The tip for users without membership is also laid out here, in code.
 */
#include "ui/im/VipFaceRootController.h"

#include "platform/foundation/NotificationCenter.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/VipFaceCatalogue.h"
#include "service/channel/VipFaceModel.h"
#include "service/storage/channel/VipFace.h"
#include "ui/im/VipFaceViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"

namespace {

// Called once by the list and once by the root, so the button the root swaps in looks the same as
// the one it replaces.
std::shared_ptr<platform::Button> makeCloseButton() {
  return Kivo2NavigationBarButtonItem::textButton("关闭", 50);
}

}  // namespace

// ---- Category cell

VipFaceCategoryTableViewCell::VipFaceCategoryTableViewCell(std::shared_ptr<VipFaceModel> model)
    : TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier), model_(std::move(model)) {
  httpImageView_ = std::make_shared<HttpImageView>(platform::Rect(10, 5, 40, 40));
  catName_ = std::make_shared<platform::Label>();
  catName_->setFrame(platform::Rect(62, 12, 220, 26));
  catName_->setFont(platform::Font::systemFontOfSize(16));
  contentView()->addSubview(httpImageView_);
  contentView()->addSubview(catName_);
}

// Cells are recycled, so every path sets both the name and the picture; a null category blanks the
// name rather than keeping the former row's. Without a model neither a file path nor a URL can be
// had, so that case shares the placeholder branch.
void VipFaceCategoryTableViewCell::setVipFaceCategory(const std::shared_ptr<VipFaceCategory>& category) {
  vipFaceCategory_ = category;
  catName_->setText(category ? category->name() : "");
  // A category without faces shows the placeholder.
  if (!category || category->vipFaces().empty() || !model_) {
    httpImageView_->setImageUrl(std::nullopt, "vipface_loading", false);
    return;
  }
  const auto& first = *category->vipFaces().front();
  // A downloaded face is read from its PNG file; any other goes through the URL with the
  // placeholder shown meanwhile.
  if (model_->isFaceDownloaded(first))
    httpImageView_->setImage(platform::Image::imageWithContentsOfFile(model_->getVipFacePng(first)));
  else
    httpImageView_->setImageUrl(model_->getFacePngUrl(first), "vipface_loading", false);
}

// ---- Category list

VipFaceCategoryViewController::VipFaceCategoryViewController(std::shared_ptr<VipFaceModel> model)
    : model_(std::move(model)) {
  // Registered in the constructor, so an answer that arrives before the view is loaded is still
  // stored; the null checks here and in setLoading serve that case. The block holds a bare this,
  // which is why the destructor must remove the observer.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kQueryVipFaceCategoryNotification, [this](const platform::Notification&) {
        // An empty optional means the categories are not known, while a vector of size 0 is a
        // known catalogue with no entries. Both give a table of no rows.
        vipFaceCategories_ = model_ ? model_->vipFaceCategories() : std::nullopt;
        setLoading(false);
        if (tableView_) tableView_->reloadData();
      });
}

// The notification block and the table both point back here without owning this object. The table
// is shared and may outlive the controller, so its links are cleared too.
VipFaceCategoryViewController::~VipFaceCategoryViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

// Only builds the views; the table gets its data source in viewDidLoad, once the view is set.
void VipFaceCategoryViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  root->setBackgroundColor(platform::Color::whiteColor());
  tableView_ = std::make_shared<platform::TableView>(root->bounds());
  tableView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  tableView_->rowHeight = 50;
  root->addSubview(tableView_);
  // Grey on the white list, with its words under it.
  spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  spinner_->setCenter(platform::Point{root->bounds().midX(), 100});
  root->addSubview(spinner_);
  loadingLabel_ = std::make_shared<platform::Label>(platform::Rect(0, 122, root->bounds().width(), 20));
  loadingLabel_->setAutoresizingMask(platform::FlexibleWidth);
  loadingLabel_->setFont(platform::Font::systemFontOfSize(14));
  loadingLabel_->setTextColor(platform::Color::white(0.45f));
  loadingLabel_->setTextAlignment(platform::TextAlignment::Center);
  loadingLabel_->setText(kLoadingText);
  loadingLabel_->setHidden(true);
  root->addSubview(loadingLabel_);
  closeButton_ = makeCloseButton();
  setView(root);
}

void VipFaceCategoryViewController::viewDidLoad() {
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  // Must come before the query: should the model answer during the call, the notification's
  // setLoading(false) would otherwise be undone and the spinner would run on over a filled list.
  setLoading(true);
  if (model_) {
    model_->queryVipFaceCategory();
    // Takes what the model already holds, so a catalogue fetched earlier shows at once without
    // waiting for the notification.
    vipFaceCategories_ = model_->vipFaceCategories();
  }
  // Tests whether the list is known, not whether it has entries, so an empty catalogue stops the
  // spinner as well.
  if (vipFaceCategories_) setLoading(false);
  navigationItem().title = "选择表情";
  // Its own close button does nothing; the catalogue's root puts its own in its place.
  navigationItem().leftBarButtonItem = std::make_shared<platform::BarButtonItem>(closeButton_);
}

void VipFaceCategoryViewController::setLoading(bool loading) {
  if (spinner_) loading ? spinner_->startAnimating() : spinner_->stopAnimating();
  if (loadingLabel_) loadingLabel_->setHidden(!loading);
}

int VipFaceCategoryViewController::numberOfRowsInSection(platform::TableView&, int) {
  return vipFaceCategories_ ? static_cast<int>(vipFaceCategories_->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> VipFaceCategoryViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
  // another type; either way a new cell is made.
  auto cell = std::dynamic_pointer_cast<VipFaceCategoryTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(VipFaceCategoryTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<VipFaceCategoryTableViewCell>(model_);
  if (vipFaceCategories_ && indexPath.row >= 0 && indexPath.row < static_cast<int>(vipFaceCategories_->size()))
    cell->setVipFaceCategory((*vipFaceCategories_)[indexPath.row]);
  return cell;
}

void VipFaceCategoryViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                            const platform::IndexPath& indexPath) {
  if (!vipFaceCategories_ || indexPath.row < 0 || indexPath.row >= static_cast<int>(vipFaceCategories_->size()))
    return;
  // The grid takes its own share of the category, so a later notification that replaces
  // vipFaceCategories_ does not take the faces away from an open grid.
  auto grid = std::make_shared<VipFaceViewController>(model_, (*vipFaceCategories_)[indexPath.row]);
  if (auto* nav = navigationController()) nav->pushViewController(grid, true);
  // Clears the highlight without animation, so the row is plain again when the user comes back
  // from the grid.
  tableView.deselectRowAtIndexPath(indexPath, false);
}

// ---- Root

VipFaceRootController::VipFaceRootController() : VipFaceRootController(AppModel::sharedObject().vipFaceModel()) {}

// The button is made here rather than in viewDidLoad because both places that install it in the
// list's navigation item need it ready.
VipFaceRootController::VipFaceRootController(std::shared_ptr<VipFaceModel> model) : model_(std::move(model)) {
  closeButton_ = makeCloseButton();
  closeButton_->addTarget(this, platform::Selector("onCloseButtonPressed:", [this] { onCloseButtonPressed(); }),
                          platform::ControlEventTouchUpInside);
}

// The navigation controller keeps a bare pointer to its delegate and is shared, so the link is cut
// before this object goes.
VipFaceRootController::~VipFaceRootController() {
  if (navigationController_) navigationController_->setDelegate(nullptr);
}

void VipFaceRootController::viewDidLoad() {
  // Kept in a member before the delegate is set, since willShowViewController compares the shown
  // controller with it.
  categories_ = std::make_shared<VipFaceCategoryViewController>(model_);
  navigationController_ = std::make_shared<Kivo2NavigationController>(categories_);
  navigationController_->setDelegate(this);
  // Containment has a fixed order: add the child, place its view, then tell it that the move is
  // complete.
  addChildViewController(navigationController_);
  navigationController_->view()->setFrame(view()->bounds());
  view()->addSubview(navigationController_->view());
  navigationController_->didMoveToParentViewController(this);
  // The first showing happened while the navigation controller was made.
  if (categories_->isViewLoaded()) {
    categories_->navigationItem().leftBarButtonItem = std::make_shared<platform::BarButtonItem>(closeButton_);
    navigationController_->updateNavigationBar();
  }
}

// Acts when the list is the sole controller on the stack, which covers coming back from a grid.
// When a grid is shown, vc is another controller and its left item stays untouched.
void VipFaceRootController::willShowViewController(platform::NavigationController& nav, platform::ViewController& vc,
                                                   bool) {
  if (&vc == categories_.get() && nav.viewControllers().size() == 1)
    categories_->navigationItem().leftBarButtonItem = std::make_shared<platform::BarButtonItem>(closeButton_);
}

void VipFaceRootController::onCloseButtonPressed() { dismissViewControllerAnimated(true); }

// ---- Tip

std::shared_ptr<NotVipTipView> NotVipTipView::loadFromNib() {
  auto tip = std::make_shared<NotVipTipView>();
  tip->setFrame(platform::Rect(0, 0, 240, 120));
  tip->bgImageView_ = std::make_shared<platform::ImageView>(tip->bounds());
  if (auto bg = platform::imageNamed("feihuiyuan_tips_bg.png")) tip->bgImageView_->setImage(bg->stretchableImage(2, 0));
  tip->addSubview(tip->bgImageView_);
  tip->vipImageView_ = std::make_shared<platform::ImageView>(platform::Rect(15, 20, 60, 60));
  tip->addSubview(tip->vipImageView_);
  auto text = std::make_shared<platform::Label>();
  text->setFrame(platform::Rect(85, 20, 145, 60));
  text->setNumberOfLines(3);
  text->setFont(platform::Font::systemFontOfSize(13));
  text->setText("会员专属表情，开通Kivo会员即可使用");
  text->setBackgroundColor(platform::Color::clear());
  tip->addSubview(text);
  // Added last so that it lies over the text: the label spans x 85 to 230 and y 20 to 80, the
  // button x 210 to 240 and y 0 to 30, and they share a corner of 20 by 10.
  tip->closeButton_ = std::make_shared<platform::Button>(platform::Rect(210, 0, 30, 30));
  tip->closeButton_->setImage(platform::imageNamed("biaoqing_remove_btn.png"), platform::ControlStateNormal);
  tip->addSubview(tip->closeButton_);
  return tip;
}

// Over the faces the smiley panel shows, so what the catalogue downloads appears on the panel's pages.
std::shared_ptr<platform::ViewController> ImVipFaceScreens::makeVipFaceRootController() {
  return std::make_shared<VipFaceRootController>(RichTextProviders::sharedObject().vipFaceModel());
}

// loadFromNib leaves the picture view empty; the tapped face's picture is put in here.
std::shared_ptr<platform::View> ImVipFaceScreens::makeNotVipTipView(const std::shared_ptr<platform::Image>& picture) {
  auto tip = NotVipTipView::loadFromNib();
  tip->vipImageView()->setImage(picture);
  return tip;
}
