/*
 * Implements text entry: a one-line field, a scrolling multi-line view, a wrapper that grows with
 * its lines, a search bar around the field, and the blinking caret shared by the first two. Text
 * is kept as UTF-8 while ranges and caret indexes count UTF-16 units, so edits convert there and
 * back. Typing and backspace pass through edit(), which clamps the range, asks the delegate,
 * changes text and caret, and then reports. Editing starts and ends with first responder status,
 * which also shows and hides the keyboard. The wrapper and the search bar are delegates of their
 * inner control and pass its questions on to their own delegate.
 */
#include "platform/ui/TextInput.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Language.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Keyboard.h"

namespace platform {

// Length in the units that Range uses: "é" as one code point counts 1 though it takes two bytes,
// and a character outside the basic plane counts 2.
uint32_t utf16Count(const std::string& text) { return static_cast<uint32_t>(utf16Length(text)); }

// Tolerates a range past the end: replacing {1, 2} of "abcd" with "X" gives "aXd", and a location
// of 9 simply appends.
std::string replaceRange(const std::string& text, Range range, const std::string& replacement) {
  std::u16string units = utf16FromUtf8(text);
  size_t at = std::min<size_t>(range.location, units.size());
  size_t len = std::min<size_t>(range.length, units.size() - at);
  units.replace(at, len, utf16FromUtf8(replacement));
  return utf8FromUtf16(units);
}

namespace {

// With a length of 5, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}. Comparing with length - at
// avoids the sum of location and length, which could wrap around.
Range clampRange(Range r, uint32_t length) {
  uint32_t at = std::min(r.location, length);
  return Range{at, std::min(r.length, length - at)};
}

// The range a backspace removes: the selection, or the character before the caret (both units of a pair).
std::optional<Range> backspaceRange(const std::string& text, Range selection) {
  if (selection.length > 0) return selection;
  if (selection.location == 0) return std::nullopt;
  std::u16string units = utf16FromUtf8(text);
  uint32_t at = std::min<uint32_t>(selection.location, static_cast<uint32_t>(units.size()));
  if (at == 0) return std::nullopt;
  uint32_t len = 1;
  // A low surrogate after a high one is a single character, and removing one unit would leave half
  // of it. For "a" plus such a pair with the caret at 3, the range is {1, 2}.
  if (at >= 2 && units[at - 1] >= 0xDC00 && units[at - 1] < 0xE000 && units[at - 2] >= 0xD800 && units[at - 2] < 0xDC00)
    len = 2;
  return Range{at - len, len};
}

// The index itself, or the start of the pair of units it stands between.
uint32_t characterStart(const std::string& text, uint32_t index) {
  const std::u16string units = utf16FromUtf8(text);
  // Neither end of the text can lie inside a pair, and returning here also keeps index - 1 and
  // index within the string.
  if (index == 0 || index >= units.size()) return index;
  const bool inPair = units[index] >= 0xDC00 && units[index] < 0xE000 && units[index - 1] >= 0xD800 &&
                      units[index - 1] < 0xDC00;
  return inPair ? index - 1 : index;
}

// Whether an input's caret can be seen: the input is shown and its window is the key window. A window
// that another took the key from (an alert over it) shows no caret, nor blinks one under it.
bool caretCanBeSeen(const View& input) {
  const Window* window = input.window();
  return window && window->isKeyWindow() && input.isShownOnScreen();
}

// Makes one bullet per UTF-16 unit, not per character, so that an index into the bullets is also
// an index into the text.
std::string bullets(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < utf16Length(text); ++i) out += "\xE2\x80\xA2";
  return out;
}

void postText(const char* name, View& view) {
  NotificationCenter::defaultCenter().post(name, view.sharedFromThis());
}

}  // namespace

// ---- The caret ----

bool TextInputTraits::isCaretOn() const {
  if (!blinking_) return false;
  const int64_t step = Ticker::currentStep(kBlinkStepsPerSecond);
  // On through the step it was typed in and the next, then on the even steps of the clock.
  return step - typedStep_ < 2 || step % 2 == 0;
}

// Keeps the caret solid while the user types. A caret that was in its off phase is repainted here,
// as the next tick would find caretShown_ already matching and draw nothing.
void TextInputTraits::restartBlink() {
  typedStep_ = Ticker::currentStep(kBlinkStepsPerSecond);
  if (blinking_ && !caretShown_) inputOwnView().setNeedsDisplayInRect(caretRect());
  caretShown_ = blinking_;
}

void TextInputTraits::setBlinking(bool blinking) {
  // Callers pass the wanted state whenever something may have changed, so an unchanged state must
  // not restart the phase.
  if (blinking == blinking_) return;
  blinking_ = blinking;
  if (blinking) {
    typedStep_ = Ticker::currentStep(kBlinkStepsPerSecond);
    blink_.start();
  } else {
    blink_.stop();
  }
  // When stopping, a repaint is needed only if the caret was last shown, to wipe it out.
  if (blinking || caretShown_) inputOwnView().setNeedsDisplayInRect(caretRect());
  caretShown_ = blinking;
}

void TextInputTraits::drawCaret(GraphicsContext& context) const {
  if (!isCaretOn()) return;
  context.setFillColor(caretColor());
  context.fillRect(caretRect());
}

void TextInputTraits::blinkTick() {
  const bool on = isCaretOn();
  // caretShown_ is the state last asked to be painted; comparing with it limits the repaints to
  // actual changes of phase.
  if (on == caretShown_) return;
  caretShown_ = on;
  inputOwnView().setNeedsDisplayInRect(caretRect());
}

// ---- TextField ----

TextField::TextField() : TextField(Rect()) {}
TextField::TextField(const Rect& frame) : Control(frame) {}

// Puts the caret at the end and, unlike edit(), neither asks the delegate nor sends a change
// event. caretRect() is computed from the text and selection, so caretWillMove() has to run while
// the old values still stand, and caretDidMove() once both are new.
void TextField::setText(std::string text) {
  caretWillMove();
  setDrawn(text_, std::move(text));
  selection_ = Range{utf16Count(text_), 0};
  caretDidMove();
}

void TextField::setSelectedRange(Range range) {
  caretWillMove();
  selection_ = clampRange(range, utf16Count(text_));
  restartBlink();
  caretDidMove();
}

// The delegate is asked before anything changes, so a refusal leaves no trace. The begin event,
// delegate call and notification go out last, when focus, caret and keyboard are settled.
bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
  auto& keyboard = Keyboard::shared();
  // Taking focus can make another input end its editing, which hides the keyboard in
  // endedEditing(). The bracket spans that hide and the show below, and endSwitch() has to run
  // even when focus was not gained.
  keyboard.beginSwitch();
  bool ok = Control::becomeFirstResponder();
  if (ok) {
    // Must be set before updateCaret(), which starts the blink only for an input that is both
    // editing and first responder.
    editing_ = true;
    if (clearsOnBeginEditing) setDrawn(text_, std::string());
    selection_ = Range{utf16Count(text_), 0};
    updateCaret();
    keyboard.show(this, inputView(), inputAccessoryView());
  }
  keyboard.endSwitch();
  if (!ok) return false;
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  if (delegate_) delegate_->textFieldDidBeginEditing(*this);
  postText(kTextFieldTextDidBeginEditingNotification, *this);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return Control::resignFirstResponder();
  // The delegate can keep the focus here; forceResignFirstResponder() does not ask it.
  if (delegate_ && !delegate_->textFieldShouldEndEditing(*this)) return false;
  if (!Control::resignFirstResponder()) return false;
  endedEditing();
  return true;
}

void TextField::forceResignFirstResponder() {
  // Read beforehand because the base call gives up the status. Without it, a field that had no
  // focus would report an end of editing.
  const bool wasFirst = isFirstResponder();
  Control::forceResignFirstResponder();
  if (wasFirst) endedEditing();
}

void TextField::endedEditing() {
  // Cleared first, so that updateCaret() stops the blink and the listeners called below find the
  // field no longer editing.
  editing_ = false;
  updateCaret();
  Keyboard::shared().hide(this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  if (delegate_) delegate_->textFieldDidEndEditing(*this);
  postText(kTextFieldTextDidEndEditingNotification, *this);
}

void TextField::updateCaret() {
  const bool focused = editing_ && isFirstResponder();
  // Watching depends on focus alone, blinking also on being visible. A focused field whose window
  // loses key status thus stops blinking but keeps watching.
  setObservesShown(focused);
  setBlinking(focused && caretCanBeSeen(*this));
}

void TextField::reloadInputViews() {
  if (isFirstResponder()) Keyboard::shared().show(this, inputView(), inputAccessoryView());
}

// Single path for typing and backspace; it refuses when the field is not being edited. With {1, 3}
// selected in "hello", typing "X" gives "hXo" and a caret at 2.
bool TextField::edit(Range range, const std::string& replacement) {
  if (!editing_) return false;
  // Clamped before the delegate is asked, so the delegate sees the range that will really be
  // replaced.
  range = clampRange(range, utf16Count(text_));
  if (delegate_ && !delegate_->shouldChangeCharactersInRange(*this, range, replacement)) return false;
  caretWillMove();
  setDrawn(text_, replaceRange(text_, range, replacement));
  selection_ = Range{range.location + utf16Count(replacement), 0};
  restartBlink();
  caretDidMove();
  // Sent after text and caret are both final, as listeners read them back from the field.
  sendActionsForControlEvents(ControlEventEditingChanged);
  postText(kTextFieldTextDidChangeNotification, *this);
  return true;
}

bool TextField::insertText(const std::string& text) { return edit(selection_, text); }

bool TextField::deleteBackward() {
  auto r = backspaceRange(text_, selection_);
  // At the start of the text there is no range, so the result is false and the delegate is not
  // asked.
  return r && edit(*r, "");
}

bool TextField::isReturnKeyEnabled() const { return !(enablesReturnKeyAutomatically && text_.empty()); }

// Inserts nothing and does not end editing itself; a delegate or target that wants the keyboard
// gone has to resign the field.
bool TextField::pressReturn() {
  if (!editing_ || !isReturnKeyEnabled()) return false;
  if (delegate_) delegate_->textFieldShouldReturn(*this);
  sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
  return true;
}

bool TextField::isClearButtonShown() const {
  // Empty text hides the button in every mode, Always included.
  if (text_.empty()) return false;
  switch (clearButtonMode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
  }
  return false;
}

// Works without focus, unlike edit(), since some modes show the button while the field is not
// being edited. It asks textFieldShouldClear and not the question about changed characters.
bool TextField::clear() {
  if (delegate_ && !delegate_->textFieldShouldClear(*this)) return false;
  caretWillMove();
  setDrawn(text_, std::string());
  selection_ = Range{};
  restartBlink();
  caretDidMove();
  sendActionsForControlEvents(ControlEventEditingChanged);
  postText(kTextFieldTextDidChangeNotification, *this);
  return true;
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
  // Taken before the base class handles the touch, whose actions may move the focus. Only a tap on
  // a field that had focus and kept it places the caret; a tap that gives focus leaves it at the
  // end of the text.
  const bool focused = isFirstResponder();
  Control::touchesEnded(touches, event);
  if (!isEnabled() || touches.empty()) return;
  const Point at = touches.front()->locationInView(this);
  if (!bounds().contains(at)) return;
  if (focused && isFirstResponder())
    setSelectedRange(Range{caretIndexAt(at), 0});
  else
    becomeFirstResponder();
}

void TextField::didMoveToWindow() {
  Control::didMoveToWindow();
  updateCaret();
}

// Left edge of the line as aligned. In a field 200 wide the box runs from 4 to 196, so centred
// text 50 wide starts at 4 + (192 - 50) / 2 = 75. Right alignment leaves room for the caret after
// the last character.
float TextField::lineStartX(const std::string& shown) const {
  const Rect box = bounds().insetBy(4, 0);
  const float width = shown.empty() ? 0 : TextMetrics::current().sizeOfText(shown, font).width;
  float x = box.minX();
  if (textAlignment == TextAlignment::Center) x += (box.width() - width) / 2;
  if (textAlignment == TextAlignment::Right) x += box.width() - width - kCaretWidth;
  return x;
}

uint32_t TextField::caretIndexAt(Point point) const {
  const std::string shown = secureTextEntry ? bullets(text_) : text_;
  if (shown.empty()) return 0;
  // Bullets stand one for each unit of the text.
  const uint32_t at = TextMetrics::current().caretIndex(shown, font, 0, LineBreakMode::Clip, TextAlignment::Left,
                                                        Point{point.x - lineStartX(shown), 0});
  return characterStart(text_, at);
}

Rect TextField::caretRect() const {
  const std::string shown = secureTextEntry ? bullets(text_) : text_;
  auto& metrics = TextMetrics::current();
  const Rect box = bounds().insetBy(4, 0);
  const float line = metrics.lineHeight(font);
  // On the line as drawRect centres it, where the insertion point is in the text as aligned.
  const float y = box.minY() + std::max(0.0f, std::floor((box.height() - line) / 2));
  float x = lineStartX(shown);
  const uint32_t at = selection_.location + selection_.length;
  if (at > 0 && !shown.empty()) x += metrics.caretPoint(shown, font, 0, LineBreakMode::Clip, TextAlignment::Left, at).x;
  // Keeps the caret inside the box when the line is longer than the field. The inner max matters
  // in a very narrow field, since std::clamp requires its upper bound not to be below the lower
  // one.
  x = std::clamp(x, box.minX(), std::max(box.minX(), box.maxX() - kCaretWidth));
  return Rect(x, y, kCaretWidth, line);
}

void TextField::drawRect(GraphicsContext& context, const Rect& rect) {
  if (borderStyle != TextBorderStyle::None) {
    context.setStrokeColor(Color::gray());
    context.strokeRect(rect);
  }
  // Comes before the early return below, so an empty field without a placeholder still shows its
  // caret.
  drawCaret(context);
  const std::string shown = text_.empty() ? placeholder_ : secureTextEntry ? bullets(text_) : text_;
  if (shown.empty()) return;
  // The line is centred vertically in the field.
  Rect box = rect.insetBy(4, 0);
  const float offset = std::floor((box.height() - TextMetrics::current().sizeOfText(shown, font).height) / 2);
  // A line taller than the field stays at the top and is not shifted upwards out of it.
  if (offset > 0) {
    box.origin.y += offset;
    box.size.height -= offset;
  }
  context.setFillColor(text_.empty() ? Color::white(0.7f) : textColor);
  context.drawText(shown, box, font, LineBreakMode::TruncateTail, textAlignment);
}

std::vector<std::string> TextField::visibleTexts() const {
  // Mirrors what drawRect() shows, so secure text is given as bullets here as well.
  if (!text_.empty()) return {secureTextEntry ? bullets(text_) : text_};
  if (!placeholder_.empty()) return {placeholder_};
  return {};
}

std::string TextField::stateDescription() const {
  std::string s = Control::stateDescription();
  if (editing_) s += s.empty() ? "editing" : " editing";
  return s;
}

// ---- TextView ----

TextView::TextView() : TextView(Rect()) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::whiteColor()); }

void TextView::setText(std::string text) {
  caretWillMove();
  setDrawn(text_, std::move(text));
  selection_ = Range{utf16Count(text_), 0};
  updateContentSize();
  caretDidMove();
}

void TextView::setSelectedRange(Range range) {
  caretWillMove();
  selection_ = clampRange(range, utf16Count(text_));
  restartBlink();
  caretDidMove();
  if (delegate_) delegate_->textViewDidChangeSelection(*this);
}

// Size of the wrapped text with its insets. Empty text is measured as a space so that it still has
// the height of a line, and the width is kept at 1 or more for a view narrower than its insets.
Size TextView::textContentSize() const {
  float width = std::max(1.0f, bounds().width() - textInset->left - textInset->right);
  auto& metrics = TextMetrics::current();
  Size s = metrics.sizeOfTextInBox(text_.empty() ? " " : text_, font, Size{width, 0}, LineBreakMode::WordWrap);
  return Size{s.width + textInset->left + textInset->right, s.height + textInset->top + textInset->bottom};
}

// Takes the view's own width, so that the content overflows only downwards.
void TextView::updateContentSize() { setContentSize(Size{bounds().width(), textContentSize().height}); }

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window()) return false;
  if (delegate_ && !delegate_->textViewShouldBeginEditing(*this)) return false;
  auto& keyboard = Keyboard::shared();
  keyboard.beginSwitch();
  bool ok = ScrollView::becomeFirstResponder();
  if (ok) {
    // The selection is left where it was, whereas a TextField moves its caret to the end on
    // gaining focus.
    editing_ = true;
    updateCaret();
    keyboard.show(this, inputView(), inputAccessoryView());
  }
  keyboard.endSwitch();
  if (!ok) return false;
  if (delegate_) delegate_->textViewDidBeginEditing(*this);
  postText(kTextViewTextDidBeginEditingNotification, *this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return ScrollView::resignFirstResponder();
  if (delegate_ && !delegate_->textViewShouldEndEditing(*this)) return false;
  if (!ScrollView::resignFirstResponder()) return false;
  endedEditing();
  return true;
}

void TextView::forceResignFirstResponder() {
  const bool wasFirst = isFirstResponder();
  ScrollView::forceResignFirstResponder();
  if (wasFirst) endedEditing();
}

void TextView::endedEditing() {
  editing_ = false;
  updateCaret();
  Keyboard::shared().hide(this);
  if (delegate_) delegate_->textViewDidEndEditing(*this);
  postText(kTextViewTextDidEndEditingNotification, *this);
}

void TextView::updateCaret() {
  const bool focused = editing_ && isFirstResponder();
  setObservesShown(focused);
  setBlinking(focused && caretCanBeSeen(*this));
}

void TextView::reloadInputViews() {
  if (isFirstResponder()) Keyboard::shared().show(this, inputView(), inputAccessoryView());
}

bool TextView::edit(Range range, const std::string& replacement) {
  if (!editing_) return false;
  range = clampRange(range, utf16Count(text_));
  if (delegate_ && !delegate_->shouldChangeTextInRange(*this, range, replacement)) return false;
  caretWillMove();
  setDrawn(text_, replaceRange(text_, range, replacement));
  selection_ = Range{range.location + utf16Count(replacement), 0};
  // Has to precede the delegate call: GrowingTextView answers it by reading the content size to
  // place its scroll offset.
  updateContentSize();
  restartBlink();
  caretDidMove();
  if (delegate_) delegate_->textViewDidChange(*this);
  postText(kTextViewTextDidChangeNotification, *this);
  return true;
}

bool TextView::insertText(const std::string& text) { return edit(selection_, text); }

bool TextView::deleteBackward() {
  auto r = backspaceRange(text_, selection_);
  return r && edit(*r, "");
}

bool TextView::isReturnKeyEnabled() const { return !(enablesReturnKeyAutomatically && text_.empty()); }

bool TextView::pressReturn() {
  if (!isReturnKeyEnabled()) return false;
  // The newline goes through edit() like typed text, so the delegate can refuse it;
  // GrowingTextView relies on this to recognise the return key.
  return edit(selection_, "\n");
}

void TextView::touchesEnded(const TouchSet& touches, const Event&) {
  if (!editable || touches.empty()) return;
  const Point at = touches.front()->locationInView(this);
  if (isFirstResponder()) {
    if (bounds().contains(at)) setSelectedRange(Range{caretIndexAt(at), 0});
    return;
  }
  becomeFirstResponder();
}

void TextView::didMoveToWindow() {
  ScrollView::didMoveToWindow();
  updateCaret();
}

// Works in coordinates of the inset box, as caretRect() does. The alignment goes to the metrics
// because wrapped lines each have their own start.
uint32_t TextView::caretIndexAt(Point point) const {
  const Rect box = insetRect(bounds(), textInset);
  return TextMetrics::current().caretIndex(text_, font, std::max(1.0f, box.width()), LineBreakMode::WordWrap,
                                           textAlignment, Point{point.x - box.minX(), point.y - box.minY()});
}

Rect TextView::caretRect() const {
  const Rect box = insetRect(bounds(), textInset);
  auto& metrics = TextMetrics::current();
  const Point at = metrics.caretPoint(text_, font, std::max(1.0f, box.width()), LineBreakMode::WordWrap, textAlignment,
                                      selection_.location + selection_.length);
  const float x = std::clamp(box.minX() + at.x, box.minX(), std::max(box.minX(), box.maxX() - kCaretWidth));
  return Rect(x, box.minY() + at.y, kCaretWidth, metrics.lineHeight(font));
}

void TextView::drawRect(GraphicsContext& context, const Rect& rect) {
  context.setFillColor(textColor);
  context.drawText(text_, insetRect(rect, textInset), font, LineBreakMode::WordWrap, textAlignment);
  drawCaret(context);
}

std::vector<std::string> TextView::visibleTexts() const {
  if (text_.empty()) return {};
  return {text_};
}

// ---- GrowingTextView ----

GrowingTextView::GrowingTextView(const Rect& frame) : View(frame) {
  textView_ = std::make_shared<TextView>(bounds());
  textView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  textView_->textInset = EdgeInsets{8, 8, 8, 8};
  // Scrolling stays off until the text has more lines than the maximum; refreshHeight() switches
  // it.
  textView_->setScrollEnabled(false);
  textView_->setDelegate(this);
  addSubview(textView_);
  Rect f = frame;
  // Replaces the height passed in by that of the minimum lines; the inner view follows through its
  // autoresizing mask.
  f.size.height = heightForLines(minLines_);
  setFrame(f);
}

// The inner view is held by shared pointers and may outlive this object, so its link back is cut.
GrowingTextView::~GrowingTextView() { textView_->setDelegate(nullptr); }

float GrowingTextView::heightForLines(int lines) const {
  float lh = TextMetrics::current().lineHeight(textView_->font);
  return lh * static_cast<float>(std::max(1, lines)) + textView_->textInset->top + textView_->textInset->bottom;
}

int GrowingTextView::numberOfLines() const {
  float lh = TextMetrics::current().lineHeight(textView_->font);
  float h = textView_->textContentSize().height - textView_->textInset->top - textView_->textInset->bottom;
  // Rounded, not truncated, so that a small float error in the measured height does not lose a
  // line.
  return std::max(1, static_cast<int>(std::lround(h / lh)));
}

void GrowingTextView::setText(std::string text) {
  textView_->setText(std::move(text));
  refreshHeight();
}

void GrowingTextView::setFont(const Font& font) {
  textView_->font = font;
  refreshHeight();
}

void GrowingTextView::setMinNumberOfLines(int lines) {
  minLines_ = std::max(1, lines);
  // Keeps minLines_ at or below maxLines_, which std::clamp in refreshHeight() requires. Raising
  // the minimum pushes the maximum up, while a maximum set too low is lifted to the minimum.
  if (maxLines_ < minLines_) maxLines_ = minLines_;
  refreshHeight();
}

void GrowingTextView::setMaxNumberOfLines(int lines) {
  maxLines_ = std::max(minLines_, lines);
  refreshHeight();
}

// Fits the height to the text between the two limits. With lines of 20, insets of 8 and 8, and a
// maximum of 3, five lines give a height of 3 * 20 + 16 = 76; the content is 116 high, so
// scrolling goes on with an offset of 40.
void GrowingTextView::refreshHeight() {
  int lines = numberOfLines();
  int shown = std::clamp(lines, minLines_, maxLines_);
  float height = heightForLines(shown);
  textView_->setScrollEnabled(lines > maxLines_);
  if (lines > maxLines_) {
    // Keeps the caret's last line in view.
    Point bottom{0, std::max(0.0f, textView_->contentSize().height - height)};
    textView_->setContentOffset(bottom);
  } else {
    textView_->setContentOffset(Point{0, 0});
  }
  // Most keystrokes do not change the line count; stopping here spares the delegate and the
  // animation.
  if (std::fabs(height - frame().height()) < 0.5f) return;
  if (delegate_) delegate_->willChangeHeight(*this, height);
  // A frame from y 400 to 436 that grows to 56 gets its top at 436 - 56 = 380.
  Rect f = frame();
  // Grows upwards: the bottom edge stays.
  Rect to(f.x(), f.maxY() - height, f.width(), height);
  // The view may be gone when the animation ends; a weak pointer lets the completion do nothing
  // then and does not keep the view alive.
  std::weak_ptr<View> weak = sharedFromThis();
  auto done = [weak, height](bool) {
    auto self = std::static_pointer_cast<GrowingTextView>(weak.lock());
    if (self && self->delegate_) self->delegate_->didChangeHeight(*self, height);
  };
  if (animateHeightChange && !weak.expired()) {
    Animations::animateWithDuration(animationDuration, 0, AnimationOptionBeginFromCurrentState, [&] { setFrame(to); }, done);
  } else {
    setFrame(to);
    if (delegate_) delegate_->didChangeHeight(*this, height);
  }
}

bool GrowingTextView::textViewShouldBeginEditing(TextView&) {
  return !delegate_ || delegate_->growingTextViewShouldBeginEditing(*this);
}
void GrowingTextView::textViewDidBeginEditing(TextView&) {
  if (delegate_) delegate_->growingTextViewDidBeginEditing(*this);
}
void GrowingTextView::textViewDidEndEditing(TextView&) {
  if (delegate_) delegate_->growingTextViewDidEndEditing(*this);
}
bool GrowingTextView::shouldChangeTextInRange(TextView&, Range range, const std::string& replacement) {
  // Return arrives as a lone newline and must pass both this question and the general one below.
  // Longer text that merely contains a newline is asked about only as a change.
  if (replacement == "\n" && delegate_ && !delegate_->growingTextViewShouldReturn(*this)) return false;
  return !delegate_ || delegate_->shouldChangeTextInRange(*this, range, replacement);
}
void GrowingTextView::textViewDidChange(TextView&) {
  // The height is adjusted first, so the delegate hears of a coming height change before it hears
  // of the new text.
  refreshHeight();
  if (delegate_) delegate_->growingTextViewDidChange(*this);
}

// ---- SearchBar ----

SearchBar::SearchBar(const Rect& frame) : View(frame) {
  setAutoresizingMask(FlexibleWidth);
  field_ = std::make_shared<TextField>();
  field_->borderStyle = TextBorderStyle::RoundedRect;
  field_->returnKeyType = ReturnKeyType::Search;
  field_->enablesReturnKeyAutomatically = true;
  field_->clearButtonMode = TextFieldViewMode::WhileEditing;
  field_->setDelegate(this);
  // The new text is reported once the field has it.
  field_->addTarget(this, Selector("textChanged", [this] {
                      if (delegate_) delegate_->textDidChange(*this, field_->text());
                    }),
                    ControlEventEditingChanged);
  addSubview(field_);
  layoutSubviews();
}

SearchBar::~SearchBar() { field_->setDelegate(nullptr); }

void SearchBar::setText(std::string text) {
  field_->setText(std::move(text));
  // The field sends no change event for text set by code, so the report is made here.
  if (delegate_) delegate_->textDidChange(*this, field_->text());
}

void SearchBar::setShowsCancelButton(bool shows, bool) {
  // Created on first showing and merely hidden afterwards, so its target is added once and a later
  // showing reuses it.
  if (shows && !cancel_) {
    cancel_ = std::make_shared<Button>(ButtonType::Custom);
    cancel_->setTitle(systemTextsAreChinese() ? "取消" : "Cancel", ControlStateNormal);
    cancel_->addTarget(this, Selector("cancel", [this] {
                         if (delegate_) delegate_->searchBarCancelButtonClicked(*this);
                       }),
                       ControlEventTouchUpInside);
    addSubview(cancel_);
  }
  if (cancel_) cancel_->setHidden(!shows);
  layoutSubviews();
}

void SearchBar::layoutSubviews() {
  Rect b = bounds();
  // In a bar 320 wide the field runs from 6 to 314. With the cancel button, which takes 254 to
  // 314, it ends at 248 and is 242 wide.
  float right = b.width() - 6;
  if (showsCancelButton()) {
    cancel_->setFrame(Rect(b.width() - 66, (b.height() - 30) / 2, 60, 30));
    right = b.width() - 72;
  }
  field_->setFrame(Rect(6, (b.height() - 31) / 2, std::max(0.0f, right - 6), 31));
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) {
  return !delegate_ || delegate_->searchBarShouldBeginEditing(*this);
}
void SearchBar::textFieldDidBeginEditing(TextField&) {
  if (delegate_) delegate_->searchBarTextDidBeginEditing(*this);
}
void SearchBar::textFieldDidEndEditing(TextField&) {
  if (delegate_) delegate_->searchBarTextDidEndEditing(*this);
}
bool SearchBar::shouldChangeCharactersInRange(TextField&, Range range, const std::string& replacement) {
  return !delegate_ || delegate_->shouldChangeTextInRange(*this, range, replacement);
}
bool SearchBar::textFieldShouldReturn(TextField&) {
  if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
  return true;
}

}  // namespace platform
