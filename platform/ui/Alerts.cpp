/*
 * Presents alerts, action sheets and a pop-up edit menu, and tells delegates about showing, clicks
 * and dismissal. A shown alert or sheet keeps itself alive through self_ and is listed in a shared
 * registry; a click calls the delegate and then dismisses, which drops both while a local
 * reference carries the object to its didDismiss call. Separate lists of living objects let a
 * dying delegate be cleared from them. The edit menu is one shared object that posts notifications
 * around showing and hiding instead of calling a delegate.
 */
#include "platform/ui/Alerts.h"

#include <algorithm>

#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace {

// The pointers do not own: a shown object is held by its own self_, and leaves its list when it is
// dismissed or destroyed.
struct AlertRegistry {
  AlertShowHook hook;
  std::vector<AlertView*> alerts;
  std::vector<ActionSheet*> sheets;
  // Alerts and sheets still shown when the process state is reset let go of themselves.
  ~AlertRegistry() {
    // Releasing can run a destructor that erases from the registry's lists, so the loops walk
    // lists moved out of it.
    auto a = std::move(alerts);
    auto s = std::move(sheets);
    for (AlertView* alert : a) AlertView::releaseShown(alert);
    for (ActionSheet* sheet : s) ActionSheet::releaseShown(sheet);
  }
};

AlertRegistry& registry() { return SharedObject<AlertRegistry>::get("platform.Alerts"); }

// Every alert and sheet alive, shown or not (a dismissed one lives on while its end is told), so a delegate
// that goes away can be cleared from them. Never freed: objects may outlive the process's static state.
std::vector<AlertView*>& liveAlerts() {
  static auto* all = new std::vector<AlertView*>;
  return *all;
}
std::vector<ActionSheet*>& liveSheets() {
  static auto* all = new std::vector<ActionSheet*>;
  return *all;
}
template <typename T>
void forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Calls the hook through a local copy, so a hook that calls setAlertShowHook does not replace the
// function it is running from.
void runHook(View& view) {
  AlertShowHook hook = registry().hook;
  if (hook) hook(view);
}

}  // namespace

void setAlertShowHook(AlertShowHook hook) { registry().hook = std::move(hook); }

// Alerts hold their delegate as a plain pointer. Clearing it here also covers a dismissed alert
// whose didDismiss call is still queued, which then finds no delegate and skips the call.
AlertViewDelegate::~AlertViewDelegate() {
  for (AlertView* alert : liveAlerts())
    if (alert->delegate() == this) alert->setDelegate(nullptr);
}

ActionSheetDelegate::~ActionSheetDelegate() {
  for (ActionSheet* sheet : liveSheets())
    if (sheet->delegate() == this) sheet->setDelegate(nullptr);
}

// ---- AlertView ----

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, 284, 140)), title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
  // The cancel button, if given, takes index 0 and the others follow: cancel "No" and other "Yes"
  // become 0 and 1. Empty titles are skipped and use up no index.
  liveAlerts().push_back(this);
  setBackgroundColor(Color::rgba(0.1f, 0.15f, 0.35f, 0.9f));
  layer().cornerRadius = 8;
  if (!cancelButtonTitle.empty()) {
    buttonTitles_.push_back(cancelButtonTitle);
    cancelIndex_ = 0;
  }
  for (auto& t : otherButtonTitles)
    if (!t.empty()) buttonTitles_.push_back(t);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::boldSystemFontOfSize(18));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setNumberOfLines(0);
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setFont(Font::systemFontOfSize(16));
  messageLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_->setTextColor(Color::whiteColor());
  messageLabel_->setNumberOfLines(0);
  addSubview(titleLabel_);
  addSubview(messageLabel_);
  rebuild();
}

AlertView::~AlertView() {
  forget(liveAlerts(), this);
  // An alert can outlive the registry, so the list is touched only while the registry exists.
  if (SharedObject<AlertRegistry>::exists()) {
    auto& list = registry().alerts;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void AlertView::setTitle(std::string title) {
  title_ = std::move(title);
  rebuild();
}

void AlertView::setMessage(std::string message) {
  message_ = std::move(message);
  rebuild();
}

// Throws away the existing fields with whatever was typed in them, then makes those of the new
// style. For the login style, field 0 is the login and field 1 the password.
void AlertView::setAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  for (auto& f : fields_) f->removeFromSuperview();
  fields_.clear();
  auto make = [&](bool secure, const char* placeholder) {
    auto field = std::make_shared<TextField>(Rect(0, 0, 260, 29));
    field->secureTextEntry = secure;
    field->setPlaceholder(placeholder);
    field->borderStyle = TextBorderStyle::Line;
    field->setBackgroundColor(Color::whiteColor());
    fields_.push_back(field);
    addSubview(field);
  };
  switch (style) {
    case AlertViewStyle::Default: break;
    case AlertViewStyle::SecureTextInput: make(true, ""); break;
    case AlertViewStyle::PlainTextInput: make(false, ""); break;
    case AlertViewStyle::LoginAndPasswordInput:
      make(false, "Login");
      make(true, "Password");
      break;
  }
  rebuild();
}

// The pointer does not own the field, and a later setAlertViewStyle drops the alert's reference to
// it.
TextField* AlertView::textFieldAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(fields_.size())) return nullptr;
  return fields_[static_cast<size_t>(index)].get();
}

// The new button goes last, so existing indices, the cancel index among them, stay as they are.
// With two buttons present it returns 2.
int AlertView::addButtonWithTitle(const std::string& title) {
  buttonTitles_.push_back(title);
  rebuild();
  return static_cast<int>(buttonTitles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(buttonTitles_.size())) return {};
  return buttonTitles_[static_cast<size_t>(index)];
}

// Gives -1 when the cancel button is the sole one: first is 1, which is not below a count of 1.
int AlertView::firstOtherButtonIndex() const {
  int first = cancelIndex_ == 0 ? 1 : 0;
  return first < static_cast<int>(buttonTitles_.size()) ? first : -1;
}

Button* AlertView::buttonAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<size_t>(index)].get();
}

// Makes all buttons anew, so that button i stands for title i and reports that index. A pointer
// got earlier from buttonAtIndex no longer belongs to the alert afterwards; the text fields are
// kept.
void AlertView::rebuild() {
  titleLabel_->setText(title_);
  messageLabel_->setText(message_);
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (size_t i = 0; i < buttonTitles_.size(); ++i) {
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setTitle(buttonTitles_[i], ControlStateNormal);
    int index = static_cast<int>(i);
    // The closure holds a plain this: the alert owns its buttons, so a counted reference here
    // would form a cycle and keep the alert alive for good.
    button->addTarget(this, Selector("click", [this, index] { clickButtonAtIndex(index); }), ControlEventTouchUpInside);
    buttons_.push_back(button);
    addSubview(button);
  }
  layoutSubviews();
}

// Stacks the parts from the top down, with y as the next free position and in the end the alert's
// height. A title 22 high, a message 20 high and one row of buttons give 16 + 30 + 28 + 4 + 51 + 8
// = 137. An empty title or message that measures 0 high adds no gap.
void AlertView::layoutSubviews() {
  const float width = 284, inner = 260;
  float y = 16;
  Size t = titleLabel_->sizeThatFits(Size{inner, 0});
  titleLabel_->setFrame(Rect(12, y, inner, t.height));
  y += t.height + (t.height > 0 ? 8 : 0);
  Size m = messageLabel_->sizeThatFits(Size{inner, 0});
  messageLabel_->setFrame(Rect(12, y, inner, m.height));
  y += m.height + (m.height > 0 ? 8 : 0);
  // Extra subviews added by the caller sit between the message and the fields.
  for (auto& sub : subviews()) {
    bool ours = sub == titleLabel_ || sub == messageLabel_ ||
                std::find(buttons_.begin(), buttons_.end(), sub) != buttons_.end() ||
                std::find(fields_.begin(), fields_.end(), sub) != fields_.end();
    // What remains belongs to the caller: it is moved into the column but keeps its own size.
    if (ours) continue;
    Rect f = sub->frame();
    sub->setFrame(Rect(12, y, f.width(), f.height()));
    y += f.height() + 8;
  }
  for (auto& f : fields_) {
    f->setFrame(Rect(12, y, inner, 29));
    y += 29 + 4;
  }
  y += 4;
  // Two buttons share a row when both titles fit half of it; otherwise, and with more, they stack, the
  // cancel button last.
  constexpr float kHalfWidth = 127, kTitlePadding = 8;
  auto fitsHalf = [&](const std::shared_ptr<Button>& b) {
    return b->titleLabel()->sizeThatFits(Size{0, 0}).width <= kHalfWidth - 2 * kTitlePadding;
  };
  if (buttons_.size() == 2 && fitsHalf(buttons_[0]) && fitsHalf(buttons_[1])) {
    buttons_[0]->setFrame(Rect(12, y, kHalfWidth, 43));
    // The halves fill the inner width: 12 to 139, a gap of 6, then 145 to 272, which leaves 12 at
    // the right edge of 284.
    buttons_[1]->setFrame(Rect(145, y, kHalfWidth, 43));
    y += 43 + 8;
  } else {
    // Changes where buttons stand, not their indices: with cancel at 0 and others at 1 and 2, the
    // order from the top is 1, 2, 0.
    std::vector<size_t> order;
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (static_cast<int>(i) != cancelIndex_) order.push_back(i);
    if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size())) order.push_back(static_cast<size_t>(cancelIndex_));
    for (size_t i : order) {
      buttons_[i]->setFrame(Rect(12, y, inner, 43));
      y += 43 + 8;
    }
  }
  y += 8;
  Rect screen = Screen::mainScreen().bounds();
  Rect f = frame();
  if (f.height() != y || f.width() != width) {
    View::setBounds(Rect(0, 0, width, y));
  }
  // Centred on the screen, or 60 points higher when the alert has text fields.
  setCenter(Point{screen.midX(), screen.midY() - (fields_.empty() ? 0 : 60)});
}

// Does nothing off the main thread or when already shown. The hook and willPresentAlertView run
// before the window exists, so titles, style or subviews they change are still laid out below.
void AlertView::show() {
  if (!checkMainThread("AlertView::show") || visible_) return;
  // Keeps the alert alive while it is shown, even if the caller drops its reference; dismissal or
  // releaseShown lets go of it.
  self_ = sharedFromThis();
  runHook(*this);
  if (delegate_) delegate_->willPresentAlertView(*this);
  window_ = std::make_shared<Window>(Screen::mainScreen().bounds());
  window_->setWindowLevel(kWindowLevelAlert);
  window_->setBackgroundColor(Color::white(0, 0.4f));
  window_->addSubview(self_);
  layoutSubviews();
  // Read before the alert's window becomes key, or the alert would remember its own window. The
  // reference kept is weak, so the alert does not hold that window alive.
  Window* key = Window::keyWindow();
  previousKey_ = key ? key->sharedFromThis() : nullptr;
  window_->makeKeyAndVisible();
  visible_ = true;
  registry().alerts.push_back(this);
  if (!fields_.empty()) fields_.front()->becomeFirstResponder();
  // The queued callback must not prolong the alert's life, and an alert dismissed before the
  // transition ends gets no didPresent call.
  std::weak_ptr<View> weak = self_;
  RunLoop::main().postTransitionEndAfter(kAnimationDuration, [weak] {
    auto self = std::static_pointer_cast<AlertView>(weak.lock());
    if (self && self->visible_ && self->delegate_) self->delegate_->didPresentAlertView(*self);
  });
}

// Tells willDismiss while the alert is still up, takes it off the screen, gives the key window
// back and then tells didDismiss. Calls on an alert that is not shown are ignored.
void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
  if (!visible_) return;
  // self_ is reset below and may be the last reference; without this copy the alert could be
  // destroyed in the middle of its own method.
  auto keep = self_;
  if (delegate_) delegate_->willDismissWithButtonIndex(*this, index);
  // From here on, further clicks and dismissals return early.
  visible_ = false;
  endEditing(true);
  auto& list = registry().alerts;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Held in a local until the end, because the key window is compared with it after window_ is
  // cleared.
  auto window = window_;
  window_.reset();
  removeFromSuperview();
  window->setHidden(true);
  // The key window goes back to the one the alert took it from (its focused input shows its caret again);
  // when that one is gone, to the topmost.
  if (Window::keyWindow() == window.get()) {
    // A window that is still alive may have left the window list, so it becomes key again only if
    // it is found there.
    auto previous = std::dynamic_pointer_cast<Window>(previousKey_.lock());
    auto windows = Window::windows();
    if (previous && std::find(windows.begin(), windows.end(), previous.get()) != windows.end())
      previous->makeKeyWindow();
    else if (!windows.empty())
      windows.back()->makeKeyWindow();
  }
  previousKey_.reset();
  self_.reset();
  // The closure owns the alert until didDismiss has run. It reads delegate_ at that moment, so a
  // delegate cleared in between is not called.
  auto finish = [keep, index] {
    auto* alert = static_cast<AlertView*>(keep.get());
    if (alert->delegate_) alert->delegate_->didDismissWithButtonIndex(*alert, index);
  };
  // Animated, the call comes later from the run loop; otherwise it happens before this method
  // returns.
  if (animated) {
    RunLoop::main().postTransitionEndAfter(kAnimationDuration, finish);
  } else {
    finish();
  }
}

// The delegate hears clickedButtonAtIndex first, then willDismiss and didDismiss with the same
// index. If it dismisses the alert itself in the click call, the dismissal here does nothing.
bool AlertView::clickButtonAtIndex(int index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
  // A delegate that dismisses without animation can drop the last other reference during the click
  // call.
  auto keep = sharedFromThis();
  if (delegate_) delegate_->clickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
  return true;
}

// Returns a copy, so a caller may dismiss alerts while walking it.
std::vector<AlertView*> AlertView::visibleAlerts() { return registry().alerts; }

// Takes an alert down without telling its delegate. Both references move to locals first, since
// dropping self can destroy the alert and nothing may read it after that.
void AlertView::releaseShown(AlertView* alert) {
  alert->visible_ = false;
  auto window = std::move(alert->window_);
  auto self = std::move(alert->self_);
  if (window) window->setHidden(true);
  // The last reference may go here.
  window.reset();
  self.reset();
}

// ---- ActionSheet ----

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle,
                         std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, 320, 100)), title_(std::move(title)), delegate_(delegate) {
  // The order is destructive, others, cancel: "Delete", "Copy" and "Cancel" get 0, 1 and 2. Only
  // titles are stored here; build() makes the buttons when the sheet is shown.
  liveSheets().push_back(this);
  setBackgroundColor(Color::white(0.2f, 0.9f));
  if (!destructiveButtonTitle.empty()) {
    titles_.push_back(destructiveButtonTitle);
    destructiveIndex_ = 0;
  }
  for (auto& t : otherButtonTitles)
    if (!t.empty()) titles_.push_back(t);
  if (!cancelButtonTitle.empty()) {
    titles_.push_back(cancelButtonTitle);
    cancelIndex_ = static_cast<int>(titles_.size()) - 1;
  }
}

ActionSheet::~ActionSheet() {
  forget(liveSheets(), this);
  if (SharedObject<AlertRegistry>::exists()) {
    auto& list = registry().sheets;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

// Stores the title for the next build(). It comes after the cancel button, whose index does not
// move.
int ActionSheet::addButtonWithTitle(const std::string& title) {
  titles_.push_back(title);
  return static_cast<int>(titles_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(titles_.size())) return {};
  return titles_[static_cast<size_t>(index)];
}

// Skips both special buttons wherever they stand: with destructive 0, other 1 and cancel 2 it
// gives 1, and with no other button -1.
int ActionSheet::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i)
    if (i != cancelIndex_ && i != destructiveIndex_) return i;
  return -1;
}

// Null until the sheet has first been shown, as buttons_ is filled by build().
Button* ActionSheet::buttonAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<size_t>(index)].get();
}

// An empty title leaves titleLabel_ null, which layoutSubviews takes as no title and starts the
// buttons at the top.
void ActionSheet::buildTitleLabel() {
  if (titleLabel_) titleLabel_->removeFromSuperview();
  titleLabel_.reset();
  if (title_.empty()) return;
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setText(title_);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setFont(Font::systemFontOfSize(13));
  addSubview(titleLabel_);
}

// While the sheet is hidden, storing the text is enough, because build() makes the label on
// showing.
void ActionSheet::setTitle(std::string title) {
  title_ = std::move(title);
  if (!visible_) return;
  buildTitleLabel();
  layoutSubviews();
}

// Needs self_ to be set, as it adds that reference to the host. Old buttons go first, since a
// sheet can be shown again with other titles.
void ActionSheet::build(View* host) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  buildTitleLabel();
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setTitle(titles_[i], ControlStateNormal);
    int index = static_cast<int>(i);
    button->addTarget(this, Selector("click", [this, index] { clickButtonAtIndex(index); }), ControlEventTouchUpInside);
    buttons_.push_back(button);
    addSubview(button);
  }
  dim_ = std::make_shared<View>(host->bounds());
  dim_->setBackgroundColor(Color::white(0, 0.4f));
  dim_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // The dimming view goes in before the sheet, so that it lies beneath it.
  host->addSubview(dim_);
  host->addSubview(self_);
  layoutSubviews();
}

// Lays the buttons out in index order, with 8 extra points above the cancel button. Without a
// title, three buttons with cancel last stand at 10, 62 and 122, and the height is 182; in a host
// 480 high the centre is 480 - 91 = 389, so the sheet ends at the bottom edge.
void ActionSheet::layoutSubviews() {
  View* host = superview();
  float width = host ? host->bounds().width() : 320;
  float y = 10;
  if (titleLabel_) {
    Size t = titleLabel_->sizeThatFits(Size{width - 40, 0});
    titleLabel_->setFrame(Rect(20, y, width - 40, t.height));
    y += t.height + 10;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (static_cast<int>(i) == cancelIndex_) y += 8;
    buttons_[i]->setFrame(Rect(20, y, width - 40, 44));
    y += 44 + 8;
  }
  y += 8;
  // Outside a view, the buttons are placed for a width of 320 but the sheet itself is neither
  // sized nor moved.
  if (!host) return;
  Rect hb = host->bounds();
  if (bounds().height() != y || bounds().width() != width) View::setBounds(Rect(0, 0, width, y));
  setCenter(Point{hb.midX(), hb.maxY() - y / 2});
}

// A null view means the key window; with none, nothing happens. These checks come before self_ is
// set, so a refused show does not leave the sheet holding itself.
void ActionSheet::showInView(View* view) {
  if (!checkMainThread("ActionSheet::showInView") || visible_) return;
  if (!view) view = Window::keyWindow();
  if (!view) return;
  self_ = sharedFromThis();
  // Both calls come before build(), so button titles they add still get buttons.
  runHook(*this);
  if (delegate_) delegate_->willPresentActionSheet(*this);
  // Over the whole window the view is in, as the platform shows it.
  View* host = view->window() ? static_cast<View*>(view->window()) : view;
  build(host);
  visible_ = true;
  registry().sheets.push_back(this);
  std::weak_ptr<View> weak = self_;
  RunLoop::main().postTransitionEndAfter(kAnimationDuration, [weak] {
    auto self = std::static_pointer_cast<ActionSheet>(weak.lock());
    if (self && self->visible_ && self->delegate_) self->delegate_->didPresentActionSheet(*self);
  });
}

void ActionSheet::showInWindow() { showInView(Window::keyWindow()); }

// Follows the same order as the alert's dismissal, but has no window of its own to hide: the sheet
// and its dimming view are taken out of the host.
void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
  if (!visible_) return;
  // The host's reference and self_ are both dropped below; this one keeps the sheet alive until
  // didDismiss has been told.
  auto keep = self_;
  if (delegate_) delegate_->willDismissWithButtonIndex(*this, index);
  visible_ = false;
  auto& list = registry().sheets;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (dim_) dim_->removeFromSuperview();
  dim_.reset();
  removeFromSuperview();
  self_.reset();
  auto finish = [keep, index] {
    auto* sheet = static_cast<ActionSheet*>(keep.get());
    if (sheet->delegate_) sheet->delegate_->didDismissWithButtonIndex(*sheet, index);
  };
  if (animated) {
    RunLoop::main().postTransitionEndAfter(kAnimationDuration, finish);
  } else {
    finish();
  }
}

bool ActionSheet::clickButtonAtIndex(int index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
  // Holds the sheet through a click call in which the delegate may dismiss it.
  auto keep = sharedFromThis();
  if (delegate_) delegate_->clickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
  return true;
}

std::vector<ActionSheet*> ActionSheet::visibleSheets() { return registry().sheets; }

// Tells no delegate. The sheet must also leave its host view, and the local reference lets it do
// so before it may be destroyed.
void ActionSheet::releaseShown(ActionSheet* sheet) {
  sheet->visible_ = false;
  auto dim = std::move(sheet->dim_);
  auto self = std::move(sheet->self_);
  if (dim) dim->removeFromSuperview();
  if (self) self->removeFromSuperview();
  self.reset();
}

// ---- EditMenu ----

EditMenu& EditMenu::sharedMenuController() { return SharedObject<EditMenu>::get("platform.EditMenu"); }
void EditMenu::resetSharedObject() { SharedObject<EditMenu>::reset(); }
EditMenu::~EditMenu() = default;

// The rectangle is in the view's coordinates and is converted only when the menu is shown. The
// view is held weakly; without one, or once it is gone, the rectangle is used as it stands.
void EditMenu::setTargetRect(const Rect& rect, View* view) {
  targetRect_ = rect;
  targetView_ = view ? view->sharedFromThis() : nullptr;
}

// The second argument is not used. Asking for the present state, or showing with no items, changes
// nothing and posts nothing.
void EditMenu::setMenuVisible(bool visible, bool) {
  if (visible == visible_) return;
  auto& center = NotificationCenter::defaultCenter();
  if (visible) {
    if (menuItems.empty()) return;
    center.post(kMenuControllerWillShowMenuNotification);
    window_ = std::make_shared<Window>(Screen::mainScreen().bounds());
    // One level below the alerts, so an alert covers the menu.
    window_->setWindowLevel(kWindowLevelAlert - 1);
    window_->passesTouchesThrough = true;
    auto bar = std::make_shared<View>();
    bar->setBackgroundColor(Color::white(0, 0.85f));
    float x = 0;
    for (auto& item : menuItems) {
      auto button = std::make_shared<Button>(ButtonType::Custom);
      button->setTitle(item.title, ControlStateNormal);
      button->titleLabel()->setFont(Font::boldSystemFontOfSize(14));
      // Measured after the font is set, because the width depends on it. Titles 30 and 50 wide
      // give buttons of 50 and 70 and a bar of 120.
      float w = button->sizeThatFits(Size{0, 0}).width + 20;
      button->setFrame(Rect(x, 0, w, 40));
      // The closure keeps its own copy, so it does not depend on menuItems staying unchanged while
      // the menu is up.
      std::string title = item.title;
      button->addTarget(this, Selector("menuItem", [this, title] { performItem(title); }), ControlEventTouchUpInside);
      bar->addSubview(button);
      x += w;
    }
    // Above the target, or below it near the top of the screen.
    Rect target = targetRect_;
    if (auto v = targetView_.lock()) target = v->convertRectToView(targetRect_, nullptr);
    Rect screen = Screen::mainScreen().bounds();
    // Centres the bar on the target and keeps it on the screen: a bar of 120 around x = 300 on a
    // width of 320 moves from 240 to 200. The inner max keeps the upper bound from going below 0
    // when the bar is wider than the screen, as std::clamp requires.
    float left = std::clamp(target.midX() - x / 2, 0.0f, std::max(0.0f, screen.width() - x));
    // 50 is the bar's height of 40 and a gap of 10. A target at y = 100 puts the bar at 50; one at
    // y = 60 would put it at 10, above the limit of 20, so it goes below.
    float top = target.y() - 50 >= 20 ? target.y() - 50 : target.maxY() + 10;
    bar->setFrame(Rect(left, top, x, 40));
    window_->addSubview(bar);
    window_->setUserInteractionEnabled(true);
    // Only the bar is visible; the rest of the window lets touches through.
    window_->setBackgroundColor(Color::clear());
    window_->makeKeyAndVisible();
    visible_ = true;
    center.post(kMenuControllerDidShowMenuNotification);
  } else {
    center.post(kMenuControllerWillHideMenuNotification);
    visible_ = false;
    if (window_) window_->setHidden(true);
    window_.reset();
    // The menu does not remember the earlier key window; the last window in the list becomes key.
    auto windows = Window::windows();
    if (!windows.empty()) windows.back()->makeKeyWindow();
    center.post(kMenuControllerDidHideMenuNotification);
  }
}

// Runs the first item with this title, so of two equal titles the second cannot be reached.
// Returns false when the menu is hidden or no title matches.
bool EditMenu::performItem(const std::string& title) {
  if (!visible_) return false;
  for (auto& item : menuItems) {
    if (item.title != title) continue;
    // Copied before hiding, since observers of the hide notifications may change menuItems. The
    // action runs with the menu already down, so it may show it again.
    Selector action = item.action;
    setMenuVisible(false);
    if (action.action) action.action();
    return true;
  }
  return false;
}

}  // namespace platform
