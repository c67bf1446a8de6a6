// The layouts of the live hall and the live world: the hall's navigation controls and guide, the world's
// container, and the default content screen's tab strip over its paging area.
#include "platform/ui/Layouts.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/directory/LiveCenterViewController.h"
#include "ui/directory/WonderWorldDefaultContentViewController.h"
#include "ui/directory/WonderWorldViewController.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Every frame below is laid out against this width; root() gives the top view flexible width and
// height, so 320 is a starting size and not a fixed one.
constexpr float kWidth = 320;
constexpr float kTabHeight = 36;
const Color kBarText = Color::whiteColor();

// Read from the screen on each call, so a layout takes the height in force when it is built: a
// screen 568 high gives 504.
float contentHeight() { return platform::Screen::mainScreen().bounds().size.height - 64; }

std::shared_ptr<platform::View> root() {
  auto view = std::make_shared<platform::View>(Rect(0, 0, kWidth, contentHeight()));
  view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  view->setBackgroundColor(Color::whiteColor());
  return view;
}

// The callable and its name travel together in one Selector. F is deduced, so each caller can pass
// its own lambda without naming a type.
template <class F>
void onTap(platform::Button& button, platform::Object* target, const char* name, F action) {
  button.addTarget(target, platform::Selector(name, action), platform::ControlEventTouchUpInside);
}

platform::Layouts::Objects buildLiveCenter(platform::Object* owner) {
  // Null when the owner is missing or of another class. The views are still built and returned
  // then, but nothing is wired to them.
  auto* hall = dynamic_cast<LiveCenterViewController*>(owner);
  auto view = root();
  // The blue bar button: its picture behind a white title, as the bar's blue buttons are drawn.
  auto category = std::make_shared<platform::Button>(Rect(0, 0, 44, 30));
  category->setBackgroundImage(platform::imageNamed("pindaoleibiao_btn.png"), platform::ControlStateNormal);
  category->setTitle("分类", platform::ControlStateNormal);
  category->setTitleColor(kBarText, platform::ControlStateNormal);
  category->titleLabel()->setFont(platform::Font::systemFontOfSize(14));

  auto search = std::make_shared<platform::View>(Rect(0, 0, 180, 30));
  search->setBackgroundColor(Color::white(0.95f));
  // Half of the height of 30, which makes both ends of the search field full half circles.
  search->layer().cornerRadius = 15;
  // Covers the whole search view, so a tap anywhere in the field counts as a search tap.
  auto searchButton = std::make_shared<platform::Button>(search->bounds());
  searchButton->setTitle("搜索频道", platform::ControlStateNormal);
  searchButton->setTitleColor(Color::white(0.55f), platform::ControlStateNormal);
  search->addSubview(searchButton);

  auto broadcast = Kivo2NavigationBarButtonItem::textButton("我要直播", 72);

  // The guide is sized to the view but not added to it here; it is only handed to the hall below.
  auto guide = std::make_shared<platform::View>(view->bounds());
  guide->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  guide->setBackgroundColor(Color::rgba(0, 0, 0, 0.6f));
  auto guideText = std::make_shared<platform::Label>(Rect(20, 120, kWidth - 40, 40));
  guideText->setText("在这里找到你的频道");
  guideText->setTextColor(Color::whiteColor());
  guideText->setBackgroundColor(Color::clear());
  guideText->setTextAlignment(platform::TextAlignment::Center);
  guide->addSubview(guideText);
  auto guideGo = std::make_shared<platform::Button>(Rect(60, 180, 200, 40));
  guideGo->setTitle("去看看", platform::ControlStateNormal);
  guide->addSubview(guideGo);
  auto guideHide = std::make_shared<platform::Button>(Rect(60, 230, 200, 40));
  guideHide->setTitle("知道了", platform::ControlStateNormal);
  guide->addSubview(guideHide);

  if (hall) {
    // The lambdas hold the hall as a raw pointer. The hall owns these controls, so a shared
    // pointer here would form a cycle; in return, no tap may arrive after the hall is gone.
    onTap(*category, hall, "onCategoryButtonPressed:", [hall] { hall->onCategoryButtonPressed(); });
    onTap(*searchButton, hall, "onSearchButtonPressed:", [hall] { hall->onSearchButtonPressed(); });
    onTap(*broadcast, hall, "onBroadcastButtonPressed:", [hall] { hall->onBroadcastButtonPressed(); });
    onTap(*guideGo, hall, "guideButtonPressed:", [hall] { hall->guideButtonPressed(); });
    onTap(*guideHide, hall, "hideGuideView:", [hall] { hall->hideGuideView(); });
    // Only the view is returned, so these assignments are what keep the category button, search
    // view, broadcast button and guide alive after this function ends.
    hall->categoryButton = category;
    hall->searchView = search;
    hall->broadcastButton = broadcast;
    hall->myChannelGuideView = guide;
    // Comes last, so the hall's controls are already in place when it receives its view.
    hall->setView(view);
  }
  return {view};
}

platform::Layouts::Objects buildWonderWorld(platform::Object* owner) {
  auto* world = dynamic_cast<WonderWorldViewController*>(owner);
  auto view = root();
  auto container = std::make_shared<platform::View>(view->bounds());
  container->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  view->addSubview(container);
  if (world) {
    // The container is both a subview and a member, so the controller can reach it without
    // searching the view tree.
    world->container = container;
    world->setView(view);
  }
  return {view};
}

platform::Layouts::Objects buildDefaultContent(platform::Object* owner) {
  auto* screen = dynamic_cast<WonderWorldDefaultContentViewController*>(owner);
  auto view = root();
  auto strip = std::make_shared<LiveSubCategoryTabView>(Rect(0, 0, kWidth, kTabHeight));
  // Only the width flexes. The strip keeps its height of 36, and the paging area below takes up
  // any change in height.
  strip->setAutoresizingMask(platform::FlexibleWidth);
  view->addSubview(strip);
  // Starts where the strip ends and fills the rest: with a view 504 high it begins at 36 and is
  // 468 high.
  auto pages = std::make_shared<LiveContentScrollView>(
      Rect(0, kTabHeight, kWidth, view->bounds().height() - kTabHeight));
  pages->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  view->addSubview(pages);
  if (screen) {
    screen->categoryTabView = strip;
    screen->liveContentContainer = pages;
    screen->setView(view);
  }
  return {view};
}

}  // namespace

void registerLiveHallLayouts() {
  using platform::Layouts;
  // One name stands for all three, because they are registered together. This makes repeated calls
  // harmless, but a layout added to this function must stay below this check and in the same
  // group.
  if (Layouts::has("LiveCenterViewController")) return;
  Layouts::registerLayout("LiveCenterViewController", buildLiveCenter);
  Layouts::registerLayout("WonderWorldViewController", buildWonderWorld);
  Layouts::registerLayout("WonderWorldDefaultContentViewController", buildDefaultContent);
}
