#include "ui/shell/navigation/Kivo2NavigationBar.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

Kivo2NavigationBar::Kivo2NavigationBar() {
  setClipsToBounds(true);
  backgroundImage = platform::imageNamed(kBackgroundImage);
  // A plain title reads as the title views do on the light background: black, system font 17.
  setTitleTextAttributes({platform::Color::black(), platform::Font::systemFontOfSize(17)});
}

void Kivo2NavigationBar::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
  const platform::Rect b = bounds();
  if (backgroundImage) context.drawImage(backgroundImage, b);
  const platform::Rect line(0, b.height() - 1, b.width(), 1);
  if (rect.intersects(line)) {
    context.setFillColor(platform::Color::white(190.0f / 255.0f));
    context.fillRect(line);
  }
}

// ---- Kivo2BarItemViewInternal ----

namespace {
const platform::Rect kItemFrame(0, 0, 40, 38);
const platform::Rect kDividerFrame(38, 2, 1, 34);
constexpr float kMaxItemWidth = 80;
constexpr float kMaxItemHeight = 44;
}  // namespace

Kivo2BarItemViewInternal::Kivo2BarItemViewInternal() : View(kItemFrame) { setClipsToBounds(false); }

void Kivo2BarItemViewInternal::setView(const std::shared_ptr<platform::View>& view) {
  if (view == view_) return;
  if (view_) view_->removeFromSuperview();
  setFrame(kItemFrame);
  view_ = view;
  adjustSize();
  if (view_) insertSubviewAtIndex(view_, 0);
  setNeedsLayout();
}

void Kivo2BarItemViewInternal::adjustSize() {
  if (!view_) return;
  platform::Rect f = frame();
  const platform::Rect v = view_->frame();
  if (f.width() < v.width() + 4) f.size.width = std::min(v.width() + 4, kMaxItemWidth);
  if (f.height() < v.height()) f.size.height = std::min(v.height(), kMaxItemHeight);
  setFrame(f);
}

void Kivo2BarItemViewInternal::setDividerStyle(uint32_t style) {
  if (style == dividerStyle_) return;
  dividerStyle_ = style;
  setNeedsLayout();
}

void Kivo2BarItemViewInternal::layoutSubviews() {
  if (dividerImageView_) {
    dividerImageView_->removeFromSuperview();
    dividerImageView_.reset();
  }
  const platform::Rect b = bounds();
  if (dividerStyle_ == Kivo2BarItemDividerRight || dividerStyle_ == Kivo2BarItemDividerLeft) {
    dividerImageView_ = std::make_shared<platform::ImageView>(kDividerFrame);
    dividerImageView_->setImage(platform::imageNamed(kDividerImage));
    dividerImageView_->setAutoresizingMask(platform::FlexibleRightMargin);
    platform::Rect f = dividerImageView_->frame();
    f.origin.x = dividerStyle_ == Kivo2BarItemDividerRight ? b.width() - 2 : 2;
    dividerImageView_->setFrame(f);
    addSubview(dividerImageView_);
  }
  if (view_) {
    platform::Rect v = view_->frame();
    v.origin.x = std::max(0.0f, (b.width() - v.width()) / 2);
    v.origin.y = (b.height() - v.height()) / 2;
    view_->setFrame(v);
  }
}

// ---- Kivo2NavigationBarButtonItem ----

Kivo2NavigationBarButtonItem::Kivo2NavigationBarButtonItem(const std::shared_ptr<platform::View>& view,
                                                           uint32_t dividerStyle)
    : platform::BarButtonItem(std::make_shared<Kivo2BarItemViewInternal>()),
      itemView_(std::static_pointer_cast<Kivo2BarItemViewInternal>(customView)) {
  itemView_->setView(view);
  itemView_->setDividerStyle(dividerStyle);
}

std::shared_ptr<platform::Button> Kivo2NavigationBarButtonItem::textButton(const std::string& title,
                                                                           float width, float fontSize) {
  auto button = std::make_shared<platform::Button>(platform::Rect(0, 0, width, kTextButtonHeight));
  for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
    button->setTitle(title, state);
    button->setTitleColor(kTextButtonTitleColor, state);
  }
  button->setTitleColor(platform::Color::white(0.6f), platform::ControlStateDisabled);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(fontSize));
  button->setBackgroundImage(platform::imageNamed(kTextButtonBackground), platform::ControlStateNormal);
  button->setBackgroundImage(platform::imageNamed(kTextButtonPressedBackground),
                             platform::ControlStateHighlighted);
  return button;
}
