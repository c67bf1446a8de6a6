#pragma once
// The faces of one VIP face category: the user sees them four to a row and downloads one or all of them.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/widgets/HttpImageView.h"

class VipFace;
class VipFaceCategory;
class VipFaceModel;

// One face of a category's grid: its picture, the download offer, the progress bar and the downloaded
// mark, following the face's download task. From the layout resource "VipFaceListViewCell".
class VipFaceListViewCell : public platform::View, public HttpImageViewDelegate {
 public:
  static constexpr const char* kLayoutName = "VipFaceListViewCell";
  explicit VipFaceListViewCell(std::shared_ptr<VipFaceModel> model);
  ~VipFaceListViewCell() override;
  std::string className() const override { return "VipFaceListViewCell"; }
  static std::shared_ptr<VipFaceListViewCell> loadFromNib(std::shared_ptr<VipFaceModel> model);
  static void registerLayouts();

  void setVipFace(const std::shared_ptr<VipFace>& face);
  const std::shared_ptr<VipFace>& vipFace() const { return vipFace_; }
  void didHttpImageDownloaded(HttpImageView& view) override;
  void onViewClicked();
  void setProgress(int percent);

  HttpImageView* httpImageView() const { return httpImageView_.get(); }
  platform::ImageView* progressImage() const { return progressImage_.get(); }
  platform::ImageView* downloadingBk() const { return downloadingBk_.get(); }
  platform::ImageView* downloaded() const { return downloaded_.get(); }
  platform::ImageView* downloadingJiantou() const { return downloadingJiantou_.get(); }
  platform::Button* tapButton() const { return tapButton_.get(); }

 private:
  friend struct VipFaceListViewCellLayout;
  void stopObserving();
  void onFileDownloading(const platform::Value& userInfo);
  void onFileDownloaded(const platform::Value& userInfo);

  std::shared_ptr<VipFaceModel> model_;
  std::shared_ptr<VipFace> vipFace_;
  std::shared_ptr<platform::ImageView> progressImage_;
  std::shared_ptr<HttpImageView> httpImageView_;
  std::shared_ptr<platform::ImageView> downloadingBk_;
  std::shared_ptr<platform::ImageView> downloaded_;
  std::shared_ptr<platform::ImageView> downloadingJiantou_;
  std::shared_ptr<platform::Button> tapButton_;
  std::vector<std::string> observed_;
};

// The faces of one category in rows of four, built-in faces left out, with a button that downloads every
// face on offer.
class VipFaceViewController : public platform::ViewController {
 public:
  VipFaceViewController(std::shared_ptr<VipFaceModel> model, std::shared_ptr<VipFaceCategory> category);
  std::string className() const override { return "VipFaceViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void onDownloadAllButtonPressed();

  const std::vector<std::shared_ptr<VipFaceListViewCell>>& cellArray() const { return cellArray_; }
  platform::ScrollView* scrollView() const { return scrollView_.get(); }
  platform::Button* downloadAllButton() const { return downloadAllButton_.get(); }

 private:
  std::shared_ptr<VipFaceModel> model_;
  std::vector<std::shared_ptr<VipFaceListViewCell>> cellArray_;
  std::shared_ptr<platform::Button> downloadAllButton_;
  std::shared_ptr<VipFaceCategory> vipFaceCategory_;
  std::shared_ptr<platform::ScrollView> scrollView_;
};
