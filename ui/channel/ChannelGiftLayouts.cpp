// The layouts of the room's gift widgets: the gift picker's panel with its pages, dots, count and send
// buttons, a gift item, the count list's table, and the activity strip's web view, with outlets and
// actions connected to the owner.
#include "ui/channel/ChannelGiftLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "ui/channel/ChannelGiftCountView.h"
#include "ui/channel/ChannelGiftItem.h"
#include "ui/channel/ChannelGiftViewController.h"
#include "ui/channel/EntActivityViewController.h"
#include "ui/widgets/KivoPageControl.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kPagesHeight = 200;
// The room opens the panel 265 points high; the buttons end 4 points above its bottom, and they sit low
// enough for the longest count list (seven rows, 232.5 points) to open above the count button.
constexpr float kPanelHeight = 265;
constexpr float kButtonHeight = 28;
constexpr float kButtonsY = kPanelHeight - 4 - kButtonHeight;

template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)()) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                    platform::ControlEventTouchUpInside);
}

std::shared_ptr<platform::Button> panelButton(const Rect& frame, const std::string& title,
                                              const Color& colour) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->setBackgroundColor(colour);
  b->layer().cornerRadius = 4;
  return b;
}

// The panel: two rows of gifts paging sideways, the dots below them, the count button and the send button
// at the bottom right.
platform::Layouts::Objects buildGiftPanel(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kPanelHeight));
  root->setBackgroundColor(Color::whiteColor());
  auto pages = std::make_shared<platform::ScrollView>(Rect(0, 0, kWidth, kPagesHeight));
  pages->setBackgroundColor(Color::white(0.98f));
  auto dots = std::make_shared<KivoPageControl>(Rect(0, kPagesHeight + 2, kWidth, 12));
  auto count = panelButton(Rect(150, kButtonsY, 80, kButtonHeight), "1", Color::rgba(0.55f, 0.57f, 0.62f));
  count->setAccessibilityLabel("GiftCount");
  auto send = panelButton(Rect(236, kButtonsY, 78, kButtonHeight), "赠送", Color::rgba(0.15f, 0.57f, 0.87f));
  send->setAccessibilityLabel("GiftSend");
  auto caption = std::make_shared<platform::Label>(Rect(84, kButtonsY + 3, 60, 22));
  caption->setText("数量");
  caption->setFont(platform::Font::systemFontOfSize(13));
  caption->setTextColor(Color::white(0.4f));
  caption->setBackgroundColor(Color::clear());
  caption->setTextAlignment(platform::TextAlignment::Right);
  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{pages, dots, caption, count, send})
    root->addSubview(v);
  if (auto* panel = dynamic_cast<ChannelGiftViewController*>(owner)) {
    panel->scrollView = pages;
    panel->pageControl = dots;
    panel->giftCountBtn = count;
    connect(*count, panel, "giftCountPressed", &ChannelGiftViewController::giftCountPressed);
    connect(*send, panel, "sendGiftPressed", &ChannelGiftViewController::sendGiftPressed);
    dots->addTarget(panel, platform::Selector("changePage", [panel] { panel->changePage(); }),
                    platform::ControlEventValueChanged);
    panel->setView(root);
  }
  return {root};
}

// A gift: the icon in the middle, the name and the price below it. The page sizes it to its slot.
platform::Layouts::Objects buildGiftItem(platform::Object*) {
  auto item = std::make_shared<ChannelGiftItem>();
  item->setFrame(Rect(0, 0, 80, 100));
  item->setBackgroundColor(Color::clear());
  item->giftIcon = std::make_shared<platform::ImageView>(Rect(20, 14, 40, 40));
  item->giftIcon->setContentMode(platform::ContentMode::ScaleAspectFit);
  auto label = [](const Rect& frame, float size, const Color& colour) {
    auto l = std::make_shared<platform::Label>(frame);
    l->setFont(platform::Font::systemFontOfSize(size));
    l->setTextColor(colour);
    l->setBackgroundColor(Color::clear());
    l->setTextAlignment(platform::TextAlignment::Center);
    l->setAutoresizingMask(platform::FlexibleWidth);
    return l;
  };
  item->giftNameLabel = label(Rect(0, 60, 80, 16), 12, Color::white(0.2f));
  item->giftPriceLabel = label(Rect(0, 78, 80, 14), 11, Color::rgba(0.85f, 0.35f, 0.1f));
  item->giftIcon->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin);
  item->addSubview(item->giftIcon);
  item->addSubview(item->giftNameLabel);
  item->addSubview(item->giftPriceLabel);
  return {item};
}

// The count list's table on its dark ground.
platform::Layouts::Objects buildGiftCountTable(platform::Object* owner) {
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, ChannelGiftCountView::kWidth, 100));
  table->setBackgroundColor(Color::rgba(0.16f, 0.17f, 0.2f, 0.95f));
  table->layer().cornerRadius = 4;
  if (auto* list = dynamic_cast<ChannelGiftCountView*>(owner)) list->scrollView = table;
  return {table};
}

// The activity strip: the web view filling it; the strip is sized to the page at run time.
platform::Layouts::Objects buildActivityStrip(platform::Object* owner) {
  const Rect frame(0, 0, EntActivityViewController::kPageWidth, EntActivityViewController::kLoadingHeight);
  auto root = std::make_shared<platform::View>(frame);
  root->setBackgroundColor(Color::clear());
  auto web = std::make_shared<platform::WebView>(frame);
  web->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  web->setBackgroundColor(Color::clear());
  root->addSubview(web);
  if (auto* strip = dynamic_cast<EntActivityViewController*>(owner)) {
    strip->activityView = web;
    strip->setView(root);
  }
  return {root};
}

}  // namespace

void registerChannelGiftLayouts() {
  if (platform::Layouts::has("ChannelGiftViewController")) return;
  platform::Layouts::registerLayout("ChannelGiftViewController", buildGiftPanel);
  platform::Layouts::registerLayout("ChannelGiftItem", buildGiftItem);
  platform::Layouts::registerLayout("GiftCountTableView", buildGiftCountTable);
  platform::Layouts::registerLayout("EntActivityViewController", buildActivityStrip);
}
