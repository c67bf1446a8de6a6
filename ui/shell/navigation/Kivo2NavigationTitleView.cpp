/*
 * Draws a navigation title and an optional subtitle as text directly in the view, and builds on
 * that a variant whose subtitle follows the login state and the account's other online clients.
 * The variant reads the current state once while it is constructed and afterwards relies on
 * notifications. Its updates go through setSubTitle, so an unchanged text causes no redraw. A
 * clear button over its middle runs an opener that all instances share.
 */
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImProfileNotifications.h"

namespace {

constexpr float kTitleHeight = 18;
constexpr float kSubTitleHeight = 10;
constexpr float kSubTitleLift = 7;
constexpr float kSubTitleGap = 3;
constexpr float kInset = 10;
constexpr float kLoginManagerButtonWidth = 80;

std::string localized(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

// Kept outside the views, so the opener can be installed before any title view exists and serves
// those created later.
struct OpenerHolder {
  Kivo2NavigationTitleWithOnlineStatusView::LoginManagerOpener opener;
};
OpenerHolder& openerHolder() { return platform::SharedObject<OpenerHolder>::get("Kivo2LoginManagerOpener"); }

}  // namespace

Kivo2NavigationTitleView::Kivo2NavigationTitleView(const platform::Rect& frame) : View(frame) {
  setBackgroundColor(platform::Color::clear());
  setOpaque(false);
}

Kivo2NavigationTitleView::Kivo2NavigationTitleView(const std::string& title, const std::string& subTitle)
    : Kivo2NavigationTitleView(kDefaultFrame) {
  title_ = title;
  subTitle_ = subTitle;
}

void Kivo2NavigationTitleView::setTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  setNeedsDisplay();
}

void Kivo2NavigationTitleView::setSubTitle(const std::string& subTitle) {
  if (subTitle == subTitle_) return;
  subTitle_ = subTitle;
  setNeedsDisplay();
}

void Kivo2NavigationTitleView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  const float w = bounds().width(), h = bounds().height();
  // At the default height of 36 a lone title starts at y 9. A subtitle lifts it to 2, so the title
  // ends at 20 and the subtitle runs from 23 to 33.
  float titleY = (h - kTitleHeight) / 2;
  if (!subTitle_.empty()) titleY -= kSubTitleLift;
  context.setFillColor(platform::Color::black());
  context.drawText(title_, platform::Rect(kInset, titleY, w - 2 * kInset, kTitleHeight),
                   platform::Font::systemFontOfSize(17), platform::LineBreakMode::TruncateTail,
                   platform::TextAlignment::Center);
  if (subTitle_.empty()) return;
  context.setFillColor(platform::Color::white(0.5f));
  context.drawText(subTitle_,
                   platform::Rect(kInset, titleY + kTitleHeight + kSubTitleGap, w - 2 * kInset, kSubTitleHeight),
                   platform::Font::systemFontOfSize(10), platform::LineBreakMode::TruncateTail,
                   platform::TextAlignment::Center);
}

std::vector<std::string> Kivo2NavigationTitleView::visibleTexts() const {
  std::vector<std::string> out;
  if (!title_.empty()) out.push_back(title_);
  if (!subTitle_.empty()) out.push_back(subTitle_);
  return out;
}

// ---- Kivo2NavigationTitleWithOnlineStatusView ----

Kivo2NavigationTitleWithOnlineStatusView::Kivo2NavigationTitleWithOnlineStatusView(const platform::Rect& frame)
    : Kivo2NavigationTitleView(frame) {
  setUp();
}

Kivo2NavigationTitleWithOnlineStatusView::Kivo2NavigationTitleWithOnlineStatusView(const std::string& title)
    : Kivo2NavigationTitleView(title) {
  setUp();
}

Kivo2NavigationTitleWithOnlineStatusView::~Kivo2NavigationTitleWithOnlineStatusView() {
  // The notification handlers capture this, so they must be gone before the object is.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void Kivo2NavigationTitleWithOnlineStatusView::setUp() {
  const platform::Rect b = bounds();
  // At the default width of 200 the button covers x 60 to 140 over the full height.
  loginManagerButton_ = std::make_shared<platform::Button>(
      platform::Rect((b.width() - kLoginManagerButtonWidth) / 2, 0, kLoginManagerButtonWidth, b.height()));
  loginManagerButton_->setBackgroundColor(platform::Color::clear());
  loginManagerButton_->addTarget(this, platform::Selector("loginManagerButtonPressed",
                                                          [this] { loginManagerButtonPressed(); }),
                                 platform::ControlEventTouchUpInside);
  // The title is drawn by the view itself and not by a subview, so it shows through the clear
  // button.
  insertSubviewAtIndex(loginManagerButton_, 0);

  const bool loggedIn = AuthModel::sharedObject().loggedIn();
  setLoggedIn(loggedIn);
  // Must follow setLoggedIn, which writes the plain status text; in the other order that text
  // would overwrite the list of clients.
  if (loggedIn) refreshOnlineStatus();

  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kLoginStateNotification, [this](const platform::Notification& n) {
    setLoggedIn(n.userInfo[kLoginStateLoggedinKey].asBool());
  });
  center.addObserver(this, kImOtherClientsOnlineStatusNotification,
                     [this](const platform::Notification&) { refreshOnlineStatus(); });
}

void Kivo2NavigationTitleWithOnlineStatusView::setLoggedIn(bool loggedIn) {
  setSubTitle(localized(loggedIn ? "iphone_online" : "logging"));
  // Without a login the button is disabled, so a tap cannot reach the opener.
  loginManagerButton_->setEnabled(loggedIn);
}

std::string Kivo2NavigationTitleWithOnlineStatusView::onlineStatusText(const ImClientInfoList& clients) {
  std::string text = "iPhone";
  for (const auto& client : clients) {
    // Null entries and type 1 are left out. An empty list gives "iPhone登录", and one client of
    // another type described as "Mac" gives "iPhone+Mac登录".
    if (!client || client->clientType() == std::optional<uint32_t>(1)) continue;
    text += "+" + client->description();
  }
  return text + "登录";
}

void Kivo2NavigationTitleWithOnlineStatusView::refreshOnlineStatus() {
  auto im = ImModel::sharedObject();
  // With no model or no other clients, the subtitle stays as it was.
  if (!im || !im->hasOtherOnlineClients()) return;
  setSubTitle(onlineStatusText(im->otherOnlineClients()));
}

void Kivo2NavigationTitleWithOnlineStatusView::setLoginManagerOpener(LoginManagerOpener opener) {
  // Replaces the opener for all title views; an empty function makes later taps log an error and
  // open nothing.
  openerHolder().opener = std::move(opener);
}

void Kivo2NavigationTitleWithOnlineStatusView::loginManagerButtonPressed() {
  // Copied: opening a screen may replace the opener.
  LoginManagerOpener opener = openerHolder().opener;
  if (!opener) {
    logError("Kivo2NavigationTitleWithOnlineStatusView::loginManagerButtonPressed",
             "LoginManageViewController is not built; nothing opened");
    return;
  }
  opener();
}
