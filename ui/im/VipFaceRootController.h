#pragma once
// The VIP face catalogue the smiley panel opens: the user browses the categories of VIP faces; and the tip shown to
// a user who is not a VIP.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/widgets/HttpImageView.h"
#include "ui/widgets/richtext/RichTextProviders.h"

class Kivo2NavigationController;
class VipFaceCategory;
class VipFaceModel;

// A row of the category list: the picture of the category's first face and its name.
class VipFaceCategoryTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "VipFaceCategoryTableViewCell";
  explicit VipFaceCategoryTableViewCell(std::shared_ptr<VipFaceModel> model);
  std::string className() const override { return "VipFaceCategoryTableViewCell"; }
  void setVipFaceCategory(const std::shared_ptr<VipFaceCategory>& category);
  HttpImageView* httpImageView() const { return httpImageView_.get(); }
  platform::Label* catName() const { return catName_.get(); }

 private:
  std::shared_ptr<VipFaceModel> model_;
  std::shared_ptr<HttpImageView> httpImageView_;
  std::shared_ptr<platform::Label> catName_;
  std::shared_ptr<VipFaceCategory> vipFaceCategory_;
};

// The list of VIP face categories; a spinner runs until the catalogue is known.
class VipFaceCategoryViewController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
 public:
  explicit VipFaceCategoryViewController(std::shared_ptr<VipFaceModel> model);
  ~VipFaceCategoryViewController() override;
  std::string className() const override { return "VipFaceCategoryViewController"; }
  void loadView() override;
  void viewDidLoad() override;

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  platform::TableView* tableView() const { return tableView_.get(); }
  platform::ActivityIndicatorView* spinner() const { return spinner_.get(); }
  const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }
  // What the list says under the spinner while the categories are on their way.
  static constexpr const char* kLoadingText = "正在加载表情…";

 private:
  // The spinner and its words show together, only while the categories are not known.
  void setLoading(bool loading);
  std::shared_ptr<VipFaceModel> model_;
  std::optional<std::vector<std::shared_ptr<VipFaceCategory>>> vipFaceCategories_;
  std::shared_ptr<platform::Button> closeButton_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::ActivityIndicatorView> spinner_;
  std::shared_ptr<platform::Label> loadingLabel_;
};

// The VIP face catalogue, presented modally by the smiley panel: its own navigation controller over the
// category list, whose left item is this screen's close button.
class VipFaceRootController : public platform::ViewController, public platform::NavigationControllerDelegate {
 public:
  // Over the composition root's VIP face model.
  VipFaceRootController();
  explicit VipFaceRootController(std::shared_ptr<VipFaceModel> model);
  ~VipFaceRootController() override;
  std::string className() const override { return "VipFaceRootController"; }
  void viewDidLoad() override;
  void willShowViewController(platform::NavigationController& nav, platform::ViewController& vc, bool animated) override;
  void onCloseButtonPressed();

  Kivo2NavigationController* navigationController() const { return navigationController_.get(); }
  VipFaceCategoryViewController* vipFaceCategoryFaceController() const { return categories_.get(); }
  platform::Button* closeButton() const { return closeButton_.get(); }

 private:
  std::shared_ptr<VipFaceModel> model_;
  std::shared_ptr<Kivo2NavigationController> navigationController_;
  std::shared_ptr<VipFaceCategoryViewController> categories_;
  std::shared_ptr<platform::Button> closeButton_;
};

// The tip shown to a user who is not a VIP member when he taps a VIP face, with the face's picture.
class NotVipTipView : public platform::View {
 public:
  static constexpr const char* kLayoutName = "NotVipTipView";
  std::string className() const override { return "NotVipTipView"; }
  static std::shared_ptr<NotVipTipView> loadFromNib();
  platform::Button* closeButton() const { return closeButton_.get(); }
  platform::ImageView* bgImageView() const { return bgImageView_.get(); }
  platform::ImageView* vipImageView() const { return vipImageView_.get(); }

 private:
  std::shared_ptr<platform::Button> closeButton_;
  std::shared_ptr<platform::ImageView> bgImageView_;
  std::shared_ptr<platform::ImageView> vipImageView_;
};

// The screens the smiley panel opens: the catalogue and the tip.
class ImVipFaceScreens : public VipFaceScreensProvider {
 public:
  std::shared_ptr<platform::ViewController> makeVipFaceRootController() override;
  std::shared_ptr<platform::View> makeNotVipTipView(const std::shared_ptr<platform::Image>& picture) override;
};
