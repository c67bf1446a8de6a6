/*
 * Lays a dimmed layer and a bottom panel over a view and turns the panel's two buttons into
 * virtual calls that a subclass answers. A panel is built by makePanel, directly or through a
 * registered layout; usePanel then finds the buttons by tag and wires them, and showInView fits
 * everything to the covered view. The tags are the link between building a panel and wiring it, so
 * both sides must agree on them.
 */
#include "ui/widgets/PickerOverlay.h"

#include "platform/ui/Layouts.h"
#include "ui/widgets/ButtonBackground.h"
#include "ui/widgets/WidgetText.h"

namespace {
constexpr float kButtonWidth = 64;
constexpr float kButtonHeight = 30;
}  // namespace

// The dim layer goes in first, so a panel added later lies above it and is not darkened.
PickerOverlay::PickerOverlay() {
  setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  dim_ = std::make_shared<platform::View>();
  dim_->setBackgroundColor(platform::Color::black());
  dim_->setAlpha(kDimOpacity);
  dim_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  addSubview(dim_);
}

// The buttons sit 8 from the sides and (44 - 30) / 2 = 7 from the top: on a screen 320 wide Cancel
// starts at x 8 and Done at 320 - 8 - 64 = 248. Null wheels give the bar alone, 44 high.
std::shared_ptr<platform::View> PickerOverlay::makePanel(const std::shared_ptr<platform::View>& wheels) {
  const float width = platform::Screen::mainScreen().bounds().width();
  const float wheelsHeight = wheels ? wheels->sizeThatFits(platform::Size{width, 0}).height : 0;
  auto panel = std::make_shared<platform::View>(platform::Rect(0, 0, width, kBarHeight + wheelsHeight));
  panel->setBackgroundColor(platform::Color::whiteColor());
  auto bar = std::make_shared<platform::View>(platform::Rect(0, 0, width, kBarHeight));
  bar->setBackgroundColor(platform::Color::white(0.92f));
  bar->setAutoresizingMask(platform::FlexibleWidth);
  panel->addSubview(bar);
  auto makeButton = [&](float x, const char* key, const char* fallback, int tag) {
    auto button = std::make_shared<platform::Button>(
        platform::Rect(x, (kBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight));
    button->setTitle(widgetTextOr(key, fallback), platform::ControlStateNormal);
    button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
    button->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(14));
    button->setBackgroundImage(platform::imageNamed("topbar_button_bg.png"), platform::ControlStateNormal);
    button->setBackgroundImage(platform::imageNamed("topbar_button_bg_pressed.png"),
                               platform::ControlStateHighlighted);
    strengthBackgroundImage(*button);
    button->setTag(tag);
    bar->addSubview(button);
  };
  makeButton(8, "picker_cancel", "Cancel", kCancelTag);
  makeButton(width - 8 - kButtonWidth, "picker_done", "Done", kConfirmTag);
  if (wheels) {
    wheels->setFrame(platform::Rect(0, kBarHeight, width, wheelsHeight));
    wheels->setTag(kWheelsTag);
    panel->addSubview(wheels);
  }
  return panel;
}

void PickerOverlay::registerLayouts() {
  if (platform::Layouts::has("DatePicker")) return;
  // What is registered is a recipe: each run of it builds a new panel with its own wheels.
  platform::Layouts::registerLayout("DatePicker", [](platform::Object*) {
    return platform::Layouts::Objects{makePanel(std::make_shared<platform::DatePicker>())};
  });
}

void PickerOverlay::usePanel(std::shared_ptr<platform::View> panel) {
  if (panel_) panel_->removeFromSuperview();
  panel_ = std::move(panel);
  if (!panel_) return;
  // The flexible top margin keeps the panel at the bottom edge when the overlay changes height.
  panel_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
  addSubview(panel_);
  // A tag that is missing, or that belongs to something other than a button, gives null, and that
  // button is left unwired.
  cancel_ = std::dynamic_pointer_cast<platform::Button>(
      panel_->viewWithTag(kCancelTag) ? panel_->viewWithTag(kCancelTag)->sharedFromThis() : nullptr);
  confirm_ = std::dynamic_pointer_cast<platform::Button>(
      panel_->viewWithTag(kConfirmTag) ? panel_->viewWithTag(kConfirmTag)->sharedFromThis() : nullptr);
  if (cancel_)
    cancel_->addTarget(this, platform::Selector("cancel", [this] { cancelPressed(); }),
                       platform::ControlEventTouchUpInside);
  if (confirm_)
    confirm_->addTarget(this, platform::Selector("confirm", [this] { confirmPressed(); }),
                        platform::ControlEventTouchUpInside);
}

// Uses the view's bounds, not its frame, since a subview is placed in its parent's own
// coordinates. In a view 460 high a panel of 260 starts at y 200.
void PickerOverlay::showInView(platform::View* view) {
  if (!view) return;
  platform::Rect b = view->bounds();
  setFrame(b);
  dim_->setFrame(platform::Rect(0, 0, b.width(), b.height()));
  if (panel_) {
    float height = panel_->bounds().height();
    panel_->setFrame(platform::Rect(0, b.height() - height, b.width(), height));
  }
  // The overlay must already be held by a shared_ptr, as the view becomes a further owner.
  view->addSubview(sharedFromThis());
}

// Gives up the view's hold only: an overlay that its maker still keeps can be shown again.
void PickerOverlay::hide() { removeFromSuperview(); }
