/*
 * Builds a dimmed overlay with a spinner and a text in a centred panel, and puts such an overlay
 * over the whole application window on request. One layout routine serves both panel sizes, so the
 * social login variant only repeats it with other measures. The window variant creates its overlay
 * at the first successful show and reuses it; hiding only detaches it.
 */
#include "ui/widgets/SplashView.h"

#include "platform/ui/TextMetrics.h"
#include "ui/widgets/MessageBox.h"

namespace {
constexpr float kPanelWidth = 160;
constexpr float kPanelHeight = 100;
constexpr float kIndicatorSize = 37;
}  // namespace

SplashView::SplashView(const platform::Rect& frame, const std::string& text) : View(frame) {
  // Black at 20 percent, so the covered screen stays visible; the panel is darker at 75 percent.
  setBackgroundColor(platform::Color::white(0, 0.2f));
  setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  panel_ = std::make_shared<platform::View>();
  panel_->setBackgroundColor(platform::Color::white(0, 0.75f));
  panel_->layer().cornerRadius = 8;
  indicator_ =
      std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::WhiteLarge);
  indicator_->startAnimating();
  label_ = std::make_shared<platform::Label>();
  label_->setText(text);
  label_->setTextColor(platform::Color::whiteColor());
  label_->setTextAlignment(platform::TextAlignment::Center);
  panel_->addSubview(indicator_);
  panel_->addSubview(label_);
  addSubview(panel_);
  // Comes last because the layout sets frames and font on the panel, indicator and label made
  // above.
  layoutPanel(kPanelWidth, kPanelHeight, platform::Font::systemFontOfSize(15));
}

void SplashView::setWeiboShareFrame() {
  layoutPanel(kWeiboPanelWidth, kWeiboPanelHeight, platform::Font::systemFontOfSize(16));
}

void SplashView::layoutPanel(float width, float height, const platform::Font& font) {
  platform::Rect b = bounds();
  panel_->setFrame(platform::Rect(b.midX() - width / 2, b.midY() - height / 2, width, height));
  // Flexible margins on all four sides keep the panel centred when the overlay is resized.
  panel_->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                              platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
  label_->setFont(font);
  float lineHeight = platform::TextMetrics::current().lineHeight(font);
  // Shares the free height equally above, between and below the two parts. With height 80 and a
  // line of 19 the gap is (80 - 37 - 19) / 3 = 8: the indicator starts at 8, the text at 53, and 8
  // remain below.
  float gap = (height - kIndicatorSize - lineHeight) / 3;
  indicator_->setFrame(platform::Rect((width - kIndicatorSize) / 2, gap, kIndicatorSize, kIndicatorSize));
  label_->setFrame(platform::Rect(4, gap * 2 + kIndicatorSize, width - 8, lineHeight));
}

SplashView2::SplashView2(const std::string& note) : note_(note) {}

// The window may hold the overlay too, so releasing our pointer alone would not take it off the
// screen.
SplashView2::~SplashView2() { hide(); }

void SplashView2::show() {
  platform::Window* window = MessageBox::applicationWindow();
  // Without a window nothing is shown, and isShown stays false.
  if (!window) return;
  if (!overlay_) overlay_ = std::make_shared<SplashView>(window->bounds(), note_);
  // A reused overlay may date from a different window size, so it is fitted again at each show.
  overlay_->setFrame(window->bounds());
  window->addSubview(overlay_);
}

void SplashView2::hide() {
  if (overlay_) overlay_->removeFromSuperview();
}
