// The layout resources of the broadcast entry screens: what each screen shows and where, with their
// outlets and actions connected to the owner.
#include "ui/live/LiveEntryLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "ui/live/BindLiveChannelViewController.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveLoginPage.h"
#include "ui/live/WorkPlayViewController.h"

using platform::Color;
using platform::Rect;

namespace {

// Frames in the builders are worked out for a 320-point width, for example 30 + 260 + 30 for a
// full button row.
constexpr float kWidth = 320;
// Below the status bar and the navigation bar; the shell has neither.
constexpr float kHeight = 480 - 20 - 44;
// For the broadcast shell, which covers the whole screen; the other three layouts use kHeight,
// which comes to 416.
constexpr float kFullHeight = 480;

// The common root view. The height is only a starting size, as the mask lets the view stretch in
// both directions with its container.
std::shared_ptr<platform::View> screenRoot(float height) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));
  return root;
}

// Connects a button to a member function of the owner. Without an owner nothing is connected. The
// selector keeps a bare owner pointer, so the owner must still exist whenever the control can be
// tapped.
template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

std::shared_ptr<platform::Button> pageButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->setBackgroundImage(platform::imageNamed("login_button_bg.png"), platform::ControlStateNormal);
  return b;
}

platform::Layouts::Objects buildLiveLoginPage(platform::Object* o) {
  // The cast gives null for an owner of another class. The views are then still built and
  // returned, but no outlet, action or owner view is set; the other builders work the same way.
  auto* owner = dynamic_cast<LiveLoginPage*>(o);
  auto root = screenRoot(kHeight);
  auto icon = std::make_shared<platform::ImageView>(Rect(110, 40, 100, 100));
  icon->setImage(platform::imageNamed("live_login_icon.png"));
  root->addSubview(icon);
  auto hint = std::make_shared<platform::Label>(Rect(20, 150, 280, 44));
  hint->setText("登录后即可用手机开始直播");
  hint->setTextAlignment(platform::TextAlignment::Center);
  hint->setFont(platform::Font::systemFontOfSize(15));
  hint->setTextColor(Color::darkGray());
  root->addSubview(hint);
  auto login = pageButton(Rect(30, 220, 260, 44), "登录");
  root->addSubview(login);
  auto reg = pageButton(Rect(30, 280, 260, 44), "注册");
  root->addSubview(reg);
  if (owner) {
    // The outlets share ownership of the buttons with the view tree, so the page can use them
    // without searching its subviews.
    owner->loginBtn = login;
    owner->registerBtn = reg;
    onTap(*login, owner, "loginPressed:", &LiveLoginPage::loginPressed);
    onTap(*reg, owner, "registerPressed:", &LiveLoginPage::registerPressed);
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildLiveBroadcastShell(platform::Object* o) {
  auto* owner = dynamic_cast<LiveBroadcastShell*>(o);
  auto root = screenRoot(kFullHeight);
  // Replaces the light grey that screenRoot has set.
  root->setBackgroundColor(Color::black());
  // A separate view filling the root and stretching with it. The owner gets it as liveViewShell,
  // so content can be placed there without touching the root view.
  auto shell = std::make_shared<platform::View>(root->bounds());
  shell->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(shell);
  if (owner) {
    owner->liveViewShell = shell;
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildBindLiveChannel(platform::Object* o) {
  auto* owner = dynamic_cast<BindLiveChannelViewController*>(o);
  auto root = screenRoot(kHeight);
  // Ten points of margin on each side: 300 wide in 320, and 396 high in 416. Only the height is
  // flexible, so the width stays at 300 when the root grows.
  auto table = std::make_shared<platform::TableView>(Rect(10, 10, 300, kHeight - 20), platform::TableViewStyle::Plain);
  table->setAutoresizingMask(platform::FlexibleHeight);
  table->setBackgroundColor(Color::clear());
  root->addSubview(table);
  auto indicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  indicator->setFrame(Rect(150, 100, 20, 20));
  // Stopping the animation also hides the indicator, so the screen need not hide it separately. It
  // is added after the table and therefore drawn above the rows.
  indicator->setHidesWhenStopped(true);
  root->addSubview(indicator);
  if (owner) {
    owner->tableInViewController = table;
    owner->queryIndicator = indicator;
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildWorkPlay(platform::Object* o) {
  auto* owner = dynamic_cast<WorkPlayViewController*>(o);
  auto root = screenRoot(kHeight);
  // The page fills the root and follows its size. The indicator is added later so that it stays
  // visible over the page, centred across at 150 + 10 = 160.
  auto web = std::make_shared<platform::WebView>(root->bounds());
  web->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  web->scalesPageToFit = true;
  root->addSubview(web);
  auto indicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  indicator->setFrame(Rect(150, 190, 20, 20));
  indicator->setHidesWhenStopped(true);
  root->addSubview(indicator);
  if (owner) {
    owner->workPlayWebView = web;
    owner->loadingIndicator = indicator;
    owner->setView(root);
  }
  return {root};
}

}  // namespace

void registerLiveEntryLayouts() {
  // One name stands for the whole set, so a repeated call returns without registering anything
  // twice. The four registrations must therefore stay together, and a new layout belongs in the
  // same list.
  if (platform::Layouts::has("LiveLoginPage")) return;
  platform::Layouts::registerLayout("LiveLoginPage", buildLiveLoginPage);
  platform::Layouts::registerLayout("LiveBroadcastShell", buildLiveBroadcastShell);
  platform::Layouts::registerLayout("BindLiveChannelViewController", buildBindLiveChannel);
  platform::Layouts::registerLayout("WorkPlayViewController", buildWorkPlay);
}

BindRowImages bindRowImages(int row, int rows) {
  // The single row must be tested first, because row 0 of 1 is both first and last and would
  // otherwise get the top image and a separator.
  if (rows == 1) return {"bg_table_line.png", "bg_selfsetting_blueline_top.png", false};
  if (row == 0) return {"bg_table_line_top.png", "bg_selfsetting_blueline_top.png", true};
  // Of three rows, row 0 gets the top images, row 1 the middle ones and row 2 the bottom ones,
  // with a separator on rows 0 and 1 only. The row is not range-checked: row 5 of 3 would fall
  // through to the middle images.
  if (row == rows - 1) return {"bg_table_line_bottom.png", "bg_selfsetting_blueline_bot.png", false};
  return {"bg_table_line_mid.png", "bg_selfsetting_blueline_mid.png", true};
}
