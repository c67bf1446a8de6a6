// The broadcast screen in landscape: the preview container over the whole screen, the title row, the close,
// start and stop buttons, the camera and flash controls, the elapsed time, the start hint, the bottom bar
// with its folded strips and counts, the three panels with the cover that closes them, the channel choice,
// and the curtain over everything. And the gift item's content.
#include "ui/live/LiveBroadcastLayouts.h"

#include <tuple>

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/live/LiveGiftItemView.h"

using platform::Color;
using platform::Rect;
using Screen = LiveBroadcastViewController;

namespace {

// The frames below are written for this landscape size. The bottom bar starts at 320 - 36 = 284,
// and the panels and their cover end there.
constexpr float kWidth = 480;
constexpr float kHeight = 320;
constexpr float kBarHeight = 36;
const Color kText = Color::rgba(232 / 255.f, 231 / 255.f, 237 / 255.f, 1);

// The clear background lets the strip or picture behind the text show through.
std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& color, bool bold = false) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(bold ? platform::Font::boldSystemFontOfSize(size) : platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  return l;
}

// The name serves as the accessibility label. Without a title the button draws no words, which is
// how it is laid as a tap area over the bottom bar's strips and over the screen as the panel
// cover.
std::shared_ptr<platform::Button> button(const Rect& frame, const char* name, const char* title = nullptr) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setAccessibilityLabel(name);
  if (title) {
    b->setTitle(title, platform::ControlStateNormal);
    b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
    b->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  }
  return b;
}

// Hands back the table and the background through the two pointers, which are written without a
// check and so must not be null. The table sits 4 inside each edge: a panel 160 wide gets a table
// 152 wide. The background is added first and stays behind the rows.
std::shared_ptr<platform::View> panel(const Rect& frame, std::shared_ptr<platform::TableView>* table,
                                      std::shared_ptr<platform::ImageView>* background, const char* name) {
  auto v = std::make_shared<platform::View>(frame);
  // Panels start hidden; the handlers of the bottom bar's buttons open them.
  v->setHidden(true);
  *background = std::make_shared<platform::ImageView>(Rect(0, 0, frame.size.width, frame.size.height));
  (*background)->setBackgroundColor(Color::white(0, 0.6f));
  *table = std::make_shared<platform::TableView>(Rect(4, 4, frame.size.width - 8, frame.size.height - 8));
  (*table)->setBackgroundColor(Color::clear());
  (*table)->setAccessibilityLabel(name);
  v->addSubview(*background);
  v->addSubview(*table);
  return v;
}

// The call-friend panel over the screen: the text message, the four social networks and the buddies, with
// its close button; and the button on the screen that opens it.
void addCallFriendPanel(platform::View& root, LiveBroadcastViewController* screen) {
  // Ends at 370 + 56 = 426, which leaves 4 before the close button at 430.
  auto open = button(Rect(370, 4, 56, 32), "LiveCallFriend", "召集");
  root.addSubview(open);
  // The dimmed view fills the whole screen and holds the pane, so hiding or showing this one view
  // switches both together.
  auto panel = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  panel->setBackgroundColor(Color::white(0, 0.4f));
  panel->setHidden(true);
  // Centred: 90 + 300 + 90 = 480 across and 70 + 180 + 70 = 320 down.
  auto pane = std::make_shared<platform::View>(Rect(90, 70, 300, 180));
  pane->setBackgroundColor(Color::rgba(0.16f, 0.16f, 0.2f, 0.95f));
  pane->layer().cornerRadius = 5;
  auto title = label(Rect(12, 10, 200, 20), 14, Color::whiteColor(), true);
  title->setText("召集朋友来围观");
  pane->addSubview(title);
  auto close = button(Rect(250, 4, 44, 30), "LiveCallFriendClose", "关闭");
  pane->addSubview(close);
  std::shared_ptr<platform::Button> social[4];
  const char* names[4] = {"LiveShareSina", "LiveShareTencent", "LiveShareQZone", "LiveShareRenren"};
  for (int i = 0; i < 4; ++i) {
    // The step of 66 puts the four at 24, 90, 156 and 222; the last one ends at 276, leaving the
    // same 24 at the right of the pane as at the left.
    social[i] = button(Rect(24 + i * 66, 44, 54, 54), names[i]);
    pane->addSubview(social[i]);
  }
  // The two buttons span 24 to 144 and 156 to 276, the same outer edges as the row above.
  auto sms = button(Rect(24, 120, 120, 40), "LiveInviteSms", "短信邀请");
  auto buddies = button(Rect(156, 120, 120, 40), "LiveInviteBuddies", "邀请好友");
  for (auto& b : {sms, buddies}) {
    b->setBackgroundColor(Color::white(1, 0.15f));
    pane->addSubview(b);
  }
  panel->addSubview(pane);
  root.addSubview(panel);
  // Without a screen the views stay in the tree, but nothing is connected to them.
  if (!screen) return;
  screen->callFriendButton = open;
  screen->callFriendPanel = panel;
  screen->callFriendPane = pane;
  screen->smsButton = sms;
  // The position in the array ties each label to its outlet here and to its handler below;
  // changing the order of the names means changing both.
  screen->sinaWeiboButton = social[0];
  screen->tercentWeiboBtn = social[1];
  screen->QQZoneWeiboBtn = social[2];
  screen->renrenWeiboBtn = social[3];
  using S = platform::Selector;
  auto* s = screen;
  const auto up = platform::ControlEventTouchUpInside;
  // The handlers keep the raw screen pointer, so the buttons must not fire after the screen is
  // destroyed.
  open->addTarget(s, S("callFriendPressed:", [s] { s->callFriendPressed(); }), up);
  close->addTarget(s, S("closeCallFriendPanePressed:", [s] { s->closeCallFriendPanePressed(); }), up);
  social[0]->addTarget(s, S("sinaWeiboShare:", [s] { s->sinaWeiboShare(); }), up);
  social[1]->addTarget(s, S("tencentWeiboShare:", [s] { s->tencentWeiboShare(); }), up);
  social[2]->addTarget(s, S("qZoneWeiboShare:", [s] { s->qZoneWeiboShare(); }), up);
  social[3]->addTarget(s, S("renrenWeiboShare:", [s] { s->renrenWeiboShare(); }), up);
  sms->addTarget(s, S("smsInvite:", [s] { s->smsInvite(); }), up);
  buddies->addTarget(s, S("inviteOnlineFriend:", [s] { s->inviteOnlineFriend(); }), up);
}

platform::Layouts::Objects buildScreen(platform::Object* owner) {
  // Null for an owner of another class. The tree is then built and returned without outlets or
  // targets.
  auto* screen = dynamic_cast<LiveBroadcastViewController*>(owner);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  root->setBackgroundColor(Color::black());
  // The first child of the root, so the camera picture put into it lies under everything added
  // later.
  auto content = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  content->setAccessibilityLabel("LivePreview");
  root->addSubview(content);

  // The title row: the channel and the live's name.
  auto title = std::make_shared<platform::View>(Rect(0, 0, kWidth, 40));
  title->setBackgroundColor(Color::white(0, 0.4f));
  auto titleBg = std::make_shared<platform::ImageView>(Rect(0, 0, kWidth, 40));
  // The width is 0, so the number takes no room until the screen resizes the label; the name
  // starts at the same x.
  auto channelId = label(Rect(5, 5, 0, 30), 14, Color::whiteColor(), true);
  auto name = label(Rect(5, 5, 280, 30), 14, Color::whiteColor());
  auto titleField = std::make_shared<platform::TextField>(Rect(5, 5, 280, 30));
  titleField->font = platform::Font::systemFontOfSize(14);
  titleField->textColor = Color::whiteColor();
  titleField->returnKeyType = platform::ReturnKeyType::Done;
  titleField->setAccessibilityLabel("LiveTitle");
  // The name shows under the field, which takes the taps that start editing.
  for (auto& v : std::initializer_list<std::shared_ptr<platform::View>>{titleBg, channelId, name, titleField})
    title->addSubview(v);
  root->addSubview(title);
  // Added after the title row, whose area it shares, so that it lies above the row and receives
  // the taps there.
  auto close = button(Rect(430, 4, 44, 32), "LiveClose", "关闭");
  root->addSubview(close);

  // Camera and flash: white words on dark discs, readable over the brightest picture.
  auto camera = std::make_shared<platform::View>(Rect(430, 60, 44, 44));
  // Front and rear share one frame and show one at a time; at the start the front one is visible.
  auto front = button(Rect(0, 0, 44, 44), "LiveFrontCamera", "前置");
  auto rear = button(Rect(0, 0, 44, 44), "LiveRearCamera", "后置");
  rear->setHidden(true);
  camera->addSubview(front);
  camera->addSubview(rear);
  root->addSubview(camera);
  auto flash = std::make_shared<platform::View>(Rect(430, 110, 44, 44));
  // The three flash buttons also share one frame. Showing another one means hiding the present
  // one, or their words lie over each other.
  auto flashOpen = button(Rect(0, 0, 44, 44), "LiveFlashOpen", "闪光");
  auto flashClose = button(Rect(0, 0, 44, 44), "LiveFlashClose", "关闪");
  flashClose->setHidden(true);
  auto flashAuto = button(Rect(0, 0, 44, 44), "LiveFlashAuto", "自动");
  flashAuto->setHidden(true);
  flash->addSubview(flashOpen);
  flash->addSubview(flashClose);
  flash->addSubview(flashAuto);
  root->addSubview(flash);
  // A radius of 22 is half of the 44 point side, which turns the square buttons into discs.
  for (auto& b : {front, rear, flashOpen, flashClose, flashAuto}) {
    b->setBackgroundColor(Color::white(0, 0.6f));
    b->layer().cornerRadius = 22;
  }

  // Start and stop, the elapsed time and the first-use hint.
  auto start = button(Rect(420, 160, 56, 56), "LiveStart");
  start->setImage(platform::imageNamed(LiveBroadcastViewController::kStopImageOff),
                  platform::ControlStateNormal);
  root->addSubview(start);
  auto stop = button(Rect(420, 160, 56, 56), "LiveStop");
  // Stop begins with the unlit picture; while a programme runs the screen changes it between the
  // unlit and the lit one.
  stop->setImage(platform::imageNamed(LiveBroadcastViewController::kStopImageOff),
                 platform::ControlStateNormal);
  stop->setHidden(true);
  root->addSubview(stop);
  // This strip lies over the left part of the title row, and being added later it is drawn above
  // it.
  auto info = std::make_shared<platform::View>(Rect(10, 8, 160, 24));
  info->setBackgroundColor(Color::white(0, 0.5f));
  auto infoBg = std::make_shared<platform::ImageView>(Rect(0, 0, 160, 24));
  auto infoLabel = label(Rect(6, 4, 120, 16), 13, Color::whiteColor());
  auto wifi = std::make_shared<platform::ImageView>(Rect(132, 4, 24, 16));
  wifi->setAccessibilityLabel("LiveNetwork");
  info->addSubview(infoBg);
  info->addSubview(infoLabel);
  info->addSubview(wifi);
  root->addSubview(info);
  // The hint stands just under the start button, right-aligned with it: the middle of the screen, where
  // the toasts of the opened live show, stays free for them.
  auto tips = std::make_shared<platform::View>(Rect(360, 222, 116, 36));
  // The label is not kept in a variable, so the next line fetches it back as the last subview. The
  // static cast holds just because nothing else is added between the two lines.
  tips->setBackgroundColor(Color::white(0, 0.7f));
  tips->addSubview(label(Rect(6, 10, 106, 16), 12, Color::whiteColor()));
  static_cast<platform::Label*>(tips->subviews().back().get())->setText("点击开始直播");
  tips->setHidden(true);
  root->addSubview(tips);

  // The cover closing the panels, the panels, the bottom bar.
  auto cover = button(Rect(0, 0, kWidth, kHeight - kBarHeight), "LivePanelCover");
  cover->setHidden(true);
  root->addSubview(cover);
  std::shared_ptr<platform::TableView> giftTable, textTable, friendTable;
  std::shared_ptr<platform::ImageView> giftBg, textBg, friendBg;
  // Height 320 - 36 - 120 = 164, so the panel stands on the bottom bar.
  auto gifts = panel(Rect(0, 120, 160, kHeight - kBarHeight - 120), &giftTable, &giftBg, "LiveGiftList");
  auto texts = panel(Rect(160, 120, 200, kHeight - kBarHeight - 120), &textTable, &textBg, "LiveChatList");
  auto friends =
      panel(Rect(330, 100, 150, kHeight - kBarHeight - 100), &friendTable, &friendBg, "LiveViewerList");
  // The chat panel reaches from 160 to 360 and the viewer panel begins at 330. Being added last,
  // the viewer panel is on top in the 30 points they share.
  for (auto& v : {gifts, texts, friends}) root->addSubview(v);

  // The bar divides into the gift strip from 0 to 160, a line one point wide, the chat strip from
  // 161 to 360, another line and the counts from 361 to 480. A change to one width has to move its
  // neighbours too.
  auto bottom = std::make_shared<platform::View>(Rect(0, kHeight - kBarHeight, kWidth, kBarHeight));
  bottom->setBackgroundColor(Color::white(0, 0.6f));
  auto giftFolder = std::make_shared<platform::View>(Rect(0, 0, 160, kBarHeight));
  // Hidden until there is a gift to show.
  giftFolder->setHidden(true);
  auto latest = std::make_shared<LiveGiftItemView>();
  latest->setFrame(Rect(0, 0, 160, kBarHeight));
  giftFolder->addSubview(latest);
  // Added after the gift item, so that the button takes the taps of the whole strip.
  auto giftOpen = button(Rect(0, 0, 160, kBarHeight), "LiveGifts");
  giftFolder->addSubview(giftOpen);
  auto leftLine = std::make_shared<platform::View>(Rect(160, 4, 1, kBarHeight - 8));
  leftLine->setBackgroundColor(Color::white(1, 0.3f));
  auto rightLine = std::make_shared<platform::View>(Rect(360, 4, 1, kBarHeight - 8));
  rightLine->setBackgroundColor(Color::white(1, 0.3f));
  auto textFolder = std::make_shared<platform::View>(Rect(161, 0, 199, kBarHeight));
  auto speaker = label(Rect(6, 10, 60, 16), 12, kText, true);
  // A plain view as container for the newest chat line, with room for 126 points beside the
  // speaker's 60.
  auto topText = std::make_shared<platform::View>(Rect(68, 10, 126, 16));
  auto textOpen = button(Rect(0, 0, 199, kBarHeight), "LiveChat");
  textFolder->addSubview(speaker);
  textFolder->addSubview(topText);
  // Last in the strip, above the speaker and the text, so a tap on either opens the chat panel.
  textFolder->addSubview(textOpen);
  // The counts, each after the picture that says what it counts: people online, flowers of the singer.
  auto counts = std::make_shared<platform::View>(Rect(361, 0, 119, kBarHeight));
  auto onlineIcon = std::make_shared<platform::ImageView>(Rect(6, 12, 12, 12));
  onlineIcon->setImage(platform::imageNamed("zhaoji_renshu_icon.png"));
  onlineIcon->setAccessibilityLabel("LiveOnlineIcon");
  // Each label starts 3 points after its picture: 6 + 12 = 18 and 21 here, 60 + 14 = 74 and 77 for
  // the flowers. The closeness is what ties a number to its picture.
  auto online = label(Rect(21, 10, 36, 16), 12, kText);
  online->setAccessibilityLabel("LiveOnlineCount");
  auto flowerIcon = std::make_shared<platform::ImageView>(Rect(60, 11, 14, 14));
  flowerIcon->setImage(platform::imageNamed("icon_pindao_flower.png"));
  flowerIcon->setAccessibilityLabel("LiveFlowerIcon");
  auto flowers = label(Rect(77, 10, 40, 16), 12, kText);
  flowers->setAccessibilityLabel("LiveFlowerCount");
  auto friendOpen = button(Rect(0, 0, 119, kBarHeight), "LiveViewers");
  auto highlight = std::make_shared<platform::ImageView>(Rect(0, 0, 119, kBarHeight));
  highlight->setBackgroundColor(Color::white(1, 0.25f));
  highlight->setHidden(true);
  counts->addSubview(onlineIcon);
  counts->addSubview(online);
  counts->addSubview(flowerIcon);
  counts->addSubview(flowers);
  // The highlight goes in before the button and therefore lies under it; flashing it does not take
  // taps away from the viewers' button.
  counts->addSubview(highlight);
  counts->addSubview(friendOpen);
  for (auto& v : std::initializer_list<std::shared_ptr<platform::View>>{giftFolder, leftLine, rightLine,
                                                                        textFolder, counts})
    bottom->addSubview(v);
  root->addSubview(bottom);

  // Added after the bottom bar, so the open panel dims and covers the bar as well.
  addCallFriendPanel(*root, screen);

  // The channel choice (shown on demand) and the curtain over everything.
  auto bonding = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  // Deliberately without an addSubview to the root. Once this function returns, the outlet set
  // below is what keeps the view alive until the screen puts it into the tree.
  bonding->setBackgroundColor(Color::white(0, 0.5f));
  auto bondingTable = std::make_shared<platform::TableView>(Rect(105, 40, 270, 240));
  bondingTable->setBackgroundColor(Color::whiteColor());
  bondingTable->setAccessibilityLabel("LiveChannelChoice");
  bonding->addSubview(bondingTable);
  auto curtain = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  // The halves are each as wide as the screen and hang out of it by 240, the left one from -240 to
  // 240 and the right one from 240 to 720. They meet in the middle, and clipping cuts off what
  // lies outside the curtain.
  curtain->setClipsToBounds(true);
  auto left = std::make_shared<platform::ImageView>(Rect(-240, 0, kWidth, kHeight));
  left->setBackgroundColor(Color::rgba(0.55f, 0.08f, 0.1f, 1));
  auto right = std::make_shared<platform::ImageView>(Rect(240, 0, kWidth, kHeight));
  right->setBackgroundColor(Color::rgba(0.5f, 0.06f, 0.09f, 1));
  auto indicator = std::make_shared<platform::ActivityIndicatorView>();
  // Centred on the seam: 225 + 15 = 240 and 145 + 15 = 160.
  indicator->setFrame(Rect(225, 145, 30, 30));
  curtain->addSubview(left);
  curtain->addSubview(right);
  curtain->addSubview(indicator);
  // The last child of the root: while it shows, it lies over the buttons and panels too.
  root->addSubview(curtain);

  if (screen) {
    screen->curtainView = curtain;
    screen->curtainLeft = left;
    screen->curtainRight = right;
    screen->curtainIndicator = indicator;
    // Some outlets are raw pointers, namely this one, the start and stop buttons and the latest
    // gift item. Their views are owned by the tree, so they hold as long as the root does.
    screen->contentView = content.get();
    screen->titleView = title;
    screen->channelNameLabel = name;
    screen->closeButton = close;
    screen->startRecordButton = start.get();
    screen->stopRecordButton = stop.get();
    screen->cameraView = camera;
    screen->flashLightView = flash;
    screen->frontCameraButton = front;
    screen->rearCameraButton = rear;
    screen->flashOpenButton = flashOpen;
    screen->flashCloseButton = flashClose;
    screen->liveInfoView = info;
    screen->liveInfoLabel = infoLabel;
    screen->flashAutoButton = flashAuto;
    screen->liveInfoBgImg = infoBg;
    screen->wifiStatusImg = wifi;
    screen->titleBgImg = titleBg;
    screen->channelIDLabel = channelId;
    screen->titleLabel = titleField;
    screen->uploadBtnTipsView = tips;
    screen->bondingChannelView = bonding;
    screen->bondingChannelTable = bondingTable;
    screen->bottomView = bottom;
    screen->giftFolderView = giftFolder;
    screen->latestGiftItemView = latest.get();
    screen->textFolderView = textFolder;
    screen->topChannelTextView = topText;
    screen->topTextSpeaker = speaker;
    screen->flowerAndOnlineView = counts;
    screen->onlineNumberLabel = online;
    screen->flowerNumberLabel = flowers;
    screen->leftBottomSepLine = leftLine;
    screen->rightBottomSepLine = rightLine;
    screen->giftButton = giftOpen;
    screen->textButton = textOpen;
    screen->friendButton = friendOpen;
    screen->giftView = gifts;
    screen->giftTableView = giftTable;
    screen->giftBgImg = giftBg;
    screen->textView = texts;
    screen->textTableView = textTable;
    screen->textBgImg = textBg;
    screen->friendView = friends;
    screen->friendTableView = friendTable;
    screen->friendBgImg = friendBg;
    screen->friendHighlightImg = highlight;
    screen->screenButton = cover;
    using S = platform::Selector;
    auto* s = screen;
    close->addTarget(s, S("onCloseButtonClicked:", [s] { s->onCloseButtonClicked(); }),
                     platform::ControlEventTouchUpInside);
    start->addTarget(s, S("onStartRecordButtonClicked:", [s] { s->onStartRecordButtonClicked(); }),
                     platform::ControlEventTouchUpInside);
    stop->addTarget(s, S("onStopRecordButtonClicked:", [s] { s->onStopRecordButtonClicked(); }),
                    platform::ControlEventTouchUpInside);
    // The five camera and flash buttons differ in selector name and method alone, so one loop
    // connects them. The capture action = action makes a copy under its own name, since a
    // structured binding cannot be captured directly before C++20.
    for (auto [b, name, action] :
         std::initializer_list<std::tuple<platform::Button*, const char*, void (Screen::*)()>>{
             {front.get(), "onFrontCamareButtonClicked:", &Screen::onFrontCamareButtonClicked},
             {rear.get(), "onRearCameraButtonClicked:", &Screen::onRearCameraButtonClicked},
             {flashClose.get(), "onFlashCloseButtonClicked:", &Screen::onFlashCloseButtonClicked},
             {flashAuto.get(), "onFlashAutoButtonClicked:", &Screen::onFlashAutoButtonClicked},
             {flashOpen.get(), "onFlashOpenButtonClicked:", &Screen::onFlashOpenButtonClicked}})
      b->addTarget(s, S(name, [s, action = action] { (s->*action)(); }), platform::ControlEventTouchUpInside);
    giftOpen->addTarget(s, S("extendGiftTable:", [s] { s->extendGiftTable(); }),
                        platform::ControlEventTouchUpInside);
    textOpen->addTarget(s, S("extendTextTable:", [s] { s->extendTextTable(); }),
                        platform::ControlEventTouchUpInside);
    friendOpen->addTarget(s, S("extendFriendView:", [s] { s->extendFriendView(); }),
                          platform::ControlEventTouchUpInside);
    cover->addTarget(s, S("touchedScreen:", [s] { s->touchedScreen(); }),
                     platform::ControlEventTouchUpInside);
    // Set after the outlets and targets, so the screen gets a view that is already connected.
    screen->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildGiftItem(platform::Object* owner) {
  // A null item, from an owner of another class, leaves the views unconnected but still returned.
  auto* item = dynamic_cast<LiveGiftItemView*>(owner);
  auto root = std::make_shared<platform::View>(Rect(0, 0, 150, 36));
  root->setBackgroundColor(Color::clear());
  auto nick = label(Rect(4, 2, 90, 16), 12, kText, true);
  auto count = label(Rect(4, 18, 90, 16), 11, kText);
  auto image = std::make_shared<platform::ImageView>(Rect(110, 2, 32, 32));
  // Covers 96 to 150 and so overlaps the picture at 110 to 142. It starts hidden, because name and
  // picture share the same place.
  auto giftName = label(Rect(96, 10, 54, 16), 12, kText);
  giftName->setHidden(true);
  for (auto& v : std::initializer_list<std::shared_ptr<platform::View>>{nick, count, image, giftName})
    root->addSubview(v);
  if (item) {
    // Four raw pointers into the tree: they are valid while something holds the returned root.
    item->nickLabel = nick.get();
    item->giftCountLabel = count.get();
    item->giftImageView = image.get();
    item->giftNameLabel = giftName.get();
  }
  return {root};
}

}  // namespace

void registerLiveBroadcastLayouts() {
  // One name stands for both layouts in this check, so the two registrations must stay together.
  if (platform::Layouts::has("LiveBroadcastViewController")) return;
  platform::Layouts::registerLayout("LiveBroadcastViewController", buildScreen);
  platform::Layouts::registerLayout("LiveGiftItemView", buildGiftItem);
}
