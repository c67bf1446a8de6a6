#pragma once
// The application's navigation bar and its bar button items around any view.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"

// The application's navigation bar: its background picture, clipped to its bounds, with a grey line at
// the bottom.
class Kivo2NavigationBar : public platform::NavigationBar {
 public:
  Kivo2NavigationBar();
  std::string className() const override { return "Kivo2NavigationBar"; }
  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  static constexpr const char* kBackgroundImage = "recommendchannelview_dingbubeijing.png";
};

// Where a bar item draws its divider line.
enum Kivo2BarItemDividerStyle : uint32_t {
  Kivo2BarItemDividerRight = 0,
  Kivo2BarItemDividerLeft = 1,
  Kivo2BarItemDividerNone = 2,
};

// The inner view of a bar button item: the caller's view centred in it, the item grown to fit the view
// (up to 80 × 44), and an optional divider line on one edge.
class Kivo2BarItemViewInternal : public platform::View {
 public:
  Kivo2BarItemViewInternal();
  std::string className() const override { return "Kivo2BarItemViewInternal"; }

  const std::shared_ptr<platform::View>& view() const { return view_; }
  void setView(const std::shared_ptr<platform::View>& view);
  uint32_t dividerStyle() const { return dividerStyle_; }
  void setDividerStyle(uint32_t style);
  platform::ImageView* dividerImageView() const { return dividerImageView_.get(); }
  void layoutSubviews() override;

  static constexpr const char* kDividerImage = "topbar_devide_line.png";

 private:
  void adjustSize();
  std::shared_ptr<platform::View> view_;
  uint32_t dividerStyle_ = Kivo2BarItemDividerNone;
  std::shared_ptr<platform::ImageView> dividerImageView_;
};

// A bar button item around any view, with a divider line (none by default).
class Kivo2NavigationBarButtonItem : public platform::BarButtonItem {
 public:
  explicit Kivo2NavigationBarButtonItem(const std::shared_ptr<platform::View>& view,
                                        uint32_t dividerStyle = Kivo2BarItemDividerNone);
  static std::shared_ptr<Kivo2NavigationBarButtonItem> barButtonItemWithView(
      const std::shared_ptr<platform::View>& view, uint32_t dividerStyle = Kivo2BarItemDividerNone) {
    return std::make_shared<Kivo2NavigationBarButtonItem>(view, dividerStyle);
  }

  // A titled button for a bar item, drawn as the bar's buttons are on its light background: the rounded
  // light button picture, pressed and not, and a dark grey title.
  static std::shared_ptr<platform::Button> textButton(const std::string& title, float width,
                                                      float fontSize = 14);
  static constexpr const char* kTextButtonBackground = "bg_common_right_btn.png";
  static constexpr const char* kTextButtonPressedBackground = "bg_common_right_btn_down.png";
  static constexpr float kTextButtonHeight = 30;
  static inline const platform::Color kTextButtonTitleColor = platform::Color::rgba(0.2f, 0.2f, 0.2f);

  Kivo2BarItemViewInternal& itemView() const { return *itemView_; }
  const std::shared_ptr<platform::View>& internalView() const { return itemView_->view(); }
  void setInternalView(const std::shared_ptr<platform::View>& view) { itemView_->setView(view); }
  uint32_t dividerStyle() const { return itemView_->dividerStyle(); }
  void setDividerStyle(uint32_t style) { itemView_->setDividerStyle(style); }

 private:
  std::shared_ptr<Kivo2BarItemViewInternal> itemView_;
};
