/*
 * Builds, draws and places an on-screen keyboard, and brings it up and down for the input that
 * holds it. Keyboard::show picks the keys for the input, puts them with any accessory view in a
 * window of their own and posts the will and did notifications; hide undoes this. A pressed key
 * goes through KeyboardKeysView::press to the input the shared keyboard holds at that moment, so
 * keys know nothing of inputs. While switching_ is above zero a hide is put off to endSwitch, and
 * a show in between drops it.
 */
#include "platform/ui/Keyboard.h"

#include <cmath>

#include "platform/core/Singletons.h"
#include "platform/foundation/Language.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextInput.h"

namespace platform {

namespace {

// The letter rows of the portrait layout, and the rows of its numbers and punctuation.
constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr const char* kNumberRows[] = {"1234567890", "-/:;()$&@\"", ".,?!'"};
// The digit rows of the number pad, above its row of hide, 0 and delete.
constexpr const char* kDigitRows[] = {"123", "456", "789"};
constexpr float kKeyGap = 6;
// Measured from the top of one row to the top of the next: with keys 42 high it leaves 10 points
// between rows. The fourth row ends at 8 + 3 * 52 + 42 = 206.
constexpr float kRowPitch = 52;
constexpr float kTopMargin = 8;
constexpr float kKeyHeight = 42;

// The label is a key's fixed name and does not follow the system language, unlike cap().
// keyNamed() searches by it, and for a character key it is also the text press() inserts.
std::string labelOf(KeyboardKey::Kind kind, const std::string& character) {
  switch (kind) {
    case KeyboardKey::Kind::Character:
      return character;
    case KeyboardKey::Kind::Space:
      return "space";
    case KeyboardKey::Kind::Delete:
      return "delete";
    case KeyboardKey::Kind::Return:
      return "return";
    case KeyboardKey::Kind::Hide:
      return "hide keyboard";
    case KeyboardKey::Kind::Layer:
      return character;
  }
  return {};
}

// The word on the return key for an input's return key type.
std::string returnWord(ReturnKeyType type, bool chinese) {
  switch (type) {
    case ReturnKeyType::Default:
      return chinese ? "换行" : "return";
    case ReturnKeyType::Go:
      return chinese ? "前往" : "Go";
    case ReturnKeyType::Google:
      return "Google";
    case ReturnKeyType::Join:
      return chinese ? "加入" : "Join";
    case ReturnKeyType::Next:
      return chinese ? "下一项" : "Next";
    case ReturnKeyType::Route:
      return chinese ? "路线" : "Route";
    case ReturnKeyType::Search:
      return chinese ? "搜索" : "Search";
    case ReturnKeyType::Send:
      return chinese ? "发送" : "Send";
    case ReturnKeyType::Yahoo:
      return "Yahoo";
    case ReturnKeyType::Done:
      return chinese ? "完成" : "Done";
    case ReturnKeyType::EmergencyCall:
      return chinese ? "紧急呼叫" : "Emergency Call";
  }
  return {};
}

}  // namespace

// Worked out at each drawing and not stored, because the return key's word depends on the current
// input. A key already drawn keeps its old word until it is redrawn, which show() asks for when
// the input changes.
std::string KeyboardKey::cap() const {
  switch (kind_) {
    case Kind::Space:
      return systemTextsAreChinese() ? "空格" : "space";
    case Kind::Return: {
      // The cast gives null both without an input and for an input that has no text traits; the
      // key then shows the default word.
      const auto* traits = dynamic_cast<const TextInputTraits*>(Keyboard::shared().input());
      return returnWord(traits ? traits->returnKeyType : ReturnKeyType::Default, systemTextsAreChinese());
    }
    case Kind::Character:
    case Kind::Layer:
      return character_;
    // These two have no text: drawRect draws them as shapes.
    case Kind::Delete:
    case Kind::Hide:
      break;
  }
  return {};
}

// ---- the keys ----

KeyboardKey::KeyboardKey(Kind kind, std::string character) : kind_(kind), character_(std::move(character)) {
  setAccessibilityLabel(labelOf(kind_, character_));
  // The rounded corners leave parts of the frame unpainted, so what lies behind must still be
  // drawn.
  setOpaque(false);
}

// Paints from back to front: shadow, face, then text or symbol. All positions are taken from rect,
// which stands for the whole key.
void KeyboardKey::drawRect(GraphicsContext& context, const Rect& rect) {
  const bool plain = kind_ == Kind::Character || kind_ == Kind::Space;
  context.setFillColor(Color::white(0.45f, 0.6f));
  context.beginPath();
  // The same shape one point lower. The face drawn over it leaves a thin edge showing at the
  // bottom.
  context.addRoundedRect(rect.offsetBy(0, 1), 5);
  context.fillPath();
  Color face = plain ? Color::whiteColor() : Color::white(0.68f);
  // Pressing swaps the two tones: a white key turns grey and a grey key turns white, so both kinds
  // visibly change.
  if (isHighlighted()) face = plain ? Color::white(0.68f) : Color::whiteColor();
  context.setFillColor(face);
  context.beginPath();
  context.addRoundedRect(rect, 5);
  context.fillPath();
  context.setFillColor(Color::black());
  context.setStrokeColor(Color::black());
  context.setLineWidth(1.5f);
  context.setLineCap(LineCap::Round);
  context.setLineJoin(LineJoin::Round);
  const Point c{rect.midX(), rect.midY()};
  switch (kind_) {
    case Kind::Character: {
      const Font font = Font::systemFontOfSize(22);
      const float h = font.lineHeight();
      // The text box is one line high and starts half a line above the middle, which centres the
      // text vertically; the alignment centres it across.
      context.drawText(character_, Rect(rect.minX(), c.y - h / 2, rect.width(), h), font, LineBreakMode::Clip,
                       TextAlignment::Center);
      break;
    }
    case Kind::Space:
    case Kind::Return:
    case Kind::Layer: {
      const Font font = Font::systemFontOfSize(15);
      const float h = font.lineHeight();
      context.drawText(cap(), Rect(rect.minX(), c.y - h / 2, rect.width(), h), font, LineBreakMode::Clip,
                       TextAlignment::Center);
      break;
    }
    case Kind::Delete: {
      // A tag pointing left with a cross in it.
      context.beginPath();
      context.moveToPoint(Point{c.x - 12, c.y});
      context.addLineToPoint(Point{c.x - 5, c.y - 8});
      context.addLineToPoint(Point{c.x + 11, c.y - 8});
      context.addLineToPoint(Point{c.x + 11, c.y + 8});
      context.addLineToPoint(Point{c.x - 5, c.y + 8});
      context.closePath();
      context.strokePath();
      // The cross is 8 points square around c.x + 3, the middle of the tag's body, which runs from
      // c.x - 5 to c.x + 11.
      context.strokeLine(Point{c.x - 1, c.y - 4}, Point{c.x + 7, c.y + 4});
      context.strokeLine(Point{c.x + 7, c.y - 4}, Point{c.x - 1, c.y + 4});
      break;
    }
    case Kind::Hide: {
      // A small keyboard over a chevron pointing down.
      const Rect pad(c.x - 12, c.y - 12, 24, 15);
      context.strokeRect(pad);
      // Two rows of four 3 point squares, 5 points from one to the next. The last column ends at 3
      // + 15 + 3 = 21 of the 24 points, which leaves the same margin of 3 as on the left.
      for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
          context.fillRect(Rect(pad.minX() + 3 + 5 * static_cast<float>(col), pad.minY() + 3 + 5 * static_cast<float>(row), 3, 3));
      context.strokeLine(Point{c.x - 5, c.y + 7}, Point{c.x, c.y + 11});
      context.strokeLine(Point{c.x, c.y + 11}, Point{c.x + 5, c.y + 7});
      break;
    }
  }
}

KeyboardKeysView::Layout KeyboardKeysView::layoutFor(KeyboardType type) {
  switch (type) {
    case KeyboardType::NumberPad:
      return Layout::NumberPad;
    case KeyboardType::NumbersAndPunctuation:
      return Layout::Numbers;
    // Every other keyboard type opens on letters, including those with no layout of their own.
    default:
      return Layout::Letters;
  }
}

KeyboardKeysView::KeyboardKeysView(const Rect& frame, Layout layout) : View(frame), layout_(layout) {
  setBackgroundColor(Color::white(0.8f));
  setAccessibilityLabel("keyboard");
  build();
}

// Switches between letters and numbers in the same view. A number pad never turns into the other
// layouts or the reverse; such a call does nothing, and Keyboard keeps a separate view for the
// pad.
void KeyboardKeysView::setLayout(Layout layout) {
  if (layout == layout_ || layout_ == Layout::NumberPad || layout == Layout::NumberPad) return;
  layout_ = layout;
  build();
  setNeedsDisplay();
}

void KeyboardKeysView::build() {
  // The old keys are also subviews, so clearing rows_ alone would leave them on screen under the
  // new ones. On the first build there are none.
  for (auto& row : rows_)
    for (auto& key : row) key->removeFromSuperview();
  rows_.clear();
  if (layout_ == Layout::NumberPad) {
    for (const char* digits : kDigitRows) {
      rows_.emplace_back();
      for (const char* d = digits; *d; ++d) addKey(rows_.back(), KeyboardKey::Kind::Character, std::string(1, *d));
    }
    rows_.emplace_back();
    addKey(rows_.back(), KeyboardKey::Kind::Hide, "");
    addKey(rows_.back(), KeyboardKey::Kind::Character, "0");
    addKey(rows_.back(), KeyboardKey::Kind::Delete, "");
  } else {
    const bool letters = layout_ == Layout::Letters;
    for (const char* characters : letters ? kLetterRows : kNumberRows) {
      rows_.emplace_back();
      // One key for each byte up to the terminating zero, so the row strings can hold single-byte
      // characters only.
      for (const char* c = characters; *c; ++c) addKey(rows_.back(), KeyboardKey::Kind::Character, std::string(1, *c));
    }
    // rows_.back() is still the third character row here, so delete joins it behind the
    // characters. layoutRows relies on that order.
    addKey(rows_.back(), KeyboardKey::Kind::Delete, "");
    rows_.emplace_back();
    // layoutRows addresses this row by index: 0 hide, 1 layer, 2 space, 3 return. A change of
    // order here needs the same change there.
    addKey(rows_.back(), KeyboardKey::Kind::Hide, "");
    // The cap names the layer the key leads to, not the one showing.
    addKey(rows_.back(), KeyboardKey::Kind::Layer, letters ? "123" : "ABC");
    addKey(rows_.back(), KeyboardKey::Kind::Space, " ");
    addKey(rows_.back(), KeyboardKey::Kind::Return, "");
  }
  // Called directly, so the new keys have their frames as soon as build() returns.
  layoutSubviews();
}

void KeyboardKeysView::addKey(std::vector<std::shared_ptr<KeyboardKey>>& row, KeyboardKey::Kind kind,
                              std::string character) {
  auto key = std::make_shared<KeyboardKey>(kind, std::move(character));
  KeyboardKey* raw = key.get();
  // The action holds a plain pointer to its own key. A shared pointer would make the key own
  // itself, and it would never be freed after a rebuild.
  key->addTarget(this, Selector("press", [this, raw] { press(*raw); }), ControlEventTouchUpInside);
  addSubview(key);
  row.push_back(std::move(key));
}

void KeyboardKeysView::layoutSubviews() {
  if (layout_ == Layout::NumberPad)
    layoutNumberPad();
  else
    layoutRows();
}

void KeyboardKeysView::layoutNumberPad() {
  // Three wide keys a row, four rows, on the letter layout's row pitch, so both are the same height.
  const float width = bounds().width();
  // Three keys and four gaps share the width, rounded down to whole points. At 320 wide: (320 -
  // 24) / 3 gives 98, so the keys start at 6, 110 and 214.
  const float key = std::floor((width - kKeyGap * 4) / 3);
  for (size_t r = 0; r < rows_.size(); ++r) {
    const float y = kTopMargin + kRowPitch * static_cast<float>(r);
    for (size_t k = 0; k < rows_[r].size(); ++k)
      rows_[r][k]->setFrame(Rect(kKeyGap + (key + kKeyGap) * static_cast<float>(k), y, key, kKeyHeight));
  }
}

void KeyboardKeysView::layoutRows() {
  const float width = bounds().width();
  // Ten keys and their gaps fill the top row; the shorter rows are centred on the same key width.
  const float key = std::floor((width - kKeyGap * 11) / 10);
  for (size_t r = 0; r < rows_.size(); ++r) {
    const float y = kTopMargin + kRowPitch * static_cast<float>(r);
    auto& row = rows_[r];
    if (r + 1 == rows_.size()) {
      // Hide, the layer key, space and return.
      const float side = std::floor(key * 1.5f);
      const float wide = std::floor(key * 2 + kKeyGap);
      row[0]->setFrame(Rect(kKeyGap, y, side, kKeyHeight));
      row[1]->setFrame(Rect(kKeyGap * 2 + side, y, side, kKeyHeight));
      row[3]->setFrame(Rect(width - kKeyGap - wide, y, wide, kKeyHeight));
      // Space takes what the other three keys and five gaps leave. At 320 wide, with keys of 25,
      // side is 37 and wide is 56: 320 - 74 - 56 - 30 = 160, so space runs from 92 to 252 and
      // return starts at 258.
      row[2]->setFrame(Rect(kKeyGap * 3 + side * 2, y, width - 2 * side - wide - kKeyGap * 5, kKeyHeight));
      continue;
    }
    // Counts the leading character keys; a delete key behind them stays out of the centring.
    size_t letters = 0;
    while (letters < row.size() && row[letters]->kind() == KeyboardKey::Kind::Character) ++letters;
    // Needs at least one character in the row, since letters - 1 is unsigned and would wrap at
    // zero. Nine keys of 25 span 225 + 48 = 273 points, so at 320 wide that row starts at 23.
    const float span = static_cast<float>(letters) * key + static_cast<float>(letters - 1) * kKeyGap;
    float x = std::floor((width - span) / 2);
    for (size_t k = 0; k < letters; ++k) {
      row[k]->setFrame(Rect(x, y, key, kKeyHeight));
      x += key + kKeyGap;
    }
    // Delete sits at the right edge of its row.
    for (size_t k = letters; k < row.size(); ++k) {
      const float w = std::floor(key * 1.4f);
      row[k]->setFrame(Rect(width - kKeyGap - w, y, w, kKeyHeight));
    }
  }
}

// Finds a key by its label and not by the word drawn on it, so "return" works in both languages.
// Gives null when the layout has no such key, as the number pad has no return. The pointer is good
// until the next build() replaces the keys.
KeyboardKey* KeyboardKeysView::keyNamed(const std::string& label) const {
  for (auto& row : rows_)
    for (auto& key : row)
      if (key->accessibilityLabel() == label) return key.get();
  return nullptr;
}

void KeyboardKeysView::press(const KeyboardKey& key) {
  View* input = Keyboard::shared().input();
  auto* traits = dynamic_cast<TextInputTraits*>(input);
  // Without a text input no key does anything, hide and the layer key included.
  if (!traits) return;
  // The input may go away while it handles the key (return sends and resigns, say).
  std::shared_ptr<View> keep = input->sharedFromThis();
  switch (key.kind()) {
    case KeyboardKey::Kind::Character:
      traits->insertText(key.accessibilityLabel());
      break;
    case KeyboardKey::Kind::Space:
      traits->insertText(" ");
      break;
    case KeyboardKey::Kind::Delete:
      traits->deleteBackward();
      break;
    case KeyboardKey::Kind::Return:
      // A disabled return key still takes the press, but nothing is sent to the input.
      if (traits->isReturnKeyEnabled()) traits->pressReturn();
      break;
    case KeyboardKey::Kind::Hide:
      // Asks the input to give up first responder instead of calling Keyboard::hide, so the input
      // does not go on as first responder with its keyboard gone.
      input->resignFirstResponder();
      break;
    case KeyboardKey::Kind::Layer:
      // Later in this turn: the key pressed is one of the keys the switch replaces.
      RunLoop::main().post([keep = std::static_pointer_cast<KeyboardKeysView>(sharedFromThis())] {
        // The layout is read when this runs, not at the press, so two presses in one turn switch
        // there and back. The captured shared pointer keeps the view alive until then.
        keep->setLayout(keep->layout() == Layout::Letters ? Layout::Numbers : Layout::Letters);
      });
      break;
  }
}

// ---- the keyboard ----

Keyboard& Keyboard::shared() { return SharedObject<Keyboard>::get("platform.Keyboard"); }
void Keyboard::resetSharedObject() { SharedObject<Keyboard>::reset(); }

Keyboard::Keyboard() = default;

Keyboard::~Keyboard() {
  // A notification still waiting would otherwise run after this object is gone and reach, through
  // shared(), another keyboard.
  if (didTimer_) RunLoop::main().cancel(didTimer_);
}

// Same size in both positions: up, it rests on the bottom edge of the screen; down, it lies just
// below it. For a height of 216 on a screen 480 high, y is 264 or 480.
Rect Keyboard::frameForHeight(float height, bool up) const {
  Rect screen = Screen::mainScreen().bounds();
  return Rect(0, up ? screen.height() - height : screen.height(), screen.width(), height);
}

Rect Keyboard::frame() const { return frameForHeight(height_, visible_); }

void Keyboard::post(const char* name, const Rect& begin, const Rect& end) {
  Value info;
  info.set(kKeyboardFrameBeginUserInfoKey, valueWithRect(begin));
  info.set(kKeyboardFrameEndUserInfoKey, valueWithRect(end));
  info.set(kKeyboardAnimationDurationUserInfoKey, kAnimationDuration);
  info.set(kKeyboardAnimationCurveUserInfoKey, kAnimationCurve);
  NotificationCenter::defaultCenter().post(name, nullptr, info);
}

// Brings the keyboard up for input, or adapts the one already up. inputView replaces the standard
// keys, and accessoryView sits above either; both may be null. The old frame and visibility are
// read before the fields change, since the notifications report the move from one to the other.
void Keyboard::show(View* input, std::shared_ptr<View> inputView, std::shared_ptr<View> accessoryView) {
  // A new show overrules a hide put off during a switch.
  hidePending_ = false;
  // Compared before input_ is overwritten on the next line.
  const bool newInput = input != input_ || !visible_;
  input_ = input;
  float keys = inputView ? inputView->frame().height() : kPortraitHeight;
  float height = keys + (accessoryView ? accessoryView->frame().height() : 0);
  // Without an input view the input's keyboard type picks the keys.
  std::shared_ptr<View> keysView = inputView;
  if (!keysView) {
    auto* traits = dynamic_cast<TextInputTraits*>(input);
    const auto layout = KeyboardKeysView::layoutFor(traits ? traits->keyboardType : KeyboardType::Default);
    // Within this block keys is the stored view and not the height declared above. Being a
    // reference, it lets the view created below stay in its member for later shows.
    auto& keys = layout == KeyboardKeysView::Layout::NumberPad ? numberKeys_ : keys_;
    if (!keys) keys = std::make_shared<KeyboardKeysView>(Rect(0, 0, Screen::mainScreen().bounds().width(), kPortraitHeight), layout);
    // An input coming up opens on its type's layer; the same input keeps the layer its user chose.
    if (newInput) {
      keys->setLayout(layout);
      // The return key names what this input's return does.
      if (auto* key = keys->keyNamed("return")) key->setNeedsDisplay();
    }
    keysView = keys;
  }
  const bool changed = !visible_ || height != height_ || keysView != shownKeys_ || accessoryView != accessoryView_;
  // Moving between two inputs with the same keys and accessory ends here: input_ is already the
  // new one, so presses go to it, and no notification is posted.
  if (!changed) return;
  // Coming from hidden, it starts below the screen with the new height; otherwise from where it
  // stands now.
  Rect begin = visible_ ? frame() : frameForHeight(height, false);
  Rect end = frameForHeight(height, true);
  const bool sizeChanged = !visible_ || height != height_;
  // The window shows the input view (or the keys) under the accessory view.
  if (!window_) {
    window_ = std::make_shared<Window>(Screen::mainScreen().bounds());
    window_->setWindowLevel(kWindowLevelStatusBar - 1);
    window_->passesTouchesThrough = true;
  }
  if (inputView_) inputView_->removeFromSuperview();
  if (accessoryView_) accessoryView_->removeFromSuperview();
  // Loops over a copy, because each removal changes the window's own list.
  for (auto& sub : std::vector<std::shared_ptr<View>>(window_->subviews())) sub->removeFromSuperview();
  inputView_ = inputView;
  accessoryView_ = accessoryView;
  shownKeys_ = keysView;
  // The keys go below the accessory view. With 216 of keys and 44 of accessory on a screen 480
  // high, the accessory starts at 220 and the keys at 264.
  keysView->setFrame(Rect(0, end.y() + (height - keys), end.width(), keys));
  window_->addSubview(keysView);
  if (accessoryView_) {
    float ah = accessoryView_->frame().height();
    accessoryView_->setFrame(Rect(0, end.y(), end.width(), ah));
    window_->addSubview(accessoryView_);
  }
  // The window itself lets touches through outside the keyboard.
  window_->setBackgroundColor(Color::clear());
  height_ = height;
  visible_ = true;
  if (window_->isHidden()) window_->makeKeyAndVisible();
  // Showing the keyboard's window made it key, so the input's own window is made key again.
  if (Window* key = input ? input->window() : nullptr) key->makeKeyWindow();
  // Exchanging views at the same total height moves nothing, so nothing is posted.
  if (!sizeChanged) return;
  post(kKeyboardWillShowNotification, begin, end);
  // A hide shortly before may still have its did-hide waiting; cancelled here, it cannot arrive
  // after this will-show.
  if (didTimer_) RunLoop::main().cancel(didTimer_);
  didTimer_ = RunLoop::main().postTransitionEndAfter(kAnimationDuration, [begin, end] {
    auto& kb = Keyboard::shared();
    // 0 means that no notification is waiting, so the finished timer is not cancelled later.
    kb.didTimer_ = 0;
    kb.post(kKeyboardDidShowNotification, begin, end);
  });
}

void Keyboard::hide(View* input) {
  // An input that has already lost the keyboard to another cannot take it down.
  if (input != input_) return;
  if (switching_ > 0) {
    // Nothing else changes during a switch: the keyboard stays up with its input until endSwitch,
    // or until a show for the next input.
    hidePending_ = true;
    return;
  }
  input_ = nullptr;
  if (!visible_) return;
  // Read while visible_ is still true; after it is cleared, frame() would give the position below
  // the screen.
  Rect begin = frame();
  Rect end = frameForHeight(height_, false);
  visible_ = false;
  if (window_) {
    Window* key = nullptr;
    // No early exit, so key ends up as the last window in the list that is not the keyboard's.
    for (Window* w : Window::windows())
      if (w != window_.get()) key = w;
    window_->setHidden(true);
    // Key status is handed on only if the keyboard's window held it; a key window chosen elsewhere
    // stays.
    if (key && Window::keyWindow() == window_.get()) key->makeKeyWindow();
  }
  // Detached as well as released, so that their owners can use the views elsewhere. The standard
  // keys stay in their members for the next show.
  if (inputView_) inputView_->removeFromSuperview();
  if (accessoryView_) accessoryView_->removeFromSuperview();
  inputView_.reset();
  accessoryView_.reset();
  shownKeys_.reset();
  post(kKeyboardWillHideNotification, begin, end);
  // Drops a did-show that has not yet been posted, so it cannot follow this will-hide.
  if (didTimer_) RunLoop::main().cancel(didTimer_);
  didTimer_ = RunLoop::main().postTransitionEndAfter(kAnimationDuration, [begin, end] {
    auto& kb = Keyboard::shared();
    kb.didTimer_ = 0;
    kb.post(kKeyboardDidHideNotification, begin, end);
  });
}

void Keyboard::endSwitch() {
  // Switches can nest; only the end of the outermost one goes on.
  if (--switching_ > 0) return;
  // Brings the count back to 0 after an unmatched call, which would leave it at -1.
  switching_ = 0;
  if (hidePending_) {
    hidePending_ = false;
    View* input = input_;
    // Passes the current input, which meets hide()'s check, and switching_ is 0 by now, so the
    // hide is not put off again.
    hide(input);
  }
}

}  // namespace platform
