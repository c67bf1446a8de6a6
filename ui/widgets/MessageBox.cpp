/*
 * Builds a toast panel, puts it in a host view and takes it away again on the main run loop. The
 * public calls that show a toast differ in the icon and in how they pick the host; they all end in
 * present, which starts the timer and, over the keyboard, waits for it to go down. The host's list
 * of subviews keeps a toast alive, while the timer and the observer hold it weakly.
 */
#include "ui/widgets/MessageBox.h"

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMetrics.h"

namespace {

constexpr float kIconSize = 32;
constexpr float kPadding = 12;
constexpr float kMaxTextWidth = 220;

struct ToastWindowHolder {
  std::shared_ptr<platform::Window> window;
};

}  // namespace

ToastView::ToastView(const std::string& text, const std::string& iconName) : iconName_(iconName) {
  // A solid ground: what lies under a toast never shows through its text.
  setBackgroundColor(platform::Color::white(0.2f));
  layer().cornerRadius = 8;
  setUserInteractionEnabled(false);
  icon_ = std::make_shared<platform::ImageView>(platform::imageNamed(iconName));
  label_ = std::make_shared<platform::Label>();
  label_->setText(text);
  label_->setFont(platform::Font::systemFontOfSize(15));
  label_->setTextColor(platform::Color::whiteColor());
  label_->setNumberOfLines(0);
  label_->setLineBreakMode(platform::LineBreakMode::WordWrap);
  addSubview(icon_);
  addSubview(label_);
}

// The notification centre knows the toast by its raw address, so the entry has to go with the
// object. Toasts that never registered make this call too.
ToastView::~ToastView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// The text is wrapped at 220 and the panel fitted round it. A text of 100 by 18 gives a panel of
// 36 + 32 + 100 = 168 by 24 + 32 = 56, with the icon at y 12 and the label at y 19; a text 60 high
// makes the panel 84 high and moves the icon to y 26.
void ToastView::placeIn(const platform::View& host) {
  platform::Size text = platform::TextMetrics::current().sizeOfTextInBox(
      label_->text(), label_->font(), platform::Size{kMaxTextWidth, 0}, platform::LineBreakMode::WordWrap);
  float width = kPadding * 3 + kIconSize + std::min(text.width, kMaxTextWidth);
  float height = kPadding * 2 + std::max(kIconSize, text.height);
  platform::Rect b = host.bounds();
  setFrame(platform::Rect(b.midX() - width / 2, b.midY() - height / 2, width, height));
  icon_->setFrame(platform::Rect(kPadding, (height - kIconSize) / 2, kIconSize, kIconSize));
  // A label draws from its top: it is as high as its text, centred beside the icon.
  label_->setFrame(platform::Rect(kPadding * 2 + kIconSize, (height - text.height) / 2,
                                  width - kPadding * 3 - kIconSize, text.height));
}

void MessageBox::present(const std::string& text, const char* icon, platform::View* host) {
  if (!host) return;
  auto toast = std::make_shared<ToastView>(text, icon);
  toast->placeIn(*host);
  host->addSubview(toast);
  // Weak, so that a toast removed early can be freed, and the timer then finds nothing to do.
  std::weak_ptr<ToastView> weak = toast;
  if (host == platform::Keyboard::shared().window()) {
    platform::NotificationCenter::defaultCenter().addObserver(
        toast.get(), platform::kKeyboardWillHideNotification, [weak](const platform::Notification&) {
          auto t = weak.lock();
          if (!t) return;
          // One move is enough: after it the toast no longer depends on the keyboard.
          platform::NotificationCenter::defaultCenter().removeObserver(t.get());
          platform::View* stay = applicationWindow();
          if (!t->superview() || !stay) return;
          // The locked pointer keeps the toast alive between its two parents. It is placed anew
          // because its position was worked out from the keyboard window's bounds.
          t->removeFromSuperview();
          t->placeIn(*stay);
          stay->addSubview(t);
        });
  }
  // Counts from the moment of showing, and a move to another window does not restart it: the toast
  // is gone after 2.0 + 0.3 seconds.
  platform::RunLoop::main().postAfter(kDuration, [weak] {
    auto t = weak.lock();
    if (!t) return;
    platform::Animations::animateWithDuration(
        kFadeDuration, [t] { t->setAlpha(0); },
        [weak](bool) {
          if (auto gone = weak.lock()) gone->removeFromSuperview();
        });
  });
}

platform::Window* MessageBox::applicationWindow() {
  for (platform::Window* w : platform::Window::windows())
    if (w->windowLevel() == platform::kWindowLevelNormal && !w->passesTouchesThrough) return w;
  return platform::Window::keyWindow();
}

platform::Window* MessageBox::toastWindow() {
  auto& holder = platform::SharedObject<ToastWindowHolder>::get("MessageBoxWindow");
  if (!holder.window) {
    holder.window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    holder.window->setWindowLevel(platform::kWindowLevelAlert + 1);
    holder.window->passesTouchesThrough = true;
    holder.window->setUserInteractionEnabled(false);
    // Shown without taking the key window from the screen below.
    platform::Window* key = platform::Window::keyWindow();
    holder.window->makeKeyAndVisible();
    // makeKeyAndVisible has just taken the key status, so it is handed back; otherwise show could
    // pick this window as its host.
    if (key) key->makeKeyWindow();
  }
  return holder.window.get();
}

void MessageBox::resetSharedObject() { platform::SharedObject<ToastWindowHolder>::reset(); }

void MessageBox::show(const std::string& text) {
  platform::Keyboard& keyboard = platform::Keyboard::shared();
  platform::View* host = keyboard.isVisible() && keyboard.window() ? keyboard.window() : nullptr;
  if (!host) host = platform::Window::keyWindow();
  // A key window that went away (a keyboard taken down) shows nothing: the application window does.
  if (!host || host->isHidden()) host = applicationWindow();
  present(text, kInfoIcon, host);
}

void MessageBox::warning(const std::string& text) { present(text, kWarningIcon, applicationWindow()); }
void MessageBox::error(const std::string& text) { present(text, kErrorIcon, applicationWindow()); }
// A null view shows nothing; these forms do not fall back to a window.
void MessageBox::show(const std::string& text, platform::View* view) { present(text, kInfoIcon, view); }
void MessageBox::warning(const std::string& text, platform::View* view) { present(text, kWarningIcon, view); }
void MessageBox::error(const std::string& text, platform::View* view) { present(text, kErrorIcon, view); }
void MessageBox::errorInWindow(const std::string& text) { present(text, kErrorIcon, toastWindow()); }
