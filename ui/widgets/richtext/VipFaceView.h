#pragma once
// A page of VIP faces in the smiley panel, where the user taps a face to send it or deletes downloaded ones.
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// One item of a VIP face page, made from the layout resource "VipFaceItem": the face's picture (or the
// catalogue or delete-mode picture) and a delete mark shown in delete mode. Its tag is its index.
class VipFaceItem : public platform::View {
 public:
  static constexpr const char* kLayoutName = "VipFaceItem";
  // The layout resource's size: two rows of it fit the 120-point page at y 6 and 78.
  static constexpr float kWidth = 80;
  static constexpr float kHeight = 42;
  // The last top-level object of the layout resource.
  static std::shared_ptr<VipFaceItem> load();
  static void registerLayouts();

  VipFaceItem();
  std::string className() const override { return "VipFaceItem"; }
  void setPicture(std::shared_ptr<platform::Image> image, const std::string& name);
  const std::string& pictureName() const { return pictureName_; }
  void setDeleteMarkHidden(bool hidden) { deleteMark_->setHidden(hidden); }
  bool isDeleteMarkHidden() const { return deleteMark_->isHidden(); }
  platform::Button& deleteMark() { return *deleteMark_; }
  platform::Button& face() { return *face_; }

 private:
  std::shared_ptr<platform::Button> face_;
  std::shared_ptr<platform::Button> deleteMark_;
  std::string pictureName_;
};

class VipFaceView;

class VipFaceViewDelegate {
 public:
  virtual ~VipFaceViewDelegate() = default;
  // vipFaceViewCount:forPage:
  virtual int vipFaceViewCount(VipFaceView& view, int page) = 0;
  // vipFaceView:forIndex:
  virtual std::shared_ptr<VipFaceItem> vipFaceViewForIndex(VipFaceView& view, int index) = 0;
  // vipFaceView:clickWithIndex:
  virtual void vipFaceViewClickWithIndex(VipFaceView& /*view*/, int /*index*/) {}
  // vipFaceView:deleteWithIndex:
  virtual void vipFaceViewDeleteWithIndex(VipFaceView& /*view*/, int /*index*/) {}
  // vipFaceViewClickBackground:
  virtual void vipFaceViewClickBackground(VipFaceView& /*view*/) {}
};

// A page of VIP faces: up to eight items in two rows of four; the item of slot i has index page × 8 + i.
class VipFaceView : public platform::View {
 public:
  static constexpr int kItemsPerPage = 8;
  static constexpr float kItemWidth = 80;  // the column step
  static constexpr float kFirstRowY = 6;
  static constexpr float kSecondRowY = 78;
  explicit VipFaceView(const platform::Rect& frame);
  std::string className() const override { return "VipFaceView"; }
  void setDelegate(VipFaceViewDelegate* delegate) { delegate_ = delegate; }
  void setPageno(int page) { pageno_ = page; }
  int pageno() const { return pageno_; }
  // Asks the delegate for the page's items and lays them out, unless the page already shows some.
  void reloadAllFaceItem();
  // Empties the page, so that the next reloadAllFaceItem() lays it out anew.
  void removeAllFaceItems();
  // The number of faces the delegate gave for this page at the last layout.
  int amount() const { return amount_; }
  const std::vector<std::shared_ptr<VipFaceItem>>& items() const { return items_; }
  void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

 private:
  VipFaceViewDelegate* delegate_ = nullptr;
  int pageno_ = 0;
  int amount_ = 0;
  std::vector<std::shared_ptr<VipFaceItem>> items_;
};
