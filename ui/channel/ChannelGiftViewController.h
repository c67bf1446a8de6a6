#pragma once
// The channel room's gift picker panel: the user pages through the gifts, chooses one and a count, and sends it to
// the current speaker; the room hosts it through its delegate.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/channel/ChannelGiftCountView.h"

class ChannelGiftPage;
class EntModel;
class GiftConfigModel;
class KivoPageControl;

// What the room does for the gift picker.
class ChannelGiftViewDelegate {
 public:
  virtual ~ChannelGiftViewDelegate() = default;
  virtual void sendGiftWithType(int /*type*/, int /*count*/) {}
  virtual void hideGiftViewWithAnimation() {}
};

// The room's gift picker: the entertainment model's gifts in pages of eight, a count button opening the
// list of counts the chosen gift allows, and the send button. The choice (gift and count) is kept by the
// entertainment model, so it outlasts the panel; a drag down (or aside in full screen) dismisses it.
// Pages are made when first shown and only the current page and its neighbours are bound. Main thread only.
class ChannelGiftViewController : public platform::ViewController,
                                  public platform::ScrollViewDelegate,
                                  public ChannelGiftCountViewDelegate {
 public:
  static constexpr float kDismissDistance = 30;
  static constexpr double kReturnDuration = 0.25;
  static constexpr const char* kDotChosenImage = "giftpage_dot_chosed.png";
  static constexpr const char* kDotNormalImage = "giftpage_dot_normal.png";

  ChannelGiftViewController();
  ChannelGiftViewController(std::shared_ptr<EntModel> ent, std::shared_ptr<GiftConfigModel> giftConfig);
  ~ChannelGiftViewController() override;
  std::string className() const override { return "ChannelGiftViewController"; }

  ChannelGiftViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ChannelGiftViewDelegate* delegate) { delegate_ = delegate; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Sets the panel's frame, the count and the pages; once per panel.
  void initViewWithFrame(const platform::Rect& frame);
  void setFullScreenStyle(bool fullScreen) { isFullScreen_ = fullScreen; }
  // Binds the loaded pages again to the present gift list (the configuration was updated).
  void updateGiftView();
  int currentGiftPage();
  void loadGiftPageWithIndex(int page);
  void gotoPage(bool animated);
  void changePage();
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  void giftCountPressed();
  void giftCountChosed(int count) override;
  void hideGiftCountView();
  void sendGiftPressed();
  void panInView(platform::GestureRecognizer& recognizer);

  int numberOfPages() const { return static_cast<int>(giftViews_.size()); }
  // The page made for an index, or nullptr while it has not been shown.
  ChannelGiftPage* pageAt(int page) const;
  ChannelGiftCountView* giftCountView() const { return giftCountView_.get(); }

  // Outlets connected by the layout.
  std::shared_ptr<platform::ScrollView> scrollView;
  std::shared_ptr<KivoPageControl> pageControl;
  std::shared_ptr<platform::Button> giftCountBtn;

 private:
  void initSendGiftCount();
  void initGiftPages();
  void showCount();

  std::shared_ptr<EntModel> ent_;
  std::shared_ptr<GiftConfigModel> giftConfig_;
  ChannelGiftViewDelegate* delegate_ = nullptr;
  std::vector<std::shared_ptr<ChannelGiftPage>> giftViews_;
  std::shared_ptr<ChannelGiftCountView> giftCountView_;
  std::shared_ptr<platform::Button> hideGiftCountViewBtn_;
  std::shared_ptr<platform::PanGestureRecognizer> panGestureReconginzer_;
  platform::Point panStartPos_;
  bool isFullScreen_ = false;
};
