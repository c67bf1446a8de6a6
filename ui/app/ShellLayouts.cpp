/*
 * Builds the view trees for the tab screen and its bar in code and registers them by name, each
 * under a plain name and a tall-screen name. A builder receives the object that will own the
 * layout, fills in that owner's view members while it creates the views, and returns the root
 * view. registerShellLayouts has to run before either layout is looked up by name.
 */
#include "ui/app/ShellLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "ui/app/SideDeck.h"

using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kBarHeight = 49;
// The centre's view below the status bar and the navigation bar.
constexpr float kCenterHeight = 480 - 20 - 44;
// Gives 504 points, against 416 for the shorter screen; the bar's 49 points are still to come off
// this.
constexpr float kTallCenterHeight = 568 - 20 - 44;

platform::Layouts::Objects buildCenter(platform::Object* owner, float height) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::white(0.96f));
  // An owner of another type, or null, gives null here; the tree is still built, but no members
  // are filled in.
  auto* center = dynamic_cast<CenterViewController*>(owner);
  // The three containers share one frame above the bar and all start hidden, so nothing shows
  // until one is unhidden.
  for (size_t i = 0; i < 3; ++i) {
    auto container = std::make_shared<platform::View>(Rect(0, 0, kWidth, height - kBarHeight));
    container->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    container->setHidden(true);
    root->addSubview(container);
    if (center) center->centerContainerGroup[i] = container;
  }
  auto bar = std::make_shared<platform::View>(Rect(0, height - kBarHeight, kWidth, kBarHeight));
  // The flexible top margin keeps the bar at its fixed height against the bottom edge when the
  // root is resized.
  bar->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
  root->addSubview(bar);
  if (center) center->kivoCenterBarViewContainer = bar;
  return {root};
}

platform::Layouts::Objects buildBar(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kBarHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::white(0.12f));
  auto* bar = dynamic_cast<KivoCenterBarViewController*>(owner);
  // The tabs by the screens they show: the live centre, the message centre and the personal centre.
  static const char* const kTitles[3] = {"直播", "消息", "个人中心"};
  float w = kWidth / 3;
  for (size_t i = 0; i < 3; ++i) {
    auto button = std::make_shared<platform::Button>(Rect(w * i, 0, w, kBarHeight));
    button->setTitle(kTitles[i], platform::ControlStateNormal);
    button->setImage(platform::imageNamed(KivoCenterBarViewController::kButtonImagesForNormalState[i]),
                     platform::ControlStateNormal);
    root->addSubview(button);
    auto marker = std::make_shared<platform::ImageView>(Rect(w * i, kBarHeight - 3, w, 3));
    marker->setBackgroundColor(KivoCenterBarViewController::colorForHighlightState());
    marker->setHidden(true);
    root->addSubview(marker);
    if (bar) {
      bar->buttonGroup[i] = button;
      bar->markerGroup[i] = marker;
    }
  }
  // Added last, so it draws over the buttons; x is about 183, near the right end of the middle
  // tab, which spans roughly 107 to 213.
  auto tip = std::make_shared<platform::ImageView>(Rect(w * 2 - 30, 4, 10, 10));
  tip->setImage(platform::imageNamed("index_xiaoxi_tip"));
  tip->setBackgroundColor(platform::Color::rgba(0.9f, 0.2f, 0.2f));
  tip->layer().cornerRadius = 5;
  tip->setHidden(true);
  tip->setAccessibilityLabel("UnreadMessageTip");
  root->addSubview(tip);
  if (bar) bar->unreadMessageTips = tip;
  return {root};
}

}  // namespace

void registerShellLayouts() {
  // Makes repeated calls harmless: this name stands for all four, which are registered together.
  if (platform::Layouts::has("CenterViewController")) return;
  platform::Layouts::registerLayout("CenterViewController", [](platform::Object* o) { return buildCenter(o, kCenterHeight); });
  platform::Layouts::registerLayout(std::string("CenterViewController") + platform::kTallScreenLayoutSuffix,
                                    [](platform::Object* o) { return buildCenter(o, kTallCenterHeight); });
  platform::Layouts::registerLayout("KivoCenterBarViewController", buildBar);
  platform::Layouts::registerLayout(std::string("KivoCenterBarViewController") + platform::kTallScreenLayoutSuffix, buildBar);
}
