#include "ui/shell/SetPasswordTipView.h"

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"

namespace {

struct OpenerHolder {
  SetPasswordTipView::PasswordChangeOpener opener;
};

OpenerHolder& openerHolder() { return platform::SharedObject<OpenerHolder>::get("SetPasswordTipView.opener"); }

std::string text(const char* key, const char* fallback) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, fallback);
}

constexpr float kWidth = 320;
constexpr float kHeight = SetPasswordTipView::kHeight;
constexpr float kButtonWidth = 100;
constexpr float kButtonHeight = 30;
constexpr float kIconSize = 16;
constexpr float kTextX = 32;

// The tip's content: a warning mark, a line of text and the button, on a pale yellow strip.
std::shared_ptr<platform::View> makeContent(platform::Object* owner) {
  auto content = std::make_shared<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
  content->setBackgroundColor(platform::Color::rgba(1, 0.96f, 0.8f));
  content->setAutoresizingMask(platform::FlexibleWidth);

  auto icon = std::make_shared<platform::ImageView>(
      platform::Rect(10, (kHeight - kIconSize) / 2, kIconSize, kIconSize));
  icon->setImage(platform::imageNamed("icon_tips_jingtan.png"));
  content->addSubview(icon);

  auto tip = std::make_shared<platform::Label>(
      platform::Rect(kTextX, 0, kWidth - kButtonWidth - 16 - kTextX, kHeight));
  tip->setTag(SetPasswordTipView::kTipLabelTag);
  tip->setFont(platform::Font::systemFontOfSize(12));
  tip->setTextColor(platform::Color::rgba(0.45f, 0.35f, 0.1f));
  tip->setNumberOfLines(2);
  tip->setText(text("set_password_tip", "Set a password to log in with this account anywhere"));
  content->addSubview(tip);

  auto button = std::make_shared<platform::Button>(
      platform::Rect(kWidth - kButtonWidth - 10, (kHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight));
  button->setTag(SetPasswordTipView::kSetButtonTag);
  button->setAutoresizingMask(platform::FlexibleLeftMargin);
  button->setTitle(text("set_password_button", "Set password"), platform::ControlStateNormal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  button->setBackgroundColor(platform::Color::rgba(0.96f, 0.55f, 0.1f));
  button->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(13));
  button->layer().cornerRadius = 4;
  if (auto* tipView = dynamic_cast<SetPasswordTipView*>(owner)) {
    button->addTarget(tipView, platform::Selector("setButtonPressed", [tipView] { tipView->setButtonPressed(); }),
                      platform::ControlEventTouchUpInside);
  }
  content->addSubview(button);
  return content;
}

}  // namespace

void SetPasswordTipView::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* owner) {
    return platform::Layouts::Objects{makeContent(owner)};
  });
}

SetPasswordTipView::SetPasswordTipView(const platform::Rect& frame) : View(frame) {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, this);
  if (auto content = platform::Layouts::last<platform::View>(objects)) addSubview(content);
}

void SetPasswordTipView::setPasswordChangeOpener(PasswordChangeOpener opener) {
  openerHolder().opener = std::move(opener);
}

void SetPasswordTipView::setButtonPressed() {
  // Copied: opening a screen may replace the opener.
  PasswordChangeOpener opener = openerHolder().opener;
  if (!opener) {
    logInfo("SetPasswordTipView::setButtonPressed", "no password-change screen to open");
    return;
  }
  opener();
}
