// The room screen's layout: the content view over the whole screen with the background picture in the
// video area, the title bar, the chat table below the video area, the video button group, the marks, the
// menu below the title bar and the channel switch panel at the bottom. The input bar, the speaker views
// and the overlays are added by the room itself.
#include "ui/channel/ChannelViewLayouts.h"

#include <initializer_list>

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "ui/channel/ChannelViewController.h"

using platform::Color;
using platform::Rect;

namespace {

// All frames below are fixed numbers on a canvas this wide; only the height differs between the
// two layouts.
constexpr float kWidth = 320;
constexpr float kTitleHeight = 44;
// Also the top edge of the chat table, which takes the rest: 460 - 240 = 220 in the normal layout,
// 548 - 240 = 308 in the tall one.
constexpr float kVideoHeight = 240;

// The background is clear so that the bar or mark behind the text shows through.
std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& color) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  return l;
}

// The action is kept as a member pointer beside a bare owner pointer, so the owner must live as
// long as the control can fire.
template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)()) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                    platform::ControlEventTouchUpInside);
}

// Also used for the title bar's menu entry and the two buttons of the switch panel, so a change of
// font or colour here reaches those as well.
std::shared_ptr<platform::Button> menuButton(const Rect& frame, const char* title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  return b;
}

// Builds the whole tree first, then hands its parts to the owner and wires the buttons. Subviews
// added later lie above earlier ones, so the order of the addSubview calls decides what covers
// what and which view gets a touch.
platform::Layouts::Objects build(platform::Object* owner, float height) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setBackgroundColor(Color::black());
  auto content = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  content->setBackgroundColor(Color::rgba(0.93f, 0.94f, 0.95f));
  // Only the content view follows a resize of the root; the views inside it are given no mask here
  // and keep the frames set below.
  content->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(content);

  auto background = std::make_shared<platform::ImageView>(Rect(0, 0, kWidth, kVideoHeight));
  background->setContentMode(platform::ContentMode::ScaleAspectFill);
  // Aspect fill lets a picture of other proportions spill over its frame; clipping keeps it off
  // the chat.
  background->setClipsToBounds(true);
  auto mask = std::make_shared<platform::ImageView>(Rect(0, 0, kWidth, kVideoHeight));
  // Black at a quarter opacity, which dims the picture so that what lies over it stays readable.
  mask->setBackgroundColor(Color::white(0, 0.25f));
  auto backgroundButton = std::make_shared<platform::Button>(Rect(0, 0, kWidth, kVideoHeight));
  backgroundButton->setAccessibilityLabel("RoomBackground");
  backgroundButton->setTag(ChannelViewController::kVideoBelowTag);  // the portrait video goes below it
  auto chat = std::make_shared<platform::TableView>(Rect(0, kVideoHeight, kWidth, height - kVideoHeight));
  chat->setBackgroundColor(Color::clear());
  chat->setAccessibilityLabel("RoomChat");
  // The mask must follow the picture to dim it, and the button must follow both to receive the
  // taps on the video area.
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{background, mask, backgroundButton, chat})
    content->addSubview(v);

  // The title bar: the back control (the channel stays joined), the channel's name, the online count after
  // its icon, the menu button.
  auto title = std::make_shared<platform::View>(Rect(0, 0, kWidth, kTitleHeight));
  title->setBackgroundColor(Color::rgba(0.07f, 0.09f, 0.13f, 0.8f));
  auto back = std::make_shared<platform::Button>(Rect(0, 0, 44, kTitleHeight));
  back->setImage(platform::imageNamed("fanhui.png"), platform::ControlStateNormal);
  back->setAccessibilityLabel("RoomBack");
  auto name = label(Rect(48, 4, 196, 22), 16, Color::whiteColor());
  auto countIcon = std::make_shared<platform::ImageView>(Rect(48, 29, 12, 12));
  countIcon->setImage(platform::imageNamed("icon_channel_online_count.png"));
  auto count = label(Rect(64, 27, 120, 15), 11, Color::white(0.85f));
  auto switchButton = menuButton(Rect(250, 7, 62, 30), "菜单");
  switchButton->setAccessibilityLabel("RoomMenu");
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{back, name, countIcon, count, switchButton})
    title->addSubview(v);
  // Added after the background views, so the translucent bar lies over the top 44 points of the
  // video area.
  content->addSubview(title);

  // The video button group, the rotation lock and the marks, over the video area.
  auto videoGroup = std::make_shared<platform::View>(Rect(268, 52, 44, 44));
  auto videoButton = std::make_shared<platform::Button>(Rect(0, 0, 44, 44));
  videoButton->setAccessibilityLabel("RoomVideo");
  auto videoState = std::make_shared<platform::ImageView>(Rect(7, 7, 30, 30));
  auto videoWaiting = std::make_shared<platform::ImageView>(Rect(7, 7, 30, 30));
  videoWaiting->setImage(platform::imageNamed(ChannelViewController::kVideoHintPicture));
  videoWaiting->setAlpha(0);  // the blinking hint over the state picture
  // The button has no picture of its own and comes last: both pictures show through it while it
  // takes the touches for the whole group.
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{videoState, videoWaiting, videoButton})
    videoGroup->addSubview(v);
  content->addSubview(videoGroup);
  auto lock = std::make_shared<platform::Button>(Rect(10, 52, 50, 50));
  lock->setAccessibilityLabel("RoomRotateLock");
  content->addSubview(lock);
  auto textOff = std::make_shared<platform::View>(Rect(10, 150, 24, 24));
  auto textOffIcon = std::make_shared<platform::ImageView>(Rect(0, 0, 24, 24));
  textOffIcon->setImage(platform::imageNamed("icon_pindao_gp_gsy.png"));
  textOff->addSubview(textOffIcon);
  // Starts hidden, like the sleep mark and the menu; the room reaches it through
  // textDisableIconView.
  textOff->setHidden(true);
  content->addSubview(textOff);
  auto sleepMark = std::make_shared<platform::View>(Rect(206, 100, 106, 22));
  sleepMark->setBackgroundColor(Color::white(0, 0.5f));
  sleepMark->layer().cornerRadius = 4;
  auto sleepIcon = std::make_shared<platform::ImageView>(Rect(4, 3, 16, 16));
  sleepIcon->setImage(platform::imageNamed("icon_channel_sleep_mode.png"));
  auto sleepLeft = label(Rect(24, 3, 80, 16), 12, Color::whiteColor());
  sleepMark->addSubview(sleepIcon);
  sleepMark->addSubview(sleepLeft);
  sleepMark->setHidden(true);
  content->addSubview(sleepMark);
  // Same frame as the sleep mark and added after it, so a tap on the mark lands on this button.
  // The two are separate views, and hiding one doesn't hide the other.
  auto sleep = std::make_shared<platform::Button>(Rect(206, 100, 106, 22));
  sleep->setAccessibilityLabel("RoomSleepMark");
  content->addSubview(sleep);

  // The menu below the title bar, and the transparent button that closes it.
  auto hideMenu = std::make_shared<platform::Button>(Rect(0, 0, kWidth, height));
  hideMenu->setHidden(true);
  content->addSubview(hideMenu);
  // Two rows of four entries: each is 70 wide with a gap of 6, so the columns start at 10, 86, 162
  // and 238. The rows start at 12 and 54, and the second ends at 84, leaving 12 below it within
  // the 96.
  auto menu = std::make_shared<platform::View>(Rect(0, kTitleHeight, kWidth, 96));
  menu->setHidden(true);
  // A solid ground under the menu's picture: the video and its controls never show through the entries.
  menu->setBackgroundColor(Color::rgba(0.09f, 0.11f, 0.15f));
  auto menuBackground = std::make_shared<platform::ImageView>(Rect(0, 0, kWidth, 96));
  menu->addSubview(menuBackground);
  auto suspend = menuButton(Rect(10, 12, 70, 30), "暂停收听");
  auto sleepMenu = menuButton(Rect(86, 12, 70, 30), "睡眠模式");
  auto quit = menuButton(Rect(162, 12, 70, 30), "退出频道");
  auto favorite = menuButton(Rect(238, 12, 70, 30), "收藏频道");
  auto friends = menuButton(Rect(10, 54, 70, 30), "频道成员");
  auto switchChannel = menuButton(Rect(86, 54, 70, 30), "切换频道");
  auto complain = menuButton(Rect(162, 54, 70, 30), "举报频道");
  auto share = menuButton(Rect(238, 54, 70, 30), "分享频道");
  for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
           suspend, sleepMenu, quit, favorite, friends, switchChannel, complain, share})
    menu->addSubview(v);
  content->addSubview(menu);

  // The switch panel: previous and next channel, waiting just below the end of the chat until it is pulled
  // up, so it never shows under the input bar.
  auto pane = std::make_shared<platform::View>(Rect(0, height, kWidth, 44));
  pane->setBackgroundColor(Color::rgba(0.1f, 0.1f, 0.12f, 0.95f));
  pane->setHidden(true);
  auto previous = menuButton(Rect(10, 7, 140, 30), "上一个频道");
  auto next = menuButton(Rect(170, 7, 140, 30), "下一个频道");
  pane->addSubview(previous);
  pane->addSubview(next);
  content->addSubview(pane);

  // Any other owner, or a null one, gets the bare tree back: no fields are set, no button is wired
  // and setView is not called.
  if (auto* room = dynamic_cast<ChannelViewController*>(owner)) {
    room->channelView = content;
    room->titleBgView = title;
    room->titleLabel = name;
    room->channelUserCountLabel = count;
    room->channelCountImg = countIcon;
    room->bgImage = background;
    room->bgMaskImage = mask;
    room->imageButton = backgroundButton;
    room->channelTextTableView = chat;
    room->videoBtnView = videoGroup;
    // This button and the rotation lock get no target here.
    // ChannelViewController::wireVideoButtons adds theirs through these fields, so it has an
    // effect only after they are filled.
    room->videoBtn = videoButton;
    room->videoStateImage = videoState;
    room->videoAnimationImage = videoWaiting;
    room->lockRotate = lock;
    room->textDisableIconView = textOff;
    room->sleepModeIconView = sleepMark;
    room->sleepModeLabel = sleepLeft;
    room->sleepButton = sleep;
    room->suspendButton = suspend;
    room->quitChannelButton = quit;
    room->switchChannelButton = switchChannel;
    room->menuView = menu;
    room->menuBgImage = menuBackground;
    room->hideMenuViewButton = hideMenu;
    room->previousChannel = previous;
    room->nextChannelBtn = next;
    room->favoriteChannelButton = favorite;
    room->friendsButton = friends;
    room->channelSwitchPane = pane;
    room->complainButton = complain;
    using R = ChannelViewController;
    // The back, title menu, sleep and share buttons are kept in no field of the room; they stay
    // reachable only through the view tree.
    connect(*back, room, "backPressed", &R::backPressed);
    connect(*switchButton, room, "titlePressed", &R::titlePressed);
    connect(*hideMenu, room, "hideMenuView", &R::hideMenuView);
    connect(*favorite, room, "onFavoriteChannelPressed", &R::onFavoriteChannelPressed);
    connect(*friends, room, "onChannelUserPressed", &R::onChannelUserPressed);
    connect(*switchChannel, room, "onSubChannelPressed", &R::onSubChannelPressed);
    connect(*complain, room, "complainButtonPressed", &R::complainButtonPressed);
    connect(*previous, room, "previousChannelPressed", &R::previousChannelPressed);
    connect(*next, room, "nextChannelPressed", &R::nextChannelPressed);
    // The listening, sleep and quit entries of the menu.
    auto bind = [room](platform::Button& button, const char* name, void (ChannelViewController::*action)()) {
      button.addTarget(room, platform::Selector(name, [room, action] { (room->*action)(); }),
                       platform::ControlEventTouchUpInside);
    };
    bind(*suspend, "onPauseListen", &ChannelViewController::onPauseListen);
    bind(*sleepMenu, "onSleepMode", &ChannelViewController::onSleepMode);
    bind(*quit, "onExitChannel", &ChannelViewController::onExitChannel);
    bind(*share, "onRecordAndShare", &ChannelViewController::onRecordAndShare);
    // Comes after the fields and targets are set, so whatever reacts to the new view finds them
    // ready.
    room->setView(root);
  }
  return {root};
}

}  // namespace

// The plain name stands for both variants, since they are registered together; one check is enough
// to make a second call return early. The two differ only in the height passed to build, and each
// run of build makes a new tree.
void registerChannelViewLayouts() {
  if (platform::Layouts::has("ChannelViewController")) return;
  platform::Layouts::registerLayout("ChannelViewController", [](platform::Object* owner) { return build(owner, 460); });
  platform::Layouts::registerLayout(std::string("ChannelViewController") + platform::kTallScreenLayoutSuffix,
                                    [](platform::Object* owner) { return build(owner, 548); });
}
