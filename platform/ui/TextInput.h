#pragma once
// The text inputs of the screens: text fields, multi-line text views, the text view that grows by lines (the
// chat input bar) and the search bar, with their keyboard traits, delegates and UTF-16 ranges.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Ticker.h"

namespace platform {

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// A span of a text in UTF-16 units, as the platform's text ranges count.
struct Range {
  uint32_t location = 0;
  uint32_t length = 0;
  bool operator==(const Range&) const = default;
};

// The text with the range replaced; a range beyond the text is clipped to it.
std::string replaceRange(const std::string& text, Range range, const std::string& replacement);
uint32_t utf16Count(const std::string& text);

enum class KeyboardType { Default, AsciiCapable, NumbersAndPunctuation, Url, NumberPad, PhonePad, NamePhonePad, EmailAddress };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// What text fields and text views share: the traits of their keyboard, the replaceable input and
// accessory views, and the editing path every typed character takes.
class TextInputTraits {
 public:
  // A trait that changes what the field shows: setting another value tells it (drawnTraitChanged).
  class DrawnTrait {
   public:
    DrawnTrait(TextInputTraits& owner, bool value) : owner_(owner), value_(value) {}
    DrawnTrait(const DrawnTrait&) = delete;
    DrawnTrait& operator=(const DrawnTrait& other) { return *this = other.value_; }
    DrawnTrait& operator=(bool value) {
      if (value == value_) return *this;
      value_ = value;
      owner_.drawnTraitChanged();
      return *this;
    }
    operator bool() const { return value_; }

   private:
    TextInputTraits& owner_;
    bool value_;
  };

  virtual ~TextInputTraits() = default;
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  // Typed text shown as bullets.
  DrawnTrait secureTextEntry{*this, false};
  bool enablesReturnKeyAutomatically = false;
  bool autocorrection = true;

  const std::shared_ptr<View>& inputView() const { return inputView_; }
  void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
  const std::shared_ptr<View>& inputAccessoryView() const { return accessoryView_; }
  void setInputAccessoryView(std::shared_ptr<View> view) { accessoryView_ = std::move(view); }

  // What a user does with the keyboard (the test driver): type text at the selection, delete backwards,
  // press the return key. Each edit goes through the delegate's should-change. Answers whether it was taken.
  virtual bool insertText(const std::string& text) = 0;
  virtual bool deleteBackward() = 0;
  virtual bool pressReturn() = 0;
  // Whether the return key can be pressed now (with text only, when enabled automatically).
  virtual bool isReturnKeyEnabled() const = 0;

  // The caret: shown at the insertion point while the input is first responder and can be seen in the key
  // window (an alert that takes the key window leaves none blinking under it), solid for a moment after it
  // began editing, was typed in or tapped, then blinking half a second on and half a second off. A tap in
  // the input that has the focus puts it at the nearest place between characters.
  static constexpr int kBlinkStepsPerSecond = 2;
  static Color caretColor() { return Color::rgba(0.26f, 0.42f, 0.95f); }
  static constexpr float kCaretWidth = 2;
  // Whether the caret is drawn now, the input being first responder.
  bool isCaretOn() const;

 protected:
  // A trait that changes what is shown was set to another value.
  virtual void drawnTraitChanged() {}
  // The input's own view; where its caret stands there (its own coordinates).
  virtual View& inputOwnView() = 0;
  virtual Rect caretRect() const = 0;
  // The caret starts its blink again: it shows at once and for a moment (editing began, a key was typed).
  void restartBlink();
  // The caret is to blink (editing, on a window) or not: its part of the input is marked as it comes or goes.
  void setBlinking(bool blinking);
  // The caret moved or changed: its old and new places are marked.
  void caretWillMove() {
    if (blinking_) inputOwnView().setNeedsDisplayInRect(caretRect());
  }
  void caretDidMove() { caretWillMove(); }
  // Draws the caret when it is on.
  void drawCaret(GraphicsContext& context) const;

 private:
  void blinkTick();
  std::shared_ptr<View> inputView_;
  std::shared_ptr<View> accessoryView_;
  Ticker blink_{kBlinkStepsPerSecond, [this] { blinkTick(); }};
  int64_t typedStep_ = 0;    // the blink's step when the caret last started its blink
  bool caretShown_ = false;  // whether the caret was on when its place was last marked
  bool blinking_ = false;
};

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& /*field*/) { return true; }
  virtual void textFieldDidBeginEditing(TextField& /*field*/) {}
  virtual bool textFieldShouldEndEditing(TextField& /*field*/) { return true; }
  virtual void textFieldDidEndEditing(TextField& /*field*/) {}
  virtual bool shouldChangeCharactersInRange(TextField& /*field*/, Range /*range*/, const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& /*field*/) { return true; }
  virtual bool textFieldShouldReturn(TextField& /*field*/) { return true; }
};

class TextField : public Control, public TextInputTraits {
 public:
  TextField();
  explicit TextField(const Rect& frame);
  std::string className() const override { return "TextField"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { setDrawn(placeholder_, std::move(placeholder)); }
  Look<Font> font{*this, Font::systemFontOfSize(12)};
  Look<Color> textColor{*this, Color::black()};
  Look<TextAlignment> textAlignment{*this, TextAlignment::Left};
  Look<TextBorderStyle> borderStyle{*this, TextBorderStyle::None};
  TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
  bool clearsOnBeginEditing = false;
  std::shared_ptr<View> leftView;
  std::shared_ptr<View> rightView;
  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
  bool isEditing() const { return editing_; }
  Range selectedRange() const { return selection_; }
  void setSelectedRange(Range range);

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // Brings the keyboard up again with the current input and accessory views.
  void reloadInputViews();

  bool insertText(const std::string& text) override;
  bool deleteBackward() override;
  bool pressReturn() override;
  bool isReturnKeyEnabled() const override;
  // The clear button: asks the delegate, then empties the field.
  bool clear();
  bool isClearButtonShown() const;

  // A tap makes the field first responder; in the field that is, it moves the caret there.
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  std::vector<std::string> visibleTexts() const override;
  std::string stateDescription() const override;
  void didMoveToWindow() override;
  Rect caretRect() const override;
  // The caret position nearest to a point of the field (its own coordinates), by the text as drawn.
  uint32_t caretIndexAt(Point point) const;

 protected:
  void drawnTraitChanged() override { setNeedsDisplay(); }
  View& inputOwnView() override { return *this; }
  void shownMayHaveChanged() override { updateCaret(); }
  void forceResignFirstResponder() override;

 private:
  bool edit(Range range, const std::string& replacement);
  // The caret blinks while the field edits as first responder and can be seen in the key window.
  void updateCaret();
  void endedEditing();
  // Where the line of the text shown starts (its alignment in the field).
  float lineStartX(const std::string& shown) const;
  std::string text_;
  std::string placeholder_;
  TextFieldDelegate* delegate_ = nullptr;
  bool editing_ = false;
  Range selection_;
};

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& /*view*/) { return true; }
  virtual void textViewDidBeginEditing(TextView& /*view*/) {}
  virtual bool textViewShouldEndEditing(TextView& /*view*/) { return true; }
  virtual void textViewDidEndEditing(TextView& /*view*/) {}
  virtual bool shouldChangeTextInRange(TextView& /*view*/, Range /*range*/, const std::string& /*replacement*/) {
    return true;
  }
  virtual void textViewDidChange(TextView& /*view*/) {}
  virtual void textViewDidChangeSelection(TextView& /*view*/) {}
};

// Multi-line text; the return key inserts a line feed (through should-change, like any character).
class TextView : public ScrollView, public TextInputTraits {
 public:
  TextView();
  explicit TextView(const Rect& frame);
  std::string className() const override { return "TextView"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  Look<Font> font{*this, Font::systemFontOfSize(12)};
  Look<Color> textColor{*this, Color::black()};
  Look<TextAlignment> textAlignment{*this, TextAlignment::Left};
  bool editable = true;
  Look<EdgeInsets> textInset{*this, EdgeInsets{8, 8, 8, 8}};
  TextViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TextViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
  }
  bool isEditing() const { return editing_; }
  Range selectedRange() const { return selection_; }
  void setSelectedRange(Range range);
  // The size of the text laid out in the view's width (with the insets).
  Size textContentSize() const;

  bool canBecomeFirstResponder() const override { return editable; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void reloadInputViews();

  bool insertText(const std::string& text) override;
  bool deleteBackward() override;
  bool pressReturn() override;
  bool isReturnKeyEnabled() const override;

  // A tap makes the view first responder; in the view that is, it moves the caret there.
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  std::vector<std::string> visibleTexts() const override;
  void didMoveToWindow() override;
  Rect caretRect() const override;
  // The caret position nearest to a point of the view (its own coordinates), by the text as drawn.
  uint32_t caretIndexAt(Point point) const;

 protected:
  View& inputOwnView() override { return *this; }
  void shownMayHaveChanged() override { updateCaret(); }
  void forceResignFirstResponder() override;

 private:
  bool edit(Range range, const std::string& replacement);
  void updateContentSize();
  // The caret blinks while the view edits as first responder and can be seen in the key window.
  void updateCaret();
  void endedEditing();
  std::string text_;
  TextViewDelegate* delegate_ = nullptr;
  bool editing_ = false;
  Range selection_;
};

class GrowingTextView;

class GrowingTextViewDelegate {
 public:
  virtual ~GrowingTextViewDelegate() = default;
  virtual bool growingTextViewShouldBeginEditing(GrowingTextView& /*view*/) { return true; }
  virtual void growingTextViewDidBeginEditing(GrowingTextView& /*view*/) {}
  virtual void growingTextViewDidEndEditing(GrowingTextView& /*view*/) {}
  virtual bool shouldChangeTextInRange(GrowingTextView& /*view*/, Range /*range*/, const std::string& /*text*/) {
    return true;
  }
  virtual void growingTextViewDidChange(GrowingTextView& /*view*/) {}
  virtual void willChangeHeight(GrowingTextView& /*view*/, float /*height*/) {}
  virtual void didChangeHeight(GrowingTextView& /*view*/, float /*height*/) {}
  virtual bool growingTextViewShouldReturn(GrowingTextView& /*view*/) { return true; }
};

// A text input that grows by whole lines with its text, from its minimum to its maximum number of lines,
// then scrolls; each height change is announced (will, then did after the animation when animated).
class GrowingTextView : public View, private TextViewDelegate {
 public:
  explicit GrowingTextView(const Rect& frame);
  ~GrowingTextView() override;
  std::string className() const override { return "GrowingTextView"; }

  TextView* internalTextView() const { return textView_.get(); }
  const std::string& text() const { return textView_->text(); }
  void setText(std::string text);
  void setFont(const Font& font);
  int minNumberOfLines() const { return minLines_; }
  void setMinNumberOfLines(int lines);
  int maxNumberOfLines() const { return maxLines_; }
  void setMaxNumberOfLines(int lines);
  bool animateHeightChange = true;
  double animationDuration = 0.1;
  GrowingTextViewDelegate* delegate() const { return delegate_; }
  void setDelegate(GrowingTextViewDelegate* delegate) { delegate_ = delegate; }
  // The height for a number of lines.
  float heightForLines(int lines) const;
  int numberOfLines() const;

  bool becomeFirstResponder() override { return textView_->becomeFirstResponder(); }
  bool resignFirstResponder() override { return textView_->resignFirstResponder(); }
  bool isFirstResponder() const { return textView_->isFirstResponder(); }

 private:
  bool textViewShouldBeginEditing(TextView& view) override;
  void textViewDidBeginEditing(TextView& view) override;
  void textViewDidEndEditing(TextView& view) override;
  bool shouldChangeTextInRange(TextView& view, Range range, const std::string& replacement) override;
  void textViewDidChange(TextView& view) override;
  void refreshHeight();
  std::shared_ptr<TextView> textView_;
  GrowingTextViewDelegate* delegate_ = nullptr;
  int minLines_ = 1;
  int maxLines_ = 3;
};

class SearchBar;

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(SearchBar& /*bar*/) { return true; }
  virtual void searchBarTextDidBeginEditing(SearchBar& /*bar*/) {}
  virtual void searchBarTextDidEndEditing(SearchBar& /*bar*/) {}
  virtual void textDidChange(SearchBar& /*bar*/, const std::string& /*text*/) {}
  virtual bool shouldChangeTextInRange(SearchBar& /*bar*/, Range /*range*/, const std::string& /*text*/) { return true; }
  virtual void searchBarSearchButtonClicked(SearchBar& /*bar*/) {}
  virtual void searchBarCancelButtonClicked(SearchBar& /*bar*/) {}
};

// A search field with an optional cancel button.
class SearchBar : public View, private TextFieldDelegate {
 public:
  explicit SearchBar(const Rect& frame = Rect(0, 0, 320, 44));
  ~SearchBar() override;
  std::string className() const override { return "SearchBar"; }
  const std::string& text() const { return field_->text(); }
  void setText(std::string text);
  std::string placeholder() const { return field_->placeholder(); }
  void setPlaceholder(std::string text) { field_->setPlaceholder(std::move(text)); }
  bool showsCancelButton() const { return cancel_ != nullptr && !cancel_->isHidden(); }
  void setShowsCancelButton(bool shows, bool animated = false);
  Color tintColor = Color::rgba(0.44f, 0.53f, 0.64f);
  SearchBarDelegate* delegate() const { return delegate_; }
  void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }
  TextField* searchField() const { return field_.get(); }
  Button* cancelButton() const { return cancel_.get(); }
  bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
  bool resignFirstResponder() override { return field_->resignFirstResponder(); }
  void layoutSubviews() override;

 private:
  bool textFieldShouldBeginEditing(TextField& field) override;
  void textFieldDidBeginEditing(TextField& field) override;
  void textFieldDidEndEditing(TextField& field) override;
  bool shouldChangeCharactersInRange(TextField& field, Range range, const std::string& replacement) override;
  bool textFieldShouldReturn(TextField& field) override;
  std::shared_ptr<TextField> field_;
  std::shared_ptr<Button> cancel_;
  SearchBarDelegate* delegate_ = nullptr;
};

}  // namespace platform
