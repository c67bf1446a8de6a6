// The layouts of the room's overlays: what each shows and where, with outlets and actions connected to the
// owner.
#include "ui/channel/ChannelRoomLayouts.h"

#include <array>

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "ui/channel/ChannelFriendCell.h"
#include "ui/channel/ChannelFriendsViewController.h"
#include "ui/channel/ChannelGuideController.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/channel/ChannelPauseViewController.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;

template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)()) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                    platform::ControlEventTouchUpInside);
}

// The pause cover: the paused time in the middle, resume below it, back at the top left. The room sizes the
// view to its own; the cover is solid, so the room's title bar under it never shows through "返回".
platform::Layouts::Objects buildPause(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, 460));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::rgba(0.08f, 0.1f, 0.14f));
  auto label = std::make_shared<platform::Label>(Rect(20, 170, 280, 30));
  label->setFont(platform::Font::systemFontOfSize(18));
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setAutoresizingMask(platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
  root->addSubview(label);
  auto resume = std::make_shared<platform::Button>(Rect(85, 220, 150, 40));
  resume->setTitle("继续收听", platform::ControlStateNormal);
  resume->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  resume->setBackgroundImage(platform::imageNamed(ChannelPauseViewController::kResumeButtonImage),
                             platform::ControlStateNormal);
  resume->setBackgroundImage(platform::imageNamed(ChannelPauseViewController::kResumeButtonPressedImage),
                             platform::ControlStateHighlighted);
  resume->setAutoresizingMask(platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
  root->addSubview(resume);
  auto back = std::make_shared<platform::Button>(Rect(8, 8, 60, 32));
  back->setTitle("返回", platform::ControlStateNormal);
  back->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  root->addSubview(back);
  if (auto* pause = dynamic_cast<ChannelPauseViewController*>(owner)) {
    pause->timeIntervalLabel = label;
    pause->resumeChannelButton = resume;
    connect(*resume, pause, "onResumeChannelButtonClicked", &ChannelPauseViewController::onResumeChannelButtonClicked);
    connect(*back, pause, "onBackButtonClicked", &ChannelPauseViewController::onBackButtonClicked);
    pause->setView(root);
  }
  return {root};
}

// The guide: its picture on a button covering the screen below the status bar; a tap anywhere dismisses it.
platform::Layouts::Objects buildGuide(platform::Object* owner, float height, const char* picture) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setBackgroundColor(Color::clear());
  auto background = std::make_shared<platform::Button>(Rect(0, 0, kWidth, height));
  background->setBackgroundImage(platform::imageNamed(picture), platform::ControlStateNormal);
  background->setAccessibilityLabel("ChannelGuide");
  root->addSubview(background);
  if (auto* guide = dynamic_cast<ChannelGuideController*>(owner)) {
    connect(*background, guide, "onBgButtonClicked", &ChannelGuideController::onBgButtonClicked);
    guide->setView(root);
  }
  return {root};
}

std::shared_ptr<platform::Label> smallLabel(const Rect& frame, float size, const Color& color) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  return l;
}

// The listening bar as a navigation-bar item, so within the 76 points a bar item leaves its view: the round
// picture with the short number and the wave beside it and the name below them; under these the online
// count across the bar, with the menu arrow at the bottom right. The count has the bar's width, so that
// "N online" is drawn whole; a text still too wide for its line is set smaller. The menu is a separate
// top-level view that the bar moves into the window below the navigation bar when it first opens.
platform::Layouts::Objects buildListeningBar(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, ChannelListeningBarController::kBarWidth, 40));
  root->setBackgroundColor(Color::rgba(0.12f, 0.45f, 0.78f));
  root->layer().cornerRadius = 4;
  root->setClipsToBounds(true);
  auto tap = std::make_shared<platform::Button>(Rect(0, 0, 58, 40));
  tap->setAccessibilityLabel("ListeningBar");
  root->addSubview(tap);
  auto container = std::make_shared<platform::View>(Rect(1, 1, 26, 26));
  container->setBackgroundColor(Color::whiteColor());
  container->setUserInteractionEnabled(false);
  auto portrait = std::make_shared<platform::ImageView>(Rect(3, 3, 20, 20));
  container->addSubview(portrait);
  root->addSubview(container);
  auto asid = smallLabel(Rect(30, 1, 29, 12), 9, Color::white(0.85f));
  auto nickname = smallLabel(Rect(30, 13, 45, 14), 10, Color::whiteColor());
  auto count = smallLabel(Rect(3, 28, 55, 11), 8, Color::white(0.85f));
  for (const auto& [label, smallest] : {std::pair{asid, 6.0f}, {nickname, 8.0f}, {count, 6.0f}}) {
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(smallest);
    label->setUserInteractionEnabled(false);
    root->addSubview(label);
  }
  auto wave = std::make_shared<platform::View>(Rect(60, 1, 15, 13));
  wave->setUserInteractionEnabled(false);
  root->addSubview(wave);
  std::array<std::shared_ptr<platform::View>, 4> bars;
  for (size_t k = 0; k < bars.size(); ++k) {
    bars[k] = std::make_shared<platform::View>(Rect(static_cast<float>(k) * 4, 12, 3, 1));
    bars[k]->setBackgroundColor(Color::whiteColor());
    wave->addSubview(bars[k]);
  }
  auto arrow = std::make_shared<platform::Button>(Rect(58, 22, 18, 18));
  arrow->setImage(platform::imageNamed("icon_listening_bar_arrow.png"), platform::ControlStateNormal);
  arrow->setAccessibilityLabel("ListeningBarMenu");
  root->addSubview(arrow);

  auto menu = std::make_shared<platform::View>(Rect(0, 44, kWidth, 44));
  menu->setBackgroundColor(Color::rgba(0.1f, 0.1f, 0.12f, 0.95f));
  menu->setHidden(true);
  auto quit = std::make_shared<platform::Button>(Rect(200, 6, 110, 32));
  quit->setTitle("退出频道", platform::ControlStateNormal);
  quit->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  quit->setBackgroundColor(Color::rgba(0.85f, 0.25f, 0.2f));
  menu->addSubview(quit);

  if (auto* bar = dynamic_cast<ChannelListeningBarController*>(owner)) {
    bar->portraitContainerView = container;
    bar->speakerPortrait = portrait;
    bar->asid = asid;
    bar->speakerNickname = nickname;
    bar->onlineCount = count;
    bar->volumnViews = bars;
    bar->channelMenu = menu;
    connect(*tap, bar, "onListeningBarClicked", &ChannelListeningBarController::onListeningBarClicked);
    connect(*arrow, bar, "onShowHideChannelInfoBarButtonClicked",
            &ChannelListeningBarController::onShowHideChannelInfoBarButtonClicked);
    connect(*quit, bar, "onQuitChannelButtonClicked", &ChannelListeningBarController::onQuitChannelButtonClicked);
    bar->setView(root);
  }
  return {root, menu};
}

// The people page: the table below the navigation bar and the close button for the bar's left item.
platform::Layouts::Objects buildFriends(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::whiteColor());
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, kWidth, 416));
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->rowHeight = 56;
  root->addSubview(table);
  auto close = Kivo2NavigationBarButtonItem::textButton("关闭", 50);
  if (auto* page = dynamic_cast<ChannelFriendsViewController*>(owner)) {
    page->friendsTableView = table;
    page->closeButton = close;
    connect(*close, page, "onCloseButtonPressed", &ChannelFriendsViewController::onCloseButtonPressed);
    page->setView(root);
  }
  return {root, close};
}

// A person row: role icon, round portrait, name over the signature, and the friend mark at the right.
platform::Layouts::Objects buildFriendCell(platform::Object*) {
  auto cell = std::make_shared<ChannelFriendCell>();
  cell->setFrame(Rect(0, 0, kWidth, 56));
  auto* content = cell->contentView();
  cell->myPictureView = std::make_shared<platform::ImageView>(Rect(8, 20, 16, 16));
  cell->iconImage = std::make_shared<platform::ImageView>(Rect(30, 8, 40, 40));
  cell->iconImage->setClipsToBounds(true);
  cell->friendName = smallLabel(Rect(78, 8, 200, 20), 15, Color::black());
  cell->friendSignature = smallLabel(Rect(78, 30, 230, 18), 12, Color::white(0.5f));
  cell->friendImgTag = std::make_shared<platform::ImageView>(Rect(290, 20, 16, 16));
  for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
           cell->myPictureView, cell->iconImage, cell->friendName, cell->friendSignature, cell->friendImgTag})
    content->addSubview(v);
  return {cell};
}

}  // namespace

void registerChannelRoomLayouts() {
  if (platform::Layouts::has("ChannelPauseViewController")) return;
  platform::Layouts::registerLayout("ChannelPauseViewController", buildPause);
  platform::Layouts::registerLayout("ChannelListeningBarController", buildListeningBar);
  platform::Layouts::registerLayout("ChannelFriendsViewController", buildFriends);
  platform::Layouts::registerLayout("ChannelFriendCell", buildFriendCell);
  platform::Layouts::registerLayout("ChannelGuideController",
                                    [](platform::Object* owner) { return buildGuide(owner, 460, "channel_guide.png"); });
  platform::Layouts::registerLayout(std::string("ChannelGuideController") + platform::kTallScreenLayoutSuffix,
                                    [](platform::Object* owner) {
                                      return buildGuide(owner, 548, "channel_guide_320_568.png");
                                    });
}
