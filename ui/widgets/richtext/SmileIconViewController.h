#pragma once
// The smiley panel of the chat inputs: the user pages through smileys and VIP faces and picks one to put into his
// text.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "ui/widgets/richtext/VipFaceView.h"

class KivoPageControl;
class VipFace;
class VipFaceModel;

class SmileIconViewControllerDelegate {
 public:
  virtual ~SmileIconViewControllerDelegate() = default;
  // The display text of a tapped smiley.
  virtual void keyboardInputSmile(const std::string& /*text*/) {}
  // The key of a tapped VIP face (only for a VIP member).
  virtual void sendVipMotion(const std::string& /*key*/) {}
};

// The smiley panel of the chat input: pages of smileys of the smiley table, then the pages of VIP faces
// (the catalogue item, the built-in and the downloaded faces, and the switch into delete mode), paged
// sideways. Loaded from the layout resource "SmileIconViewController".
class SmileIconViewController : public platform::View,
                                public VipFaceViewDelegate,
                                private platform::ScrollViewDelegate {
 public:
  static constexpr const char* kLayoutName = "SmileIconViewController";
  static constexpr float kWidth = 320;
  static constexpr float kPageHeight = 120;
  static constexpr float kHeight = 140;
  static constexpr int kColumns = 7;
  static constexpr int kRows = 3;
  static constexpr int kSmileysPerPage = kColumns * kRows;
  static constexpr const char* kCatalogueImage = "biaoqing_add.png";
  static constexpr const char* kDeleteModeImage = "biaoqing_remove.png";

  // The panel: the last top-level object of the layout resource.
  static std::shared_ptr<SmileIconViewController> load();
  static void registerLayouts();

  SmileIconViewController();
  ~SmileIconViewController() override;
  std::string className() const override { return "SmileIconViewController"; }

  void setDelegate(SmileIconViewControllerDelegate* delegate) { delegate_ = delegate; }
  // Builds the pages again (the smiley table or the VIP faces changed).
  void reloadPages();

  int smileyPageCount() const;
  int vipPageCount() const;
  // The VIP keyboard items: the catalogue item, the faces, and the delete-mode switch when it shows.
  int vipItemCount() const;
  bool isDeleteMode() const { return deleteMode_; }
  // The page now shown.
  int currentPage() const;
  platform::ScrollView& scrollView() { return *scroll_; }
  // The VIP face page of a VIP page number, when it was made.
  VipFaceView* vipFaceViewForPage(int vipPage) const;
  // The tip view shown to a user who is not VIP, if any.
  platform::View* notVipTip() const { return tip_.get(); }

  // VipFaceViewDelegate
  int vipFaceViewCount(VipFaceView& view, int page) override;
  std::shared_ptr<VipFaceItem> vipFaceViewForIndex(VipFaceView& view, int index) override;
  void vipFaceViewClickWithIndex(VipFaceView& view, int index) override;
  void vipFaceViewDeleteWithIndex(VipFaceView& view, int index) override;
  void vipFaceViewClickBackground(VipFaceView& view) override;

 private:
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  void showPage(int page);
  void reloadVipPages();
  void setDeleteMode(bool on);
  // The face of a VIP item index, or nullptr for the catalogue item and the switch.
  std::shared_ptr<VipFace> faceAt(int index, bool* downloaded) const;
  bool hasDeleteSwitch() const;
  void presentCatalogue();
  void showNotVipTip(const VipFace& face);
  std::shared_ptr<platform::Image> pictureOf(const VipFace& face) const;

  SmileIconViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::ScrollView> scroll_;
  std::shared_ptr<KivoPageControl> pageControl_;
  std::map<int, std::shared_ptr<VipFaceView>> vipPages_;
  std::shared_ptr<platform::ViewController> catalogue_;
  std::shared_ptr<platform::View> tip_;
  bool deleteMode_ = false;
};
